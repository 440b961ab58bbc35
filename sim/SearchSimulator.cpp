#include "sim/SearchSimulator.h"

#include "model/Model.h"
#include "records/Drug.h"
#include "records/Experiment.h"
#include "records/Manipulation.h"
#include "records/Morphology.h"
#include "records/RNAi.h"
#include "records/Search.h"
#include "records/SearchExperiment.h"
#include "records/SimParams.h"
#include "sim/Worm.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#ifdef __linux__
#include <cerrno>
#include <sched.h>
#endif

namespace Vermalia {

namespace {

const SimParams& paramsOf(const Search* search)
{
    static const SimParams none;
    return search && search->simParams() ? *search->simParams() : none;
}

} // namespace

SearchSimulator::SearchSimulator(Search* search)
    : search_(search), dimX_(paramsOf(search).dimX), dimY_(paramsOf(search).dimY),
      numMorphogens_(paramsOf(search).numMorphogens),
      frozenNumSteps(paramsOf(search).frozenNumSteps),
      preManNumSteps(paramsOf(search).preManNumSteps),
      postManNumSteps(paramsOf(search).postManNumSteps),
      network(paramsOf(search).dt, dimX_, dimY_)
{
    if (search_) {
        drugNames_ = search_->drugNames();
        rnaiNames_ = search_->rnaiNames();
        for (const SearchExperiment* searchExperiment : search_->experiments())
            experiments.append(searchExperiment ? searchExperiment->experiment() : nullptr);
    }

    const double dt = paramsOf(search).dt;
    for (Experiment* experiment : qAsConst(experiments)) {
        const Manipulation* manipulation = experiment ? experiment->manipulation() : nullptr;
        for (Morphology* morphology : Simulator::startingMorphologies(manipulation)) {
            int index = indexById_.value(morphology->id(), -1);
            if (index < 0) {
                index = morphologyWorms_.size();
                indexById_.insert(morphology->id(), index);
                morphologyWorms_.append(new Worm(dimX_, dimY_, numMorphogens_, *morphology));
                morphologyNames.append(morphology->name());
                worms_.append(new Worm(dimX_, dimY_, numMorphogens_));
            }
            wormsByMorphology_.insert(morphology, worms_[index]);
        }
        double startCells = 0.0;
        for (Morphology* morphology : Simulator::startingMorphologies(manipulation))
            startCells += double(morphologyWorms_[indexById_.value(morphology->id())]->mask.count());
        cost.push_back(startCells);
        resultWorms_.append(new Worm(dimX_, dimY_, numMorphogens_));
        networks.push_back(std::make_unique<SimNetwork>(dt, dimX_, dimY_));
        blocks.push_back(experiment
                             ? TreatmentBlocks::forExperiment(*experiment, drugNames_, rnaiNames_)
                             : TreatmentBlocks());
    }
}

SearchSimulator::~SearchSimulator()
{
    qDeleteAll(morphologyWorms_);
    qDeleteAll(worms_);
    qDeleteAll(resultWorms_);
}

SimNetwork::CompileResult SearchSimulator::loadModel(const Model& model)
{
    network.setFastMode(fast_);
    const SimNetwork::CompileResult result = network.compile(model);
    loaded = result.ok;
    itemsDone_ = 0;
    widestStep_ = 1;
    laneNetworks.clear();
    if (loaded) {
        const double dt = paramsOf(search_).dt;
        for (int lane = 1; lane < threads; ++lane) {
            laneNetworks.push_back(std::make_unique<SimNetwork>(dt, dimX_, dimY_));
            laneNetworks.back()->setFastMode(fast_);
            laneNetworks.back()->compile(model);
        }
    }
    for (const auto& experimentNetwork : networks) {
        experimentNetwork->setFastMode(fast_);
        if (loaded)
            experimentNetwork->compile(model);
        else
            experimentNetwork->compile(Model()); // refused as well: left empty
    }
    Simulator::startWorms(worms_, morphologyWorms_, network.productIds(), model, loaded);
    return result;
}

void SearchSimulator::releaseFields()
{
    // Freed without allocating anything: memory has just run out. The next
    // loadModel() and manipulation give the worms their fields again.
    loaded = false;
    for (const QList<Worm*>* list : {&worms_, &resultWorms_}) {
        for (Worm* worm : *list) {
            std::vector<Eigen::MatrixXd>().swap(worm->fields);
            worm->fieldCount = 0;
        }
    }
}

int SearchSimulator::ThreadShare::share() const
{
    const int items = std::max(1, running.load(std::memory_order_relaxed));
    return (threads + items - 1) / items;
}

double SearchSimulator::runUntil(Worm& worm, SimNetwork& net, int maxSteps, int* steps)
{
    return runUntil(worm, net, maxSteps, steps, nullptr);
}

double SearchSimulator::runUntil(Worm& worm, SimNetwork& net, int maxSteps, int* steps, const ThreadShare* share,
                                 const std::atomic<bool>* cancel)
{
    double r = 1.0;
    int made = 0;
    while (made < maxSteps && r > threshold && !(cancel && cancel->load(std::memory_order_relaxed))) {
        // The step is bit-identical for any thread count, so the share may
        // change between any two steps.
        if (share && (made & 15) == 0) {
            const int count = share->share();
            net.setThreadCount(count);
            if (share->widest) {
                int seen = share->widest->load(std::memory_order_relaxed);
                while (count > seen && !share->widest->compare_exchange_weak(seen, count, std::memory_order_relaxed)) {
                }
            }
        }
        r = net.step(worm);
        if (SimNetwork::isRefused(r))
            break; // not a step: the worm is untouched
        ++made;
    }
    if (steps)
        *steps = made;
    return r;
}

double SearchSimulator::simulateMorphology(int i, int* steps)
{
    return simulateMorphology(i, network, steps, nullptr);
}

double SearchSimulator::simulateMorphology(int i, SimNetwork& net, int* steps, const ThreadShare* share)
{
    if (steps)
        *steps = 0;
    if (!loaded)
        return 1.0;
    Worm& worm = *worms_[i];
    double f = 0.0;
    int frozenSteps = 0;
    if (frozenNumSteps > 0)
        f = runUntil(worm, net, frozenNumSteps, &frozenSteps, share, cancel);
    int preManSteps = 0;
    const double p = runUntil(worm, net, preManNumSteps, &preManSteps, share, cancel);
    if (steps)
        *steps = frozenSteps + preManSteps;
    ++itemsDone_;
    if (SimNetwork::isRefused(f) || SimNetwork::isRefused(p))
        return SimNetwork::refusedStep;
    return f > p ? f : p;
}

double SearchSimulator::simulateExperiment(int j, int* steps)
{
    return simulateExperiment(j, steps, nullptr);
}

double SearchSimulator::simulateExperiment(int j, int* steps, const ThreadShare* share)
{
    if (steps)
        *steps = 0;
    if (!loaded)
        return 1.0;
    Worm& result = *resultWorms_[j];
    const Experiment* experimentRecord = experiments[j];
    const Manipulation* manipulation = experimentRecord ? experimentRecord->manipulation() : nullptr;
    if (manipulation) {
        MorphologyTranslator::applyManipulation(result, *manipulation, wormsByMorphology_);
    } else {
        // Nothing was done to the worm: the result holds no piece.
        result.assign(Worm(dimX_, dimY_, numMorphogens_));
        result.setFieldCount(network.productIds().size());
    }
    SimNetwork& net = *networks[size_t(j)];
    blocks[size_t(j)].applyTo(net);
    int made = 0;
    const double r = runUntil(result, net, postManNumSteps, &made, share, cancel);
    cost[size_t(j)] = double(result.mask.count()) * made;
    if (steps)
        *steps = made;
    ++itemsDone_;
    return r;
}

int SearchSimulator::defaultThreadCount()
{
    // The CPUs this process may run on (taskset, a batch system's cgroup),
    // not all the machine's: more threads than that only share the cores.
    int cpus = 0;
#ifdef __linux__
    for (int size = CPU_SETSIZE; size <= 1 << 16 && cpus == 0; size *= 2) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (!set)
            break;
        const size_t bytes = CPU_ALLOC_SIZE(size);
        CPU_ZERO_S(bytes, set);
        if (sched_getaffinity(0, bytes, set) == 0)
            cpus = CPU_COUNT_S(bytes, set);
        CPU_FREE(set);
        if (cpus == 0 && errno != EINVAL)
            break;
    }
#endif
    if (cpus <= 0)
        cpus = QThread::idealThreadCount();
    return std::clamp(cpus, 1, maxThreadCount);
}

void SearchSimulator::setThreadCount(int count)
{
    threads = std::clamp(count, 1, maxThreadCount);
}

void SearchSimulator::forEachItem(int count, int lanes, const std::function<void(int, int)>& work)
{
    std::vector<int> order(size_t(std::max(0, count)));
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = int(k);
    forEachItem(order, lanes, nullptr, [&work](int item, int lane, const ThreadShare*) { work(item, lane); });
}

void SearchSimulator::forEachItem(const std::vector<int>& order, int lanes, std::atomic<int>* widest,
                                  const std::function<void(int, int, const ThreadShare*)>& work)
{
    const int count = int(order.size());
    const int workers = std::min(lanes, count);
    if (lanes <= 1) {
        for (int item : order)
            work(item, 0, nullptr);
        return;
    }
    // Items are handed out in order; which worker takes one, and on how
    // many threads its steps run, does not change its outcome. An exception
    // must not leave a thread (that would end the program): it is kept, and
    // the workers stop taking items.
    ThreadShare share;
    share.threads = lanes;
    share.widest = widest;
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    std::mutex failureLock;
    std::exception_ptr failure;
    auto loop = [&](int lane) {
        try {
            for (int k = next++; k < count && !stop; k = next++) {
                ++share.running;
                work(order[size_t(k)], lane, &share);
                --share.running;
            }
        } catch (...) {
            stop = true;
            std::lock_guard<std::mutex> lock(failureLock);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(size_t(std::max(0, workers - 1)));
    for (int lane = 1; lane < workers; ++lane) {
        try {
            pool.emplace_back(loop, lane);
        } catch (...) {
            break; // no thread to be had: the lanes started do the work
        }
    }
    loop(0);
    for (std::thread& thread : pool)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

std::vector<SearchSimulator::Run> SearchSimulator::runMorphologies()
{
    std::vector<Run> runs(size_t(morphologyWorms_.size()));
    std::vector<int> order(runs.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // Each thread steps with a network of its own: a network's snapshots are
    // per-step state.
    const int lanes = std::min(threads, 1 + int(laneNetworks.size()));
    forEachItem(order, lanes, &widestStep_, [&](int i, int lane, const ThreadShare* share) {
        SimNetwork& net = lane == 0 ? network : *laneNetworks[size_t(lane - 1)];
        Run& run = runs[size_t(i)];
        run.lastChange = simulateMorphology(i, net, &run.steps, share);
        net.setThreadCount(1);
    });
    return runs;
}

std::vector<SearchSimulator::Run> SearchSimulator::runExperiments(const std::vector<bool>& selected)
{
    std::vector<Run> runs(size_t(experiments.size()));
    std::vector<int> order;
    for (int j = 0; j < experiments.size(); ++j) {
        if (size_t(j) < selected.size() && selected[size_t(j)])
            order.push_back(j);
    }
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return cost[size_t(a)] > cost[size_t(b)]; });
    // Every experiment has its own network and result worm; the settled
    // worms are only read.
    forEachItem(order, threads, &widestStep_, [&](int j, int, const ThreadShare* share) {
        Run& run = runs[size_t(j)];
        run.lastChange = simulateExperiment(j, &run.steps, share);
        networks[size_t(j)]->setThreadCount(1);
    });
    return runs;
}

} // namespace Vermalia
