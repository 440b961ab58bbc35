#include "sim/Evaluator.h"

#include "model/Model.h"
#include "model/SimNetwork.h"
#include "records/Experiment.h"
#include "records/ResultSet.h"
#include "records/ResultantMorphology.h"
#include "sim/SearchSimulator.h"
#include "sim/SimulationLimits.h"
#include "sim/Worm.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <vector>

namespace Vermalia {

namespace {

// Adds one item's share to the running error e and fills term.
double accumulate(double e, double n, double distance, const SearchSimulator::Run& run,
                  EvaluationTerm& term)
{
    term.distance = distance;
    term.lastChange = run.lastChange;
    term.steps = run.steps;
    term.penalty = 0.0;
    double d = distance;
    if (run.lastChange > convergenceThreshold) {
        term.penalty = std::log((run.lastChange - convergenceThreshold) / convergenceThreshold + 1);
        d += term.penalty;
    }
    // A distance that is not a number, or a worm the network refused to
    // step, says nothing good about the model: it passes any bound instead of
    // slipping through the comparisons as settled.
    if (std::isnan(d) || SimNetwork::isRefused(run.lastChange))
        d = std::numeric_limits<double>::infinity();
    return e + d / n;
}

} // namespace

QString Evaluator::doNothingModelText()
{
    return QStringLiteral("(0 -1 0 0 0|1 -2 0 0 0|2 -3 0 0 0|3 0 0 0 0*)");
}

Evaluator::Evaluator(Search* search) : simulator_(std::make_unique<SearchSimulator>(search))
{
    experimentCount_ = simulator_->experimentCount();
    for (int j = 0; j < experimentCount_; ++j) {
        const Morphology* morphology = targetMorphology(simulator_->experiment(j));
        targets_.append(morphology ? new Worm(simulator_->dimX(), simulator_->dimY(),
                                              simulator_->numMorphogens(), *morphology)
                                   : nullptr);
    }
}

Evaluator::~Evaluator()
{
    qDeleteAll(targets_);
}

Morphology* Evaluator::targetMorphology(const Experiment* experiment)
{
    if (!experiment || experiment->resultSets().isEmpty())
        return nullptr;
    const ResultSet* first = experiment->resultSets().first();
    if (!first || first->resultantMorphologies().isEmpty())
        return nullptr;
    const ResultantMorphology* resultant = first->resultantMorphologies().first();
    return resultant ? resultant->morphology() : nullptr;
}

int Evaluator::termCount() const
{
    int count = simulator_->morphologyCount();
    for (const Worm* target : targets_) {
        if (target)
            ++count;
    }
    return count;
}

void Evaluator::setThreadCount(int count)
{
    simulator_->setThreadCount(count);
}

int Evaluator::threadCount() const
{
    return simulator_->threadCount();
}

void Evaluator::setCancelFlag(const std::atomic<bool>* flag)
{
    simulator_->setCancelFlag(flag);
}

bool Evaluator::isCancelled() const
{
    return simulator_->isCancelled();
}

void Evaluator::setFastMode(bool fast)
{
    simulator_->setFastMode(fast);
}

bool Evaluator::fastMode() const
{
    return simulator_->fastMode();
}

double Evaluator::calcError(const Model& model, double maxError, QList<EvaluationTerm>* terms,
                            SimNetwork::CompileResult* compile)
{
    failure_.clear();
    // The worms' fields are allocated while the model is loaded and the
    // experiments manipulated, on this thread or on workers that hand their
    // failure back here.
    try {
        return evaluate(model, maxError, terms, compile);
    } catch (const std::bad_alloc&) {
        simulator_->releaseFields();
        failure_ = memoryFailure(model.usedProducts(anchorProductCount).size(), simulator_->dimX(),
                                 simulator_->dimY(), simulator_->numMorphogens());
    } catch (const std::exception& e) {
        simulator_->releaseFields();
        failure_ = QStringLiteral("The simulation failed: %1.").arg(QString::fromLocal8Bit(e.what()));
    }
    if (terms)
        terms->clear();
    if (compile) {
        compile->ok = false;
        compile->message = failure_;
    }
    return boundError;
}

double Evaluator::evaluate(const Model& model, double maxError, QList<EvaluationTerm>* terms,
                           SimNetwork::CompileResult* compile)
{
    if (terms)
        terms->clear();
    const SimNetwork::CompileResult compiled = simulator_->loadModel(model);
    if (compile)
        *compile = compiled;
    if (!compiled.ok)
        return boundError;

    const double n = termCount();
    // With several threads every term of a kind is computed up front; the
    // sum below is formed in the same order with the same early stop, so
    // the error is the one of a single thread.
    const bool parallel = simulator_->threadCount() > 1;
    const int morphologyCount = simulator_->morphologyCount();
    const QList<Worm*>& worms = simulator_->worms();
    const QList<Worm*>& morphologyWorms = simulator_->morphologyWorms();
    std::vector<SearchSimulator::Run> runs;
    if (parallel)
        runs = simulator_->runMorphologies();

    double e = 0.0;
    for (int i = 0; i < morphologyCount && maxError >= e && !isCancelled(); ++i) {
        SearchSimulator::Run run;
        if (parallel)
            run = runs[size_t(i)];
        else
            run.lastChange = simulator_->simulateMorphology(i, &run.steps);
        EvaluationTerm term;
        term.name = simulator_->morphologyName(i);
        term.index = i;
        e = accumulate(e, n, gridDistance(*worms[i], *morphologyWorms[i]), run, term);
        if (terms)
            terms->append(term);
    }

    if (parallel && maxError >= e && !isCancelled()) {
        std::vector<bool> selected(static_cast<size_t>(experimentCount_), false);
        for (int j = 0; j < experimentCount_; ++j)
            selected[size_t(j)] = hasTarget(j);
        runs = simulator_->runExperiments(selected);
    }
    const QList<Worm*>& resultWorms = simulator_->resultWorms();
    for (int j = 0; j < experimentCount_ && maxError >= e && !isCancelled(); ++j) {
        if (!hasTarget(j))
            continue;
        SearchSimulator::Run run;
        if (parallel)
            run = runs[size_t(j)];
        else
            run.lastChange = simulator_->simulateExperiment(j, &run.steps);
        EvaluationTerm term;
        const Experiment* experiment = simulator_->experiment(j);
        term.name = experiment ? experiment->name() : QString();
        term.isExperiment = true;
        term.index = j;
        e = accumulate(e, n, alignedGridDistance(*resultWorms[j], *targets_[j]), run, term);
        if (terms)
            terms->append(term);
    }

    return e > maxError ? boundError : e;
}

} // namespace Vermalia
