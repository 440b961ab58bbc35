#include "tools/cli/JointRobustness.h"

#include "model/Model.h"
#include "model/ModelLink.h"
#include "model/ModelProd.h"
#include "sim/Sensitivity.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace Vermalia {

namespace {

// SplitMix64: a small generator whose stream is fixed by its seed on every
// platform (the standard distributions are not).
std::uint64_t splitMix(std::uint64_t* state)
{
    std::uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Uniform in (0, 1): never 0, so its logarithm is finite.
double uniform(std::uint64_t* state)
{
    return (double(splitMix(state) >> 11) + 0.5) / 9007199254740992.0;
}

} // namespace

QVector<double> JointRobustness::factors(std::uint64_t seed, int draw, int count, double sigma)
{
    std::uint64_t state = seed;
    // The draw's own stream: the seed's stream jumped by the draw number.
    state ^= splitMix(&state) + std::uint64_t(draw) * 0xD1B54A32D192ED03ull;
    QVector<double> result;
    result.reserve(count);
    while (result.size() < count) {
        // Box-Muller: two standard normal values per two uniforms.
        const double radius = std::sqrt(-2.0 * std::log(uniform(&state)));
        const double angle = 2.0 * M_PI * uniform(&state);
        result.append(std::exp(sigma * radius * std::cos(angle)));
        if (result.size() < count)
            result.append(std::exp(sigma * radius * std::sin(angle)));
    }
    return result;
}

JointRobustness::JointRobustness(Search* search_, const Model& model_, double sigma_, int draws, std::uint64_t seed_,
                                 int threads)
    : search(search_), model(std::make_unique<Model>()), sigma(sigma_), drawCount(std::max(0, draws)), seed(seed_)
{
    model->copyFrom(model_);
    // One single-threaded evaluator per worker, built on the caller's thread.
    const int count = std::max(1, threads);
    for (int k = 0; k < count; ++k)
        evaluators.push_back(std::make_unique<Evaluator>(search));
}

JointRobustness::~JointRobustness() = default;

void JointRobustness::setFastMode(bool fast)
{
    for (const auto& evaluator : evaluators)
        evaluator->setFastMode(fast);
}

void JointRobustness::setCancelFlag(const std::atomic<bool>* flag)
{
    cancel = flag;
    for (const auto& evaluator : evaluators)
        evaluator->setCancelFlag(flag);
}

double JointRobustness::meanKept() const
{
    if (draws_.isEmpty())
        return 0.0;
    double sum = 0.0;
    for (const Draw& draw : draws_)
        sum += draw.kept;
    return sum / draws_.size();
}

int JointRobustness::keptOf(const QList<EvaluationTerm>& terms) const
{
    int kept = 0;
    int experiment = 0;
    for (const EvaluationTerm& term : terms) {
        if (!term.isExperiment)
            continue;
        if (experiment < baseKept.size() && baseKept.at(experiment) && term.isReproduced())
            ++kept;
        ++experiment;
    }
    return kept;
}

template <typename Prepare, typename Store>
void JointRobustness::runJobs(int jobs, Prepare prepare, Store store)
{
    std::atomic<int> next{0};
    auto work = [&](int lane) {
        Model changed;
        Evaluator& evaluator = *evaluators[size_t(lane)];
        for (int job = next++; job < jobs; job = next++) {
            if (cancel && cancel->load(std::memory_order_relaxed))
                return;
            changed.copyFrom(*model);
            prepare(job, changed);
            QList<EvaluationTerm> terms;
            const double sum = evaluator.calcError(changed, std::numeric_limits<double>::infinity(), &terms);
            store(job, sum, terms);
            ++done;
        }
    };
    std::vector<std::thread> pool;
    for (int lane = 1; lane < int(evaluators.size()) && lane < jobs; ++lane)
        pool.emplace_back(work, lane);
    work(0);
    for (std::thread& thread : pool)
        thread.join();
}

bool JointRobustness::run(QString* message)
{
    message->clear();
    done = 0;
    total = 1 + drawCount;
    draws_.clear();
    weakest_.clear();
    worstDraw_ = -1;
    {
        QList<EvaluationTerm> terms;
        SimNetwork::CompileResult compiled;
        const double sum =
            evaluators.front()->calcError(*model, std::numeric_limits<double>::infinity(), &terms, &compiled);
        if (evaluators.front()->isCancelled())
            return false;
        if (!compiled.ok) {
            *message = compiled.message;
            return false;
        }
        Sensitivity::summarise(sum, terms, &baseError_, &baseReproduced_);
        baseKept.clear();
        for (const EvaluationTerm& term : terms) {
            if (term.isExperiment)
                baseKept.append(term.isReproduced());
        }
        experimentTerms_ = baseKept.size();
        ++done;
    }

    const QList<ModelParameter> parameters = ModelParameter::of(*model);
    QVector<QVector<double>> drawn;
    for (int d = 0; d < drawCount; ++d)
        drawn.append(factors(seed, d, parameters.size(), sigma));
    QVector<Draw> results(drawCount);
    runJobs(
        drawCount,
        [&](int job, Model& changed) {
            for (int p = 0; p < parameters.size(); ++p)
                parameters.at(p).set(changed, parameters.at(p).value * drawn.at(job).at(p));
        },
        [&](int job, double sum, const QList<EvaluationTerm>& terms) {
            Draw& draw = results[job];
            Sensitivity::summarise(sum, terms, &draw.error, &draw.reproduced);
            if (std::isnan(draw.error))
                draw.error = std::numeric_limits<double>::infinity();
            draw.kept = keptOf(terms);
        });
    if (cancel && cancel->load(std::memory_order_relaxed))
        return false;
    for (int d = 0; d < drawCount; ++d) {
        draws_.append(results.at(d));
        if (worstDraw_ < 0 || results.at(d).kept < results.at(worstDraw_).kept)
            worstDraw_ = d;
    }
    if (worstDraw_ < 0 || weakestCount <= 0 || results.at(worstDraw_).kept >= baseReproduced_)
        return true;

    // Each product alone with the worst draw's factors on what sets it.
    QList<int> ids;
    for (const ModelProd* product : model->products)
        ids.append(product->id);
    const auto belongs = [&](const ModelParameter& parameter, int id) {
        if (parameter.kind == ModelParameter::Lim || parameter.kind == ModelParameter::Deg
            || parameter.kind == ModelParameter::Dif)
            return model->products.at(parameter.item)->id == id;
        return model->links.at(parameter.item)->target == id;
    };
    total = 1 + drawCount + ids.size();
    QVector<Product> products(ids.size());
    runJobs(
        ids.size(),
        [&](int job, Model& changed) {
            for (int p = 0; p < parameters.size(); ++p) {
                if (belongs(parameters.at(p), ids.at(job)))
                    parameters.at(p).set(changed, parameters.at(p).value * drawn.at(worstDraw_).at(p));
            }
        },
        [&](int job, double sum, const QList<EvaluationTerm>& terms) {
            Product& product = products[job];
            product.id = ids.at(job);
            int reproducedCount = 0;
            Sensitivity::summarise(sum, terms, &product.error, &reproducedCount);
            if (std::isnan(product.error))
                product.error = std::numeric_limits<double>::infinity();
            product.kept = keptOf(terms);
        });
    if (cancel && cancel->load(std::memory_order_relaxed))
        return false;
    QList<Product> ranked;
    for (const Product& product : products) {
        if (product.kept < baseReproduced_)
            ranked.append(product);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Product& a, const Product& b) {
        return a.kept != b.kept ? a.kept < b.kept : a.error > b.error;
    });
    weakest_ = ranked.mid(0, weakestCount);
    return true;
}

} // namespace Vermalia
