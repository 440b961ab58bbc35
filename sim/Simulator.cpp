/*
 * Runs one experiment in two phases on a shared network. Construction makes a pair of worms for
 * each starting morphology: one keeps the rasterised morphology, the other is simulated.
 * loadModel() compiles the model and refills the simulated worms from their partners, so it has to
 * come before step() can do anything. manipulate() then builds the result worm from the simulated
 * worms, blocks the treated products and sets the flag that makes step() and displayedWorm() turn
 * to the result worm; the next loadModel() clears that flag.
 */
#include "sim/Simulator.h"

#include "model/Model.h"
#include "records/Drug.h"
#include "records/Experiment.h"
#include "records/ExperimentDrug.h"
#include "records/ExperimentRNAi.h"
#include "records/Manipulation.h"
#include "records/ManipulationAction.h"
#include "records/RNAi.h"
#include "records/Search.h"
#include "records/SimParams.h"
#include "sim/Worm.h"

namespace Vermalia {

namespace {

template <typename Record>
QStringList namesOf(const QList<Record*>& records)
{
    QStringList names;
    // A null record still takes a place in the list, because positions become product ids in
    // forExperiment() and a gap would shift the later ones.
    for (const Record* record : records)
        names.append(record ? record->name() : QString());
    return names;
}

const SimParams& paramsOf(const Search& search)
{
    // Static, so the returned reference stays valid after the call; the constructor reads it
    // several times in its initialiser list.
    static const SimParams none;
    return search.simParams() ? *search.simParams() : none;
}

} // namespace

TreatmentBlocks TreatmentBlocks::forExperiment(const Experiment& experiment,
                                               const QStringList& drugNames,
                                               const QStringList& rnaiNames)
{
    // Positions in the search's lists decide the ids, not positions in the experiment. With 4
    // anchor products, drugs A and B and RNAi C, treating with B blocks the diffusion of 4 + 1 =
    // 5, and C blocks the production of 4 + 2 + 0 = 6.
    TreatmentBlocks blocks;
    for (const ExperimentDrug* treatment : experiment.drugTreatments()) {
        const int k = treatment->drug() ? drugNames.indexOf(treatment->drug()->name()) : -1;
        if (k >= 0)
            blocks.diffusion.append(anchorProductCount + k);
    }
    for (const ExperimentRNAi* injection : experiment.rnaiTreatments()) {
        const int k = injection->rnai() ? rnaiNames.indexOf(injection->rnai()->name()) : -1;
        if (k >= 0)
            blocks.production.append(anchorProductCount + drugNames.size() + k);
    }
    return blocks;
}

void TreatmentBlocks::applyTo(SimNetwork& network) const
{
    for (int id : diffusion)
        network.blockDiffusion(id);
    for (int id : production)
        network.blockProduction(id);
}

Simulator::Simulator(Experiment* experiment, int dimX, int dimY, int numMorphogens, double dt,
                     double dx, const QList<Drug*>& drugs, const QList<RNAi*>& rnais)
    : experiment_(experiment), dimX_(dimX), dimY_(dimY), numMorphogens_(numMorphogens),
      network_(dt, dimX, dimY)
{
    Q_UNUSED(dx)
    build(namesOf(drugs), namesOf(rnais));
}

Simulator::Simulator(Experiment* experiment, const Search& search)
    : experiment_(experiment), dimX_(paramsOf(search).dimX), dimY_(paramsOf(search).dimY),
      numMorphogens_(paramsOf(search).numMorphogens),
      network_(paramsOf(search).dt, paramsOf(search).dimX, paramsOf(search).dimY)
{
    build(search.drugNames(), search.rnaiNames());
}

// Both worm lists grow together, so index i in one belongs to index i in the other; startWorms()
// relies on this. The lists are appended to and not cleared, so this runs once per object. Without
// an experiment they stay empty, but the result worm still exists.
void Simulator::build(const QStringList& drugNames, const QStringList& rnaiNames)
{
    drugNames_ = drugNames;
    rnaiNames_ = rnaiNames;
    const Manipulation* manipulation = experiment_ ? experiment_->manipulation() : nullptr;
    for (Morphology* morphology : startingMorphologies(manipulation)) {
        morphologyWorms_.append(new Worm(dimX_, dimY_, numMorphogens_, *morphology));
        auto* worm = new Worm(dimX_, dimY_, numMorphogens_);
        worms_.append(worm);
        // A morphology met twice keeps the later worm.
        wormsByMorphology_.insert(morphology, worm);
    }
    resultWorm_ = new Worm(dimX_, dimY_, numMorphogens_);
}

Simulator::~Simulator()
{
    // wormsByMorphology_ only borrows pointers from worms_, so its entries must not be deleted as
    // well.
    qDeleteAll(morphologyWorms_);
    qDeleteAll(worms_);
    delete resultWorm_;
}

SimNetwork::CompileResult Simulator::loadModel(const Model& model)
{
    const SimNetwork::CompileResult result = network_.compile(model);
    loaded = result.ok;
    manipulated_ = false;
    blocks = TreatmentBlocks();
    problems.clear();
    // Has to follow the compile, since the product ids that give the fields their order come from
    // the network.
    startWorms(worms_, morphologyWorms_, network_.productIds(), model, loaded);
    return result;
}

void Simulator::startWorms(const QList<Worm*>& worms, const QList<Worm*>& morphologyWorms,
                           const QList<int>& productIds, const Model& model, bool compiled)
{
    for (int i = 0; i < worms.size(); ++i) {
        if (compiled)
            worms[i]->startFrom(*morphologyWorms[i], productIds, model);
        else
            worms[i]->assign(*morphologyWorms[i]);
    }
}

double Simulator::step()
{
    if (!loaded)
        return 0.0;
    double change = 0.0;
    bool refused = false;
    if (manipulated_) {
        change = network_.step(*resultWorm_);
        refused = SimNetwork::isRefused(change);
    } else {
        // A refused worm does not end the loop, so the others still advance. The refusal is noted
        // per worm because the sum would hide the special value. Changes are added, not averaged:
        // 0.01, 0.02 and 0.03 give 0.06, which is what a caller compares with the threshold.
        for (Worm* worm : qAsConst(worms_)) {
            const double wormChange = network_.step(*worm);
            refused = refused || SimNetwork::isRefused(wormChange);
            change += wormChange;
        }
    }
    if (refused)
        return SimNetwork::refusedStep;
    // One call counts as one step, however many worms it advanced.
    ++stepCount_;
    return change;
}

void Simulator::manipulate()
{
    const Manipulation* manipulation = experiment_ ? experiment_->manipulation() : nullptr;
    problems.clear();
    if (manipulation) {
        problems = MorphologyTranslator::applyManipulation(*resultWorm_, *manipulation,
                                                           wormsByMorphology_)
                       .problems;
    } else {
        // Nothing was done to the worm: the result holds no piece.
        resultWorm_->assign(Worm(dimX_, dimY_, numMorphogens_));
        // The network steps one field per product, so the blank worm needs that many instead of
        // its numMorphogens + 1.
        resultWorm_->setFieldCount(network_.productIds().size());
        problems.append(QStringLiteral("The experiment has no manipulation."));
    }
    blocks = experiment_ ? TreatmentBlocks::forExperiment(*experiment_, drugNames_, rnaiNames_)
                         : TreatmentBlocks();
    // Without a compiled model the ids are only recorded, not applied.
    if (loaded)
        blocks.applyTo(network_);
    manipulated_ = true;
}

Worm* Simulator::displayedWorm() const
{
    if (manipulated_)
        return resultWorm_;
    return worms_.isEmpty() ? nullptr : worms_.first();
}

QList<Morphology*> Simulator::startingMorphologies(const Manipulation* manipulation)
{
    QList<Morphology*> morphologies;
    if (!manipulation)
        return morphologies;
    // Actions without a morphology are skipped, while a morphology used twice is listed twice and
    // so gets two pairs of worms.
    for (const MorphologyAction* action : manipulation->morphologyActions()) {
        if (action && action->morphology())
            morphologies.append(action->morphology());
    }
    return morphologies;
}

} // namespace Vermalia
