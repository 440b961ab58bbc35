/*
 * Parses and vets model text and words the refusals. The built-in baseline goes through the same
 * readModel gate as a caller's model before it is evaluated.
 */
#include "session/EvaluationReport.h"

#include "model/Model.h"
#include "model/ModelTextCheck.h"

namespace Vermalia {

namespace EvaluationReport {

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
    Model baseline;
    QList<EvaluationTerm> terms;
    QString error;
    // If the text were refused, the list would stay empty, which verdictRows accepts as having no
    // baseline.
    if (readModel(baselineModelText(), &baseline, &error))
        evaluator->calcError(baseline, Evaluator::defaultMaxError, &terms);
    return terms;
}

// The checks run from the text to the parsed model and stop at the first failure. The parse writes
// into model before the later checks, so after false its content must not be used. On success
// error is left untouched.
bool readModel(const QString& text, Model* model, QString* error)
{
    if (!model->fromString(text) || model->products.isEmpty()) {
        *error = QStringLiteral("The model text \"%1\" cannot be read: it is not a complete \"(products*links)\" text.")
                     .arg(text.left(60));
        return false;
    }
    const QString problem = modelTextProblem(text);
    // The two-argument arg() fills both places in one pass, so a "%2" inside the quoted text is
    // not taken for a placeholder.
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
