// The batch simulation of a search and the model error: sharing of starting
// morphologies by id, the settling penalties, the bound, experiments without
// a target, and the same error on one thread and on eight.
#include "sim/Evaluator.h"

#include "model/Model.h"
#include "records/SearchExperiment.h"
#include "sim/SearchSimulator.h"
#include "sim/Worm.h"
#include "tests/sim/SimulationFixture.h"

#include <QtTest>

#include <atomic>
#include <cmath>
#include <new>
#include <cstring>
#include <memory>

using namespace Vermalia;
using Fixture = test::SimulationFixture;

namespace {

// Nothing changes: every phase settles at its first step.
const char* const stableModel = "(0 -1 0 0 0|1 -2 0 0 0|2 -3 0 0 0|3 0 0 0 0*)";
// Product 4 grows by 0.5 per unit of time everywhere and is not compared.
const char* const unsettledModel =
    "(0 -1 0 0 0|1 -2 0 0 0|2 -3 0 0 0|3 0 0 0 0|4 0 0.5 0 0*4 0 0.5 1 0)";
// Diffusion, wound response, and and/or regulation: the worms change shape
// in their fields and settle slowly.
const char* const livelyModel =
    "(0 -1 0.2 0.2 0|1 -2 0.1 0.1 0|2 -3 0.2 0.2 0|3 0 0 0.5 0.1|4 -1 0.8 0.3 0.2|5 0.2 0.5 0.4 0.05"
    "*4 0 0.5 2 0|3 4 0.3 -2 1|0 5 0.4 3 0|5 2 0.6 -1.5 0|4 1 0.5 1 1|3 0 0.2 1 0)";
// Product 0 is activated with dissociation constant 0 by product 4, which
// stays 0: 0/0 in every cell.
const char* const nanModel =
    "(0 -1 1 0 0|1 -2 0 0 0|2 -3 0 0 0|3 0 0 0 0|4 0 0 0 0*4 0 0 1 0)";

std::unique_ptr<Model> modelOf(const char* text)
{
    auto model = std::make_unique<Model>();
    model->fromString(QString::fromLatin1(text));
    return model;
}

double penaltyFor(double c)
{
    return c > 1e-4 ? std::log((c - 1e-4) / 1e-4 + 1) : 0.0;
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

class TestEvaluator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sharingByMorphologyId();
    void stableModelGivesZero();
    void penalties_data();
    void penalties();
    void boundGives100();
    void refusedModelGives100();
    void nanNeverComesOut();
    void repeatedCallsAgree();
    void workerFailureReachesTheCaller_data();
    void workerFailureReachesTheCaller();
    void threadsGiveTheSameError_data();
    void threadsGiveTheSameError();
    void fastModeCloseToExact();
    void cancelStopsWithinAStep_data();
    void cancelStopsWithinAStep();

private:
    // Head, tail and column morphologies; experiments: two intact heads
    // (copies of one stored morphology), an intact tail, an intact column,
    // one without a result set and one whose result set is empty.
    Search* uncutSearch(int frozen, int preMan, int postMan);
    // Cuts, a graft and treatments on top of the intact experiments: drug D1
    // blocks the diffusion of product 4, RNAi R1 the production of product 5.
    Search* surgicalSearch();

    Fixture fixture;
    int head = 0;
    int tail = 0;
    int column = 0;
};

void TestEvaluator::initTestCase()
{
    QVERIFY(fixture.open());
    head = fixture.storeBlob(Fixture::Head, QStringLiteral("Head piece"));
    tail = fixture.storeBlob(Fixture::Tail, QStringLiteral("Tail piece"));
    column = fixture.storeColumn(QStringLiteral("Column"));
    QVERIFY(head > 0 && tail > 0 && column > 0);
}

Search* TestEvaluator::uncutSearch(int frozen, int preMan, int postMan)
{
    Search* search = Fixture::search(frozen, preMan, postMan);
    search->addExperiment(fixture.experiment(QStringLiteral("Head A"), fixture.whole(head), head));
    search->addExperiment(fixture.experiment(QStringLiteral("Head B"), fixture.whole(head), head));
    search->addExperiment(fixture.experiment(QStringLiteral("Tail"), fixture.whole(tail), tail));
    search->addExperiment(
        fixture.experiment(QStringLiteral("Column"), fixture.whole(column), column));
    search->addExperiment(fixture.experiment(QStringLiteral("No result"), fixture.whole(column), 0));
    Experiment* empty = fixture.experiment(QStringLiteral("Empty result"), fixture.whole(tail), 0);
    empty->addResultSet();
    search->addExperiment(empty);
    return search;
}

Search* TestEvaluator::surgicalSearch()
{
    Search* search = uncutSearch(5, 30, 30);
    // The column's upper half (high y, above the grid's middle) is kept.
    const QVector<QPointF> upperHalf = {
        QPointF(-300, 50), QPointF(300, 50), QPointF(300, -400), QPointF(-300, -400)};
    search->addExperiment(fixture.experiment(QStringLiteral("Crop"),
                                             fixture.cropped(column, upperHalf), tail,
                                             {QStringLiteral("D1")}));
    search->addExperiment(fixture.experiment(QStringLiteral("Graft"),
                                             fixture.joined(head, tail, QPointF(0, 10 / 0.07)),
                                             column, {QStringLiteral("D1")},
                                             {QStringLiteral("R1")}));
    search->addExperiment(fixture.experiment(QStringLiteral("Knock-down"), fixture.whole(column),
                                             column, {}, {QStringLiteral("R1")}));
    return search;
}

void TestEvaluator::sharingByMorphologyId()
{
    std::unique_ptr<Search> search(uncutSearch(2, 2, 2));
    Evaluator evaluator(search.get());
    const SearchSimulator& simulator = *evaluator.simulator();
    QCOMPARE(simulator.morphologyCount(), 3); // head, tail, column
    QCOMPARE(simulator.experimentCount(), 6);
    QCOMPARE(simulator.indexById().value(head, -1), 0);
    QCOMPARE(simulator.indexById().value(tail, -1), 1);
    QCOMPARE(simulator.indexById().value(column, -1), 2);

    // The two heads are distinct objects that share one simulated worm.
    const Morphology* headA = Simulator::startingMorphologies(
        search->experiments()[0]->experiment()->manipulation()).first();
    const Morphology* headB = Simulator::startingMorphologies(
        search->experiments()[1]->experiment()->manipulation()).first();
    QVERIFY(headA != headB);
    QCOMPARE(simulator.wormsByMorphology().value(headA), simulator.worms()[0]);
    QCOMPARE(simulator.wormsByMorphology().value(headB), simulator.worms()[0]);
    QCOMPARE(simulator.wormsByMorphology().size(), 6);

    // Neither the experiment without a result set nor the one whose result
    // set is empty has a target: N counts the three morphologies and four experiments.
    const QList<bool> expected = {true, true, true, true, false, false};
    for (int j = 0; j < expected.size(); ++j)
        QCOMPARE(evaluator.hasTarget(j), expected[j]);
    QCOMPARE(evaluator.termCount(), 7);
    QVERIFY(evaluator.targets()[0]->livingCellCount() > 0);
}

void TestEvaluator::stableModelGivesZero()
{
    std::unique_ptr<Search> search(uncutSearch(2, 2, 2));
    Evaluator evaluator(search.get());
    const auto model = modelOf(stableModel);
    QList<EvaluationTerm> terms;
    QCOMPARE(evaluator.calcError(*model, 1000, &terms), 0.0);
    QCOMPARE(terms.size(), 7);
    for (const EvaluationTerm& term : qAsConst(terms)) {
        QCOMPARE(term.distance, 0.0);
        QCOMPARE(term.penalty, 0.0);
        QCOMPARE(term.lastChange, 0.0);
        QCOMPARE(term.steps, term.isExperiment ? 1 : 2); // each phase stops at its first step
    }
    QCOMPARE(terms[0].name, QStringLiteral("Head piece"));
    QCOMPARE(terms[3].name, QStringLiteral("Head A"));
    // The experiments without a target are not among the terms.
    QCOMPARE(terms.last().name, QStringLiteral("Column"));
    QCOMPARE(terms.last().index, 3);
}

void TestEvaluator::penalties_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("frozen");
    QTest::addColumn<int>("preMan");
    QTest::addColumn<int>("postMan");
    QTest::addColumn<double>("morphologyChange");
    QTest::addColumn<double>("experimentChange");
    QTest::addColumn<int>("morphologySteps");
    QTest::addColumn<int>("experimentSteps");

    QTest::newRow("last step 0.5 adds ln 5000 to every term")
        << unsettledModel << 2 << 3 << 2 << 0.5 << 0.5 << 5 << 2;
    QTest::newRow("no Pre Man steps adds ln 10000 to every morphology term")
        << stableModel << 2 << 0 << 2 << 1.0 << 0.0 << 1 << 1;
    QTest::newRow("no Frozen steps: Pre Man alone")
        << unsettledModel << 0 << 4 << 1 << 0.5 << 0.5 << 4 << 1;
    QTest::newRow("no Post Man steps adds ln 10000 to every experiment term")
        << stableModel << 2 << 2 << 0 << 0.0 << 1.0 << 2 << 0;
}

void TestEvaluator::penalties()
{
    QFETCH(QString, model);
    QFETCH(int, frozen);
    QFETCH(int, preMan);
    QFETCH(int, postMan);
    QFETCH(double, morphologyChange);
    QFETCH(double, experimentChange);
    QFETCH(int, morphologySteps);
    QFETCH(int, experimentSteps);

    std::unique_ptr<Search> search(uncutSearch(frozen, preMan, postMan));
    Evaluator evaluator(search.get());
    Model network;
    network.fromString(model);
    QList<EvaluationTerm> terms;
    const double error = evaluator.calcError(network, 1000, &terms);

    // The distances stay 0, so each term is its penalty divided by N = 7,
    // added in order.
    QCOMPARE(terms.size(), 7);
    double expected = 0.0;
    for (const EvaluationTerm& term : qAsConst(terms)) {
        const double change = term.isExperiment ? experimentChange : morphologyChange;
        QCOMPARE(term.lastChange, change);
        QCOMPARE(term.steps, term.isExperiment ? experimentSteps : morphologySteps);
        QCOMPARE(term.distance, 0.0);
        QCOMPARE(term.penalty, penaltyFor(change));
        expected += (0.0 + penaltyFor(change)) / 7;
    }
    QCOMPARE(error, expected);
    if (morphologyChange == 0.5)
        QVERIFY(qAbs(terms[0].penalty - std::log(5000.0)) < 1e-12);
    if (morphologyChange == 1.0)
        QVERIFY(qAbs(terms[0].penalty - std::log(10000.0)) < 1e-12);
}

void TestEvaluator::boundGives100()
{
    std::unique_ptr<Search> search(uncutSearch(2, 2, 2));
    Evaluator evaluator(search.get());
    const auto model = modelOf(unsettledModel);
    QList<EvaluationTerm> terms;
    // The first term alone, ln(5000) / 7 = 1.2, passes a bound of 1.
    QCOMPARE(evaluator.calcError(*model, 1, &terms), 100.0);
    QCOMPARE(terms.size(), 1);
    QVERIFY(!terms[0].isExperiment);
    // The same model under the window's bound.
    QVERIFY(qAbs(evaluator.calcError(*model, 1000, &terms) - std::log(5000.0)) < 1e-12);
    QCOMPARE(terms.size(), 7);
}

void TestEvaluator::refusedModelGives100()
{
    std::unique_ptr<Search> search(uncutSearch(2, 2, 2));
    Evaluator evaluator(search.get());
    Model broken;
    broken.fromString(QStringLiteral("(0 -1 0 0 0|1 -2 0 0 0*)")); // no products 2 and 3
    QList<EvaluationTerm> terms;
    SimNetwork::CompileResult compile;
    QCOMPARE(evaluator.calcError(broken, 1000, &terms, &compile), 100.0);
    QVERIFY(!compile.ok);
    QVERIFY(!compile.message.isEmpty());
    QVERIFY(terms.isEmpty());
}

void TestEvaluator::nanNeverComesOut()
{
    std::unique_ptr<Search> search(surgicalSearch());
    Evaluator evaluator(search.get());
    const auto model = modelOf(nanModel);
    QList<EvaluationTerm> terms;
    const double error = evaluator.calcError(*model, 1000, &terms);
    QVERIFY(std::isnan(evaluator.simulator()->worms()[0]->fields[0](15, 20)));
    QVERIFY2(!std::isnan(error), "a NaN field must not make the error NaN");
    QVERIFY(error >= 0);
}

void TestEvaluator::repeatedCallsAgree()
{
    // Every call recompiles (clearing the treatment blocks) and restarts the worms.
    std::unique_ptr<Search> search(surgicalSearch());
    Evaluator evaluator(search.get());
    const auto model = modelOf(livelyModel);
    const double first = evaluator.calcError(*model, 1000);
    const double second = evaluator.calcError(*model, 1000);
    QVERIFY(first > 0 && first < 100);
    QVERIFY(sameBits(first, second));
}

void TestEvaluator::workerFailureReachesTheCaller_data()
{
    QTest::addColumn<int>("lanes");
    QTest::newRow("one lane") << 1;
    QTest::newRow("two lanes") << 2;
    QTest::newRow("eight lanes") << 8;
}

void TestEvaluator::workerFailureReachesTheCaller()
{
    // Every item of a worker thread runs out of memory; the caller's lane
    // waits (on a counter it can see) until a worker has met the failure,
    // so the failure is one of a worker whenever there is one.
    QFETCH(int, lanes);
    std::atomic<int> failed{0};
    std::atomic<int> done{0};
    bool caught = false;
    try {
        SearchSimulator::forEachItem(1000, lanes, [&](int, int lane) {
            if (lane != 0 || lanes == 1) {
                ++failed;
                throw std::bad_alloc();
            }
            while (failed == 0) {
            }
            ++done;
        });
    } catch (const std::bad_alloc&) {
        caught = true;
    }
    QVERIFY(caught);
    QVERIFY(failed >= 1);
    // No item is handed out twice, and none after the failure was kept
    // (when the others stop is a matter of timing, so it is not counted).
    QVERIFY2(failed + done <= 1000, qPrintable(QStringLiteral("%1 failed, %2 done").arg(failed).arg(done)));
}

void TestEvaluator::threadsGiveTheSameError_data()
{
    QTest::addColumn<double>("maxError");
    QTest::addColumn<int>("firstTerms"); // at least this many terms are added
    QTest::addColumn<int>("lastTerms");  // at most this many
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("fast");
    QTest::newRow("whole evaluation") << 1000.0 << 10 << 10 << 8 << false;
    QTest::newRow("stopped among the morphologies") << 0.05 << 1 << 1 << 8 << false;
    QTest::newRow("stopped among the experiments") << 3.0 << 4 << 9 << 8 << false;
    QTest::newRow("whole evaluation on 3 threads") << 1000.0 << 10 << 10 << 3 << false;
    QTest::newRow("whole evaluation on 16 threads (idle ones join)") << 1000.0 << 10 << 10 << 16 << false;
    QTest::newRow("fast mode on 8 threads") << 1000.0 << 10 << 10 << 8 << true;
    QTest::newRow("fast mode on 3 threads") << 1000.0 << 10 << 10 << 3 << true;
}

void TestEvaluator::threadsGiveTheSameError()
{
    QFETCH(double, maxError);
    QFETCH(int, firstTerms);
    QFETCH(int, lastTerms);
    QFETCH(int, threads);
    QFETCH(bool, fast);
    std::unique_ptr<Search> search(surgicalSearch());
    const auto model = modelOf(livelyModel);

    Evaluator single(search.get());
    single.setFastMode(fast);
    QList<EvaluationTerm> singleTerms;
    const double expected = single.calcError(*model, maxError, &singleTerms);
    QVERIFY(!singleTerms.isEmpty());

    Evaluator parallel(search.get());
    parallel.setThreadCount(threads);
    parallel.setFastMode(fast);
    QCOMPARE(parallel.threadCount(), threads);
    QCOMPARE(parallel.fastMode(), fast);
    QList<EvaluationTerm> parallelTerms;
    // The second call starts the experiments in the order of the first
    // call's costs.
    double error = parallel.calcError(*model, maxError, &parallelTerms);
    QVERIFY2(sameBits(error, expected),
             qPrintable(QStringLiteral("%1 != %2").arg(error, 0, 'g', 17).arg(expected, 0, 'g', 17)));
    error = parallel.calcError(*model, maxError, &parallelTerms);
    // With three morphologies, threads were left over for their steps.
    QVERIFY(parallel.simulator()->widestStep() > 1);

    QVERIFY2(sameBits(error, expected),
             qPrintable(QStringLiteral("%1 != %2").arg(error, 0, 'g', 17).arg(expected, 0, 'g', 17)));
    QCOMPARE(parallelTerms.size(), singleTerms.size());
    for (int k = 0; k < singleTerms.size(); ++k) {
        const EvaluationTerm& a = singleTerms[k];
        const EvaluationTerm& b = parallelTerms[k];
        QCOMPARE(b.name, a.name);
        QCOMPARE(b.isExperiment, a.isExperiment);
        QCOMPARE(b.steps, a.steps);
        QVERIFY(sameBits(b.distance, a.distance));
        QVERIFY(sameBits(b.lastChange, a.lastChange));
    }
    // Three morphologies and seven experiments with a target make ten terms.
    QVERIFY(singleTerms.size() >= firstTerms && singleTerms.size() <= lastTerms);
    QCOMPARE(expected == 100.0, lastTerms < 10);
}

void TestEvaluator::fastModeCloseToExact()
{
    std::unique_ptr<Search> search(surgicalSearch());
    const auto model = modelOf(livelyModel);
    Evaluator exact(search.get());
    QList<EvaluationTerm> exactTerms;
    const double expected = exact.calcError(*model, 1000, &exactTerms);
    Evaluator fast(search.get());
    fast.setFastMode(true);
    QList<EvaluationTerm> fastTerms;
    const double error = fast.calcError(*model, 1000, &fastTerms);
    QVERIFY2(std::fabs(error - expected) <= 1e-9 * expected,
             qPrintable(QStringLiteral("%1 against %2").arg(error, 0, 'g', 17).arg(expected, 0, 'g', 17)));
    QCOMPARE(fastTerms.size(), exactTerms.size());
}

void TestEvaluator::cancelStopsWithinAStep_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("eight threads") << 8;
}

void TestEvaluator::cancelStopsWithinAStep()
{
    QFETCH(int, threads);
    std::unique_ptr<Search> search(surgicalSearch());
    const auto model = modelOf(livelyModel);
    Evaluator evaluator(search.get());
    evaluator.setThreadCount(threads);
    std::atomic<bool> cancel{true};
    evaluator.setCancelFlag(&cancel);
    QVERIFY(evaluator.isCancelled());
    QList<EvaluationTerm> terms;
    evaluator.calcError(*model, 1000, &terms);
    // A raised flag lets no step happen and no term be added.
    QVERIFY(terms.isEmpty());
    for (const Worm* worm : evaluator.simulator()->worms()) {
        Worm fresh(*worm);
        SimNetwork net(0.1, worm->dimX, worm->dimY);
        QVERIFY(net.compile(*model).ok);
        int steps = -1;
        SearchSimulator::runUntil(fresh, net, 50, &steps, nullptr, &cancel);
        QCOMPARE(steps, 0);
    }
    // Lowered again, the same evaluator gives the uncancelled error.
    cancel = false;
    QVERIFY(!evaluator.isCancelled());
    Evaluator plain(search.get());
    QVERIFY(sameBits(evaluator.calcError(*model, 1000, &terms), plain.calcError(*model, 1000)));
    QCOMPARE(terms.size(), 10);
}

QTEST_MAIN(TestEvaluator)
#include "tst_evaluator.moc"
