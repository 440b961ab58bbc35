/*
 * Turns an evaluation's terms into JSON rows, sets them against the do-nothing network, and checks
 * a model given as text before it is simulated. A caller builds the object with json() and may
 * then pass it to addBaseline() with the same terms and the list from baselineTerms(); rows are
 * matched by position alone. The baseline's own text goes through the same readModel() as any
 * other text.
 */
#include "tools/cli/EvaluationReport.h"

#include "model/Model.h"
#include "model/ModelTextCheck.h"
#include "sim/TermRows.h"

#include <QJsonArray>

namespace Vermalia {

namespace EvaluationReport {

QJsonObject json(double error, const QList<EvaluationTerm>& terms, double seconds, bool fast, int threads)
{
    QJsonArray rows;
    for (const EvaluationTerm& term : terms)
        rows.append(Json::object(TermRows::row(term), TermRows::jsonColumns()));
    QJsonObject object;
    object.insert(QStringLiteral("error"), error);
    object.insert(QStringLiteral("terms"), rows);
    object.insert(QStringLiteral("seconds"), seconds);
    object.insert(QStringLiteral("mode"), fast ? QStringLiteral("fast") : QStringLiteral("exact"));
    object.insert(QStringLiteral("threads"), threads);
    return object;
}

bool reproduced(const EvaluationTerm& term)
{
    return term.isReproduced();
}

QString baselineModelText()
{
    return Evaluator::doNothingModelText();
}

QList<EvaluationTerm> baselineTerms(Evaluator* evaluator)
{
    // The list stays empty when the baseline text is refused; the reason in error is dropped, and
    // addBaseline() then passes a null baseline for each row.
    Model baseline;
    QList<EvaluationTerm> terms;
    QString error;
    if (readModel(baselineModelText(), &baseline, &error))
        evaluator->calcError(baseline, Evaluator::defaultMaxError, &terms);
    return terms;
}

void addBaseline(QJsonObject* object, const QList<EvaluationTerm>& terms, const QList<EvaluationTerm>& baseline)
{
    // toArray() and toObject() return copies, so each changed row must be put back with replace()
    // and the whole array with insert(). Rows beyond the end of terms stay as they were.
    QJsonArray rows = object->value(QStringLiteral("terms")).toArray();
    for (int k = 0; k < rows.size() && k < terms.size(); ++k) {
        QJsonObject row = rows.at(k).toObject();
        Json::insert(&row, TermRows::row(terms.at(k), k < baseline.size() ? &baseline.at(k) : nullptr),
                     TermRows::jsonVerdictColumns());
        rows.replace(k, row);
    }
    object->insert(QStringLiteral("terms"), rows);
}

bool readModel(const QString& text, Model* model, QString* error)
{
    // A text that parses but yields no products is refused as well. The model may already be
    // overwritten when a check fails, so its content counts only after true.
    if (!model->fromString(text) || model->products.isEmpty()) {
        *error = QStringLiteral("The model text \"%1\" cannot be read: it is not a complete \"(products*links)\" text.")
                     .arg(text.left(60));
        return false;
    }
    const QString problem = modelTextProblem(text);
    if (!problem.isEmpty()) {
        *error = QStringLiteral("The model text \"%1\" cannot be read: %2").arg(text.left(60), problem);
        return false;
    }
    QString invariants;
    if (!model->checkInvariants(&invariants)) {
        *error = refusedModel(false, invariants);
        return false;
    }
    return true;
}

QString refusedModel(bool individual, const QString& why)
{
    return individual ? QStringLiteral("Individual 1's model cannot be simulated: %1").arg(why)
                      : QStringLiteral("The given model cannot be simulated: %1").arg(why);
}

} // namespace EvaluationReport

} // namespace Vermalia
