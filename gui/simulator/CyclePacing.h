#pragma once

// The speed slider of the simulator window and the choice of the next
// simulation cycle: pure functions of the slider position, the cycle just
// measured and the experiment run, so that the window's pacing can be checked
// without threads or clocks.

#include <QString>
#include <QtGlobal>

#include <deque>

namespace Vermalia {
namespace CyclePacing {

constexpr int sliderMinimum = 1;
constexpr int sliderMaximum = 4000;
constexpr int sliderDefault = 894;
// Target speed of the slider's last position: as fast as possible.
constexpr int maxSpeed = 4000;
// A cycle should last about this long, so that images refresh ~30 times a second.
constexpr int frameMs = 33;
// Upper bound of a cycle at MAX speed.
constexpr int maxCycleSteps = 50000;

// Target steps per second of a slider position:
// 1 + 3999 (v^2 - 1) / (4000^2 - 1), truncated; s(1) = 1, s(894) = 200, s(4000) = 4000.
int targetSpeed(int sliderValue);

// "Sim. Speed: MAX" at the last position, otherwise "Sim. Speed: " + targetSpeed.
QString speedLabel(int sliderValue);

// A cycle measured at 0 ms counts as 1 ms: its true duration is below the
// timer's resolution, and 1 ms gives a finite lower bound of the speed.
qint64 measuredMs(qint64 elapsedMs);

// Steps per second of a cycle of steps that took elapsedMs.
double stepsPerSecond(int steps, qint64 elapsedMs);

// Steps per second over the cycles of about the last second (always at
// least the latest one): steady where single cycles alternate between short
// and long ones, or where a phase ends with a short cycle.
class SpsAverage
{
public:
    static constexpr qint64 spanMs = 1000;

    void reset();
    // Adds a cycle of steps that took elapsedMs; returns the average.
    double add(int steps, qint64 elapsedMs);

private:
    struct Cycle
    {
        int steps;
        qint64 ms;
    };
    std::deque<Cycle> cycles;
    qint64 totalSteps = 0;
    qint64 totalMs = 0;
};

struct Decision
{
    // Steps of the next cycle.
    int nextSteps = 1;
    // > 0: wake the worker only after this many milliseconds (slow speeds).
    int delayMs = 0;
    // > 0: the cycle must last at least this long counted from the start of
    // the cycle just measured; the window waits for the rest before waking.
    int minCycleMs = 0;
    // The program-wide carry of slow speeds after this decision.
    int carry = 0;
};

// The next cycle after one of stepsDone steps that took elapsedMs, at the
// slider position; in an experiment run a cycle never crosses the end of the
// phase (remainingSteps left). carry is the value left by the previous decision.
//
// workMs >= 0 is the part of elapsedMs the worker spent (steps and images);
// the rest is the window's showing of the cycle. At MAX the steps are then
// scaled to the worker's time, so that a slow repaint does not shrink the
// cycles: the worker computes for at least a frame and at least as long as
// the window shows, and never fewer steps than the default speed's frame.
// Below MAX, steps of a frame last steps * 1000 / target ms (minCycleMs),
// counted by the window from the wake of the cycle.
Decision nextCycle(int sliderValue, int stepsDone, qint64 elapsedMs, bool experimentRun,
                   int remainingSteps, int carry, qint64 workMs = -1);

// Steps of one 33 ms frame at a target speed of 31 steps per second or more.
int stepsPerFrame(int targetSpeed);

} // namespace CyclePacing
} // namespace Vermalia
