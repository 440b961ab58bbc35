#pragma once

// The phase sequence of one experiment run (Frozen, Pre Man, manipulation,
// Post Man, Final Growth, End), walked by ExperimentRun for the simulator
// window and the command line alike.

#include <QList>
#include <QString>

namespace Vermalia {

class SimParams;

enum class ExperimentPhase { Frozen = 1, PreMan, PostMan, FinalGrowth, End };

struct PhaseEntry
{
    ExperimentPhase phase;
    int steps;        // steps the phase lasts; 0 for End
    bool manipulates; // the manipulation is applied as the phase starts (Post Man)

    QString label() const;
};

// The phases entered once stepsDone steps of the run count as done (simulated
// or skipped on convergence), in order. Phases of 0 steps are passed at once,
// so several entries may come back together; none when stepsDone falls inside
// a phase.
QList<PhaseEntry> phasesEnteredAt(qint64 stepsDone, const SimParams& params);

} // namespace Vermalia
