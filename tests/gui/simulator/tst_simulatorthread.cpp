// The worker's cycle handshake with the window and its renderers: one report
// per cycle, parking between cycles, stopping from any point, restarting.

#include "gui/simulator/ImageThread.h"
#include "gui/simulator/SimulatorThread.h"
#include "records/Experiment.h"
#include "records/Individual.h"
#include "records/Search.h"
#include "records/SearchExperiment.h"
#include "records/SimParams.h"
#include "sim/Simulator.h"
#include "sim/Worm.h"
#include "tests/gui/simulator/SimulatorFixture.h"

#include <QtTest>

#include <memory>

using namespace Vermalia;

namespace {

const QString datasetPath = QStringLiteral("thread.dat");

// Counts the worker's simCycleDone signals on the test's thread (through a
// queued connection), so a test waits for a count that it can see, including
// cycles that ended before the wait began.
class CycleCounter : public QObject
{
public:
    explicit CycleCounter(SimulatorThread* thread)
    {
        connect(thread, &SimulatorThread::simCycleDone, this, [this](double change) {
            ++count;
            lastChange = change;
        }, Qt::QueuedConnection);
    }

    int count = 0;
    double lastChange = 0.0;
};

} // namespace

class TestSimulatorThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void oneReportPerCycle();
    void aCycleMakesAtLeastOneStep();
    void renderAllDrawsTheChangedWorm();
    void stopRightAfterStartNeverHangs();
    void stopDuringCyclesEndsEverything();
    void destroyedWhileRunning();

private:
    std::unique_ptr<test::OpenedModel> opened;
    std::unique_ptr<Simulator> simulator;
};

void TestSimulatorThread::initTestCase()
{
    QVERIFY(test::writeSimulatorDataset(datasetPath, test::SimulatorDatasetParams()));
}

void TestSimulatorThread::init()
{
    opened = std::make_unique<test::OpenedModel>(datasetPath);
    simulator = std::make_unique<Simulator>(opened->search->experiments().first()->experiment(), *opened->search);
    QVERIFY(simulator->loadModel(*opened->individual->model()).ok);
}

void TestSimulatorThread::cleanup()
{
    simulator.reset();
    opened.reset();
}

void TestSimulatorThread::oneReportPerCycle()
{
    SimulatorThread thread(simulator.get(), 1.0, nullptr);
    CycleCounter cycles(&thread);
    QVERIFY(!thread.takeCycleReport());
    thread.setStepsPerCycle(5);
    thread.start();
    QVERIFY(thread.isRunning());
    QTRY_COMPARE(cycles.count, 1);
    QVERIFY(thread.takeCycleReport());
    QVERIFY(!thread.takeCycleReport()); // a late signal would find no report
    QCOMPARE(thread.cycleSteps(), 5);
    // Parked: nothing moves until woken.
    QTest::qWait(50);
    QCOMPARE(cycles.count, 1);
    QCOMPARE(simulator->stepCount(), 5);

    thread.setStepsPerCycle(3);
    thread.wake();
    QTRY_COMPARE(cycles.count, 2);
    QVERIFY(thread.takeCycleReport());
    QCOMPARE(thread.cycleSteps(), 3);
    QCOMPARE(simulator->stepCount(), 8);
    // change is the last step's value.
    QVERIFY(cycles.lastChange > 0.0);

    thread.stop();
    QVERIFY(!thread.isRunning());
    QCoreApplication::processEvents();
    QCOMPARE(cycles.count, 2);

    // A finished worker starts again, renderers included.
    thread.start();
    QTRY_COMPARE(cycles.count, 3);
    QVERIFY(thread.takeCycleReport());
    QCOMPARE(simulator->stepCount(), 11);
    thread.stop();
}

void TestSimulatorThread::aCycleMakesAtLeastOneStep()
{
    SimulatorThread thread(simulator.get(), 1.0, nullptr);
    CycleCounter cycles(&thread);
    thread.setStepsPerCycle(0);
    thread.start();
    QTRY_COMPARE(cycles.count, 1);
    QVERIFY(thread.takeCycleReport());
    QCOMPARE(thread.cycleSteps(), 1);
    QCOMPARE(simulator->stepCount(), 1);
}

void TestSimulatorThread::renderAllDrawsTheChangedWorm()
{
    SimulatorThread thread(simulator.get(), 1.0, nullptr);
    const QImage before = thread.cellThread()->image();
    Worm* worm = simulator->displayedWorm();
    worm->mask.setZero();
    thread.renderAll();
    const QImage& after = thread.cellThread()->image();
    QVERIFY(after != before);
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x)
            QCOMPARE(uint(after.pixel(x, y)), 0u);
    }
}

void TestSimulatorThread::stopRightAfterStartNeverHangs()
{
    SimulatorThread thread(simulator.get(), 1.0, nullptr);
    CycleCounter cycles(&thread);
    for (int i = 0; i < 200; ++i) {
        thread.start();
        thread.stop();
        QVERIFY(!thread.isRunning());
    }
    QCoreApplication::processEvents();
    // Each start makes at most one cycle before its stop is seen.
    QVERIFY(cycles.count <= 200);
    QVERIFY(simulator->stepCount() <= 200);
}

void TestSimulatorThread::stopDuringCyclesEndsEverything()
{
    SimulatorThread thread(simulator.get(), 1.0, nullptr);
    int handled = 0;
    // A window-like handler that keeps the worker busy.
    connect(&thread, &SimulatorThread::simCycleDone, &thread, [&thread, &handled](double) {
        if (!thread.takeCycleReport())
            return;
        ++handled;
        thread.setStepsPerCycle(20);
        thread.wake();
    }, Qt::QueuedConnection);
    thread.start();
    QTRY_VERIFY(handled >= 20);
    thread.stop();
    QVERIFY(!thread.isRunning());
    const int steps = simulator->stepCount();
    // The last cycle's signal may still be queued; it finds no worker to wake.
    QCoreApplication::processEvents();
    QTest::qWait(20);
    QCOMPARE(simulator->stepCount(), steps);
}

void TestSimulatorThread::destroyedWhileRunning()
{
    for (int i = 0; i < 20; ++i) {
        auto* thread = new SimulatorThread(simulator.get(), 1.0, nullptr);
        connect(thread, &SimulatorThread::simCycleDone, thread, [thread](double) {
            if (thread->takeCycleReport())
                thread->wake();
        }, Qt::QueuedConnection);
        thread->start();
        QTest::qWait(i % 4);
        delete thread;
    }
    QCoreApplication::processEvents();
}

QTEST_MAIN(TestSimulatorThread)
#include "tst_simulatorthread.moc"
