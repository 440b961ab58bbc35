// Speed of SimNetwork::step: nanoseconds per living cell per step for random
// networks of 4, 8 and 16 used products (1 to 3 links into each product, a
// third of the products diffusing) on fully living 40 x 80 and 100 x 200
// worms, against the floor: the pow() calls those steps must make. Then the
// multi-threaded step at 1, 2, 4 and 8 threads on the larger worm.

#include "model/Model.h"
#include "model/ModelLink.h"
#include "model/ModelProd.h"
#include "model/SimNetwork.h"
#include "sim/Worm.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

using namespace Vermalia;

namespace {

const int gridSizes[2][2] = {{40, 80}, {100, 200}};

void randomModel(Model& model, int productCount)
{
    std::mt19937_64 random(20240611 + productCount);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int id = 0; id < productCount; ++id)
        model.products.append(new ModelProd(id, 0.2 + 0.6 * unit(random), 0.2 + unit(random), 0.1 + unit(random),
                                            id % 3 == 1 ? 0.05 + 0.2 * unit(random) : 0.0));
    // 1 to 3 links into every product; each product >= 4 regulates a lower
    // one among them, so that every product is used.
    for (int target = 0; target < productCount; ++target) {
        const int links = 1 + int(random() % 3);
        for (int l = 0; l < links; ++l) {
            int regulator = int(random() % productCount);
            if (l == 0 && target + 4 < productCount)
                regulator = target + 4;
            const double hc = (random() % 2 ? 1 : -1) * (1.0 + 4.0 * unit(random));
            model.links.append(new ModelLink(regulator, target, 0.1 + 0.9 * unit(random), hc, random() % 2 == 0));
        }
    }
}

struct Setup
{
    Model model;
    SimNetwork network;
    Worm worm;
    int cells = 0;

    Setup(int productCount, int dimX, int dimY, int threads)
        : network(0.05, dimX, dimY), worm(dimX, dimY, 2)
    {
        randomModel(model, productCount);
        network.setThreadCount(threads);
        if (!network.compile(model) || network.productIds().size() != productCount)
            return;
        Worm morph(dimX, dimY, 2);
        morph.mask.setOnes();
        morph.fields[0].setConstant(0.3);
        morph.fields[1].setConstant(0.6);
        morph.fields[2].setConstant(0.9);
        worm.startFrom(morph, network.productIds(), model);
        cells = dimX * dimY;
        for (int s = 0; s < 20; ++s) // settle to typical values
            network.step(worm);
    }

    // The (x, n) of every pow() call one step makes, in cell order.
    void powCalls(std::vector<double>& xs, std::vector<double>& ns) const
    {
        const QList<int> ids = network.productIds();
        for (Eigen::Index cell = 0; cell < Eigen::Index(cells); ++cell) {
            for (int i = 0; i < ids.size(); ++i) {
                for (const ModelLink* link : model.linksTo(ids[i])) {
                    xs.push_back(worm.fields[ids.indexOf(link->regulator)].data()[cell]);
                    ns.push_back(std::fabs(link->hc));
                }
            }
        }
    }
};

double powLoop(const std::vector<double>& xs, const std::vector<double>& ns)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < xs.size(); ++i)
        sum += std::pow(xs[i], ns[i]);
    return sum;
}

void perCellCounters(benchmark::State& state, int cells)
{
    state.counters["per_cell"] =
        benchmark::Counter(double(cells), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The floor is timed in the same iterations as the steps (outside the
// measured time), so that both see the same load of the machine.
void BM_Step(benchmark::State& state)
{
    const int products = int(state.range(0));
    const int* size = gridSizes[state.range(1)];
    Setup setup(products, size[0], size[1], 1);
    if (setup.cells == 0) {
        state.SkipWithError("model did not compile to the expected size");
        return;
    }
    std::vector<double> xs, ns;
    setup.powCalls(xs, ns);
    using Clock = std::chrono::steady_clock;
    double stepTime = 0.0;
    double floorTime = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(setup.network.step(setup.worm));
        const auto t1 = Clock::now();
        state.PauseTiming();
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(powLoop(xs, ns));
        const auto t3 = Clock::now();
        state.ResumeTiming();
        stepTime += std::chrono::duration<double>(t1 - t0).count();
        floorTime += std::chrono::duration<double>(t3 - t2).count();
    }
    perCellCounters(state, setup.cells);
    state.counters["floor_per_cell"] = floorTime / double(state.iterations()) / setup.cells;
    state.counters["vs_floor"] = stepTime / floorTime;
}

void BM_PowFloor(benchmark::State& state)
{
    const int products = int(state.range(0));
    const int* size = gridSizes[state.range(1)];
    Setup setup(products, size[0], size[1], 1);
    std::vector<double> xs, ns;
    setup.powCalls(xs, ns);
    for (auto _ : state)
        benchmark::DoNotOptimize(powLoop(xs, ns));
    perCellCounters(state, setup.cells);
    state.counters["pow_per_cell"] = double(xs.size()) / setup.cells;
}

void BM_StepThreads(benchmark::State& state)
{
    const int products = int(state.range(0));
    const int threads = int(state.range(1));
    Setup setup(products, 100, 200, threads);
    for (auto _ : state)
        benchmark::DoNotOptimize(setup.network.step(setup.worm));
    perCellCounters(state, setup.cells);
}

void stepArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"products", "grid"});
    for (int products : {4, 8, 16})
        for (int grid : {0, 1})
            b->Args({products, grid});
    b->UseRealTime();
}

void threadArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"products", "threads"});
    for (int products : {8, 16})
        for (int threads : {1, 2, 4, 8})
            b->Args({products, threads});
    b->UseRealTime();
}

} // namespace

BENCHMARK(BM_Step)->Apply(stepArgs);
BENCHMARK(BM_PowFloor)->Apply(stepArgs);
BENCHMARK(BM_StepThreads)->Apply(threadArgs);

BENCHMARK_MAIN();
