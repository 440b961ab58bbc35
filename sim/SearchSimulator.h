#pragma once

// A SearchSimulator owns every worm and network it creates; the search and
// its records are not owned and must outlive it. Worms are built (the
// morphologies rasterised) in the constructor, on the caller's thread. With a
// thread count above 1, runMorphologies() and runExperiments() work on
// worker threads of their own and return when all of them have finished; a
// failure (an exception such as std::bad_alloc) on a worker is caught at that
// thread's edge, stops the others, and is thrown again on the caller's thread.
// While fewer items than threads remain, the idle threads join the steps of
// the items still running (each network then threads its own rows). With a
// ThreadBudget share set (setBudgetShare), the threads come from the budget
// instead: its lanes start and stop taking items as the share grows and
// shrinks while the other evaluations holding the budget come and go.

#include "model/SimNetwork.h"
#include "sim/MorphologyTranslator.h"
#include "sim/Simulator.h"
#include "sim/ThreadBudget.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Vermalia {

class Experiment;
class Model;
class Search;
class Worm;

// The batch simulation behind the evaluator: every distinct starting
// morphology of the search's experiments (distinct by morphology id) settles
// once through Frozen and Pre Man, then every experiment manipulates copies
// of the settled worms, applies its treatments on a network of its own and
// runs Post Man. There is no display and no Final Growth.
class SearchSimulator
{
public:
    static constexpr double threshold = convergenceThreshold;

    // What one simulated item did: the last step value and the steps made.
    struct Run
    {
        double lastChange = 0.0;
        int steps = 0;
    };

    explicit SearchSimulator(Search* search);
    ~SearchSimulator();
    SearchSimulator(const SearchSimulator&) = delete;
    SearchSimulator& operator=(const SearchSimulator&) = delete;

    // Compiles every network (clearing all treatment blocks) and starts every
    // simulated worm. A refused model leaves the networks empty; the
    // simulate functions then return 1 without stepping.
    SimNetwork::CompileResult loadModel(const Model& model);
    bool isLoaded() const { return loaded; }
    // Gives back the memory of the simulated and result worms' product
    // fields (after a failed allocation); the model must be loaded again.
    void releaseFields();

    // Steps worm with net until maxSteps steps were made or a step returned
    // threshold or less. The last step value, 1 when no step was made;
    // SimNetwork::refusedStep (and no more steps) when net refuses the worm.
    static double runUntil(Worm& worm, SimNetwork& net, int maxSteps, int* steps = nullptr);

    // The threads of a parallel run, the items it is stepping at the moment
    // (and the lanes stepping them) and those no lane has taken yet: the
    // running items split the threads evenly, the ones left over going to
    // the items on the lowest lanes, counting the items about to start, so
    // that the first items of a run do not step on the threads the next
    // ones need and no more threads step than there are.
    struct ThreadShare
    {
        int threads = 1;
        const ThreadBudget::Share* budget = nullptr; // when set, its threads replace threads
        std::atomic<int> running{0};
        std::atomic<int> waiting{0};
        std::atomic<std::uint64_t> busyLanes{0}; // bit l: lane l steps an item
        std::atomic<int>* widest = nullptr; // raised to the largest share given
        // The threads of the item on lane.
        int share(int lane = 0) const;
    };
    // runUntil(), giving net its share of the threads between steps. A
    // raised cancel or halt flag stops before the next step (the value is
    // then that of the last step made).
    static double runUntil(Worm& worm, SimNetwork& net, int maxSteps, int* steps, const ThreadShare* threads,
                           const std::atomic<bool>* cancel = nullptr, const std::atomic<bool>* halt = nullptr);

    // Frozen then Pre Man on morphology i's simulated worm; the larger of the
    // two phases' last step values (SimNetwork::refusedStep when either
    // phase's step was refused).
    double simulateMorphology(int i, int* steps = nullptr);
    // Manipulation and treatments of search experiment j, then Post Man on
    // its result worm; the last step value (SimNetwork::refusedStep when
    // refused).
    double simulateExperiment(int j, int* steps = nullptr);

    // The most threads a search simulation uses.
    static constexpr int maxThreadCount = 64;
    // The CPUs the process may run on (its affinity mask), 1 to
    // maxThreadCount: what the window, the command-line programs and the
    // Python module use unless told otherwise.
    static int defaultThreadCount();

    // Threads that runMorphologies() and runExperiments() use, 1 (the
    // default) to maxThreadCount. Takes effect at the next loadModel().
    void setThreadCount(int count);
    int threadCount() const { return threads; }
    // Fast mode (SimNetwork::setFastMode) for every network; takes effect at
    // the next loadModel().
    void setFastMode(bool fast) { fast_ = fast; }
    bool fastMode() const { return fast_; }
    // simulateMorphology for every i / simulateExperiment for every selected
    // j, spread over the threads; the outcome of morphology i or experiment
    // j is at that position (unselected experiments keep a zero Run). The
    // outcomes are bit-identical whatever the thread count. Experiments
    // start longest first: by the cells and steps of their previous run,
    // before the first run by the cells of their starting worms.
    std::vector<Run> runMorphologies();
    std::vector<Run> runExperiments(const std::vector<bool>& selected);

    // Called on the thread that simulated it, once morphology or experiment
    // item has finished (run is its outcome, its worm is final); false stops
    // the run: no further item starts and the running ones end within one
    // step (their outcomes are then meaningless and not reported).
    using ItemDone = std::function<bool(int item, const Run& run)>;
    // The same runs for the items of order, handed out in that order; done
    // (when given) hears of every item that ran through. An experiment whose
    // manipulated worm is bit for bit that of an earlier one in order, with
    // the same blocks on the model's products, takes that one's Post Man
    // (result worm and outcome) instead of stepping it again.
    std::vector<Run> runMorphologies(const std::vector<int>& order, const ItemDone& done);
    std::vector<Run> runExperiments(const std::vector<int>& order, const ItemDone& done);
    // Experiments that took another's Post Man since the last loadModel().
    int sharedRuns() const { return sharedRuns_.load(std::memory_order_relaxed); }
    // Cells times steps of the item's last run; before the first run its
    // starting worms' cells.
    double morphologyCost(int i) const { return morphologyCost_[size_t(i)]; }
    double experimentCost(int j) const { return cost[size_t(j)]; }

    // Threads shared with other simulators (not owned; null: none, the
    // default). While set, the next loadModel() prepares networks for the
    // budget's threads; runs use the threads of the share given to
    // setBudgetShare(), made from this budget by the caller for the time of
    // one evaluation (null between evaluations).
    void setThreadBudget(ThreadBudget* budget) { budget_ = budget; }
    ThreadBudget* threadBudget() const { return budget_; }
    void setBudgetShare(const ThreadBudget::Share* share) { budgetShare_ = share; }

    // Morphologies and experiments simulated since the last loadModel(); may
    // be read from any thread while a run goes on (for progress displays).
    int itemsDone() const { return itemsDone_.load(std::memory_order_relaxed); }
    // Living cells times network steps made since the last loadModel(): the
    // work done, however many threads did it.
    long long cellSteps() const { return cellSteps_.load(std::memory_order_relaxed); }

    // A flag another thread may raise to stop every running and later
    // simulation within one step; null (the default) never stops. Not
    // owned; it must outlive the runs. The outcomes of a cancelled run are
    // meaningless.
    void setCancelFlag(const std::atomic<bool>* flag) { cancel = flag; }
    bool isCancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
    // The most threads one network stepped with since the last loadModel().
    int widestStep() const { return widestStep_.load(std::memory_order_relaxed); }

    Search* search() const { return search_; }
    int dimX() const { return dimX_; }
    int dimY() const { return dimY_; }
    int numMorphogens() const { return numMorphogens_; }
    int morphologyCount() const { return morphologyWorms_.size(); }
    int experimentCount() const { return experiments.size(); }
    // Null for a search experiment row without its experiment.
    Experiment* experiment(int j) const { return experiments.value(j); }
    // The name of the first morphology object met for morphology i.
    QString morphologyName(int i) const { return morphologyNames.value(i); }
    const QList<Worm*>& morphologyWorms() const { return morphologyWorms_; }
    const QList<Worm*>& worms() const { return worms_; }
    const QList<Worm*>& resultWorms() const { return resultWorms_; }
    const QHash<int, int>& indexById() const { return indexById_; }
    const MorphologyTranslator::WormsByMorphology& wormsByMorphology() const { return wormsByMorphology_; }
    const QStringList& drugNames() const { return drugNames_; }
    const QStringList& rnaiNames() const { return rnaiNames_; }
    // The product ids experiment j's treatments block.
    const TreatmentBlocks& treatmentBlocks(int j) const { return blocks[size_t(j)]; }

    // Calls work(item, lane) for every item on up to lanes threads; lane
    // names the calling worker (0 is the caller's thread). When a call throws,
    // no worker takes a further item; once all have ended the first exception
    // is thrown again here, on the caller's thread.
    static void forEachItem(int count, int lanes, const std::function<void(int, int)>& work);

private:
    // runUntil() for the item on lane of share.
    static double runUntil(Worm& worm, SimNetwork& net, int maxSteps, int* steps, const ThreadShare* share, int lane,
                           const std::atomic<bool>* cancel, const std::atomic<bool>* halt);
    double simulateMorphology(int i, SimNetwork& net, int* steps, const ThreadShare* share, int lane);
    double simulateExperiment(int j, int* steps, const ThreadShare* share);
    // The manipulation of experiment j into its result worm.
    void manipulate(int j);
    // Treatments and Post Man of experiment j on its manipulated result worm.
    double postManipulation(int j, int* steps, const ThreadShare* share, int lane);
    // Whether experiment b's Post Man is the one of a: bit-identical
    // manipulated worms and the same blocks on the compiled products.
    bool sameStart(int a, int b, const QList<int>& used) const;
    // forEachItem() for the items of order, taken in that order; the share
    // of threads (threads, or lanes when more) counts the items being worked
    // on (widest, when given, is raised to the largest share handed out).
    // With budget, lanes come and go with its threads. A raised halt lets no
    // further item start.
    static void forEachItem(const std::vector<int>& order, int lanes, int threads, std::atomic<int>* widest,
                            const ThreadBudget::Share* budget, const std::atomic<bool>* halt,
                            const std::function<void(int, int, const ThreadShare*)>& work);
    // The lanes a run of count items may use.
    int laneCount(int count) const;

    Search* search_;
    int dimX_ = 0;
    int dimY_ = 0;
    int numMorphogens_ = 0;
    int frozenNumSteps = 0;
    int preManNumSteps = 0;
    int postManNumSteps = 0;
    bool loaded = false;
    int threads = 1;
    bool fast_ = false;
    std::atomic<int> itemsDone_{0};
    std::atomic<long long> cellSteps_{0};
    const std::atomic<bool>* cancel = nullptr;
    std::atomic<int> widestStep_{1};
    std::atomic<int> sharedRuns_{0};
    // Raised by an ItemDone that stops its run.
    std::atomic<bool> halt_{false};
    ThreadBudget* budget_ = nullptr;
    const ThreadBudget::Share* budgetShare_ = nullptr;
    SimNetwork network;
    // Networks for the morphology runs of the further threads (lane 1 up).
    std::vector<std::unique_ptr<SimNetwork>> laneNetworks;
    QList<Experiment*> experiments;
    QList<Worm*> morphologyWorms_;
    QStringList morphologyNames;
    QHash<int, int> indexById_;
    QList<Worm*> worms_;
    MorphologyTranslator::WormsByMorphology wormsByMorphology_;
    QList<Worm*> resultWorms_;
    std::vector<std::unique_ptr<SimNetwork>> networks;
    QStringList drugNames_;
    QStringList rnaiNames_;
    std::vector<TreatmentBlocks> blocks;
    // The cost estimate of experiment j: living cells times steps of its
    // last run (written by the run), or its starting worms' cells.
    std::vector<double> cost;
    std::vector<double> morphologyCost_;
};

} // namespace Vermalia
