// The batch simulation of a search and the model error: sharing of starting
// morphologies by id, the settling penalties, the bound, experiments without
// a target, the same error on one thread and on eight, the early stop, the
// Post Man shared by experiments that start alike, and threads shared by
// several evaluators.
#include "sim/Evaluator.h"

#include "model/Model.h"
#include "records/SearchExperiment.h"
#include "sim/SearchSimulator.h"
#include "sim/ThreadBudget.h"
#include "sim/Worm.h"
#include "tests/sim/SimulationFixture.h"

#include <QtTest>

#include <atomic>
#include <cmath>
#include <new>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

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
// The lively model without product 5, so that RNAi R1 blocks nothing.
const char* const livelyWithoutFive =
    "(0 -1 0.2 0.2 0|1 -2 0.1 0.1 0|2 -3 0.2 0.2 0|3 0 0 0.5 0.1|4 -1 0.8 0.3 0.2"
    "*4 0 0.5 2 0|3 4 0.3 -2 1|4 1 0.5 1 1|3 0 0.2 1 0)";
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
    void boundAroundTheError_data();
    void boundAroundTheError();
    void hopelessModelStopsEarly_data();
    void hopelessModelStopsEarly();
    void alikeExperimentsShareTheirRun_data();
    void alikeExperimentsShareTheirRun();
    void budgetSplitsItsThreads();
    void budgetLaneWaitsForItsShare();
    void evaluatorsShareABudget();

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
    // With more threads than the three morphologies, threads were left over
    // for their steps from the first one on. With as many threads as items,
    // a step gets more than one only when others have ended, which depends on
    // the machine's timing.
    if (threads > parallel.simulator()->morphologyCount())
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

void TestEvaluator::boundAroundTheError_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("budget");
    QTest::addColumn<bool>("fast");
    QTest::addColumn<int>("ulps");          // the bound's distance from the error, in ulps
    QTest::addColumn<double>("relative");   // or relative to it, when ulps is 0
    QTest::addColumn<bool>("passes");
    for (const int threads : {1, 4}) {
        for (const bool budget : {false, true}) {
            if (budget && threads == 1)
                continue;
            for (const bool fast : {false, true}) {
                const QString where = QStringLiteral("%1 %2%3")
                                          .arg(threads)
                                          .arg(budget ? QStringLiteral("budget threads") : QStringLiteral("threads"))
                                          .arg(fast ? QStringLiteral(", fast") : QString());
                auto row = [&](const char* what, int ulps, double relative, bool passes) {
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QString::fromLatin1(what), where)))
                        << threads << budget << fast << ulps << relative << passes;
                };
                row("bound far below passes", 0, -0.5, true);
                row("bound 1e-9 below passes", 0, -1e-9, true);
                row("bound one ulp below passes", -1, 0.0, true);
                row("bound equal to the error keeps it", 0, 0.0, false);
                row("bound one ulp above keeps it", 1, 0.0, false);
                row("bound 1e-9 above keeps it", 0, 1e-9, false);
            }
        }
    }
}

void TestEvaluator::boundAroundTheError()
{
    QFETCH(int, threads);
    QFETCH(bool, budget);
    QFETCH(bool, fast);
    QFETCH(int, ulps);
    QFETCH(double, relative);
    QFETCH(bool, passes);
    std::unique_ptr<Search> search(surgicalSearch());
    const auto model = modelOf(livelyModel);
    Evaluator reference(search.get());
    reference.setFastMode(fast);
    const double error = reference.calcError(*model, Evaluator::defaultMaxError);
    QVERIFY(error > 0 && error < 100);
    double bound = error * (1 + relative);
    for (int k = 0; k < std::abs(ulps); ++k)
        bound = std::nextafter(bound, ulps > 0 ? 1e300 : 0.0);

    Evaluator evaluator(search.get());
    evaluator.setFastMode(fast);
    ThreadBudget shared(threads);
    if (budget)
        evaluator.setThreadBudget(&shared);
    else
        evaluator.setThreadCount(threads);
    const double expected = passes ? Evaluator::boundError : error;
    // The second call runs the items in the order learnt from the first.
    for (int call = 0; call < 2; ++call) {
        const double result = evaluator.calcError(*model, bound);
        QVERIFY2(sameBits(result, expected), qPrintable(QStringLiteral("call %1: %2 against %3")
                                                             .arg(call)
                                                             .arg(result, 0, 'g', 17)
                                                             .arg(expected, 0, 'g', 17)));
    }
    // The terms in order pass the bound at the same term: the last one
    // unless the bound is far below.
    QList<EvaluationTerm> terms;
    QList<EvaluationTerm> referenceTerms;
    QVERIFY(sameBits(evaluator.calcError(*model, bound, &terms), expected));
    QVERIFY(sameBits(reference.calcError(*model, bound, &referenceTerms), expected));
    QCOMPARE(terms.size(), referenceTerms.size());
    QCOMPARE(terms.size() < 10, relative < -0.4);
}

void TestEvaluator::hopelessModelStopsEarly_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("mostItems");
    // Every term, ln(5000) / 7 = 1.2, passes a bound of 1 alone; the three
    // morphologies start together on more than one thread.
    QTest::newRow("one thread stops after the first item") << 1 << 1;
    QTest::newRow("four threads stop among the morphologies") << 4 << 3;
}

void TestEvaluator::hopelessModelStopsEarly()
{
    QFETCH(int, threads);
    QFETCH(int, mostItems);
    std::unique_ptr<Search> search(uncutSearch(2, 3, 2));
    const auto model = modelOf(unsettledModel);
    Evaluator evaluator(search.get());
    evaluator.setThreadCount(threads);
    for (int call = 0; call < 2; ++call) {
        QCOMPARE(evaluator.calcError(*model, 1.0), Evaluator::boundError);
        QVERIFY2(evaluator.simulator()->itemsDone() <= mostItems,
                 qPrintable(QStringLiteral("%1 items").arg(evaluator.simulator()->itemsDone())));
    }
    // Reported terms run on to the term in order that passes.
    QList<EvaluationTerm> terms;
    QCOMPARE(evaluator.calcError(*model, 2.0, &terms), Evaluator::boundError);
    QCOMPARE(terms.size(), 2);
}

void TestEvaluator::alikeExperimentsShareTheirRun_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("shared");
    // Head B starts as Head A; Knock-down as Column unless R1's product 5 is made.
    for (const int threads : {1, 4}) {
        const QString on = QStringLiteral(" on %1 thread%2").arg(threads).arg(threads > 1 ? "s" : "");
        QTest::newRow(qPrintable(QStringLiteral("two intact heads share") + on))
            << QString::fromLatin1(livelyModel) << threads << 1;
        QTest::newRow(qPrintable(QStringLiteral("RNAi of an unused product shares") + on))
            << QString::fromLatin1(livelyWithoutFive) << threads << 2;
        QTest::newRow(qPrintable(QStringLiteral("a model that changes nothing shares") + on))
            << QString::fromLatin1(stableModel) << threads << 2;
    }
}

void TestEvaluator::alikeExperimentsShareTheirRun()
{
    QFETCH(QString, model);
    QFETCH(int, threads);
    QFETCH(int, shared);
    std::unique_ptr<Search> search(surgicalSearch());
    Model network;
    QVERIFY(network.fromString(model));

    // Every experiment stepped on its own, the way the window does.
    SearchSimulator alone(search.get());
    QVERIFY(alone.loadModel(network).ok);
    for (int i = 0; i < alone.morphologyCount(); ++i)
        alone.simulateMorphology(i);
    std::vector<SearchSimulator::Run> expected(size_t(alone.experimentCount()));
    for (int j = 0; j < alone.experimentCount(); ++j) {
        if (Evaluator::targetMorphology(alone.experiment(j)))
            expected[size_t(j)].lastChange = alone.simulateExperiment(j, &expected[size_t(j)].steps);
    }

    Evaluator evaluator(search.get());
    evaluator.setThreadCount(threads);
    QList<EvaluationTerm> terms;
    const double error = evaluator.calcError(network, Evaluator::defaultMaxError, &terms);
    QVERIFY(error < 100);
    QCOMPARE(evaluator.simulator()->sharedRuns(), shared);
    QCOMPARE(evaluator.simulator()->itemsDone(), alone.itemsDone());
    // Every model here makes a step at least: a follower saves its steps.
    QVERIFY(evaluator.simulator()->cellSteps() < alone.cellSteps());
    QCOMPARE(terms.size(), 10);
    for (const EvaluationTerm& term : qAsConst(terms)) {
        if (!term.isExperiment)
            continue;
        const int j = term.index;
        QVERIFY2(sameBits(term.lastChange, expected[size_t(j)].lastChange), qPrintable(term.name));
        QCOMPARE(term.steps, expected[size_t(j)].steps);
        const Worm& a = *alone.resultWorms()[j];
        const Worm& b = *evaluator.simulator()->resultWorms()[j];
        QCOMPARE(b.fieldCount, a.fieldCount);
        QVERIFY(b.mask == a.mask);
        for (int f = 0; f < a.fieldCount; ++f) {
            QVERIFY2(std::memcmp(a.fields[size_t(f)].data(), b.fields[size_t(f)].data(),
                                 size_t(a.fields[size_t(f)].size()) * sizeof(double)) == 0,
                     qPrintable(QStringLiteral("%1, field %2").arg(term.name).arg(f)));
        }
        QVERIFY(sameBits(term.distance, alignedGridDistance(a, *evaluator.targets()[j])));
    }
}

void TestEvaluator::budgetSplitsItsThreads()
{
    ThreadBudget budget(8);
    auto first = std::make_unique<ThreadBudget::Share>(budget);
    QCOMPARE(first->threads(), 8);
    ThreadBudget::Share second(budget);
    ThreadBudget::Share third(budget);
    // 8 over 3: the earliest shares take the two threads left over.
    QCOMPARE(first->threads(), 3);
    QCOMPARE(second.threads(), 3);
    QCOMPARE(third.threads(), 2);
    QCOMPARE(budget.activeCount(), 3);
    first.reset();
    QCOMPARE(second.threads(), 4);
    QCOMPARE(third.threads(), 4);
    // More shares than threads: each keeps one.
    ThreadBudget narrow(1);
    ThreadBudget::Share a(narrow);
    ThreadBudget::Share b(narrow);
    QCOMPARE(a.threads(), 1);
    QCOMPARE(b.threads(), 1);
}

void TestEvaluator::budgetLaneWaitsForItsShare()
{
    ThreadBudget budget(2);
    ThreadBudget::Share mine(budget);
    auto other = std::make_unique<ThreadBudget::Share>(budget);
    QCOMPARE(mine.threads(), 1);
    // Lane 0 never waits; lane 1 is given its thread when the other share ends.
    QVERIFY(mine.waitForLane(0, [] { return false; }));
    std::atomic<int> passed{0};
    std::thread lane([&] {
        if (mine.waitForLane(1, [] { return false; }))
            ++passed;
    });
    other.reset();
    lane.join();
    QCOMPARE(passed.load(), 1);
    // A lane beyond the share gives up once the items are finished.
    std::atomic<bool> finished{false};
    std::thread late([&] {
        if (!mine.waitForLane(5, [&] { return finished.load(); }))
            ++passed;
    });
    finished = true;
    mine.wake();
    late.join();
    QCOMPARE(passed.load(), 2);
}

void TestEvaluator::evaluatorsShareABudget()
{
    std::unique_ptr<Search> search(surgicalSearch());
    const QStringList texts = {QString::fromLatin1(livelyModel), QString::fromLatin1(livelyWithoutFive),
                               QString::fromLatin1(unsettledModel)};
    std::vector<double> expected;
    for (const QString& text : texts) {
        Model model;
        model.fromString(text);
        Evaluator single(search.get());
        expected.push_back(single.calcError(model, Evaluator::defaultMaxError));
    }
    // Three evaluators on a budget of four threads, each on a thread of its
    // own, every one evaluating each model in turn.
    ThreadBudget budget(4);
    std::vector<std::unique_ptr<Evaluator>> evaluators;
    for (int t = 0; t < 3; ++t) {
        evaluators.push_back(std::make_unique<Evaluator>(search.get()));
        evaluators.back()->setThreadBudget(&budget);
    }
    std::vector<std::vector<double>> errors(3);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < texts.size(); ++k) {
                Model model;
                model.fromString(texts[(k + t) % texts.size()]);
                errors[size_t(t)].push_back(evaluators[size_t(t)]->calcError(model, Evaluator::defaultMaxError));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(budget.activeCount(), 0);
    for (int t = 0; t < 3; ++t) {
        for (int k = 0; k < texts.size(); ++k)
            QVERIFY2(sameBits(errors[size_t(t)][size_t(k)], expected[size_t((k + t) % texts.size())]),
                     qPrintable(QStringLiteral("evaluator %1, model %2").arg(t).arg((k + t) % texts.size())));
    }
    // Alone on the budget, an evaluator's items take every thread.
    Model model;
    model.fromString(texts[0]);
    QVERIFY(sameBits(evaluators[0]->calcError(model, Evaluator::defaultMaxError), expected[0]));
    QVERIFY(evaluators[0]->simulator()->widestStep() > 1);
}

QTEST_MAIN(TestEvaluator)
#include "tst_evaluator.moc"
