// Speed of SimNetwork::compile for models of 1000 to 10000 used products, a
// chain through all of them plus two more links into each product. The time
// per product plus link (`per_item`) stays flat when compile is near-linear.

#include "model/Model.h"
#include "model/ModelLink.h"
#include "model/ModelProd.h"
#include "model/SimNetwork.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace Vermalia;

namespace {

void chainModel(Model& model, int productCount)
{
    std::mt19937 random(20251225u + unsigned(productCount));
    for (int id = 0; id < productCount; ++id)
        model.products.append(new ModelProd(id, 0.5, 1.0, 1.0, id % 3 == 1 ? 0.1 : 0.0));
    for (int id = 4; id < productCount; ++id)
        model.links.append(new ModelLink(id, id == 4 ? 0 : id - 1, 0.5, 2.0, false));
    for (int target = 0; target < productCount; ++target) {
        for (int l = 0; l < 2; ++l)
            model.links.append(new ModelLink(int(random() % unsigned(productCount)), target, 0.5, l ? -2.0 : 2.0, l == 1));
    }
}

void BM_Compile(benchmark::State& state)
{
    Model model;
    chainModel(model, int(state.range(0)));
    SimNetwork network(0.1, 32, 90);
    for (auto _ : state) {
        const SimNetwork::CompileResult result = network.compile(model);
        benchmark::DoNotOptimize(result.ok);
    }
    const double items = double(model.products.size() + model.links.size());
    state.counters["per_item"] = benchmark::Counter(items, benchmark::Counter::kIsIterationInvariantRate
                                                               | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_Compile)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
