/*
 * Measures how strongly the error of a model responds to its parameters by lowering and raising
 * them one at a time by a relative step and evaluating each changed model. ModelParameter lists
 * the numbers worth changing and writes them into a model; Sensitivity evaluates the unchanged
 * model first, then hands numbered jobs to worker threads that each own an evaluator and a model
 * copy. The jobs can be split into shares: setShare() comes before run(), shareResults() exports
 * one share's outcomes, and merge() combines those of all shares. The rows, sorted by effect, are
 * built by run() when there is a single share and by merge() otherwise.
 */
#include "sim/Sensitivity.h"

#include "model/Model.h"
#include "model/ModelLink.h"
#include "model/ModelProd.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace Vermalia {

namespace {

// The item is a position in the product or link list, not an id, so a parameter fits only models
// whose lists have the same order as the one it was listed from. A kind outside the cases gives
// null, which set() ignores.
double* field(Model& model, const ModelParameter& parameter)
{
    switch (parameter.kind) {
    case ModelParameter::Lim:
        return &model.products[parameter.item]->lim;
    case ModelParameter::Deg:
        return &model.products[parameter.item]->deg;
    case ModelParameter::Dif:
        return &model.products[parameter.item]->dif;
    case ModelParameter::Dc:
        return &model.links[parameter.item]->dc;
    case ModelParameter::Hc:
        return &model.links[parameter.item]->hc;
    }
    return nullptr;
}

} // namespace

// The order of this list fixes the job numbers in run(), so shares that are to be merged must
// start from the same model.
QList<ModelParameter> ModelParameter::of(const Model& model)
{
    // Products that reach no anchor are never simulated: their parameters
    // cannot change the error.
    const QSet<int> used = model.usedProducts(anchorProductCount);
    QList<ModelParameter> parameters;
    for (int p = 0; p < model.products.size(); ++p) {
        const ModelProd* prod = model.products.at(p);
        if (!used.contains(prod->id))
            continue;
        const QString id = QString::number(prod->id);
        parameters.append({Lim, p, QStringLiteral("lim(%1)").arg(id), prod->lim});
        parameters.append({Deg, p, QStringLiteral("deg(%1)").arg(id), prod->deg});
        parameters.append({Dif, p, QStringLiteral("dif(%1)").arg(id), prod->dif});
    }
    for (int l = 0; l < model.links.size(); ++l) {
        const ModelLink* link = model.links.at(l);
        // A link counts only when both of its ends are used.
        if (!used.contains(link->regulator) || !used.contains(link->target))
            continue;
        const QString ends = QStringLiteral("%1->%2").arg(link->regulator).arg(link->target);
        parameters.append({Dc, l, QStringLiteral("dc(%1)").arg(ends), link->dc});
        parameters.append({Hc, l, QStringLiteral("hc(%1)").arg(ends), link->hc});
    }
    return parameters;
}

void ModelParameter::set(Model& model, double to) const
{
    if (double* target = field(model, *this))
        *target = to;
}

Sensitivity::Sensitivity(Search* search_, const Model& model_, double rel_, int threads)
    : search(search_), model(std::make_unique<Model>()), rel(rel_)
{
    model->copyFrom(model_);
    parameters = ModelParameter::of(*model);
    // One single-threaded evaluator per worker: whole evaluations are the
    // independent pieces. They are built here, on the caller's thread.
    const int count = std::max(1, std::min(threads, 1 + 2 * int(parameters.size())));
    for (int k = 0; k < count; ++k)
        evaluators.push_back(std::make_unique<Evaluator>(search));
}

Sensitivity::~Sensitivity() = default;

void Sensitivity::setFastMode(bool fast)
{
    for (const auto& evaluator : evaluators)
        evaluator->setFastMode(fast);
}

void Sensitivity::setCancelFlag(const std::atomic<bool>* flag)
{
    cancel = flag;
    for (const auto& evaluator : evaluators)
        evaluator->setCancelFlag(flag);
}

// The bound is applied here because run() asks calcError() for the sum with an infinite maximum.
void Sensitivity::summarise(double sum, const QList<EvaluationTerm>& terms, double* error, int* reproduced)
{
    *error = Evaluator::boundedError(sum, Evaluator::defaultMaxError);
    *reproduced = int(std::count_if(terms.begin(), terms.end(),
                                    [](const EvaluationTerm& term) { return term.isExperiment && term.isReproduced(); }));
}

void Sensitivity::setShare(int part, int parts)
{
    // The number of parts is settled first because the part is clamped against it: part 5 of 4
    // becomes part 3.
    shareParts = std::max(1, parts);
    sharePart = std::max(0, std::min(part, shareParts - 1));
}

int Sensitivity::shareJobs(int part) const
{
    const int changed = 2 * int(parameters.size());
    // Rounds up, matching the stride in run(): with 3 parameters (6 changed jobs) and 4 parts,
    // parts 0 and 1 get two jobs each, parts 2 and 3 one each.
    return part < changed ? (changed - part + shareParts - 1) / shareParts : 0;
}

bool Sensitivity::run(QString* message)
{
    message->clear();
    done = 0;
    rows_.clear();
    const int jobs = 1 + 2 * int(parameters.size());
    errors.assign(size_t(jobs), 0.0);
    reproduced.assign(size_t(jobs), 0);
    SimNetwork::CompileResult compiled;
    {
        QList<EvaluationTerm> terms;
        const double sum = evaluators.front()->calcError(*model, std::numeric_limits<double>::infinity(), &terms,
                                                         &compiled);
        // Cancellation is tested before the compile result; it returns false with an empty
        // message, which tells it apart from a refused model.
        if (evaluators.front()->isCancelled())
            return false;
        if (!compiled.ok) {
            *message = compiled.message;
            return false;
        }
        summarise(sum, terms, &baseError_, &baseReproduced_);
        experimentTerms_ = int(std::count_if(terms.begin(), terms.end(),
                                             [](const EvaluationTerm& term) { return term.isExperiment; }));
        ++done;
    }

    // Job 1 + 2p lowers parameter p, job 2 + 2p raises it; every worker
    // changes a model copy of its own. A share takes every parts-th job.
    std::atomic<int> next{0};
    auto work = [&](int lane) {
        Model changed;
        changed.copyFrom(*model);
        Evaluator& evaluator = *evaluators[size_t(lane)];
        // The shared counter gives each job to one worker. Part 1 of 4 with 7 jobs in total takes
        // jobs 2 and 6, then reaches 10 and stops.
        for (int job = 1 + sharePart + shareParts * next++; job < jobs; job = 1 + sharePart + shareParts * next++) {
            if (cancel && cancel->load(std::memory_order_relaxed))
                return;
            const ModelParameter& parameter = parameters.at((job - 1) / 2);
            // Job 4 gives index 1 and an odd remainder, so it raises the second parameter. A value
            // of 0 stays 0 either way.
            const double factor = (job - 1) % 2 == 0 ? 1.0 - rel : 1.0 + rel;
            parameter.set(changed, parameter.value * factor);
            QList<EvaluationTerm> terms;
            const double sum = evaluator.calcError(changed, std::numeric_limits<double>::infinity(), &terms);
            summarise(sum, terms, &errors[size_t(job)], &reproduced[size_t(job)]);
            // Puts back the stored value, which is exact where dividing by the factor might not
            // be; otherwise the next job would carry this change too.
            parameter.set(changed, parameter.value);
            ++done;
        }
    };
    std::vector<std::thread> pool;
    for (int lane = 1; lane < int(evaluators.size()); ++lane)
        pool.emplace_back(work, lane);
    work(0);
    for (std::thread& thread : pool)
        thread.join();
    if (cancel && cancel->load(std::memory_order_relaxed))
        return false;
    // With several shares the jobs of the other parts still hold zeros here, so the rows have to
    // wait for merge().
    if (shareParts == 1)
        buildRows();
    return true;
}

// Error and count alternate, in rising job order; merge() reads them back in the same layout.
QVector<double> Sensitivity::shareResults() const
{
    QVector<double> values;
    for (int job = 1 + sharePart; job < int(errors.size()); job += shareParts)
        values << errors[size_t(job)] << double(reproduced[size_t(job)]);
    return values;
}

// Expects the results of all shares joined in part order, after a run() here that supplied the
// base error and sized the arrays. A size mismatch returns false before anything is overwritten.
bool Sensitivity::merge(const QVector<double>& all)
{
    int at = 0;
    for (int part = 0; part < shareParts; ++part)
        at += shareValues(part);
    if (at != all.size() || errors.size() != size_t(1 + 2 * parameters.size()))
        return false;
    at = 0;
    for (int part = 0; part < shareParts; ++part) {
        for (int job = 1 + part; job < int(errors.size()); job += shareParts) {
            errors[size_t(job)] = all.at(at++);
            reproduced[size_t(job)] = int(all.at(at++));
        }
    }
    buildRows();
    return true;
}

void Sensitivity::buildRows()
{
    rows_.clear();
    for (int p = 0; p < parameters.size(); ++p) {
        Row row;
        row.parameter = parameters.at(p);
        row.errorLow = errors[size_t(1 + 2 * p)];
        row.errorHigh = errors[size_t(2 + 2 * p)];
        row.reproducedLow = reproduced[size_t(1 + 2 * p)];
        row.reproducedHigh = reproduced[size_t(2 + 2 * p)];
        // The larger deviation in either direction counts: with a base of 2.0, errors of 2.5 and
        // 1.2 give 0.8.
        row.effect = std::max(std::fabs(row.errorLow - baseError_), std::fabs(row.errorHigh - baseError_));
        // A NaN would break the ordering the sort below needs; infinity puts the row at the top
        // instead.
        if (std::isnan(row.effect))
            row.effect = std::numeric_limits<double>::infinity();
        rows_.append(row);
    }
    // Stable, so rows of equal effect keep the parameter order.
    std::stable_sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) { return a.effect > b.effect; });
}

} // namespace Vermalia
