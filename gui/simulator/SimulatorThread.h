#pragma once

// The worker owns its two renderers and steps the simulator it is given (not
// owned) on a thread of its own, holding `mutex` while it steps. Between
// cycles it parks with the mutex released; the window touches the simulation
// only then (after takeCycleReport()) or once stop() has returned.

#include <QObject>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace Vermalia {

class CellImageThread;
class ConcentImageThread;
class Simulator;

// Advances the simulation in cycles: stepsPerCycle steps, then both renderers
// draw, then simCycleDone(change) is emitted and the worker parks until
// wake(). Every method but reportImageDone() is for the GUI thread.
class SimulatorThread : public QObject
{
    Q_OBJECT

public:
    // Builds the cell renderer and the concentration renderer (with the given
    // brightness scale) for simulator; each draws once.
    SimulatorThread(Simulator* simulator, double concentScale, QObject* parent);
    // Stops the worker and the renderers, then deletes the renderers.
    ~SimulatorThread() override;

    // Starts the worker (with the calling thread's priority): the renderers
    // draw once, then the first cycle runs. Does nothing while it runs.
    void start();
    // Ends the worker and the renderers; returns once all have finished. A
    // cycle under way is completed and reported first.
    void stop();
    // Lets a parked worker begin the next cycle.
    void wake();
    // Called by each renderer when it has drawn a cycle.
    void reportImageDone();
    // Both renderers draw now on the calling thread (worker parked or ended).
    void renderAll();

    // The worker has been started and not yet stopped (it may have been told
    // to end a run but is not joined yet).
    bool isRunning() const { return worker.joinable(); }

    // True once per reported cycle: the worker has emitted simCycleDone for
    // it and now parks (or has ended). A signal that arrives late, from a
    // cycle already handled or from a deleted thread, finds it false.
    bool takeCycleReport();
    // Steps performed by the last reported cycle, and the change its last
    // step returned (the value its simCycleDone carries).
    int cycleSteps();
    double cycleChange();
    // Milliseconds the last reported cycle took on the worker: its steps and
    // the drawing of its images, without the window's handling.
    qint64 cycleWorkMs();
    int stepsPerCycle();
    // Steps of the next cycle (values below 1 make one step).
    void setStepsPerCycle(int steps);

    CellImageThread* cellThread() const { return cellThread_.get(); }
    ConcentImageThread* concentThread() const { return concentThread_.get(); }
    Simulator* simulator() const { return simulator_; }

signals:
    // change is the value the cycle's last step returned. Emitted on the
    // worker; connections to GUI objects are queued.
    void simCycleDone(double change);

private:
    void run();
    void stopRenderers();

    Simulator* simulator_;
    std::unique_ptr<CellImageThread> cellThread_;
    std::unique_ptr<ConcentImageThread> concentThread_;

    std::mutex mutex;
    std::condition_variable wakeCondition;
    std::condition_variable imagesDoneCondition;
    bool stopRequested = false;
    bool wakeRequested = false;
    bool cycleReported = false;
    // Renderers that have drawn the current cycle.
    int imagesDone = 0;
    int stepsPerCycle_ = 1;
    int cycleSteps_ = 0;
    double cycleChange_ = 0.0;
    qint64 cycleWorkMs_ = 0;
    std::thread worker;
};

} // namespace Vermalia
