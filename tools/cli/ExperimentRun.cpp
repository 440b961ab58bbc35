/*
 * Runs one experiment on one model through its simulation phases and reports the end of each.
 * Loading comes first: it compiles the model into a simulator and, where the experiment has a
 * target morphology, builds a worm to compare with. The run then steps the simulator, leaving a
 * phase when its steps are used up or the change falls below the convergence threshold. Progress
 * is measured in done steps, the simulated ones plus those skipped by settling, and that sum
 * decides which phase is entered next. The status line and CSV read the simulator's displayed
 * worm.
 */
#include "tools/cli/ExperimentRun.h"

#include "sim/StatusLine.h"
#include "model/Model.h"
#include "records/Search.h"
#include "records/SimParams.h"
#include "sim/Evaluator.h"
#include "sim/ExperimentPhases.h"
#include "sim/Simulator.h"
#include "sim/Worm.h"

#include <QElapsedTimer>
#include <QStringList>

#include <cmath>
#include <limits>

namespace Vermalia {

namespace {

// Without a search or its parameters, a shared default object stands in, so the returned reference
// stays valid either way.
const SimParams& paramsOf(const Search* search)
{
    static const SimParams none;
    return search && search->simParams() ? *search->simParams() : none;
}

} // namespace

ExperimentRun::ExperimentRun(Search* search_, Experiment* experiment_, const Model& model_)
    : search(search_), experiment(experiment_), model(model_)
{
}

ExperimentRun::~ExperimentRun() = default;

SimNetwork::CompileResult ExperimentRun::load()
{
    const SimParams& params = paramsOf(search);
    SimNetwork::CompileResult result;
    if (params.frozenNumSteps < 0 || params.preManNumSteps < 0 || params.postManNumSteps < 0
        || params.finalGrowthNumSteps < 0) {
        result.message = QStringLiteral("The simulation parameters have a negative step count.");
        return result;
    }
    simulator_ = std::make_unique<Simulator>(experiment, *search);
    result = simulator_->loadModel(model);
    if (!result.ok)
        return result;
    // The target is optional: without one, the status line carries no distance.
    if (const Morphology* morphology = Evaluator::targetMorphology(experiment))
        target = std::make_unique<Worm>(params.dimX, params.dimY, params.numMorphogens, *morphology);
    return result;
}

Worm* ExperimentRun::displayedWorm() const
{
    return simulator_ ? simulator_->displayedWorm() : nullptr;
}

int ExperimentRun::totalSteps() const
{
    const SimParams& params = paramsOf(search);
    // Summed in 64 bits because four int counts can exceed the int range; the result is then
    // clamped to it.
    const qint64 total = qint64(params.frozenNumSteps) + params.preManNumSteps + params.postManNumSteps
        + params.finalGrowthNumSteps;
    return int(qBound<qint64>(0, total, std::numeric_limits<int>::max()));
}

void ExperimentRun::run(const std::function<void(const PhaseEnd&)>& phaseEnded,
                        const std::function<void(int, int)>& progress)
{
    if (!simulator_ || !simulator_->isLoaded())
        return;
    onPhaseEnd = phaseEnded;
    QElapsedTimer clock;
    clock.start();
    // This captures the local timer by reference, so it must be cleared before the function
    // returns.
    clockNs = [&clock]() { return clock.nsecsElapsed(); };
    status.clear();
    phaseNumber = 0;
    skippedSteps = 0;
    lastChange = 0.0;
    // Enters the first phase at zero done steps, which sets the remaining steps the loop counts
    // down.
    phaseUpdate();

    const int total = totalSteps();
    // Every step moves the count of done steps on by at least one, so the run
    // cannot take more iterations than the phases have steps.
    for (qint64 guard = qint64(total) + 1; status != QLatin1String("End") && guard > 0; --guard) {
        lastChange = simulator_->step();
        phaseChange = lastChange;
        --remainingSteps;
        if (progress)
            progress(skippedSteps + simulator_->stepCount(), total);
        if (lastChange < convergenceThreshold) {
            // Settled: the rest of the phase counts as done.
            skippedSteps += remainingSteps;
            phaseUpdate();
        } else if (remainingSteps == 0) {
            phaseUpdate();
        }
    }
    clockNs = {};
}

void ExperimentRun::phaseUpdate()
{
    const qint64 done = qint64(skippedSteps) + simulator_->stepCount();
    // One boundary may enter several phases, so each is closed before the next opens. Manipulation
    // falls between the two and thus belongs to neither phase's step count or timing.
    for (const PhaseEntry& entry : phasesEnteredAt(done, paramsOf(search))) {
        finishPhase();
        if (entry.manipulates)
            simulator_->manipulate();
        enter(entry.label(), int(entry.phase), entry.steps);
        // The end phase runs no steps, so it is reported on entry. It uses the last change of the
        // whole run, because entering a phase has just reset the per-phase one.
        if (entry.phase == ExperimentPhase::End && onPhaseEnd) {
            PhaseEnd end;
            end.status = status;
            end.number = phaseNumber;
            end.change = lastChange;
            onPhaseEnd(end);
        }
    }
}

void ExperimentRun::enter(const QString& status_, int number, int steps)
{
    status = status_;
    phaseNumber = number;
    remainingSteps = steps;
    phaseStartStep = simulator_->stepCount();
    phaseStartNs = clockNs ? clockNs() : 0;
    phaseChange = 0.0;
}

void ExperimentRun::finishPhase()
{
    // Number 0 means that no phase has been entered yet, so there is nothing to report.
    if (phaseNumber == 0 || !onPhaseEnd)
        return;
    PhaseEnd end;
    end.status = status;
    end.number = phaseNumber;
    // Counts simulated steps only; those skipped by settling are left out, which keeps the speed
    // below honest.
    end.steps = simulator_->stepCount() - phaseStartStep;
    const qint64 ns = (clockNs ? clockNs() : 0) - phaseStartNs;
    end.stepsPerSecond = ns > 0 ? end.steps * 1e9 / double(ns) : 0.0;
    end.change = phaseChange;
    onPhaseEnd(end);
}

QString ExperimentRun::statusLine(const QString& status_, double stepsPerSecond, double change) const
{
    const Worm* worm = displayedWorm();
    const int steps = simulator_ ? simulator_->stepCount() : 0;
    // Simulated time also ignores skipped steps: 200 steps at a dt of 0.5 give 100, however many
    // were skipped.
    const double time = steps * paramsOf(search).dt;
    if (worm && target) {
        const double distance = alignedGridDistance(*worm, *target);
        return formatStatusLine(status_, &distance, time, steps, stepsPerSecond, change);
    }
    return formatStatusLine(status_, nullptr, time, steps, stepsPerSecond, change);
}

QString ExperimentRun::displayedWormCsv() const
{
    const Worm* worm = displayedWorm();
    if (!worm)
        return QString();
    // Column k of the product ids is paired with field k of the worm, so the header and the values
    // must keep this order.
    const QList<int> ids = simulator_->network().productIds();
    QStringList header = {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("alive")};
    for (int id : ids)
        header.append(QString::number(id));
    QString text = header.join(QLatin1Char(',')) + QLatin1Char('\n');
    for (int y = 0; y < worm->dimY; ++y) {
        for (int x = 0; x < worm->dimX; ++x) {
            QStringList row = {QString::number(x), QString::number(y),
                               QLatin1String(worm->isAlive(x, y) ? "1" : "0")};
            for (int k = 0; k < ids.size(); ++k) {
                // A product without a field in the worm is written as 0, so each row has as many
                // columns as the header.
                const double value = k < worm->fieldCount ? worm->fields[size_t(k)](x, y) : 0.0;
                // Seventeen significant digits let a double be read back unchanged.
                row.append(QString::number(value, 'g', 17));
            }
            text += row.join(QLatin1Char(',')) + QLatin1Char('\n');
        }
    }
    return text;
}

} // namespace Vermalia
