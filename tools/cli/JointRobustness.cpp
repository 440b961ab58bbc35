/*
 * Measures how many experiments a model still reproduces when all its parameters are disturbed
 * together, and which products alone account for the worst loss. runDraws() evaluates the
 * unchanged model and this share's draws, mergeDraws() collects the draws of every share and picks
 * the worst one, and runWeakest() and mergeWeakest() repeat the pattern with one job per product.
 * Each step reads what the previous one left in the members, so the order is fixed. Both rounds go
 * through runJobs(), whose workers take job numbers from one counter and store each result in the
 * slot of its job.
 */
#include "tools/cli/JointRobustness.h"

#include "model/Model.h"
#include "model/ModelLink.h"
#include "model/ModelProd.h"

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
    // The shift leaves 53 bits, and the divisor is 2 to the 53rd. Adding 0.5 makes the smallest
    // result 0.5 / 2^53 instead of 0.
    return (double(splitMix(state) >> 11) + 0.5) / 9007199254740992.0;
}

} // namespace

QVector<double> JointRobustness::factors(std::uint64_t seed, int draw, int count, double sigma)
{
    // The multiplier is odd, so different draw numbers give different products modulo 2^64 and
    // thus different starting states under one seed.
    std::uint64_t state = seed;
    // The draw's own stream: the seed's stream jumped by the draw number.
    state ^= splitMix(&state) + std::uint64_t(draw) * 0xD1B54A32D192ED03ull;
    QVector<double> result;
    result.reserve(count);
    while (result.size() < count) {
        // Box-Muller: two standard normal values per two uniforms.
        const double radius = std::sqrt(-2.0 * std::log(uniform(&state)));
        // The two uniforms are taken in separate statements because their order decides the
        // result. For an odd count the last sine value is dropped: count 3 takes two rounds and
        // uses three of the four values. With sigma 0 every factor is exp(0) = 1.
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
    // There is at least one evaluator even for threads 0 or less, which runDraws() relies on when
    // it calls evaluators.front().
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
    // The flag is used at two levels: runJobs() tests it between jobs, and each evaluator gets it
    // for use during an evaluation.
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
    // The counter advances on experiment terms only, because baseKept has one entry per experiment
    // term. With the terms other, experiment, experiment, the last one is compared with
    // baseKept.at(1). This needs the same term order as in the evaluation of the unchanged model.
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

int JointRobustness::shareCount(int jobs, int part) const
{
    // Rounds (jobs - part) / shareParts up, which counts the jobs whose remainder is part. For 10
    // jobs in 4 parts this gives 3, 3, 2 and 2; a part at or beyond jobs gets 0.
    return part < jobs ? (jobs - part + shareParts - 1) / shareParts : 0;
}

template <typename Prepare, typename Store>
void JointRobustness::runJobs(int jobs, Prepare prepare, Store store)
{
    // Each increment claims one job of this share: part 1 of 4 takes 1, 5, 9 and so on. A job is
    // claimed once, so store() can write its own element without a lock, provided the result
    // vector was sized beforehand.
    std::atomic<int> next{0};
    auto work = [&](int lane) {
        Model changed;
        Evaluator& evaluator = *evaluators[size_t(lane)];
        for (int job = sharePart + shareParts * next++; job < jobs; job = sharePart + shareParts * next++) {
            if (cancelled())
                return;
            // The lane's model is reused, so the copy removes the previous job's changes before
            // prepare() applies new ones.
            changed.copyFrom(*model);
            prepare(job, changed);
            QList<EvaluationTerm> terms;
            const double sum = evaluator.calcError(changed, std::numeric_limits<double>::infinity(), &terms);
            store(job, sum, terms);
            ++done;
        }
    };
    std::vector<std::thread> pool;
    // Lane 0 runs on the calling thread, so 8 evaluators with 3 jobs start only 2 extra threads.
    // All of them must be joined before returning, since work refers to local variables.
    for (int lane = 1; lane < int(evaluators.size()) && lane < shareCount(jobs, sharePart); ++lane)
        pool.emplace_back(work, lane);
    work(0);
    for (std::thread& thread : pool)
        thread.join();
}

void JointRobustness::setShare(int part, int parts)
{
    // Parts below 1 become 1, and part is limited to 0 to parts - 1, which keeps the divisions and
    // strides valid. Set the share before runDraws(), which sizes its work by it.
    shareParts = std::max(1, parts);
    sharePart = std::max(0, std::min(part, shareParts - 1));
}

bool JointRobustness::run(QString* message)
{
    // With the default single share, drawShare() already holds every draw, so it can be merged
    // directly. A false result with an empty message comes from cancelling, as runDraws() fills
    // the message only for a refused model.
    if (!runDraws(message) || !mergeDraws(drawShare()))
        return false;
    return runWeakest() && mergeWeakest(weakestShare());
}

bool JointRobustness::runDraws(QString* message)
{
    message->clear();
    done = 0;
    total = 1 + shareCount(drawCount, sharePart);
    draws_.clear();
    weakest_.clear();
    productIds.clear();
    productResults.clear();
    worstDraw_ = -1;
    {
        QList<EvaluationTerm> terms;
        SimNetwork::CompileResult compiled;
        const double sum =
            evaluators.front()->calcError(*model, std::numeric_limits<double>::infinity(), &terms, &compiled);
        // Cancelling is tested before the compile result, so an interrupted evaluation is not
        // reported as a refused model.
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

    parameters = ModelParameter::of(*model);
    // Every process computes the factors of all draws, not only of its share: the worst draw may
    // come from another share, and runWeakest() needs its factors here.
    drawn.clear();
    for (int d = 0; d < drawCount; ++d)
        drawn.append(factors(seed, d, parameters.size(), sigma));
    drawResults = QVector<Draw>(drawCount);
    runJobs(
        drawCount,
        [&](int job, Model& changed) {
            // The product uses the value stored from the unchanged model; index p means the same
            // parameter in parameters and in drawn.
            for (int p = 0; p < parameters.size(); ++p)
                parameters.at(p).set(changed, parameters.at(p).value * drawn.at(job).at(p));
        },
        [&](int job, double sum, const QList<EvaluationTerm>& terms) {
            Draw& draw = drawResults[job];
            Sensitivity::summarise(sum, terms, &draw.error, &draw.reproduced);
            if (std::isnan(draw.error))
                draw.error = std::numeric_limits<double>::infinity();
            draw.kept = keptOf(terms);
        });
    return !cancelled();
}

int JointRobustness::drawShareValues(int part) const
{
    return 3 * shareCount(drawCount, part);
}

QVector<double> JointRobustness::drawShare() const
{
    QVector<double> values;
    // Steps through the same draws as runJobs(), three numbers each, in the order in which
    // mergeDraws() reads them.
    for (int d = sharePart; d < drawResults.size(); d += shareParts) {
        const Draw& draw = drawResults.at(d);
        values << draw.kept << draw.reproduced << draw.error;
    }
    return values;
}

bool JointRobustness::mergeDraws(const QVector<double>& all)
{
    int expected = 0;
    for (int part = 0; part < shareParts; ++part)
        expected += drawShareValues(part);
    // Refuses a list of the wrong length before anything is overwritten. The length is the only
    // thing checked; the order of the shares is up to the caller.
    if (all.size() != expected || drawResults.size() != drawCount)
        return false;
    int at = 0;
    // The values arrive grouped by part, not by draw: for 5 draws in 2 parts the order is 0, 2, 4,
    // 1, 3. Writing by index restores the draw order, so every process finds the same worst draw.
    for (int part = 0; part < shareParts; ++part) {
        for (int d = part; d < drawCount; d += shareParts) {
            Draw& draw = drawResults[d];
            draw.kept = int(all.at(at++));
            draw.reproduced = int(all.at(at++));
            draw.error = all.at(at++);
        }
    }
    draws_.clear();
    worstDraw_ = -1;
    for (int d = 0; d < drawCount; ++d) {
        draws_.append(drawResults.at(d));
        if (worstDraw_ < 0 || drawResults.at(d).kept < drawResults.at(worstDraw_).kept)
            worstDraw_ = d;
    }
    // Each product alone with the worst draw's factors on what sets it, when
    // that draw lost anything.
    productIds.clear();
    if (worstDraw_ >= 0 && weakestCount > 0 && drawResults.at(worstDraw_).kept < baseReproduced_) {
        for (const ModelProd* product : model->products)
            productIds.append(product->id);
    }
    productResults = QVector<Product>(productIds.size());
    total = done + shareCount(productIds.size(), sharePart);
    return true;
}

bool JointRobustness::runWeakest()
{
    if (productIds.isEmpty())
        return true;
    // The item of a lim, deg or dif parameter is an index into the products; for the other kinds
    // it is an index into the links, and the link's target decides.
    const auto belongs = [&](const ModelParameter& parameter, int id) {
        if (parameter.kind == ModelParameter::Lim || parameter.kind == ModelParameter::Deg
            || parameter.kind == ModelParameter::Dif)
            return model->products.at(parameter.item)->id == id;
        return model->links.at(parameter.item)->target == id;
    };
    runJobs(
        productIds.size(),
        [&](int job, Model& changed) {
            for (int p = 0; p < parameters.size(); ++p) {
                if (belongs(parameters.at(p), productIds.at(job)))
                    parameters.at(p).set(changed, parameters.at(p).value * drawn.at(worstDraw_).at(p));
            }
        },
        [&](int job, double sum, const QList<EvaluationTerm>& terms) {
            Product& product = productResults[job];
            product.id = productIds.at(job);
            int reproducedCount = 0;
            Sensitivity::summarise(sum, terms, &product.error, &reproducedCount);
            // NaN would break the ordering that the sort in mergeWeakest() needs; infinity ranks
            // as the largest error.
            if (std::isnan(product.error))
                product.error = std::numeric_limits<double>::infinity();
            product.kept = keptOf(terms);
        });
    return !cancelled();
}

int JointRobustness::weakestShareValues(int part) const
{
    return 2 * shareCount(productIds.size(), part);
}

QVector<double> JointRobustness::weakestShare() const
{
    QVector<double> values;
    // The product id is not sent, because each process has the same productIds after mergeDraws()
    // and mergeWeakest() fills it in from there.
    for (int k = sharePart; k < productResults.size(); k += shareParts)
        values << productResults.at(k).kept << productResults.at(k).error;
    return values;
}

bool JointRobustness::mergeWeakest(const QVector<double>& all)
{
    int expected = 0;
    for (int part = 0; part < shareParts; ++part)
        expected += weakestShareValues(part);
    if (all.size() != expected)
        return false;
    int at = 0;
    for (int part = 0; part < shareParts; ++part) {
        for (int k = part; k < productResults.size(); k += shareParts) {
            Product& product = productResults[k];
            product.id = productIds.at(k);
            product.kept = int(all.at(at++));
            product.error = all.at(at++);
        }
    }
    QList<Product> ranked;
    for (const Product& product : productResults) {
        if (product.kept < baseReproduced_)
            ranked.append(product);
    }
    // Fewest kept comes first, then the larger error: kept 3 with error 9 precedes kept 3 with
    // error 5, and both precede kept 4. Full ties stay in model order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Product& a, const Product& b) {
        return a.kept != b.kept ? a.kept < b.kept : a.error > b.error;
    });
    weakest_ = ranked.mid(0, weakestCount);
    return true;
}

} // namespace Vermalia
