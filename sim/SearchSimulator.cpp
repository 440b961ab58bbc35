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

namespace Vermalia {

namespace {

const SimParams& paramsOf(const Search* search)
{
    static const SimParams none;
    return search && search->simParams() ? *search->simParams() : none;
}

template <typename Record>
QStringList takeNames(const QList<Record*>& records)
{
    QStringList names;
    for (const Record* record : records)
        names.append(record->name());
    qDeleteAll(records);
    return names;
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
        drugNames_ = takeNames(search_->drugs());
        rnaiNames_ = takeNames(search_->rnais());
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
    const SimNetwork::CompileResult result = network.compile(model);
    loaded = result.ok;
    itemsDone_ = 0;
    laneNetworks.clear();
    if (loaded) {
        const double dt = paramsOf(search_).dt;
        for (int lane = 1; lane < threads; ++lane) {
            laneNetworks.push_back(std::make_unique<SimNetwork>(dt, dimX_, dimY_));
            laneNetworks.back()->compile(model);
        }
    }
    for (const auto& experimentNetwork : networks) {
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

double SearchSimulator::runUntil(Worm& worm, SimNetwork& net, int maxSteps, int* steps)
{
    double r = 1.0;
    int made = 0;
    while (made < maxSteps && r > threshold) {
        r = net.step(worm);
        ++made;
    }
    if (steps)
        *steps = made;
    return r;
}

double SearchSimulator::simulateMorphology(int i, int* steps)
{
    return simulateMorphology(i, network, steps);
}

double SearchSimulator::simulateMorphology(int i, SimNetwork& net, int* steps)
{
    if (steps)
        *steps = 0;
    if (!loaded)
        return 1.0;
    Worm& worm = *worms_[i];
    double f = 0.0;
    int frozenSteps = 0;
    if (frozenNumSteps > 0)
        f = runUntil(worm, net, frozenNumSteps, &frozenSteps);
    int preManSteps = 0;
    const double p = runUntil(worm, net, preManNumSteps, &preManSteps);
    if (steps)
        *steps = frozenSteps + preManSteps;
    ++itemsDone_;
    return f > p ? f : p;
}

double SearchSimulator::simulateExperiment(int j, int* steps)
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
    const double r = runUntil(result, net, postManNumSteps, steps);
    ++itemsDone_;
    return r;
}

int SearchSimulator::defaultThreadCount()
{
    return std::clamp(QThread::idealThreadCount(), 1, maxThreadCount);
}

void SearchSimulator::setThreadCount(int count)
{
    threads = std::clamp(count, 1, maxThreadCount);
}

void SearchSimulator::forEachItem(int count, int lanes, const std::function<void(int, int)>& work)
{
    const int workers = std::min(lanes, count);
    if (workers <= 1) {
        for (int item = 0; item < count; ++item)
            work(item, 0);
        return;
    }
    // Items are handed out in order; which worker takes one does not change
    // its outcome. An exception must not leave a thread (that would end the
    // program): it is kept, and the workers stop taking items.
    std::atomic<int> next{0};
    std::atomic<bool> stop{false};
    std::mutex failureLock;
    std::exception_ptr failure;
    auto loop = [&](int lane) {
        try {
            for (int item = next++; item < count && !stop; item = next++)
                work(item, lane);
        } catch (...) {
            stop = true;
            std::lock_guard<std::mutex> lock(failureLock);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(size_t(workers - 1));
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
    // Each thread steps with a network of its own: a network's snapshots are
    // per-step state.
    const int lanes = std::min(threads, 1 + int(laneNetworks.size()));
    forEachItem(morphologyWorms_.size(), lanes, [&](int i, int lane) {
        SimNetwork& net = lane == 0 ? network : *laneNetworks[size_t(lane - 1)];
        Run& run = runs[size_t(i)];
        run.lastChange = simulateMorphology(i, net, &run.steps);
    });
    return runs;
}

std::vector<SearchSimulator::Run> SearchSimulator::runExperiments(const std::vector<bool>& selected)
{
    std::vector<Run> runs(size_t(experiments.size()));
    std::vector<int> items;
    for (int j = 0; j < experiments.size(); ++j) {
        if (size_t(j) < selected.size() && selected[size_t(j)])
            items.push_back(j);
    }
    // Every experiment has its own network and result worm; the settled
    // worms are only read.
    forEachItem(int(items.size()), threads, [&](int k, int) {
        const int j = items[size_t(k)];
        Run& run = runs[size_t(j)];
        run.lastChange = simulateExperiment(j, &run.steps);
    });
    return runs;
}

} // namespace Vermalia
