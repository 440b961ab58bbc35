/*
 * Flattens one generation's figures into a result tree: scalar values in its row, the restarted
 * demes as a plain list. The process count and the time come from the caller, and the notes are
 * not put in the tree.
 */
#include "session/SearchResults.h"

namespace Vermalia {

ResultTree GenerationReport::tree(int processes, const QString& time) const
{
    ResultTree tree;
    OutputRow& row = tree.values;
    // The rate is guarded against a zero duration: 300 evaluations in 2 seconds give 150, while 0
    // seconds give 0 instead of a division by zero.
    row.set(QStringLiteral("generation"), OutputValue::whole(generation))
        .set(QStringLiteral("generations"), OutputValue::whole(generations))
        .set(QStringLiteral("bestError"), OutputValue::number(bestError))
        .set(QStringLiteral("bestComplexity"), OutputValue::whole(bestComplexity))
        .set(QStringLiteral("evaluations"), OutputValue::whole(evaluations))
        .set(QStringLiteral("seconds"), OutputValue::number(seconds))
        .set(QStringLiteral("evaluationsPerSecond"), OutputValue::number(seconds > 0 ? evaluations / seconds : 0.0))
        .set(QStringLiteral("processes"), OutputValue::whole(processes))
        .set(QStringLiteral("time"), OutputValue::word(time))
        .set(QStringLiteral("reproduced"), OutputValue::whole(reproduced))
        .set(QStringLiteral("experiments"), OutputValue::whole(experiments))
        .set(QStringLiteral("bestId"), OutputValue::whole(bestId))
        .set(QStringLiteral("stopped"), OutputValue::whole(stopped));
    // Without validation these three keys are absent, so a reader can tell that from an error of
    // 0.
    if (hasValidation) {
        row.set(QStringLiteral("validationError"), OutputValue::number(validationError))
            .set(QStringLiteral("validationReproduced"), OutputValue::whole(validationReproduced))
            .set(QStringLiteral("validationExperiments"), OutputValue::whole(validationExperiments));
    }
    QList<OutputValue> demes;
    for (const int d : restarted)
        demes.append(OutputValue::whole(d + 1));
    // Restarted demes 0 and 3 are written as 1 and 4. With no restart the key is still there, with
    // an empty list.
    tree.valueLists.append({QStringLiteral("restartedDemes"), demes});
    return tree;
}

} // namespace Vermalia
