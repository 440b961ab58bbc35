// The speed slider's target speed and label, and the size and timing of the
// next simulation cycle.

#include "gui/simulator/CyclePacing.h"

#include <QtTest>

#include <algorithm>

using namespace Vermalia;

// Checks the pacing arithmetic with plain numbers: no simulator runs and no clock is read. The
// _data functions supply rows of slider position, steps done and measured milliseconds, and
// CyclePacing::nextCycle must answer with the next cycle's steps, minimum time and delay. What
// links one cycle to the next is the carry, which the caller has to hand from the last Decision
// into the next call. SpsAverage works differently: it collects the cycles itself until reset()
// empties it.
class TestCyclePacing : public QObject
{
    Q_OBJECT

private slots:
    void targetSpeed_data();
    void targetSpeed();
    void nextCycle_data();
    void nextCycle();
    void maxScalesToTheWorkersTime_data();
    void maxScalesToTheWorkersTime();
    void slowSpeedSpacesCyclesWithTheCarry();
    void zeroMillisecondCycleStaysFinite();
    void averageOverTheLastSecond_data();
    void averageOverTheLastSecond();
};

void TestCyclePacing::targetSpeed_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("speed");
    QTest::addColumn<QString>("label");
    // The speeds in these rows fit position * position / 4000, rounded and at least 1: 894 gives
    // 199.8 and so 200, while position 1 would give 0 and is raised to 1.
    QTest::newRow("slowest: one step per second") << 1 << 1 << QStringLiteral("Sim. Speed: 1");
    QTest::newRow("default: 200") << 894 << 200 << QStringLiteral("Sim. Speed: 200");
    QTest::newRow("middle: 1000") << 2000 << 1000 << QStringLiteral("Sim. Speed: 1000");
    QTest::newRow("last but one") << 3999 << 3998 << QStringLiteral("Sim. Speed: 3998");
    // The top position is a mode rather than a rate: the label drops the number, and the MAX rows
    // of nextCycle_data expect neither a minimum time nor a delay.
    QTest::newRow("fastest: MAX") << 4000 << 4000 << QStringLiteral("Sim. Speed: MAX");
}

void TestCyclePacing::targetSpeed()
{
    QFETCH(int, position);
    QFETCH(int, speed);
    QFETCH(QString, label);
    QCOMPARE(CyclePacing::targetSpeed(position), speed);
    QCOMPARE(CyclePacing::speedLabel(position), label);
}

void TestCyclePacing::nextCycle_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("stepsDone");
    QTest::addColumn<int>("elapsedMs");
    QTest::addColumn<bool>("experimentRun");
    QTest::addColumn<int>("remaining");
    QTest::addColumn<int>("nextSteps");
    QTest::addColumn<int>("minCycleMs");
    QTest::addColumn<int>("delayMs");

    // The numbers fit a frame of 33 ms filled with whole steps: 200 * 0.033 = 6.6 gives 6. The
    // minimum time then follows from the steps, 6 / 200 s = 30 ms, so that dropping the fraction
    // does not lower the speed.
    QTest::newRow("200 per second: 6 steps per 30 ms frame") << 894 << 6 << 2 << false << 0 << 6 << 30 << 0;
    QTest::newRow("198 per second: 6 steps per 30 ms frame") << 890 << 6 << 2 << false << 0 << 6 << 30 << 0;
    QTest::newRow("1000 per second: 33 steps") << 2000 << 33 << 20 << false << 0 << 33 << 33 << 0;
    // The minimum time shrinks with the steps, 4 / 200 s = 20 ms. Keeping 30 ms for 4 steps would
    // slow the end of a phase to 133 steps per second.
    QTest::newRow("frame cut to the phase's rest, and its time") << 894 << 6 << 2 << true << 4 << 4 << 20 << 0;
    QTest::newRow("frame within the phase keeps its size") << 894 << 6 << 2 << true << 100 << 6 << 30 << 0;
    // At MAX the last cycle's rate is projected onto a 33 ms frame: 10 / 5 * 33 = 66.
    QTest::newRow("MAX: 10 steps in 5 ms give 66") << 4000 << 10 << 5 << false << 0 << 66 << 0 << 0;
    // 33 / 40 truncates to 0, and a cycle of no steps would never advance. No worker time is
    // passed here; with one, the lower limit is 6 steps, as maxScalesToTheWorkersTime_data shows.
    QTest::newRow("MAX: never below one step") << 4000 << 1 << 40 << false << 0 << 1 << 0 << 0;
    QTest::newRow("MAX: at most 50000 steps") << 4000 << 20000 << 10 << false << 0 << 50000 << 0 << 0;
    QTest::newRow("MAX: 7 left in the phase, 50 would fit") << 4000 << 50 << 33 << true << 7 << 7 << 0 << 0;
    // The rate gives 20000 / 10 * 33 = 66000 steps. The smallest of rate, cap and phase rest wins,
    // so 80000 remaining steps cut nothing.
    QTest::newRow("MAX: the phase's rest may exceed the cap") << 4000 << 20000 << 10 << true << 80000 << 50000 << 0 << 0;
    // When less than one step fits into a frame, the cycle is a single step and the spacing moves
    // from the minimum time to the delay before the next cycle.
    QTest::newRow("one per second: a second between steps") << 1 << 1 << 0 << false << 0 << 1 << 0 << 1000;
    QTest::newRow("10 per second: 100 ms minus the cycle") << 200 << 1 << 4 << false << 0 << 1 << 0 << 96;
}

void TestCyclePacing::nextCycle()
{
    QFETCH(int, position);
    QFETCH(int, stepsDone);
    QFETCH(int, elapsedMs);
    QFETCH(bool, experimentRun);
    QFETCH(int, remaining);
    QFETCH(int, nextSteps);
    QFETCH(int, minCycleMs);
    QFETCH(int, delayMs);
    const CyclePacing::Decision decision =
        CyclePacing::nextCycle(position, stepsDone, elapsedMs, experimentRun, remaining, 0);
    QCOMPARE(decision.nextSteps, nextSteps);
    QCOMPARE(decision.minCycleMs, minCycleMs);
    QCOMPARE(decision.delayMs, delayMs);
}

void TestCyclePacing::maxScalesToTheWorkersTime_data()
{
    QTest::addColumn<int>("stepsDone");
    QTest::addColumn<int>("elapsedMs");
    QTest::addColumn<int>("workMs");
    QTest::addColumn<bool>("experimentRun");
    QTest::addColumn<int>("remaining");
    QTest::addColumn<int>("nextSteps");

    // 81 curves repainted in 100 ms of a 110 ms cycle: the cycle measured as a
    // whole would shrink to 3 steps; the worker's 10 ms for 10 steps give 100.
    QTest::newRow("slow repaint: the worker computes as long as the window shows")
        << 10 << 110 << 10 << false << 0 << 100;
    // The window took only 6 - 5 = 1 ms, less than a frame, so the frame's 33 ms count instead: 10
    // / 5 * 33 = 66.
    QTest::newRow("fast repaint: a frame of computing") << 10 << 6 << 5 << false << 0 << 66;
    // The window's 100 ms hold two steps of 40 ms; the result is raised to the 6 steps that
    // position 894 takes per frame.
    QTest::newRow("slow steps: never fewer than the default speed's frame") << 1 << 140 << 40 << false << 0 << 6;
    QTest::newRow("slow steps: the phase's rest still cuts") << 1 << 140 << 40 << true << 2 << 2;
    // Work of 0 ms counts as 1 ms, which also leaves 40 - 1 = 39 ms for the window: 10 steps per
    // ms * 39 = 390.
    QTest::newRow("work below the timer's resolution") << 10 << 40 << 0 << false << 0 << 390;
    QTest::newRow("at most 50000 steps") << 20000 << 30 << 10 << false << 0 << 50000;
}

void TestCyclePacing::maxScalesToTheWorkersTime()
{
    QFETCH(int, stepsDone);
    QFETCH(int, elapsedMs);
    QFETCH(int, workMs);
    QFETCH(bool, experimentRun);
    QFETCH(int, remaining);
    QFETCH(int, nextSteps);
    const CyclePacing::Decision decision = CyclePacing::nextCycle(CyclePacing::sliderMaximum, stepsDone, elapsedMs,
                                                                  experimentRun, remaining, 0, workMs);
    QCOMPARE(decision.nextSteps, nextSteps);
    QCOMPARE(decision.minCycleMs, 0);
    QCOMPARE(decision.delayMs, 0);
}

void TestCyclePacing::slowSpeedSpacesCyclesWithTheCarry()
{
    // 10 steps per second: the measured time of a cycle includes the delay
    // before it, which the carry gives back, so every step stays 100 ms
    // after the previous one however long the steps take.
    const int position = 200;
    QCOMPARE(CyclePacing::targetSpeed(position), 10);
    CyclePacing::Decision first = CyclePacing::nextCycle(position, 1, 3, false, 0, 0);
    QCOMPARE(first.delayMs, 97);
    QCOMPARE(first.carry, 97);
    // The 102 ms measured contain the 97 ms waited, so 5 ms are the cycle's own and 100 - 5 = 95
    // remain. Without the carry, 102 ms would look late and the delay would drop to 0.
    CyclePacing::Decision second = CyclePacing::nextCycle(position, 1, 97 + 5, false, 0, first.carry);
    QCOMPARE(second.delayMs, 95);
    QCOMPARE(second.carry, 95);

    // A cycle longer than the spacing starts the next one at once and drops the carry.
    CyclePacing::Decision late = CyclePacing::nextCycle(position, 1, 95 + 150, false, 0, second.carry);
    // 245 ms less the carry of 95 leave 150, more than the spacing of 100. The 50 ms lost are not
    // made up: the next cycle still has one step.
    QCOMPARE(late.delayMs, 0);
    QCOMPARE(late.carry, 0);
    QCOMPARE(late.nextSteps, 1);
}

void TestCyclePacing::zeroMillisecondCycleStaysFinite()
{
    // Below the timer's resolution a cycle counts as 1 ms.
    QCOMPARE(CyclePacing::stepsPerSecond(7, 0), 7000.0);
    QCOMPARE(CyclePacing::stepsPerSecond(6, 33), 6000.0 / 33.0);
    const CyclePacing::Decision decision = CyclePacing::nextCycle(4000, 100, 0, false, 0, 0);
    // 100 steps in a cycle counted as 1 ms project to 100 * 33 = 3300 steps, where dividing by the
    // measured 0 would have no finite result.
    QCOMPARE(decision.nextSteps, 3300);
    QCOMPARE(CyclePacing::nextCycle(4000, 10000, 0, false, 0, 0).nextSteps, 50000);
}

// This main() creates no application object; the tests call the pacing functions directly and
// never wait for events.
QTEST_APPLESS_MAIN(TestCyclePacing)
#include "tst_cyclepacing.moc"

void TestCyclePacing::averageOverTheLastSecond_data()
{
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<QList<int>>("millis");
    QTest::addColumn<double>("average");

    // 60 cycles of a repeating pattern, then the figure shown after the last.
    QTest::newRow("even cycles") << QList<int>{10} << QList<int>{50} << 200.0;
    // The figure is total steps over total time, 14 steps in 70 ms. Averaging the two cycles' own
    // rates, 350 and 140, would show 245.
    QTest::newRow("short and long cycles alternate") << QList<int>{7, 7} << QList<int>{20, 50} << 200.0;
    // One round is 91 steps in 450 ms. The last cycle's single step in 0 ms must not pull the
    // figure towards a rate of its own.
    QTest::newRow("a short cycle ends each phase")
        << QList<int>{10, 10, 10, 10, 10, 10, 10, 10, 10, 1} << QList<int>{50, 50, 50, 50, 50, 50, 50, 50, 50, 0}
        << 91000.0 / 450.0;
}

void TestCyclePacing::averageOverTheLastSecond()
{
    QFETCH(QList<int>, steps);
    QFETCH(QList<int>, millis);
    QFETCH(double, average);
    CyclePacing::SpsAverage sps;
    double shown = 0.0;
    double lowest = 1e9;
    double highest = 0.0;
    for (int i = 0; i < 60; ++i) {
        shown = sps.add(steps.at(i % steps.size()), millis.at(i % millis.size()));
        // The first 30 cycles only fill the average. Even the shortest pattern has then covered 15
        // * 70 = 1050 ms, more than the second that is averaged.
        if (i >= 30) {
            lowest = std::min(lowest, shown);
            highest = std::max(highest, shown);
        }
    }
    // Once a second is covered, the figure stays within 5 % of the rate.
    QVERIFY2(lowest > 0.95 * average && highest < 1.05 * average,
             qPrintable(QStringLiteral("%1 .. %2").arg(lowest).arg(highest)));
    // Only equal cycles give the exact rate wherever the averaged second begins; in the mixed
    // patterns the figure depends on which cycles fall into it.
    if (steps.size() == 1)
        QCOMPARE(shown, average);

    // After a reset the earlier cycles no longer count, so the figure is this cycle's alone: 5
    // steps in 0 ms, counted as 1 ms.
    sps.reset();
    QCOMPARE(sps.add(5, 0), 5000.0);
}
