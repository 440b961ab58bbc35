/*
 * Scores a model on the experiments of a search and sets a baseline model's score beside it.
 * score() evaluates both with one evaluator and fills a Score, which json() and writeText() then
 * turn into output. The lists of terms for model and baseline are matched by position, and only
 * terms marked as experiments are counted or printed.
 */
#include "tools/cli/ValidationSet.h"

#include "model/Model.h"
#include "records/Search.h"
#include "sim/Sensitivity.h"
#include "sim/TermRows.h"
#include "tools/cli/EvaluationReport.h"

#include <QJsonArray>

#include <limits>

namespace Vermalia {

namespace ValidationSet {

bool score(Search* search, const Model& model, int threads, bool fast, const std::atomic<bool>* cancel,
           Score* result, QString* message)
{
    // Clearing both outputs first lets the caller tell the outcomes apart: false with an empty
    // message means cancelled, false with a sentence means failed.
    message->clear();
    *result = Score();
    Evaluator evaluator(search);
    evaluator.setThreadCount(threads);
    evaluator.setFastMode(fast);
    evaluator.setCancelFlag(cancel);
    SimNetwork::CompileResult compiled;
    const double infinite = std::numeric_limits<double>::infinity();
    const double sum = evaluator.calcError(model, infinite, &result->terms, &compiled);
    // Tested before the results are used, because a cancelled evaluation has no complete sum to
    // summarise.
    if (evaluator.isCancelled())
        return false;
    if (!evaluator.failure().isEmpty()) {
        *message = evaluator.failure();
        return false;
    }
    if (!compiled.ok) {
        *message = compiled.message;
        return false;
    }
    Sensitivity::summarise(sum, result->terms, &result->error, &result->reproduced);
    result->experiments = experimentCount(result->terms);
    Model nothing;
    QString error;
    if (!EvaluationReport::readModel(EvaluationReport::baselineModelText(), &nothing, &error)) {
        *message = error;
        return false;
    }
    // The same evaluator keeps the thread count, fast mode and cancel flag, so the two scores come
    // from equal conditions.
    const double baselineSum = evaluator.calcError(nothing, infinite, &result->baseline);
    if (evaluator.isCancelled())
        return false;
    Sensitivity::summarise(baselineSum, result->baseline, &result->baselineError, &result->baselineReproduced);
    return true;
}

QJsonObject json(const Score& score, bool fast, int threads)
{
    QJsonObject all = EvaluationReport::json(score.error, score.terms, 0.0, fast, threads);
    EvaluationReport::addBaseline(&all, score.terms, score.baseline);
    QJsonArray experiments;
    // The full report is built only to borrow its rows, baseline included; rows of another kind
    // are dropped.
    for (const QJsonValue& row : all.value(QStringLiteral("terms")).toArray()) {
        if (row.toObject().value(QStringLiteral("kind")).toString() == QLatin1String("experiment"))
            experiments.append(row);
    }
    QJsonObject object;
    object.insert(QStringLiteral("error"), score.error);
    object.insert(QStringLiteral("reproduced"), score.reproduced);
    object.insert(QStringLiteral("experiments"), score.experiments);
    object.insert(QStringLiteral("baselineError"), score.baselineError);
    object.insert(QStringLiteral("baselineReproduced"), score.baselineReproduced);
    object.insert(QStringLiteral("terms"), experiments);
    return object;
}

int reproducedExperiments(const QList<EvaluationTerm>& terms)
{
    // A reproduced term that is not an experiment does not count, so the result never exceeds
    // experimentCount() of the same list.
    int count = 0;
    for (const EvaluationTerm& term : terms)
        count += term.isExperiment && term.isReproduced() ? 1 : 0;
    return count;
}

int experimentCount(const QList<EvaluationTerm>& terms)
{
    int count = 0;
    for (const EvaluationTerm& term : terms)
        count += term.isExperiment ? 1 : 0;
    return count;
}

void writeText(QTextStream& out, const QList<EvaluationTerm>& training, const QList<EvaluationTerm>& trainingBaseline,
               const Score& validation)
{
    out << "validation error: " << QString::number(validation.error, 'g', 17) << '\n';
    for (int k = 0; k < validation.terms.size(); ++k) {
        const EvaluationTerm& term = validation.terms.at(k);
        if (!term.isExperiment)
            continue;
        // The baseline term is looked up at the same index k, which is why other terms are skipped
        // inside the loop and not filtered out beforehand. A shorter baseline list gives a null
        // pointer instead of a read past its end.
        OutputRow row = TermRows::row(term, k < validation.baseline.size() ? &validation.baseline.at(k) : nullptr);
        row.set(QStringLiteral("kind"), OutputValue::word(QStringLiteral("validation")));
        out << Tsv::row(row, TermRows::textColumns());
    }
    // Counted from the training terms and used as the total for the training baseline too, so both
    // lists should cover the same experiments.
    const int trained = experimentCount(training);
    out << "reproduced: " << reproducedExperiments(training) << " of " << trained << ", baseline "
        << reproducedExperiments(trainingBaseline) << " of " << trained << '\n';
    out << "validation reproduced: " << validation.reproduced << " of " << validation.experiments << ", baseline "
        << validation.baselineReproduced << " of " << validation.experiments << '\n';
}

} // namespace ValidationSet

} // namespace Vermalia
