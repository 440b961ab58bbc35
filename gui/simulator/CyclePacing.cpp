#include "gui/simulator/CyclePacing.h"

#include <algorithm>
#include <cmath>

namespace Vermalia {
namespace CyclePacing {

int targetSpeed(int sliderValue)
{
    // Position 2000 gives 1000.7, so 1000. Position 3999 gives 3998, so maxSpeed is reached only
    // at the slider's end.
    const double v = sliderValue;
    return int(std::trunc(v * v * 0.00024993751562109475 + 0.9997500624843789));
}

QString speedLabel(int sliderValue)
{
    if (sliderValue == sliderMaximum)
        return QStringLiteral("Sim. Speed: MAX");
    return QStringLiteral("Sim. Speed: %1").arg(targetSpeed(sliderValue));
}

qint64 measuredMs(qint64 elapsedMs)
{
    return std::max<qint64>(elapsedMs, 1);
}

double stepsPerSecond(int steps, qint64 elapsedMs)
{
    return steps * 1000.0 / double(measuredMs(elapsedMs));
}

void SpsAverage::reset()
{
    cycles.clear();
    totalSteps = 0;
    totalMs = 0;
}

double SpsAverage::add(int steps, qint64 elapsedMs)
{
    cycles.push_back({steps, elapsedMs});
    totalSteps += steps;
    totalMs += elapsedMs;
    // Drops the oldest cycle only while the others still cover spanMs: after 600, 300 and 200 ms
    // all stay, and a further 500 ms removes the 600. The latest cycle always stays.
    while (cycles.size() > 1 && totalMs - cycles.front().ms >= spanMs) {
        totalSteps -= cycles.front().steps;
        totalMs -= cycles.front().ms;
        cycles.pop_front();
    }
    return totalSteps * 1000.0 / double(measuredMs(totalMs));
}

int stepsPerFrame(int targetSpeed)
{
    return int(std::trunc(targetSpeed * 0.033));
}

Decision nextCycle(int sliderValue, int stepsDone, qint64 elapsedMs, bool experimentRun,
                   int remainingSteps, int carry, qint64 workMs)
{
    Decision decision;
    decision.carry = carry;
    const qint64 b = measuredMs(elapsedMs);
    const int t = targetSpeed(sliderValue);

    if (t == maxSpeed) {
        // As many steps as fit one frame at the measured rate.
        qint64 m = qint64(stepsDone) * frameMs / b;
        if (workMs >= 0) {
            const qint64 work = measuredMs(std::min(workMs, b));
            const qint64 budget = std::max<qint64>(frameMs, b - work);
            m = std::max<qint64>(qint64(stepsDone) * budget / work, stepsPerFrame(targetSpeed(sliderDefault)));
        }
        if (m < 1)
            decision.nextSteps = 1;
        else if (experimentRun && m > remainingSteps)
            decision.nextSteps = remainingSteps;
        else
            decision.nextSteps = int(std::min<qint64>(m, maxCycleSteps));
        return decision;
    }

    const double d = t * 0.033; // steps per frame
    if (d >= 1.0) {
        decision.nextSteps = experimentRun && d > remainingSteps ? remainingSteps : stepsPerFrame(t);
        // The frame's steps at the target pace: 6 steps at 200 per second
        // last 30 ms, not 33, which would give 182 per second.
        decision.minCycleMs = int(std::lround(decision.nextSteps * 1000.0 / t));
        return decision;
    }

    // One step per cycle, spaced 1000 / t ms apart; the carry gives back the
    // previous delay, which the measured time includes.
    decision.nextSteps = 1;
    const int e = int(std::trunc(frameMs / d - double(elapsedMs) + carry));
    decision.carry = e;
    if (e > 0)
        decision.delayMs = e;
    else
        decision.carry = 0;
    return decision;
}

} // namespace CyclePacing
} // namespace Vermalia
