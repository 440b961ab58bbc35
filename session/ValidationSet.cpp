/*
 * Scores a model on one search next to the do-nothing network, and turns the two lists of terms
 * into a result tree, JSON or text. score() does the simulating and fills a Score; tree() and
 * writeText() only read it, and json() is tree() converted. One Evaluator makes both evaluations,
 * so the thread count, fast mode and cancel flag hold for both, and the two lists describe the
 * same items in the same order.
 */
#include "session/ValidationSet.h"

#include "model/Model.h"
#include "records/Search.h"
#include "sim/Sensitivity.h"
#include "sim/TermRows.h"
#include "session/Evaluation.h"
#include "session/EvaluationReport.h"

#include <limits>

namespace Vermalia {

namespace ValidationSet {

bool score(Search* search, const Model& model, int threads, bool fast, const std::atomic<bool>* cancel,
           Score* result, QString* message)
{
    message->clear();
    *result = Score();
    Evaluator evaluator(search);
    evaluator.setThreadCount(threads);
    evaluator.setFastMode(fast);
    evaluator.setCancelFlag(cancel);
    SimNetwork::CompileResult compiled;
    // With the bound at infinity no sum compares as greater, so every term is kept and the sum is
    // never replaced by boundError. Under a bound of 1000, a sum of 1200 would come back as 100
    // with the terms cut short.
    const double infinite = std::numeric_limits<double>::infinity();
    const double sum = evaluator.calcError(model, infinite, &result->terms, &compiled);
    // Comes first because a cancelled evaluation returns a meaningless error; message stays empty,
    // which tells a cancel from a failure.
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
    // From here a false return leaves the model's half of result filled in, so result counts only
    // when score() returns true.
    if (!EvaluationReport::readModel(EvaluationReport::baselineModelText(), &nothing, &error)) {
        *message = error;
        return false;
    }
    const double baselineSum = evaluator.calcError(nothing, infinite, &result->baseline);
    if (evaluator.isCancelled())
        return false;
    Sensitivity::summarise(baselineSum, result->baseline, &result->baselineError, &result->baselineReproduced);
    return true;
}

ResultTree tree(const Score& score)
{
    ResultTree result;
    result.values.set(QStringLiteral("error"), OutputValue::number(score.error))
        .set(QStringLiteral("reproduced"), OutputValue::whole(score.reproduced))
        .set(QStringLiteral("experiments"), OutputValue::whole(score.experiments))
        .set(QStringLiteral("baselineError"), OutputValue::number(score.baselineError))
        .set(QStringLiteral("baselineReproduced"), OutputValue::whole(score.baselineReproduced));
    result.lists.append({QStringLiteral("terms"), verdictRows(score.terms, score.baseline, true)});
    return result;
}

QJsonObject json(const Score& score)
{
    return tree(score).json();
}

// The penalty counts too: a term at distance 0.08 whose last change was 2e-4 adds ln 2, about
// 0.69, and is not reproduced.
int reproducedExperiments(const QList<EvaluationTerm>& terms)
{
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
        OutputRow row = TermRows::row(term, k < validation.baseline.size() ? &validation.baseline.at(k) : nullptr);
        row.set(QStringLiteral("kind"), OutputValue::word(QStringLiteral("validation")));
        out << Tsv::row(row, TermRows::textColumns());
    }
    // The baseline is set against the same total, so trainingBaseline must hold the terms of the
    // same search as training.
    const int trained = experimentCount(training);
    out << "reproduced: " << reproducedExperiments(training) << " of " << trained << ", baseline "
        << reproducedExperiments(trainingBaseline) << " of " << trained << '\n';
    out << "validation reproduced: " << validation.reproduced << " of " << validation.experiments << ", baseline "
        << validation.baselineReproduced << " of " << validation.experiments << '\n';
}

} // namespace ValidationSet

} // namespace Vermalia
