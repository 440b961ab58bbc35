// One experiment run through its phases, the one owner of the phase walk, the
// settle-and-skip of a phase and the steps left in it; the simulator window
// and `vermalia-cli run` both drive it. An ExperimentRun either owns its
// Simulator and target worm (made by load(), for a run without a window) or
// drives a Simulator the caller owns (the window's); the search, the
// experiment, the model and the simulation parameters are never owned and must
// outlive it. Not thread-safe: call it only while nothing steps the simulator.
#pragma once

#include "model/SimNetwork.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>

namespace Vermalia {

class Experiment;
class Model;
class Search;
class Simulator;
class SimParams;
class Worm;

// The phases of "Run Exper." (Frozen, Pre Man, Post Man, Final Growth, End).
// After each cycle of steps the caller reports the change of the cycle's last
// step: a change below convergenceThreshold settles the phase (the rest of its
// steps counts as done), and a phase whose steps are used up ends. The
// manipulation and the treatments are applied once per load, at the start of
// Post Man or when manipulate() asks for it first.
class ExperimentRun
{
public:
    // What the run reports when a phase ends: the phase's label ("Frozen",
    // "Pre Man", "Post Man", "Final Growth"; "End" once the run is over), its
    // 1-based number, the steps it made, its mean steps per second and the
    // change returned by its last step (0 when it made none).
    struct PhaseEnd
    {
        QString status;
        int number = 0;
        int steps = 0;
        double stepsPerSecond = 0.0;
        double change = 0.0;
    };

    // A run that owns its simulator: load() builds it from the search's
    // parameters and treatments.
    ExperimentRun(Search* search, Experiment* experiment, const Model& model);
    // A run that drives simulator (not owned, already loaded) under params.
    ExperimentRun(Simulator* simulator, const SimParams& params);
    ~ExperimentRun();
    ExperimentRun(const ExperimentRun&) = delete;
    ExperimentRun& operator=(const ExperimentRun&) = delete;

    // Builds the simulator and compiles the model; a refused model says why.
    // Only for a run that owns its simulator.
    SimNetwork::CompileResult load();

    // Driving the run cycle by cycle. begin() enters the first phases (a
    // phase of 0 steps is passed at once, so the run may be over at once);
    // cycleDone() takes the steps the simulator has just made and the change
    // of the last one. phaseEnded (may be empty) is called at the end of each
    // phase, before the next one starts, and once more for "End".
    // A change of SimNetwork::refusedStep is no settling: the run stays where
    // it is, refused() turns true and later cycles are ignored until begin().
    void begin(const std::function<void(const PhaseEnd&)>& phaseEnded = {});
    void cycleDone(int steps, double change);
    bool refused() const { return refused_; }
    // What a caller says when the network refused a step.
    static QString refusedStepMessage();
    // The manipulation, once per load: false when it was applied already.
    // Asked for before Post Man, it ends the current phase and the walk goes
    // on from Post Man.
    bool manipulate();
    bool isOver() const;
    // The current phase's label ("Frozen" ... "End"); empty before begin().
    const QString& status() const { return status_; }
    // Steps left in the current phase.
    int remainingSteps() const { return remainingSteps_; }

    // Runs every phase to "End" with one step per cycle, reporting phase ends
    // as begin() does; progress (may be empty) gets the steps counted as done
    // and the most the run can make. The total of the phase lengths bounds the
    // number of steps, so the run always ends. False when a step was refused
    // (the run stops there, before "End").
    bool run(const std::function<void(const PhaseEnd&)>& phaseEnded,
             const std::function<void(qint64 done, qint64 total)>& progress = {});

    // The simulator window's status line for the displayed worm:
    // "%1 - Dist=%2 t=%3 s=%4 SPS=%5 cc=%6" (formatStatusLine).
    QString statusLine(const QString& status, double stepsPerSecond, double change) const;

    // The displayed worm's fields as CSV: a header "x,y,alive," + one column
    // per compiled product id, then one line per cell (y outer, x inner).
    QString displayedWormCsv() const;

    Simulator* simulator() const { return simulator_; }
    Worm* displayedWorm() const;
    // Null when the experiment has no result morphology to compare with, and
    // for a run that drives the caller's simulator.
    const Worm* targetWorm() const { return target.get(); }
    // Steps of the four phases; the run makes at most their sum (in 64 bits:
    // four counts of up to the largest int each).
    qint64 totalSteps() const;

private:
    const SimParams& params() const;
    qint64 stepsCountedDone() const;
    void phaseUpdate();
    void enter(const QString& status, int number, int steps);
    void finishPhase();
    void reportEnd();

    Search* search = nullptr;
    Experiment* experiment = nullptr;
    const Model* model = nullptr;
    const SimParams* drivenParams = nullptr;
    std::unique_ptr<Simulator> ownedSimulator;
    Simulator* simulator_ = nullptr;
    std::unique_ptr<Worm> target;

    QString status_;
    int phaseNumber = 0;
    int remainingSteps_ = 0;
    qint64 skippedSteps = 0; // summed over phases: 64 bits
    int phaseStartStep = 0;
    qint64 phaseStartNs = 0;
    double lastChange = 0.0;  // of the last step of the run
    double phaseChange = 0.0; // of the last step of the current phase
    bool refused_ = false;    // a step was refused since begin()
    std::function<void(const PhaseEnd&)> onPhaseEnd;
    QElapsedTimer clock; // started by begin()
};

} // namespace Vermalia
