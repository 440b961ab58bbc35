/*
 * Runs the simulations of a search in two stages. Each distinct starting morphology is stepped in
 * place until it settles; then each experiment builds its result worm from the settled ones and
 * steps that with its treatment blocks applied. The calls must follow that order: loadModel(), the
 * morphologies, the experiments. Both batch runs go through forEachItem(), which spreads items
 * over lanes and lets the threads left over work inside single steps. Outcomes come back indexed
 * by morphology or experiment, while halt_ stops a batch early and the cost of finished runs
 * orders later ones.
 */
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
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#ifdef __linux__
#include <cerrno>
#include <sched.h>
#endif

namespace Vermalia {

namespace {

// The fallback is static, so the returned reference stays valid when the search is null or has no
// parameters.
const SimParams& paramsOf(const Search* search)
{
    static const SimParams none;
    return search && search->simParams() ? *search->simParams() : none;
}

} // namespace

// Members are initialised in the order they are declared, so dimX_ and dimY_ must stay declared
// before network, which reads them.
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
        // A null entry is kept as null, so that index j means the same experiment here as in the
        // search's own list.
        for (const SearchExperiment* searchExperiment : search_->experiments())
            experiments.append(searchExperiment ? searchExperiment->experiment() : nullptr);
    }

    const double dt = paramsOf(search).dt;
    for (Experiment* experiment : qAsConst(experiments)) {
        const Manipulation* manipulation = experiment ? experiment->manipulation() : nullptr;
        // Worms are shared by morphology id: two experiments that both start from id 7 get one
        // worm, simulated once. Index i is the same in morphologyWorms_, worms_, morphologyNames
        // and morphologyCost_, so the four must grow together.
        for (Morphology* morphology : Simulator::startingMorphologies(manipulation)) {
            int index = indexById_.value(morphology->id(), -1);
            if (index < 0) {
                index = morphologyWorms_.size();
                indexById_.insert(morphology->id(), index);
                morphologyWorms_.append(new Worm(dimX_, dimY_, numMorphogens_, *morphology));
                morphologyNames.append(morphology->name());
                worms_.append(new Worm(dimX_, dimY_, numMorphogens_));
                morphologyCost_.push_back(double(morphologyWorms_.back()->mask.count()));
            }
            // Outside the test above because this map is keyed by pointer: a second record object
            // with a known id still needs its own entry, pointing to the shared worm.
            wormsByMorphology_.insert(morphology, worms_[index]);
        }
        // Before an experiment has run, its cost is estimated from the cells it starts from;
        // postManipulation() replaces this with cells times steps.
        double startCells = 0.0;
        for (Morphology* morphology : Simulator::startingMorphologies(manipulation))
            startCells += double(morphologyWorms_[indexById_.value(morphology->id())]->mask.count());
        cost.push_back(startCells);
        // Result worm, network and blocks are added for null experiments too, which keeps all
        // per-experiment lists indexable by j.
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

// Compiles the model into the main network, the lane networks and every experiment's network, and
// resets the progress counters. The experiment networks must hold the same model, since
// runExperiments() lets one experiment's run stand for another's. Running morphologies steps
// worms_ in place, so a further run without a new load goes on from where the last one ended.
SimNetwork::CompileResult SearchSimulator::loadModel(const Model& model)
{
    network.setFastMode(fast_);
    const SimNetwork::CompileResult result = network.compile(model);
    loaded = result.ok;
    itemsDone_ = 0;
    cellSteps_ = 0;
    sharedRuns_ = 0;
    widestStep_ = 1;
    laneNetworks.clear();
    if (loaded) {
        const double dt = paramsOf(search_).dt;
        // A lane network per further thread that a morphology run can use.
        const int lanes = std::min(std::max(threads, budget_ ? budget_->threads() : 1), morphologyCount());
        // Starts at 1 because lane 0 uses the main network: 8 threads and 3 morphologies give 3
        // lanes and 2 further networks.
        for (int lane = 1; lane < lanes; ++lane) {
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
    // morphologyWorms_ is left out, since it holds the starting state that the next load needs.
    for (const QList<Worm*>* list : {&worms_, &resultWorms_}) {
        for (Worm* worm : *list) {
            // Swapping with an empty vector gives the memory back; clear() would keep the vector's
            // capacity.
            std::vector<Eigen::MatrixXd>().swap(worm->fields);
            worm->fieldCount = 0;
        }
    }
}

// Threads that the item on this lane may use for its steps. The available threads are divided by
// the items running or waiting, and the remainder goes to the lowest busy lanes. With 8 threads
// and 3 items, ranks 0 and 1 get 3 threads and rank 2 gets 2. With at least as many items as
// threads, each gets one.
int SearchSimulator::ThreadShare::share(int lane) const
{
    const int items = std::max(1, running.load(std::memory_order_relaxed) + waiting.load(std::memory_order_relaxed));
    const int available = budget ? budget->threads() : threads;
    if (items >= available)
        return 1;
    // The item's rank among the running ones, by lane.
    const std::uint64_t busy = busyLanes.load(std::memory_order_relaxed);
    // Keeps the busy bits below this lane: lane 3 with lanes 0, 1 and 3 busy leaves two bits, so
    // rank 2. Lanes from 64 up have no bit and count all the busy ones; shifting a 64-bit value by
    // 64 or more would be undefined.
    const std::uint64_t below = lane <= 0 ? 0 : lane >= 64 ? busy : busy & ((std::uint64_t(1) << lane) - 1);
    const int rank = __builtin_popcountll(below);
    return available / items + (rank < available % items ? 1 : 0);
}

double SearchSimulator::runUntil(Worm& worm, SimNetwork& net, int maxSteps, int* steps)
{
    return runUntil(worm, net, maxSteps, steps, nullptr);
}

double SearchSimulator::runUntil(Worm& worm, SimNetwork& net, int maxSteps, int* steps, const ThreadShare* share,
                                 const std::atomic<bool>* cancel, const std::atomic<bool>* halt)
{
    return runUntil(worm, net, maxSteps, steps, share, 0, cancel, halt);
}

// Steps the worm until its change is no longer above threshold, maxSteps are made, a flag is
// raised or a step is refused. Returns the last change, or 1.0 when no step was tried, so a run
// that never began does not read as settled by a zero. The flags are looked at before each step,
// so a stop waits for one step at most.
double SearchSimulator::runUntil(Worm& worm, SimNetwork& net, int maxSteps, int* steps, const ThreadShare* share,
                                 int lane, const std::atomic<bool>* cancel, const std::atomic<bool>* halt)
{
    double r = 1.0;
    int made = 0;
    while (made < maxSteps && r > threshold && !(cancel && cancel->load(std::memory_order_relaxed))
           && !(halt && halt->load(std::memory_order_relaxed))) {
        // The step is bit-identical for any thread count, so the share may
        // change between any two steps.
        if (share && (made & 15) == 0) {
            // Asked again at steps 0, 16, 32 and so on, so a long run picks up threads as other
            // items finish without paying for the lookup at every step.
            const int count = share->share(lane);
            net.setThreadCount(count);
            if (share->widest) {
                int seen = share->widest->load(std::memory_order_relaxed);
                // Raises the shared maximum without a lock. A failed exchange reloads seen, so the
                // loop also ends when another lane has stored a count at least as large.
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
    return simulateMorphology(i, network, steps, nullptr, 0);
}

double SearchSimulator::simulateMorphology(int i, SimNetwork& net, int* steps, const ThreadShare* share, int lane)
{
    if (steps)
        *steps = 0;
    if (!loaded)
        return 1.0;
    Worm& worm = *worms_[i];
    double f = 0.0;
    int frozenSteps = 0;
    if (frozenNumSteps > 0)
        f = runUntil(worm, net, frozenNumSteps, &frozenSteps, share, lane, cancel, &halt_);
    int preManSteps = 0;
    const double p = runUntil(worm, net, preManNumSteps, &preManSteps, share, lane, cancel, &halt_);
    if (steps)
        *steps = frozenSteps + preManSteps;
    // Cells times steps made, the actual work of this run, replaces the plain cell count set by
    // the constructor.
    morphologyCost_[size_t(i)] = double(worm.mask.count()) * (frozenSteps + preManSteps);
    cellSteps_ += (long long)(worm.mask.count()) * (frozenSteps + preManSteps);
    ++itemsDone_;
    // Tested apart from the maximum below, so that a refusal in either phase is reported whatever
    // the other phase returned.
    if (SimNetwork::isRefused(f) || SimNetwork::isRefused(p))
        return SimNetwork::refusedStep;
    return f > p ? f : p;
}

double SearchSimulator::simulateExperiment(int j, int* steps)
{
    return simulateExperiment(j, steps, nullptr);
}

// The morphologies this experiment starts from must have been simulated since the last
// loadModel(), because manipulate() takes them as they stand in worms_.
double SearchSimulator::simulateExperiment(int j, int* steps, const ThreadShare* share)
{
    if (steps)
        *steps = 0;
    if (!loaded)
        return 1.0;
    manipulate(j);
    return postManipulation(j, steps, share, 0);
}

// Builds the starting worm of experiment j in its own result worm, replacing what an earlier run
// left there. The worms are found through wormsByMorphology_, so the manipulation's records must
// be the ones seen by the constructor.
void SearchSimulator::manipulate(int j)
{
    Worm& result = *resultWorms_[j];
    const Experiment* experimentRecord = experiments[j];
    const Manipulation* manipulation = experimentRecord ? experimentRecord->manipulation() : nullptr;
    if (manipulation) {
        MorphologyTranslator::applyManipulation(result, *manipulation, wormsByMorphology_);
    } else {
        // Nothing was done to the worm: the result holds no piece.
        result.assign(Worm(dimX_, dimY_, numMorphogens_));
        // Gives the empty worm one field per product of the loaded model.
        result.setFieldCount(network.productIds().size());
    }
}

// The second half of an experiment: steps the worm that manipulate(j) left in place. Calling it
// twice without manipulate() between would go on from the end state of the first run.
double SearchSimulator::postManipulation(int j, int* steps, const ThreadShare* share, int lane)
{
    if (steps)
        *steps = 0;
    if (!loaded)
        return 1.0;
    Worm& result = *resultWorms_[j];
    SimNetwork& net = *networks[size_t(j)];
    // Must come before the first step, so that the whole run is made with this experiment's
    // treatments.
    blocks[size_t(j)].applyTo(net);
    int made = 0;
    const double r = runUntil(result, net, postManNumSteps, &made, share, lane, cancel, &halt_);
    cost[size_t(j)] = double(result.mask.count()) * made;
    cellSteps_ += (long long)(result.mask.count()) * made;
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
    // The kernel's CPU mask may be larger than the default set, and the call then fails with
    // EINVAL. The set is doubled and tried again, up to 65536 CPUs; another error ends the search.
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
    // Reached on other platforms, or when the affinity could not be read.
    if (cpus <= 0)
        cpus = QThread::idealThreadCount();
    return std::clamp(cpus, 1, maxThreadCount);
}

// Set this before loadModel(), which makes the lane networks for the count it finds. After a later
// increase, runMorphologies() still has only the lanes made then.
void SearchSimulator::setThreadCount(int count)
{
    threads = std::clamp(count, 1, maxThreadCount);
}

// Hands out 0 to count - 1 without budget, halt flag or thread sharing inside the items; a
// negative count hands out nothing.
void SearchSimulator::forEachItem(int count, int lanes, const std::function<void(int, int)>& work)
{
    std::vector<int> order(size_t(std::max(0, count)));
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = int(k);
    forEachItem(order, lanes, lanes, nullptr, nullptr, nullptr,
                [&work](int item, int lane, const ThreadShare*) { work(item, lane); });
}

// Calls work once per item of order, on up to lanes threads including the caller's, and returns
// when all of them are finished. After a halt or an exception, items not yet taken are skipped
// while those already running end by themselves. work may run on several threads at once, so it
// must only write to state that belongs to its item or lane, or that is synchronised.
void SearchSimulator::forEachItem(const std::vector<int>& order, int lanes, int threads, std::atomic<int>* widest,
                                  const ThreadBudget::Share* budget, const std::atomic<bool>* halt,
                                  const std::function<void(int, int, const ThreadShare*)>& work)
{
    const int count = int(order.size());
    const int workers = std::min(lanes, count);
    auto halted = [halt] { return halt && halt->load(std::memory_order_relaxed); };
    // The plain serial case passes a null share, which makes runUntil() leave the network's thread
    // count alone.
    if (lanes <= 1 && threads <= 1 && !budget) {
        for (int item : order) {
            if (halted())
                break;
            work(item, 0, nullptr);
        }
        return;
    }
    // Items are handed out in order; which worker takes one, and on how
    // many threads its steps run, does not change its outcome. An exception
    // must not leave a thread (that would end the program): it is kept, and
    // the workers stop taking items. Under a budget, a lane beyond the
    // share's threads sleeps until the share grows or the items run out.
    ThreadShare share;
    // With fewer items than threads, the surplus is kept here for share() to hand to the steps: 2
    // items on 8 threads step with 4 each.
    share.threads = std::max(lanes, threads);
    share.budget = budget;
    share.widest = widest;
    share.waiting = count;
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    std::mutex failureLock;
    std::exception_ptr failure;
    auto finished = [&] { return next.load() >= count || stop.load() || halted(); };
    auto loop = [&](int lane) {
        try {
            // Lane 0 never waits for the budget, so the items get done even when the share allows
            // a single thread.
            while (!(budget && lane > 0 && !budget->waitForLane(lane, finished))) {
                if (stop || halted())
                    break;
                // The atomic increment gives each position to one worker. next may run past count,
                // by one for each worker that finds nothing left.
                const int k = next++;
                if (k >= count)
                    break;
                const std::uint64_t bit = lane < 64 ? std::uint64_t(1) << lane : 0;
                // running goes up before waiting goes down, so between the two the item is counted
                // twice rather than not at all, and other lanes see fewer threads for themselves,
                // not more.
                ++share.running;
                share.busyLanes.fetch_or(bit);
                --share.waiting;
                work(order[size_t(k)], lane, &share);
                share.busyLanes.fetch_and(~bit);
                --share.running;
            }
        } catch (...) {
            stop = true;
            // Several lanes may fail at the same time; the first exception to get the lock is the
            // one passed on.
            std::lock_guard<std::mutex> lock(failureLock);
            if (!failure)
                failure = std::current_exception();
        }
        // The items may have run out, or the run stopped: sleeping lanes look again.
        if (budget)
            budget->wake();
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
    // The caller works as lane 0, which is why the pool has one thread fewer than workers. With no
    // thread started at all, this call does every item.
    loop(0);
    // All threads must be joined before rethrowing: they use locals of this function, and
    // destroying a joinable std::thread ends the program.
    for (std::thread& thread : pool)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
}

// Under a budget the share's capacity counts, not its present threads, so that lanes exist to be
// woken when the share grows. The result is at least 1, even for no items.
int SearchSimulator::laneCount(int count) const
{
    const int lanes = budgetShare_ ? budgetShare_->capacity() : threads;
    return std::max(1, std::min(lanes, count));
}

std::vector<SearchSimulator::Run> SearchSimulator::runMorphologies()
{
    std::vector<int> order(size_t(morphologyWorms_.size()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    return runMorphologies(order, ItemDone());
}

// The result is indexed by morphology, not by place in order, and morphologies left out of order
// keep a default Run. done is called on the lane that ran the item, possibly on several at once;
// when it returns false, halt_ stops the other items at their next step, and they are not passed
// to done.
std::vector<SearchSimulator::Run> SearchSimulator::runMorphologies(const std::vector<int>& order, const ItemDone& done)
{
    std::vector<Run> runs(size_t(morphologyWorms_.size()));
    halt_ = false;
    // Each thread steps with a network of its own: a network's snapshots are
    // per-step state.
    const int lanes = std::min(laneCount(int(order.size())), 1 + int(laneNetworks.size()));
    forEachItem(order, lanes, threads, &widestStep_, budgetShare_, &halt_, [&](int i, int lane, const ThreadShare* share) {
        SimNetwork& net = lane == 0 ? network : *laneNetworks[size_t(lane - 1)];
        Run& run = runs[size_t(i)];
        run.lastChange = simulateMorphology(i, net, &run.steps, share, lane);
        // The network outlives this run, and a later call without a share would otherwise step on
        // the last count set here.
        net.setThreadCount(1);
        if (done && !halt_ && !done(i, run))
            halt_ = true;
    });
    return runs;
}

std::vector<SearchSimulator::Run> SearchSimulator::runExperiments(const std::vector<bool>& selected)
{
    std::vector<int> order;
    for (int j = 0; j < experiments.size(); ++j) {
        // Experiments beyond the end of selected count as not selected.
        if (size_t(j) < selected.size() && selected[size_t(j)])
            order.push_back(j);
    }
    // The costliest go first, so that a long run is not left to start last while the other lanes
    // have nothing to do. Costs 5, 90 and 40 give the order 1, 2, 0; equal costs keep the search's
    // order.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return cost[size_t(a)] > cost[size_t(b)]; });
    return runExperiments(order, ItemDone());
}

// Whether experiments a and b must end alike: same effective blocks and same starting worm, under
// networks compiled from the same model. Both must have been through manipulate() first, and
// neither may have been stepped since.
bool SearchSimulator::sameStart(int a, int b, const QList<int>& used) const
{
    // Blocks on products the model does not use change nothing.
    auto effective = [&used](const QList<int>& ids) {
        // Sorted and without repeats, so that only the set of blocked products counts: with
        // products 2 and 5 in use, the lists 5, 9, 5 and 5 both become just 5.
        QList<int> kept;
        for (int id : ids) {
            if (used.contains(id) && !kept.contains(id))
                kept.append(id);
        }
        std::sort(kept.begin(), kept.end());
        return kept;
    };
    const TreatmentBlocks& first = blocks[size_t(a)];
    const TreatmentBlocks& second = blocks[size_t(b)];
    if (effective(first.diffusion) != effective(second.diffusion)
        || effective(first.production) != effective(second.production))
        return false;
    // Bit for bit, so that a negative zero or a NaN is never taken for another value.
    const Worm& x = *resultWorms_[a];
    const Worm& y = *resultWorms_[b];
    auto sameBytes = [](const auto& p, const auto& q) {
        // The sizes are compared first, because memcmp reads as many bytes from q as p holds.
        return p.rows() == q.rows() && p.cols() == q.cols()
               && std::memcmp(p.data(), q.data(), size_t(p.size()) * sizeof(*p.data())) == 0;
    };
    if (x.dimX != y.dimX || x.dimY != y.dimY || x.numMorphogens != y.numMorphogens || x.fieldCount != y.fieldCount
        || !sameBytes(x.mask, y.mask))
        return false;
    for (int f = 0; f < x.fieldCount; ++f) {
        if (!sameBytes(x.fields[size_t(f)], y.fields[size_t(f)]))
            return false;
    }
    return true;
}

// Experiments that start alike form a group: the first in order is the leader and is stepped, the
// others follow and take over its outcome. If 1 and 6 start alike, order 4, 1, 6 gives leaders 4
// and 1, with 6 following 1. Results are indexed by experiment; those left out, or following a
// leader that was cut short, keep a default Run.
std::vector<SearchSimulator::Run> SearchSimulator::runExperiments(const std::vector<int>& order, const ItemDone& done)
{
    std::vector<Run> runs(size_t(experiments.size()));
    halt_ = false;
    // The manipulations are cheap against Post Man: all of them are made
    // first, so that experiments starting alike step once.
    std::vector<std::vector<int>> followers(size_t(experiments.size()));
    std::vector<int> leaders;
    if (loaded) {
        const QList<int> used = network.productIds();
        for (int j : order) {
            manipulate(j);
            // Comparing with leaders is enough, since each follower equals its leader bit for bit.
            const auto leader = std::find_if(leaders.begin(), leaders.end(),
                                             [&](int k) { return sameStart(k, j, used); });
            if (leader == leaders.end())
                leaders.push_back(j);
            else
                followers[size_t(*leader)].push_back(j);
        }
    } else {
        // Without a loaded model there are no starts to compare; postManipulation() then returns
        // 1.0 with no steps for each.
        leaders = order;
    }
    // Every experiment has its own network and result worm; the settled
    // worms are only read.
    forEachItem(leaders, laneCount(int(leaders.size())), threads, &widestStep_, budgetShare_, &halt_,
                [&](int j, int lane, const ThreadShare* share) {
                    Run& run = runs[size_t(j)];
                    run.lastChange = postManipulation(j, &run.steps, share, lane);
                    networks[size_t(j)]->setThreadCount(1);
                    if (halt_ || isCancelled())
                        return; // cut short: nothing to hand on
                    if (done && !done(j, run)) {
                        halt_ = true;
                        return;
                    }
                    // Each follower belongs to one leader, so no two lanes write the same
                    // follower's worm, run or cost. It counts as a finished item, but adds nothing
                    // to cellSteps_ because it was not stepped.
                    for (int k : followers[size_t(j)]) {
                        resultWorms_[k]->assign(*resultWorms_[j]);
                        runs[size_t(k)] = run;
                        cost[size_t(k)] = cost[size_t(j)];
                        ++itemsDone_;
                        ++sharedRuns_;
                        if (done && !done(k, runs[size_t(k)])) {
                            halt_ = true;
                            return;
                        }
                    }
                });
    return runs;
}

} // namespace Vermalia
