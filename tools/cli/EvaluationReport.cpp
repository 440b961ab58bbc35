#include "tools/cli/EvaluationReport.h"

#include "model/Model.h"

#include <QJsonArray>

namespace Vermalia {

namespace EvaluationReport {

QJsonObject json(double error, const QList<EvaluationTerm>& terms, double seconds, bool fast, int threads)
{
    QJsonArray rows;
    for (const EvaluationTerm& term : terms) {
        QJsonObject row;
        row.insert(QStringLiteral("kind"), term.isExperiment ? QStringLiteral("experiment") : QStringLiteral("morphology"));
        row.insert(QStringLiteral("index"), term.index);
        row.insert(QStringLiteral("name"), term.name);
        row.insert(QStringLiteral("distance"), term.distance);
        row.insert(QStringLiteral("lastStep"), term.lastChange);
        row.insert(QStringLiteral("penalty"), term.penalty);
        row.insert(QStringLiteral("steps"), term.steps);
        rows.append(row);
    }
    QJsonObject object;
    object.insert(QStringLiteral("error"), error);
    object.insert(QStringLiteral("terms"), rows);
    object.insert(QStringLiteral("seconds"), seconds);
    object.insert(QStringLiteral("mode"), fast ? QStringLiteral("fast") : QStringLiteral("exact"));
    object.insert(QStringLiteral("threads"), threads);
    return object;
}

bool readModel(const QString& text, Model* model, QString* error)
{
    if (!model->fromString(text) || model->products.isEmpty()) {
        *error = QStringLiteral("The model text \"%1\" cannot be read: it is not a complete \"(products*links)\" text.")
                     .arg(text.left(60));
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
