#pragma once

// An Evaluator owns its SearchSimulator and target worms; the search and the
// model are not owned. All worms are built in the constructor on the caller's
// thread; calcError() runs on the caller's thread and, with a thread count
// above 1, on worker threads of its own that end before it returns.

#include "model/SimNetwork.h"
#include "sim/Simulator.h"

#include <QList>
#include <QString>

#include <atomic>
#include <memory>

namespace Vermalia {

class Experiment;
class Model;
class Morphology;
class Search;
class SearchSimulator;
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

    // The error of model, or 100 once it passes maxError (the evaluation then
    // stops at that term) or when the network refuses the model (compile then
    // says why). terms receives the accumulated terms in order. Never NaN: a
    // term whose distance is not a number counts as passing the bound.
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

    std::unique_ptr<SearchSimulator> simulator_;
    QString failure_;
    QList<Worm*> targets_;
    int experimentCount_ = 0;
};

} // namespace Vermalia
