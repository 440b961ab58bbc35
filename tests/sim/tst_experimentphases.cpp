/*
 * Checks which experiment phases begin at a given step count. Each data row gives the lengths of
 * the four phases and the steps already done, along with the entries expected back. The test
 * copies the lengths into a SimParams, asks phasesEnteredAt and compares labels, step counts and
 * the number of manipulating entries. A phase begins once stepsDone equals the sum of the lengths
 * before it, so a phase of 0 steps starts together with its successor.
 */
#include "records/SimParams.h"
#include "sim/ExperimentPhases.h"

#include <QtTest>

using namespace Vermalia;

class TestExperimentPhases : public QObject
{
    Q_OBJECT

private slots:
    void phasesEntered_data();
    void phasesEntered();
};

void TestExperimentPhases::phasesEntered_data()
{
    QTest::addColumn<QList<int>>("counts"); // Frozen, Pre Man, Post Man, Final Growth
    QTest::addColumn<int>("stepsDone");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<int>("manipulations");

    QTest::newRow("start enters Frozen") << QList<int>{3, 4, 5, 6} << 0 << QStringList{"Frozen"}
                                         << QList<int>{3} << 0;
    // With lengths 3, 4, 5 and 6 something begins at 0, 3, 7, 12 and 18 steps; 2 lies between two
    // of these.
    QTest::newRow("inside a phase enters nothing") << QList<int>{3, 4, 5, 6} << 2 << QStringList{}
                                                   << QList<int>{} << 0;
    QTest::newRow("end of Pre Man manipulates") << QList<int>{3, 4, 5, 6} << 7 << QStringList{"Post Man"}
                                                << QList<int>{5} << 1;
    QTest::newRow("Pre Man of 0 steps: straight to Post Man")
        << QList<int>{3, 0, 5, 6} << 3 << QStringList{"Pre Man", "Post Man"} << QList<int>{0, 5} << 1;
    QTest::newRow("last phase used up ends") << QList<int>{3, 4, 5, 6} << 18 << QStringList{"End"}
                                             << QList<int>{0} << 0;
    QTest::newRow("all phases 0: everything at once")
        << QList<int>{0, 0, 0, 0} << 0
        << QStringList{"Frozen", "Pre Man", "Post Man", "Final Growth", "End"} << QList<int>{0, 0, 0, 0, 0}
        << 1;
}

void TestExperimentPhases::phasesEntered()
{
    QFETCH(QList<int>, counts);
    QFETCH(int, stepsDone);
    QFETCH(QStringList, labels);
    QFETCH(QList<int>, steps);
    QFETCH(int, manipulations);
    SimParams params;
    params.frozenNumSteps = counts[0];
    params.preManNumSteps = counts[1];
    params.postManNumSteps = counts[2];
    params.finalGrowthNumSteps = counts[3];
    QStringList gotLabels;
    QList<int> gotSteps;
    int gotManipulations = 0;
    // Entries are collected in the order returned, so the list comparisons below also pin the
    // order of phases that start together.
    for (const PhaseEntry& entry : phasesEnteredAt(stepsDone, params)) {
        gotLabels.append(entry.label());
        gotSteps.append(entry.steps);
        gotManipulations += entry.manipulates ? 1 : 0;
    }
    QCOMPARE(gotLabels, labels);
    QCOMPARE(gotSteps, steps);
    QCOMPARE(gotManipulations, manipulations);
}

QTEST_APPLESS_MAIN(TestExperimentPhases)
#include "tst_experimentphases.moc"
