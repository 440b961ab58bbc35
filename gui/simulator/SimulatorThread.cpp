#include "gui/simulator/SimulatorThread.h"

#include "gui/simulator/ImageThread.h"
#include "model/SimNetwork.h"
#include "sim/Simulator.h"

#include <algorithm>
#include <chrono>

namespace Vermalia {

SimulatorThread::SimulatorThread(Simulator* simulator, double concentScale, QObject* parent)
    : QObject(parent), simulator_(simulator),
      cellThread_(new CellImageThread(simulator, this)),
      concentThread_(new ConcentImageThread(simulator, concentScale, this))
{
}

SimulatorThread::~SimulatorThread()
{
    stop();
}

void SimulatorThread::start()
{
    if (worker.joinable())
        return;
    {
        // Reset here, not in the worker, so that a stop() that follows at
        // once is never overwritten by a worker that starts late.
        std::lock_guard<std::mutex> lock(mutex);
        stopRequested = false;
        wakeRequested = false;
        cycleReported = false;
        imagesDone = 0;
    }
    worker = std::thread([this] { run(); });
}

void SimulatorThread::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopRequested = true;
    }
    wakeCondition.notify_one();
    if (worker.joinable())
        worker.join();
    stopRenderers();
}

void SimulatorThread::wake()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        wakeRequested = true;
    }
    wakeCondition.notify_one();
}

void SimulatorThread::reportImageDone()
{
    bool both = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        both = ++imagesDone >= 2;
    }
    if (both)
        imagesDoneCondition.notify_one();
}

void SimulatorThread::renderAll()
{
    cellThread_->drawLocked();
    concentThread_->drawLocked();
}

bool SimulatorThread::takeCycleReport()
{
    std::lock_guard<std::mutex> lock(mutex);
    const bool reported = cycleReported;
    cycleReported = false;
    return reported;
}

int SimulatorThread::cycleSteps()
{
    std::lock_guard<std::mutex> lock(mutex);
    return cycleSteps_;
}

double SimulatorThread::cycleChange()
{
    std::lock_guard<std::mutex> lock(mutex);
    return cycleChange_;
}

qint64 SimulatorThread::cycleWorkMs()
{
    std::lock_guard<std::mutex> lock(mutex);
    return cycleWorkMs_;
}

int SimulatorThread::stepsPerCycle()
{
    std::lock_guard<std::mutex> lock(mutex);
    return stepsPerCycle_;
}

void SimulatorThread::setStepsPerCycle(int steps)
{
    std::lock_guard<std::mutex> lock(mutex);
    stepsPerCycle_ = steps;
}

void SimulatorThread::run()
{
    // The renderers' locks are never taken while holding this one (they hold
    // theirs when they report); imagesDone was reset by start().
    cellThread_->start();
    concentThread_->start();
    std::unique_lock<std::mutex> lock(mutex);
    imagesDoneCondition.wait(lock, [this] { return imagesDone >= 2; });

    for (;;) {
        if (stopRequested)
            break;
        const auto begun = std::chrono::steady_clock::now();
        const int steps = std::max(stepsPerCycle_, 1);
        double change = 0.0;
        for (int i = 0; i < steps; ++i) {
            change = simulator_->step();
            if (SimNetwork::isRefused(change))
                break; // reported as it is: the window stops on it
        }
        cycleSteps_ = steps;
        cycleChange_ = change;

        // The renderers lock their own mutexes; this one is free meanwhile so
        // that they can report.
        imagesDone = 0;
        lock.unlock();
        cellThread_->wake();
        concentThread_->wake();
        lock.lock();
        imagesDoneCondition.wait(lock, [this] { return imagesDone >= 2; });
        cycleWorkMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun)
                           .count();

        // Emitted under the lock: the window's wake() needs it, so it cannot
        // arrive before the worker parks below.
        cycleReported = true;
        emit simCycleDone(change);
        if (stopRequested)
            break;
        wakeCondition.wait(lock, [this] { return wakeRequested || stopRequested; });
        wakeRequested = false;
    }
    lock.unlock();
    stopRenderers();
}

void SimulatorThread::stopRenderers()
{
    cellThread_->stop();
    concentThread_->stop();
}

} // namespace Vermalia
