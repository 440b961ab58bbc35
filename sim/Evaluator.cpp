#include "sim/Evaluator.h"

#include "model/Model.h"
#include "model/SimNetwork.h"
#include "records/Experiment.h"
#include "records/ResultSet.h"
#include "records/ResultantMorphology.h"
#include "sim/SearchSimulator.h"
#include "sim/SimulationLimits.h"
#include "sim/ThreadBudget.h"
#include "sim/Worm.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

namespace Vermalia {

namespace {

// Fills term with one item's outcome; its value before the division by N.
double termValue(double distance, const SearchSimulator::Run& run, EvaluationTerm& term)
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
    return d;
}

// The terms of one evaluation as they come in, from any thread and in any
// order. The sum in term order (the error) grows over the longest run of
// terms in place from the first; a sum in arrival order decides an early stop.
class Tally
{
public:
    Tally(int count, double termCount, double bound, bool inAnyOrder)
        : terms(size_t(count)), values(size_t(count)), filled(size_t(count), false), n(termCount), maxError(bound),
          limit(bound + std::fabs(bound) * Evaluator::stopMargin(count)), anyOrder(inAnyOrder)
    {
    }

    // Records the term at position; false once the error is known to pass
    // maxError.
    bool add(int position, const EvaluationTerm& term, double value)
    {
        std::lock_guard<std::mutex> guard(lock);
        terms[size_t(position)] = term;
        values[size_t(position)] = value;
        filled[size_t(position)] = true;
        arrived += value / n;
        while (!passed && inPlace < int(filled.size()) && filled[size_t(inPlace)]) {
            sum = sum + values[size_t(inPlace)] / n;
            ++inPlace;
            passed = sum > maxError;
        }
        stopped = stopped || passed || (anyOrder && arrived > limit);
        return !stopped;
    }

    bool isStopped() const { return stopped; }
    // The terms in order up to the one whose sum passed maxError, or all.
    QList<EvaluationTerm> termsInOrder() const
    {
        QList<EvaluationTerm> list;
        for (int k = 0; k < inPlace; ++k)
            list.append(terms[size_t(k)]);
        return list;
    }
    // The sum in term order of the terms in place.
    double sumInOrder() const { return sum; }
    bool isComplete() const { return inPlace == int(filled.size()); }
    bool has(int position) const { return filled[size_t(position)]; }
    double value(int position) const { return values[size_t(position)]; }

private:
    std::mutex lock;
    std::vector<EvaluationTerm> terms;
    std::vector<double> values;
    std::vector<bool> filled;
    const double n;
    const double maxError;
    const double limit;
    const bool anyOrder;
    double arrived = 0.0;
    double sum = 0.0;
    int inPlace = 0;
    bool passed = false;
    bool stopped = false;
};

// Holds a share of the evaluator's thread budget for one evaluation.
class BudgetShare
{
public:
    BudgetShare(SearchSimulator& owner, ThreadBudget* budget) : simulator(owner)
    {
        if (budget)
            share = std::make_unique<ThreadBudget::Share>(*budget);
        simulator.setBudgetShare(share.get());
    }
    ~BudgetShare() { simulator.setBudgetShare(nullptr); }
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;

private:
    SearchSimulator& simulator;
    std::unique_ptr<ThreadBudget::Share> share;
};

} // namespace

QString Evaluator::doNothingModelText()
{
    return QStringLiteral("(0 -1 0 0 0|1 -2 0 0 0|2 -3 0 0 0|3 0 0 0 0*)");
}

Evaluator::Evaluator(Search* search) : simulator_(std::make_unique<SearchSimulator>(search))
{
    experimentCount_ = simulator_->experimentCount();
    lastMorphologyValue.assign(size_t(simulator_->morphologyCount()), -1.0);
    lastExperimentValue.assign(size_t(experimentCount_), -1.0);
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

void Evaluator::setThreadBudget(ThreadBudget* budget)
{
    simulator_->setThreadBudget(budget);
}

ThreadBudget* Evaluator::threadBudget() const
{
    return simulator_->threadBudget();
}

double Evaluator::stopMargin(int count)
{
    // Each of the two sums is within (count - 1) roundings of half an ulp of
    // the exact sum: 4 count ulps cover both.
    return std::max(1e-12, 4.0 * std::max(1, count) * DBL_EPSILON);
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

std::vector<int> Evaluator::runOrder(int count, bool experiments, bool earlyStop, bool reported) const
{
    std::vector<int> order;
    for (int k = 0; k < count; ++k) {
        if (!experiments || hasTarget(k))
            order.push_back(k);
    }
    const bool serial = simulator_->threadCount() <= 1;
    if (serial && reported && !earlyStop)
        return order; // the terms in order pass the bound soonest
    auto cost = [&](int k) {
        return std::max(1.0, experiments ? simulator_->experimentCost(k) : simulator_->morphologyCost(k));
    };
    auto last = [&](int k) { return (experiments ? lastExperimentValue : lastMorphologyValue)[size_t(k)]; };
    if (serial && earlyStop) {
        // The most term for its time first: a hopeless model passes the
        // bound after few items. Items never seen come first, longest first.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const bool seenA = last(a) >= 0;
            const bool seenB = last(b) >= 0;
            if (seenA != seenB)
                return !seenA;
            if (!seenA)
                return cost(a) > cost(b);
            return last(a) / cost(a) > last(b) / cost(b);
        });
    } else {
        // Longest first, so that no thread is left with a long item at the end.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return cost(a) > cost(b); });
    }
    return order;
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
    if (!(maxError >= 0.0))
        return boundedError(0.0, maxError); // not even the first term is added

    // Term positions: the morphologies, then the experiments with a target.
    const int morphologyCount = simulator_->morphologyCount();
    std::vector<int> experimentPosition(size_t(experimentCount_), -1);
    int count = morphologyCount;
    for (int j = 0; j < experimentCount_; ++j) {
        if (hasTarget(j))
            experimentPosition[size_t(j)] = count++;
    }
    const double n = termCount();
    // Without terms to report, any order of the terms may stop the
    // evaluation; reported terms must be those in order.
    const bool earlyStop = !terms && std::isfinite(maxError);
    Tally tally(count, n, maxError, earlyStop);
    BudgetShare share(*simulator_, simulator_->threadBudget());

    // Called on the thread that simulated the item.
    auto add = [&](int position, EvaluationTerm& term, double distance, const SearchSimulator::Run& run) {
        return !isCancelled() && tally.add(position, term, termValue(distance, run, term));
    };
    const QList<Worm*>& worms = simulator_->worms();
    const QList<Worm*>& morphologyWorms = simulator_->morphologyWorms();
    simulator_->runMorphologies(runOrder(morphologyCount, false, earlyStop, terms != nullptr),
                                [&](int i, const SearchSimulator::Run& run) {
                                    EvaluationTerm term;
                                    term.name = simulator_->morphologyName(i);
                                    term.index = i;
                                    return add(i, term, gridDistance(*worms[i], *morphologyWorms[i]), run);
                                });

    // Every manipulation copies the settled worms: the experiments start
    // once all morphologies are done.
    if (!tally.isStopped() && !isCancelled()) {
        const QList<Worm*>& resultWorms = simulator_->resultWorms();
        simulator_->runExperiments(runOrder(experimentCount_, true, earlyStop, terms != nullptr),
                                   [&](int j, const SearchSimulator::Run& run) {
                                       EvaluationTerm term;
                                       const Experiment* experiment = simulator_->experiment(j);
                                       term.name = experiment ? experiment->name() : QString();
                                       term.isExperiment = true;
                                       term.index = j;
                                       return add(experimentPosition[size_t(j)], term,
                                                  alignedGridDistance(*resultWorms[j], *targets_[j]), run);
                                   });
    }

    for (int i = 0; i < morphologyCount; ++i) {
        if (tally.has(i))
            lastMorphologyValue[size_t(i)] = tally.value(i);
    }
    for (int j = 0; j < experimentCount_; ++j) {
        if (experimentPosition[size_t(j)] >= 0 && tally.has(experimentPosition[size_t(j)]))
            lastExperimentValue[size_t(j)] = tally.value(experimentPosition[size_t(j)]);
    }
    if (terms)
        *terms = tally.termsInOrder();
    // Stopped or passed: the sum in order passes maxError too.
    if (tally.isStopped())
        return boundError;
    return tally.isComplete() ? boundedError(tally.sumInOrder(), maxError) : tally.sumInOrder();
}

} // namespace Vermalia
