/*
 * Walks one experiment through its phases on a Simulator that load() builds or that the caller
 * passes in. begin() enters the first phases; after that each simulated step goes to cycleDone(),
 * which closes a phase when its steps are used up or the worm settles, and phaseUpdate() enters
 * whatever starts at the new count. run() drives that loop itself, while another caller may step
 * the simulator and call cycleDone() on its own. The walk's position is simulated steps plus
 * skipped ones, and both settling and an early manipulate() move it by adding to skippedSteps.
 */
#include "sim/ExperimentRun.h"

#include "model/Model.h"
#include "records/Search.h"
#include "records/SimParams.h"
#include "sim/Evaluator.h"
#include "sim/ExperimentPhases.h"
#include "sim/Simulator.h"
#include "sim/StatusLine.h"
#include "sim/Worm.h"

#include <QStringList>

#include <cmath>
#include <algorithm>
#include <limits>

namespace Vermalia {

namespace {

// The fallback is a static so that the returned reference stays valid when the search or its
// parameters are missing.
const SimParams& paramsOf(const Search* search)
{
    static const SimParams none;
    return search && search->simParams() ? *search->simParams() : none;
}

} // namespace

ExperimentRun::ExperimentRun(Search* search_, Experiment* experiment_, const Model& model_)
    : search(search_), experiment(experiment_), model(&model_)
{
}

// params is kept by address, so it must outlive the run.
ExperimentRun::ExperimentRun(Simulator* simulator, const SimParams& params)
    : drivenParams(&params), simulator_(simulator)
{
}

ExperimentRun::~ExperimentRun() = default;

const SimParams& ExperimentRun::params() const
{
    return drivenParams ? *drivenParams : paramsOf(search);
}

SimNetwork::CompileResult ExperimentRun::load()
{
    const SimParams& p = params();
    SimNetwork::CompileResult result;
    if (!model) {
        result.message = QStringLiteral("The run drives a simulator it does not load.");
        return result;
    }
    if (p.frozenNumSteps < 0 || p.preManNumSteps < 0 || p.postManNumSteps < 0 || p.finalGrowthNumSteps < 0) {
        result.message = QStringLiteral("The simulation parameters have a negative step count.");
        return result;
    }
    target.reset();
    ownedSimulator = std::make_unique<Simulator>(experiment, *search);
    simulator_ = ownedSimulator.get();
    result = simulator_->loadModel(*model);
    if (!result.ok)
        return result;
    if (const Morphology* morphology = Evaluator::targetMorphology(experiment))
        target = std::make_unique<Worm>(p.dimX, p.dimY, p.numMorphogens, *morphology);
    return result;
}

Worm* ExperimentRun::displayedWorm() const
{
    return simulator_ ? simulator_->displayedWorm() : nullptr;
}

qint64 ExperimentRun::totalSteps() const
{
    const SimParams& p = params();
    const qint64 total = qint64(p.frozenNumSteps) + p.preManNumSteps + p.postManNumSteps + p.finalGrowthNumSteps;
    return std::max<qint64>(0, total);
}

qint64 ExperimentRun::stepsCountedDone() const
{
    return skippedSteps + simulator_->stepCount();
}

bool ExperimentRun::isOver() const
{
    // Compares with the text PhaseEntry::label() gives for End, so the two must change together.
    return status_ == QLatin1String("End");
}

// The simulator's own step count is not reset here, and Frozen is entered only when the count is
// 0, so begin() needs a simulator that has not stepped yet.
void ExperimentRun::begin(const std::function<void(const PhaseEnd&)>& phaseEnded)
{
    onPhaseEnd = phaseEnded;
    clock.start();
    status_.clear();
    phaseNumber = 0;
    remainingSteps_ = 0;
    skippedSteps = 0;
    lastChange = 0.0;
    refused_ = false;
    if (simulator_)
        phaseUpdate();
}

void ExperimentRun::cycleDone(int steps, double change)
{
    if (!simulator_ || isOver() || status_.isEmpty() || refused_)
        return;
    if (SimNetwork::isRefused(change)) {
        // Not settled: the network refused a worm, and the run stops where it is.
        refused_ = true;
        return;
    }
    lastChange = change;
    phaseChange = change;
    remainingSteps_ -= steps;
    // In a phase of 1000 steps that settles after 300, the 700 left are added to skippedSteps, and
    // the count lands exactly on the next phase's start, which phasesEnteredAt() needs.
    if (change < convergenceThreshold) {
        // Settled: the rest of the phase counts as done.
        skippedSteps += std::max(remainingSteps_, 0);
        phaseUpdate();
    } else if (remainingSteps_ <= 0) {
        phaseUpdate();
    }
}

QString ExperimentRun::refusedStepMessage()
{
    return QStringLiteral("The network refused to step a worm that does not fit its grid.");
}

bool ExperimentRun::manipulate()
{
    if (!simulator_ || simulator_->manipulated())
        return false;
    simulator_->manipulate();
    if (status_.isEmpty() || isOver())
        return true;
    // Asked for before Post Man: what is left of the phases before it counts
    // as done, so that the walk enters Post Man next without manipulating again.
    const SimParams& p = params();
    // With 100 Frozen and 200 Pre Man steps and 150 done, 150 more are skipped and the count
    // becomes 300, where Post Man starts.
    const qint64 postManStart = qint64(p.frozenNumSteps) + p.preManNumSteps;
    const qint64 done = stepsCountedDone();
    if (done < postManStart) {
        skippedSteps += postManStart - done;
        phaseUpdate();
    }
    return true;
}

bool ExperimentRun::run(const std::function<void(const PhaseEnd&)>& phaseEnded,
                        const std::function<void(qint64, qint64)>& progress)
{
    if (!simulator_ || !simulator_->isLoaded())
        return true;
    begin(phaseEnded);
    const qint64 total = totalSteps();
    // Every step moves the count of done steps on by at least one, so the run
    // cannot take more iterations than the phases have steps.
    for (qint64 guard = total + 1; !isOver() && !refused_ && guard > 0; --guard) {
        const double change = simulator_->step();
        // Told before cycleDone(), so steps skipped on settling show up only with the next step: a
        // report of 300 may be followed by one of 1001.
        if (progress)
            progress(skippedSteps + simulator_->stepCount(), total);
        cycleDone(1, change);
    }
    return !refused_;
}

// Each phase is finished before the next is entered, because finishPhase() reads the fields
// enter() overwrites. A manipulation made here comes in between, so the callback for Pre Man runs
// before it and the timing of Post Man starts after it.
void ExperimentRun::phaseUpdate()
{
    for (const PhaseEntry& entry : phasesEnteredAt(stepsCountedDone(), params())) {
        finishPhase();
        if (entry.manipulates && !simulator_->manipulated())
            simulator_->manipulate();
        enter(entry.label(), int(entry.phase), entry.steps);
        if (entry.phase == ExperimentPhase::End)
            reportEnd();
    }
}

void ExperimentRun::enter(const QString& status, int number, int steps)
{
    status_ = status;
    phaseNumber = number;
    remainingSteps_ = steps;
    phaseStartStep = simulator_->stepCount();
    phaseStartNs = clock.isValid() ? clock.nsecsElapsed() : 0;
    phaseChange = 0.0;
}

void ExperimentRun::finishPhase()
{
    // A phaseNumber of 0 means no phase has been entered since begin(), so there is nothing to
    // report.
    if (phaseNumber == 0 || !onPhaseEnd)
        return;
    PhaseEnd end;
    end.status = status_;
    end.number = phaseNumber;
    // Only simulated steps count here: a phase of 1000 that settled after 300 reports 300, and 300
    // steps in 150,000,000 ns give 2000 per second.
    end.steps = simulator_->stepCount() - phaseStartStep;
    const qint64 ns = (clock.isValid() ? clock.nsecsElapsed() : 0) - phaseStartNs;
    end.stepsPerSecond = ns > 0 ? end.steps * 1e9 / double(ns) : 0.0;
    end.change = phaseChange;
    onPhaseEnd(end);
}

// No later phase would finish End, so it is reported on entry. enter() has just zeroed
// phaseChange, so the change comes from lastChange, that of the run's last step.
void ExperimentRun::reportEnd()
{
    if (!onPhaseEnd)
        return;
    PhaseEnd end;
    end.status = status_;
    end.number = phaseNumber;
    end.change = lastChange;
    onPhaseEnd(end);
}

QString ExperimentRun::statusLine(const QString& status, double stepsPerSecond, double change) const
{
    const Worm* worm = displayedWorm();
    const int steps = simulator_ ? simulator_->stepCount() : 0;
    const double time = steps * params().dt;
    if (worm && target) {
        const double distance = alignedGridDistance(*worm, *target);
        return formatStatusLine(status, &distance, time, steps, stepsPerSecond, change);
    }
    return formatStatusLine(status, nullptr, time, steps, stepsPerSecond, change);
}

QString ExperimentRun::displayedWormCsv() const
{
    const Worm* worm = displayedWorm();
    if (!worm)
        return QString();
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
                // Field k belongs to product ids[k]; a product past the worm's fields is written
                // as 0, which keeps each row as long as the header.
                const double value = k < worm->fieldCount ? worm->fields[size_t(k)](x, y) : 0.0;
                row.append(QString::number(value, 'g', 17));
            }
            text += row.join(QLatin1Char(',')) + QLatin1Char('\n');
        }
    }
    return text;
}

} // namespace Vermalia
