#pragma once

// An Evaluator owns its SearchSimulator and target worms; the search, the
// model and a thread budget are not owned. All worms are built in the
// constructor on the caller's thread; calcError() runs on the caller's thread
// and, with a thread count above 1 or a thread budget, on worker threads of
// its own that end before it returns. Several Evaluators, each called on a
// thread of its own, may share one ThreadBudget: while fewer evaluations than
// the budget's threads are in progress, the running ones take the rest.

#include "model/SimNetwork.h"
#include "sim/Simulator.h"

#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

namespace Vermalia {

class Experiment;
class Model;
class Morphology;
class Search;
class SearchSimulator;
class ThreadBudget;
class Worm;

// One item of an error computation, in accumulation order.
struct EvaluationTerm
{
    QString name;              // morphology name or experiment name
    bool isExperiment = false;
    int index = 0;             // morphology index, or search experiment index
    double distance = 0.0;     // grid distance before the penalty
    double lastChange = 0.0;   // last step value of the item's phases (SimNetwork::refusedStep: infinite term)
    double penalty = 0.0;      // ln((c - 1e-4) / 1e-4 + 1) when the item did not settle, else 0
    int steps = 0;             // network steps made for the item

    // A term at most this (distance plus penalty) counts as reproduced.
    static constexpr double reproducedBound = 0.1;
    double value() const { return distance + penalty; }
    bool isReproduced() const { return value() <= reproducedBound; }
};

// The error of a model over every experiment of a search: the mean, over the
// distinct starting morphologies and the experiments with a target, of the
// grid distances after simulation, each raised by a penalty when the
// simulation did not settle.
class Evaluator
{
public:
    static constexpr double threshold = convergenceThreshold;

    // The network that does nothing: the three region markers copying their
    // fields and the wound product, nothing made, lost or spread, no links.
    // Its terms are the baseline every score is read against.
    static QString doNothingModelText();
    // The error reported when the bound is passed or the model is refused.
    static constexpr double boundError = 100.0;
    // The bound the simulator window's "Error" and the command line pass to
    // calcError() unless told otherwise.
    static constexpr double defaultMaxError = 1000.0;

    explicit Evaluator(Search* search);
    ~Evaluator();
    Evaluator(const Evaluator&) = delete;
    Evaluator& operator=(const Evaluator&) = delete;

    // The error of model, or 100 once it passes maxError or when the network
    // refuses the model (compile then says why). The error is the sum of the
    // terms in their order, whatever order they were simulated in; the
    // result is 100 exactly when that sum passes maxError. Without terms,
    // the evaluation stops as soon as the terms done so far, in any order,
    // show that the sum must pass maxError (with a relative margin of
    // 1e-12 or more, so that rounding never decides); with terms it runs
    // until the terms in order pass it, and terms receives those in order
    // (all of them when the sum stays within maxError). Never NaN: a term
    // whose distance is not a number counts as passing the bound.
    double calcError(const Model& model, double maxError, QList<EvaluationTerm>* terms = nullptr,
                     SimNetwork::CompileResult* compile = nullptr);
    // Empty when the last calcError() ran through (or the model was refused);
    // otherwise one sentence naming why the simulation could not be made (too
    // little memory for the model's fields on the grid, on whichever thread it
    // ran out). calcError() then returned boundError and compile says the same.
    const QString& failure() const { return failure_; }

    // The error that calcError(model, maxError) returns, given the sum of
    // every term (the terms are never negative, so the bounded evaluation
    // stops exactly when the full sum passes maxError).
    static double boundedError(double sum, double maxError) { return sum > maxError ? boundError : sum; }

    // The relative margin a sum of the terms in another order must keep
    // above maxError before the evaluation stops early: rounding moves a
    // sum of count non-negative terms by less.
    static double stopMargin(int count);

    // Threads for independent terms, 1 (the default) to
    // SearchSimulator::maxThreadCount; the error is bit-identical whatever
    // the count.
    void setThreadCount(int count);
    int threadCount() const;
    // Fast mode of the networks (SimNetwork::setFastMode), from the next
    // calcError() on; off by default.
    void setFastMode(bool fast);
    bool fastMode() const;

    // Stops calcError within one network step once flag is raised (from any
    // thread); the error it then returns is meaningless and the caller
    // discards it. Not owned; null (the default) never stops.
    void setCancelFlag(const std::atomic<bool>* flag);
    bool isCancelled() const;

    // Threads shared with other Evaluators (see the opening comment); takes
    // effect at the next calcError(). While set, it decides the threads of
    // every evaluation and setThreadCount() is not used. Not owned; null
    // (the default) for none.
    void setThreadBudget(ThreadBudget* budget);
    ThreadBudget* threadBudget() const;

    int experimentCount() const { return experimentCount_; }
    // False for an experiment without a result set, or whose first result
    // set has no resultant morphology: it is left out of the error and of N.
    bool hasTarget(int j) const { return targets_.value(j) != nullptr; }
    // N: the distinct starting morphologies plus the experiments with a target.
    int termCount() const;
    // Null where hasTarget(j) is false.
    const QList<Worm*>& targets() const { return targets_; }
    SearchSimulator* simulator() const { return simulator_.get(); }

    // The morphology an experiment's result is compared with: that of the
    // first resultant morphology of its first result set; null when there is
    // none. Not owned.
    static Morphology* targetMorphology(const Experiment* experiment);

private:
    double evaluate(const Model& model, double maxError, QList<EvaluationTerm>* terms,
                    SimNetwork::CompileResult* compile);
    // The items in the order they are simulated: with one thread and an
    // early stop to hope for, those whose last term was largest for its cost
    // first (items not yet seen before the others, longest first); with
    // several threads longest first; in their order when terms are reported
    // on one thread.
    std::vector<int> runOrder(int count, bool experiments, bool earlyStop, bool reported) const;

    std::unique_ptr<SearchSimulator> simulator_;
    QString failure_;
    QList<Worm*> targets_;
    int experimentCount_ = 0;
    // The value of every morphology's and experiment's last term, or -1
    // before it was computed once: what the run order learns from.
    std::vector<double> lastMorphologyValue;
    std::vector<double> lastExperimentValue;
};

} // namespace Vermalia
