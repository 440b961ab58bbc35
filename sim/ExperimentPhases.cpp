/*
 * Maps a count of done steps to the phases that start exactly there, by comparing it with the
 * running sum of the phase lengths, and names each phase for display.
 */
#include "sim/ExperimentPhases.h"

#include "records/SimParams.h"

namespace Vermalia {

QString PhaseEntry::label() const
{
    switch (phase) {
    case ExperimentPhase::Frozen:
        return QStringLiteral("Frozen");
    case ExperimentPhase::PreMan:
        return QStringLiteral("Pre Man");
    case ExperimentPhase::PostMan:
        return QStringLiteral("Post Man");
    case ExperimentPhase::FinalGrowth:
        return QStringLiteral("Final Growth");
    case ExperimentPhase::End:
        break;
    }
    return QStringLiteral("End");
}

QList<PhaseEntry> phasesEnteredAt(qint64 stepsDone, const SimParams& params)
{
    // Widened to 64 bits so that adding up the four lengths cannot overflow an int.
    const qint64 f = params.frozenNumSteps;
    const qint64 p = params.preManNumSteps;
    const qint64 q = params.postManNumSteps;
    const qint64 g = params.finalGrowthNumSteps;
    const qint64 a = stepsDone;
    // The tests run one after the other, so every phase whose start equals a
    // is entered, the later ones after the earlier.
    QList<PhaseEntry> entered;
    // With lengths 0, 0, 100 and 50, step 0 enters Frozen, Pre Man and Post Man together, step 100
    // Final Growth and step 150 End; step 99 enters nothing.
    if (a == 0)
        entered.append({ExperimentPhase::Frozen, int(f), false});
    if (a - f == 0)
        entered.append({ExperimentPhase::PreMan, int(p), false});
    if (a - f - p == 0)
        entered.append({ExperimentPhase::PostMan, int(q), true});
    if (a - f - p - q == 0)
        entered.append({ExperimentPhase::FinalGrowth, int(g), false});
    if (a - f - p - q - g == 0)
        entered.append({ExperimentPhase::End, 0, false});
    return entered;
}

} // namespace Vermalia
