#pragma once

// A Simulator owns its morphology worms, simulated worms, result worm and
// network; the experiment and the model are not owned and must outlive it.
// It has no lock: step() may run on a worker thread, everything else only
// while that thread is parked.

#include "model/SimNetwork.h"
#include "sim/MorphologyTranslator.h"

#include <QList>
#include <QStringList>

namespace Vermalia {

class Drug;
class Experiment;
class Manipulation;
class Model;
class Morphology;
class RNAi;
class Search;
class Worm;

// A phase ends when the dynamics change by less than this (window) or by no
// more than this (evaluator).
constexpr double convergenceThreshold = 1e-4;

// The network products an experiment's treatments act on. The k-th drug of
// the search blocks the diffusion of product 4 + k, the k-th RNAi the
// production of product 4 + (number of drugs) + k.
struct TreatmentBlocks
{
    QList<int> diffusion;  // product ids, in the experiment's drug order
    QList<int> production; // product ids, in the experiment's RNAi order

    // Treatments whose name is not in the lists are ignored.
    static TreatmentBlocks forExperiment(const Experiment& experiment, const QStringList& drugNames,
                                         const QStringList& rnaiNames);
    void applyTo(SimNetwork& network) const;
};

// One experiment simulated phase by phase for the simulator window: the
// worms of its starting morphologies settle side by side on one network,
// then manipulate() cuts and joins copies of them into the result worm and
// applies the treatments, and from then on only the result worm advances.
class Simulator
{
public:
    static constexpr double threshold = convergenceThreshold;

    // drugs and rnais are the search's distinct treatments in product order
    // (Search::drugs(), Search::rnais()); only their names are kept, the
    // records stay the caller's. dx is accepted and not used.
    Simulator(Experiment* experiment, int dimX, int dimY, int numMorphogens, double dt, double dx,
              const QList<Drug*>& drugs, const QList<RNAi*>& rnais);
    // The same with the search's SimParams and treatments.
    Simulator(Experiment* experiment, const Search& search);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Compiles the model and starts every worm from its morphology. A refused
    // model leaves the network empty and the worms showing their starting
    // morphologies; step() then does nothing until a model compiles.
    SimNetwork::CompileResult loadModel(const Model& model);
    bool isLoaded() const { return loaded; }

    // One step of every simulated worm (summed maxima of change) or, once
    // manipulated, of the result worm. 0 and no step counted without a model.
    // SimNetwork::refusedStep, and no step counted, when the network refuses a
    // worm (the other worms have stepped).
    double step();
    // Builds the result worm from the current simulated worms and applies
    // the experiment's treatments. Call once per loadModel.
    void manipulate();

    // The result worm once manipulated, otherwise the first simulated worm
    // (null for an experiment without starting morphology).
    Worm* displayedWorm() const;

    Experiment* experiment() const { return experiment_; }
    int dimX() const { return dimX_; }
    int dimY() const { return dimY_; }
    int numMorphogens() const { return numMorphogens_; }
    int stepCount() const { return stepCount_; }
    bool manipulated() const { return manipulated_; }
    SimNetwork& network() { return network_; }
    const QList<Worm*>& morphologyWorms() const { return morphologyWorms_; }
    const QList<Worm*>& worms() const { return worms_; }
    Worm* resultWorm() const { return resultWorm_; }
    const MorphologyTranslator::WormsByMorphology& wormsByMorphology() const { return wormsByMorphology_; }
    const QStringList& drugNames() const { return drugNames_; }
    const QStringList& rnaiNames() const { return rnaiNames_; }
    // The product ids the last manipulate() blocked.
    const TreatmentBlocks& treatmentBlocks() const { return blocks; }
    // Missing pieces met by the last manipulate() (empty for a sound tree).
    const QStringList& manipulationProblems() const { return problems; }

    // The morphologies of the morphology actions of manipulation, depth first
    // from the root, a join's first input before its second. Not owned.
    static QList<Morphology*> startingMorphologies(const Manipulation* manipulation);
    // Starts every simulated worm from its morphology worm after a compile; when
    // the model was refused the worms become plain copies of their morphologies.
    static void startWorms(const QList<Worm*>& worms, const QList<Worm*>& morphologyWorms,
                           const QList<int>& productIds, const Model& model, bool compiled);

private:
    void build(const QStringList& drugNames, const QStringList& rnaiNames);

    Experiment* experiment_;
    int dimX_;
    int dimY_;
    int numMorphogens_;
    int stepCount_ = 0;
    bool manipulated_ = false;
    bool loaded = false;
    SimNetwork network_;
    QList<Worm*> morphologyWorms_;
    QList<Worm*> worms_;
    MorphologyTranslator::WormsByMorphology wormsByMorphology_;
    Worm* resultWorm_ = nullptr;
    QStringList drugNames_;
    QStringList rnaiNames_;
    TreatmentBlocks blocks;
    QStringList problems;
};

} // namespace Vermalia
