// One experiment run through its phases without a window. An ExperimentRun
// owns its Simulator and target worm; the search, the experiment and the model
// are not owned and must outlive it. Single-threaded: everything runs on the
// caller's thread.
#pragma once

#include "model/SimNetwork.h"

#include <QString>

#include <functional>
#include <memory>

namespace Vermalia {

class Experiment;
class Model;
class Search;
class Simulator;
class Worm;

// The phases of "Run Exper.", with one step per cycle: convergence is checked
// after every step, and a step whose change is below 1e-4 ends its phase. At
// the end of "Pre Man" the manipulation and the treatments are applied.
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

    ExperimentRun(Search* search, Experiment* experiment, const Model& model);
    ~ExperimentRun();
    ExperimentRun(const ExperimentRun&) = delete;
    ExperimentRun& operator=(const ExperimentRun&) = delete;

    // Builds the simulator and compiles the model; a refused model says why.
    SimNetwork::CompileResult load();

    // Runs every phase to "End". phaseEnded is called at the end of each phase,
    // before the next one starts (so its worm is the phase's last state), and
    // once more for "End"; progress (may be empty) gets the steps counted as
    // done and the most the run can make. The total of the phase lengths bounds
    // the number of steps, so the run always ends.
    void run(const std::function<void(const PhaseEnd&)>& phaseEnded,
             const std::function<void(int done, int total)>& progress = {});

    // The simulator window's status line for the displayed worm:
    // "%1 - Dist=%2 t=%3 s=%4 SPS=%5 cc=%6" (formatStatusLine).
    QString statusLine(const QString& status, double stepsPerSecond, double change) const;

    // The displayed worm's fields as CSV: a header "x,y,alive," + one column
    // per compiled product id, then one line per cell (y outer, x inner).
    QString displayedWormCsv() const;

    Simulator* simulator() const { return simulator_.get(); }
    Worm* displayedWorm() const;
    // Null when the experiment has no result morphology to compare with.
    const Worm* targetWorm() const { return target.get(); }
    // Steps of the four phases; the run makes at most their sum.
    int totalSteps() const;

private:
    void phaseUpdate();
    void enter(const QString& status, int number, int steps);
    void finishPhase();

    Search* search;
    Experiment* experiment;
    const Model& model;
    std::unique_ptr<Simulator> simulator_;
    std::unique_ptr<Worm> target;

    QString status;
    int phaseNumber = 0;
    int remainingSteps = 0;
    int skippedSteps = 0;
    int phaseStartStep = 0;
    qint64 phaseStartNs = 0;
    double lastChange = 0.0;  // of the last step of the run
    double phaseChange = 0.0; // of the last step of the current phase
    std::function<void(const PhaseEnd&)> onPhaseEnd;
    std::function<qint64()> clockNs; // nanoseconds since the run started
};

} // namespace Vermalia
