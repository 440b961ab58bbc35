// Speed of SimNetwork::step: nanoseconds per living cell per step for random
// networks of 4, 8 and 16 used products (1 to 3 links into each product, a
// third of the products diffusing) on fully living 40 x 80 and 100 x 200
// worms, in exact and fast mode, against two floors: the pow() calls a plain
// step makes, and the same calls through the vectorised power. Then the step
// on the settled wild-type worm of a bundled model (exact zeros, mostly
// unchanged arguments), the multi-threaded step at 1, 2, 4 and 8 threads, and
// the whole evaluation of bundled datasets at 1, 2, 4 and 8 threads.

#include "model/FastRow.h"
#include "model/Model.h"
#include "model/ModelLink.h"
#include "model/ModelProd.h"
#include "model/SimNetwork.h"
#include "model/SimdPow.h"
#include "db/DB.h"
#include "records/Individual.h"
#include "records/Search.h"
#include "records/SimParams.h"
#include "records/TypeCatalogue.h"
#include "sim/Evaluator.h"
#include "sim/SearchSimulator.h"
#include "sim/Worm.h"

#include <QCoreApplication>
#include <QDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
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

    Setup(int productCount, int dimX, int dimY, int threads, bool fast = false)
        : network(0.05, dimX, dimY), worm(dimX, dimY, 2)
    {
        randomModel(model, productCount);
        network.setThreadCount(threads);
        network.setFastMode(fast);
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

// The same powers through the fast mode's vectorised function.
double vectorLoop(const std::vector<double>& xs, const std::vector<double>& ns, std::vector<double>& ys)
{
    internal::vectorPow(xs.data(), ns.data(), ys.data(), int(xs.size()));
    return ys.empty() ? 0.0 : ys.back();
}

// Where the bundled datasets are: $VERMALIA_DATASETS, else the source tree's.
QString datasetPath(const char* name)
{
    QString dir = qEnvironmentVariable("VERMALIA_DATASETS");
    if (dir.isEmpty())
        dir = QStringLiteral(VERMALIA_BENCH_DATASETS);
    return QDir(dir).filePath(QString::fromLatin1(name));
}

// Search 1 and Individual 1 of a bundled dataset, opened read-only.
struct Dataset
{
    std::unique_ptr<DB> db;
    std::unique_ptr<Search> search;
    std::unique_ptr<Individual> individual;

    explicit Dataset(const char* name) : db(std::make_unique<DB>())
    {
        db->setReadOnly(true);
        if (db->open(datasetPath(name)) != DB::Opened)
            return;
        TypeCatalogue::reload(db.get());
        search = std::make_unique<Search>(1, db.get(), false);
        individual = std::make_unique<Individual>(1, db.get());
    }
    const Model* model() const { return individual ? individual->model() : nullptr; }
};

void perCellCounters(benchmark::State& state, int cells)
{
    state.counters["per_cell"] =
        benchmark::Counter(double(cells), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The floors are timed in the same iterations as the steps (outside the
// measured time), so that all of them see the same load of the machine.
void BM_Step(benchmark::State& state)
{
    const int products = int(state.range(0));
    const int* size = gridSizes[state.range(1)];
    const bool fast = state.range(2) != 0;
    Setup setup(products, size[0], size[1], 1, fast);
    if (setup.cells == 0) {
        state.SkipWithError("model did not compile to the expected size");
        return;
    }
    std::vector<double> xs, ns;
    setup.powCalls(xs, ns);
    std::vector<double> ys(xs.size());
    using Clock = std::chrono::steady_clock;
    double stepTime = 0.0;
    double floorTime = 0.0;
    double vectorTime = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(setup.network.step(setup.worm));
        const auto t1 = Clock::now();
        state.PauseTiming();
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(powLoop(xs, ns));
        const auto t3 = Clock::now();
        benchmark::DoNotOptimize(vectorLoop(xs, ns, ys));
        const auto t4 = Clock::now();
        state.ResumeTiming();
        stepTime += std::chrono::duration<double>(t1 - t0).count();
        floorTime += std::chrono::duration<double>(t3 - t2).count();
        vectorTime += std::chrono::duration<double>(t4 - t3).count();
    }
    perCellCounters(state, setup.cells);
    state.counters["floor_per_cell"] = floorTime / double(state.iterations()) / setup.cells;
    state.counters["vs_floor"] = stepTime / floorTime;
    state.counters["vfloor_per_cell"] = vectorTime / double(state.iterations()) / setup.cells;
    state.counters["vs_vfloor"] = stepTime / vectorTime;
}

// The step on the wild-type worm of datasets/8.dat after its Frozen and Pre
// Man phases (the state a model search spends its time in), with its model.
void BM_StepSettled(benchmark::State& state)
{
    const bool fast = state.range(0) != 0;
    Dataset dataset("8.dat");
    if (!dataset.search || !dataset.model()) {
        state.SkipWithError("datasets/8.dat cannot be read (set VERMALIA_DATASETS)");
        return;
    }
    SearchSimulator simulator(dataset.search.get());
    if (!simulator.loadModel(*dataset.model()) || simulator.morphologyCount() == 0) {
        state.SkipWithError("the model of datasets/8.dat does not compile");
        return;
    }
    simulator.simulateMorphology(0);
    Worm worm(*simulator.worms()[0]);
    SimNetwork network(dataset.search->simParams()->dt, simulator.dimX(), simulator.dimY());
    network.setFastMode(fast);
    network.compile(*dataset.model());
    // Shares of exact zeros and of unchanged values among the arguments.
    const int products = network.productIds().size();
    const Worm before(worm);
    network.step(worm);
    long long living = 0, zeros = 0, unchanged = 0;
    for (Eigen::Index cell = 0; cell < worm.mask.size(); ++cell) {
        if (!worm.mask.data()[cell])
            continue;
        ++living;
        for (int p = 0; p < products; ++p) {
            const double v = worm.fields[size_t(p)].data()[cell];
            zeros += v == 0.0;
            unchanged += std::memcmp(&v, before.fields[size_t(p)].data() + cell, sizeof v) == 0;
        }
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(network.step(worm));
    perCellCounters(state, int(living));
    state.counters["zero_share"] = double(zeros) / double(living * products);
    state.counters["unchanged_share"] = double(unchanged) / double(living * products);
    state.counters["cache_bytes"] = double(network.cacheBytes());
    if (fast) {
        // The cells fast mode's vectors step, per living cell.
        long long stepped = 0;
        for (int y = 0; y < worm.dimY; ++y) {
            int begin = 0;
            int end = 0;
            internal::fastRowSpan(worm.mask.data() + Eigen::Index(y) * worm.dimX, worm.dimX, internal::fastRowLanes(),
                                  &begin, &end);
            stepped += end - begin;
        }
        state.counters["lanes_per_cell"] = double(stepped) / double(living);
    }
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
    Setup setup(products, 100, 200, threads, state.range(2) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(setup.network.step(setup.worm));
    perCellCounters(state, setup.cells);
}

// One whole Evaluator::calcError of Individual 1's model over search 1.
void BM_Evaluate(benchmark::State& state)
{
    const char* const names[2] = {"3D.dat", "8.dat"};
    Dataset dataset(names[state.range(0)]);
    if (!dataset.search || !dataset.model()) {
        state.SkipWithError("the dataset cannot be read (set VERMALIA_DATASETS)");
        return;
    }
    Evaluator evaluator(dataset.search.get());
    evaluator.setThreadCount(int(state.range(1)));
    evaluator.setFastMode(state.range(2) != 0);
    double error = 0.0;
    for (auto _ : state)
        benchmark::DoNotOptimize(error = evaluator.calcError(*dataset.model(), 1000.0));
    state.counters["error"] = error;
}

void stepArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"products", "grid", "fast"});
    for (int fast : {0, 1})
        for (int products : {4, 8, 16})
            for (int grid : {0, 1})
                b->Args({products, grid, fast});
    b->UseRealTime();
}

void powArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"products", "grid"});
    for (int products : {4, 8, 16})
        for (int grid : {0, 1})
            b->Args({products, grid});
    b->UseRealTime();
}

void threadArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"products", "threads", "fast"});
    for (int fast : {0, 1})
        for (int products : {8, 16})
            for (int threads : {1, 2, 4, 8})
                b->Args({products, threads, fast});
    b->UseRealTime();
}

void evaluateArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"dataset", "threads", "fast"});
    for (int dataset : {0, 1})
        for (int fast : {0, 1})
            for (int threads : {1, 2, 4, 8})
                b->Args({dataset, threads, fast});
    b->UseRealTime()->Iterations(1)->Unit(benchmark::kSecond);
}

} // namespace

BENCHMARK(BM_Step)->Apply(stepArgs);
BENCHMARK(BM_PowFloor)->Apply(powArgs);
BENCHMARK(BM_StepSettled)->ArgName("fast")->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_StepThreads)->Apply(threadArgs);
BENCHMARK(BM_Evaluate)->Apply(evaluateArgs);

namespace {

// The state file shared with bench/numpy_step.py: "dt dimX dimY products",
// then per product "lim deg dif", then "links L" and L lines "target
// regulator dc hc isAnd" (indices, in the network's order), then the mask
// and one line of values per field, x fastest.
bool writeState(const QString& path, bool randomStart)
{
    Dataset dataset("8.dat");
    if (!dataset.search || !dataset.model())
        return false;
    const Model& model = *dataset.model();
    SearchSimulator simulator(dataset.search.get());
    if (!simulator.loadModel(model) || simulator.morphologyCount() == 0)
        return false;
    simulator.simulateMorphology(0);
    Worm worm(*simulator.worms()[0]);
    SimNetwork network(dataset.search->simParams()->dt, simulator.dimX(), simulator.dimY());
    network.compile(model);
    const QList<int> used = network.productIds();
    if (randomStart) {
        std::mt19937_64 random(1);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (int p = 0; p < used.size(); ++p) {
            for (Eigen::Index cell = 0; cell < worm.mask.size(); ++cell)
                worm.fields[size_t(p)].data()[cell] = unit(random);
        }
    }
    FILE* file = std::fopen(path.toLocal8Bit().constData(), "w");
    if (!file)
        return false;
    std::fprintf(file, "%.17g %d %d %d\n", dataset.search->simParams()->dt, worm.dimX, worm.dimY, int(used.size()));
    QList<const ModelLink*> links;
    QList<int> targets;
    for (int i = 0; i < used.size(); ++i) {
        const ModelProd* product = model.product(used[i]);
        std::fprintf(file, "%.17g %.17g %.17g\n", product->lim, product->deg, product->dif);
        for (const ModelLink* link : model.linksTo(used[i])) {
            links.append(link);
            targets.append(i);
        }
    }
    std::fprintf(file, "links %d\n", int(links.size()));
    for (int k = 0; k < links.size(); ++k)
        std::fprintf(file, "%d %d %.17g %.17g %d\n", targets[k], int(used.indexOf(links[k]->regulator)), links[k]->dc,
                     links[k]->hc, links[k]->isAnd ? 1 : 0);
    for (Eigen::Index cell = 0; cell < worm.mask.size(); ++cell)
        std::fprintf(file, "%d ", int(worm.mask.data()[cell]));
    std::fprintf(file, "\n");
    for (int p = 0; p < used.size(); ++p) {
        for (Eigen::Index cell = 0; cell < worm.mask.size(); ++cell)
            std::fprintf(file, "%.17g ", worm.fields[size_t(p)].data()[cell]);
        std::fprintf(file, "\n");
    }
    return std::fclose(file) == 0;
}

// Reads a state file into a model, a network and a worm, times steps of it
// on this thread and prints "ns per cell-step"; writes the fields after the
// steps to out (same layout) when given.
int timeState(const QString& path, int steps, bool fast, const QString& out)
{
    FILE* file = std::fopen(path.toLocal8Bit().constData(), "r");
    if (!file)
        return 1;
    double dt = 0.0;
    int dimX = 0, dimY = 0, products = 0, linkCount = 0;
    bool ok = std::fscanf(file, "%lf %d %d %d", &dt, &dimX, &dimY, &products) == 4;
    // Products 0 .. products-1 in the network's order, with the links.
    Model model;
    for (int p = 0; ok && p < products; ++p) {
        double lim = 0, deg = 0, dif = 0;
        ok = std::fscanf(file, "%lf %lf %lf", &lim, &deg, &dif) == 3;
        model.products.append(new ModelProd(p, 0.0, lim, deg, dif));
    }
    ok = ok && std::fscanf(file, " links %d", &linkCount) == 1;
    for (int k = 0; ok && k < linkCount; ++k) {
        int target = 0, regulator = 0, isAnd = 0;
        double dc = 0, hc = 0;
        ok = std::fscanf(file, "%d %d %lf %lf %d", &target, &regulator, &dc, &hc, &isAnd) == 5;
        model.links.append(new ModelLink(regulator, target, dc, hc, isAnd != 0));
    }
    Worm worm(dimX, dimY, std::max(0, products - 1));
    worm.setFieldCount(products);
    for (Eigen::Index cell = 0; ok && cell < worm.mask.size(); ++cell) {
        int alive = 0;
        ok = std::fscanf(file, "%d", &alive) == 1;
        worm.mask.data()[cell] = (unsigned char)alive;
    }
    for (int p = 0; ok && p < products; ++p) {
        for (Eigen::Index cell = 0; ok && cell < worm.mask.size(); ++cell)
            ok = std::fscanf(file, "%lf", worm.fields[size_t(p)].data() + cell) == 1;
    }
    std::fclose(file);
    SimNetwork network(dt, dimX, dimY);
    network.setFastMode(fast);
    if (!ok || !network.compile(model) || network.productIds().size() != products)
        return 1;
    const long long living = worm.mask.cast<long long>().sum();
    const auto t0 = std::chrono::steady_clock::now();
    for (int s = 0; s < steps; ++s)
        network.step(worm);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%.3f ns per cell-step (%s, %lld living cells, %d steps)\n", seconds * 1e9 / double(living) / steps,
                fast ? "fast" : "exact", living, steps);
    if (!out.isEmpty()) {
        FILE* result = std::fopen(out.toLocal8Bit().constData(), "w");
        if (!result)
            return 1;
        for (int p = 0; p < products; ++p) {
            for (Eigen::Index cell = 0; cell < worm.mask.size(); ++cell)
                std::fprintf(result, "%.17g ", worm.fields[size_t(p)].data()[cell]);
            std::fprintf(result, "\n");
        }
        std::fclose(result);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the SQLite driver is a plugin
    // bench_step --write-state FILE [--random]: the state for numpy_step.py.
    // bench_step --time-state FILE STEPS [--fast] [--out FILE]: its C++ side.
    const QStringList args = QCoreApplication::arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("--write-state"))
        return writeState(args[2], args.contains(QStringLiteral("--random"))) ? 0 : 1;
    if (args.size() >= 4 && args[1] == QLatin1String("--time-state")) {
        const int out = int(args.indexOf(QStringLiteral("--out")));
        return timeState(args[2], args[3].toInt(), args.contains(QStringLiteral("--fast")),
                         out > 0 && out + 1 < args.size() ? args[out + 1] : QString());
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
