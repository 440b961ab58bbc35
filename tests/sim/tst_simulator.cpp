// The simulator of one experiment: worms of several starting morphologies
// stepped side by side until the manipulation, the treatment products, the
// step count and a refused model.
#include "sim/Simulator.h"

#include "model/Model.h"
#include "model/SimNetwork.h"
#include "records/SearchExperiment.h"
#include "sim/SearchSimulator.h"
#include "sim/Worm.h"
#include "tests/sim/SimulationFixture.h"

#include <QtTest>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using namespace Vermalia;
using Fixture = test::SimulationFixture;

namespace {

// Products 0 to 3 stand still; product 4 is made at rate 0.25 in head cells
// (activation by product 0 at its dissociation constant), product 5 at 0.5 in
// tail cells. Nothing degrades, so every step changes by the same amount.
const char* const headAndTailModel =
    "(0 -1 0 0 0|1 -2 0 0 0|2 -3 0 0 0|3 0 0 0 0|4 0 0.5 0 0|5 0 1 0 0"
    "*0 4 1 1 0|2 5 1 1 0|4 3 1 1 0|5 3 1 1 0)";

// Products 6 and 7 are made everywhere at 0.3 and 0.6.
const char* const treatedModel =
    "(0 -1 0 0 0|1 -2 0 0 0|2 -3 0 0 0|3 0 0 0 0|6 0 0.3 0 0|7 0 0.6 0 0*6 3 1 1 0|7 3 1 1 0)";

// The caller owns the model and keeps it in a local variable, so a test can load the same object a
// second time after a manipulation.
std::unique_ptr<Model> modelOf(const char* text)
{
    auto model = std::make_unique<Model>();
    model->fromString(QString::fromLatin1(text));
    return model;
}

// Works for any record type with a default constructor and setName, which lets Drug and RNAi share
// it. The records come from plain new and the list does not own them, so the caller must delete
// them.
template <typename Record>
QList<Record*> named(const QStringList& names)
{
    QList<Record*> records;
    for (const QString& name : names) {
        auto* record = new Record();
        record->setName(name);
        records.append(record);
    }
    return records;
}

} // namespace

// Qt Test runs initTestCase first and then the other slots, feeding each slot whose name has a
// _data twin once per table row. The slots share only the fixture and the two stored ids; each
// builds its own experiment or search and its own simulator, so none depends on the steps taken by
// another.
class TestSimulator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void twoMorphologiesSummedUntilManipulate();
    void sameMorphologyIdTwiceGetsTwoWorms();
    void refusedModelIsNeverStepped();
    void refusedWormStepIsNoSettling();
    void experimentWithoutManipulation();
    void treatmentProducts_data();
    void treatmentProducts();
    void treatmentsFromSearch();
    void rnaiStopsProduction_data();
    void rnaiStopsProduction();
    void runningItemsSplitTheThreads_data();
    void runningItemsSplitTheThreads();
    void loneItemStepsOnEveryThread();

private:
    Fixture fixture;
    // Ids returned by storeBlob. They stay 0 until initTestCase has run, which is why it checks
    // for values above 0.
    int head = 0;
    int tail = 0;
};

// Stores the two pieces that the later slots refer to by id. If a check fails here, Qt Test skips
// the remaining slots, so they can use head and tail without checking them again. The ids must
// differ, or the graft tests would join a piece to itself.
void TestSimulator::initTestCase()
{
    QVERIFY(fixture.open());
    head = fixture.storeBlob(Fixture::Head, QStringLiteral("Head piece"));
    tail = fixture.storeBlob(Fixture::Tail, QStringLiteral("Tail piece"));
    QVERIFY(head > 0 && tail > 0 && head != tail);
}

// Follows one simulator through its phases: worms built but empty, loaded, stepped side by side,
// manipulated into one result worm, and reloaded. The expected numbers come from headAndTailModel,
// where head cells gain product 4 at 0.25 and tail cells product 5 at 0.5.
void TestSimulator::twoMorphologiesSummedUntilManipulate()
{
    // The tail piece lands ten cells above the head piece, clear of it.
    std::unique_ptr<Experiment> experiment(fixture.experiment(
        QStringLiteral("Graft"), fixture.joined(head, tail, QPointF(0, 10 / 0.07)), head));
    // The simulator gets a bare pointer to the experiment, so the experiment is declared first and
    // thus destroyed last.
    Simulator simulator(experiment.get(), 30, 40, 3, 0.1, 1, {}, {});
    QCOMPARE(simulator.worms().size(), 2);
    QVERIFY(simulator.worms()[0]->livingCellCount() == 0); // started only by loadModel

    const auto model = modelOf(headAndTailModel);
    QVERIFY(simulator.loadModel(*model).ok);
    QCOMPARE(simulator.displayedWorm(), simulator.worms().first());
    QVERIFY(simulator.worms()[0]->livingCellCount() > 0);
    QCOMPARE(simulator.worms()[0]->mask, simulator.morphologyWorms()[0]->mask);

    for (int i = 0; i < 3; ++i)
        QCOMPARE(simulator.step(), 0.25 + 0.5); // head worm's maximum plus tail worm's
    QCOMPARE(simulator.stepCount(), 3);
    QVERIFY(!simulator.manipulated());

    // A copy by value, not a reference: it must keep the state before the manipulation for the
    // comparison of field 4 further down.
    const Worm settledHead = *simulator.worms()[0];
    simulator.manipulate();
    QVERIFY(simulator.manipulated());
    QVERIFY(simulator.manipulationProblems().isEmpty());
    QCOMPARE(simulator.displayedWorm(), simulator.resultWorm());
    const int headCells = simulator.worms()[0]->livingCellCount();
    // The cell counts add up only because the pieces do not overlap. The offset of 10 / 0.07,
    // about 143 units, is ten grid cells; a smaller one could make cells coincide and the sum too
    // large.
    QCOMPARE(simulator.resultWorm()->livingCellCount(),
             headCells + simulator.worms()[1]->livingCellCount());

    // Only the result worm evolves now; its fastest product is the tail's.
    QCOMPARE(simulator.step(), 0.5);
    QCOMPARE(simulator.step(), 0.5);
    // Counting runs on across the manipulation: three steps before it and two after.
    QCOMPARE(simulator.stepCount(), 5);
    // Had the starting worms gone on evolving, product 4 in the head worm would have grown by two
    // more steps.
    QCOMPARE(simulator.worms()[0]->fields[4], settledHead.fields[4]);

    // A reload restarts the worms and the phases, not the count.
    QVERIFY(simulator.loadModel(*model).ok);
    QVERIFY(!simulator.manipulated());
    QCOMPARE(simulator.stepCount(), 5);
    QCOMPARE(simulator.worms()[0]->fields[4].maxCoeff(), 0.0);
    // Back to 0.75, the sum over two worms, where the result worm alone gave 0.5. The count goes
    // from 5 to 6.
    QCOMPARE(simulator.step(), 0.75);
    QCOMPARE(simulator.stepCount(), 6);
}

// Both leaves are made from the stored head piece, so their ids agree and only the object
// addresses tell them apart.
void TestSimulator::sameMorphologyIdTwiceGetsTwoWorms()
{
    std::unique_ptr<Experiment> experiment(fixture.experiment(
        QStringLiteral("Self graft"), fixture.joined(head, head, QPointF(0, 10 / 0.07)), head));
    // Unlike the evaluator, the simulator keys its worms by morphology object:
    // two leaves on copies of one stored morphology get a worm each.
    Manipulation* manipulation = experiment->manipulation();
    // The casts are unchecked and rely on the fixture's joined() building a JoinAction at the root
    // with a MorphologyAction on either side. If that shape changes, they must change with it.
    auto* join = static_cast<JoinAction*>(manipulation->root());
    auto* first = static_cast<MorphologyAction*>(join->fromAction1());
    auto* second = static_cast<MorphologyAction*>(join->fromAction2());
    Morphology* shared = first->morphology();
    const QList<Morphology*> starting = Simulator::startingMorphologies(manipulation);
    QCOMPARE(starting.size(), 2);
    QVERIFY(starting[0] == shared && starting[1] == second->morphology());

    Simulator simulator(experiment.get(), 30, 40, 3, 0.1, 1, {}, {});
    QCOMPARE(simulator.worms().size(), 2);
    // Looking up by pointer gives the worm at the same index as in the list of starting
    // morphologies, so worms() follows the order of the leaves, first action first.
    QCOMPARE(simulator.wormsByMorphology().value(shared), simulator.worms()[0]);
    QCOMPARE(simulator.wormsByMorphology().value(second->morphology()), simulator.worms()[1]);
}

void TestSimulator::refusedWormStepIsNoSettling()
{
    std::unique_ptr<Experiment> experiment(fixture.experiment(
        QStringLiteral("Graft"), fixture.joined(head, tail, QPointF(0, 10 / 0.07)), head));
    Simulator simulator(experiment.get(), 30, 40, 3, 0.1, 1, {}, {});
    const auto model = modelOf(headAndTailModel);
    QVERIFY(simulator.loadModel(*model).ok);
    // One good step first, so that the count stands at 1 and a refused step that was counted would
    // show as 2.
    QCOMPARE(simulator.step(), 0.75);

    // The tail worm no longer fits the grid: the step is refused, not settled,
    // and is not counted.
    simulator.worms()[1]->fields[0].resize(30, 39);
    // The head worm still fits, yet the result is refusedStep and not the head's 0.25: one worm
    // that cannot step refuses the step for the whole simulator.
    QCOMPARE(simulator.step(), SimNetwork::refusedStep);
    QCOMPARE(simulator.stepCount(), 1);

    // The search's phase loop stops at the refusal without counting a step.
    int steps = -1;
    QCOMPARE(SearchSimulator::runUntil(*simulator.worms()[1], simulator.network(), 10, &steps),
             SimNetwork::refusedStep);
    // The variable starts at -1, so a 0 here proves that runUntil wrote the count even though it
    // stopped at once.
    QCOMPARE(steps, 0);
}

void TestSimulator::refusedModelIsNeverStepped()
{
    std::unique_ptr<Experiment> experiment(
        fixture.experiment(QStringLiteral("Intact"), fixture.whole(head), head));
    Simulator simulator(experiment.get(), 30, 40, 3, 0.1, 1, {}, {});
    Model broken;
    broken.fromString(QStringLiteral("(4 0 1 0 0*)")); // no products 0 to 3
    const SimNetwork::CompileResult result = simulator.loadModel(broken);
    QVERIFY(!result.ok);
    QVERIFY(!result.message.isEmpty());
    QVERIFY(!simulator.isLoaded());
    // With no model loaded a step reports 0.0 and is not counted, unlike a misfitting worm, which
    // reports refusedStep.
    QCOMPARE(simulator.step(), 0.0);
    QCOMPARE(simulator.stepCount(), 0);
    // The view shows the starting morphology rather than nothing.
    QCOMPARE(simulator.displayedWorm()->mask, simulator.morphologyWorms()[0]->mask);

    // The same simulator must accept a good model after a refused one. Its step gives 0.6, the
    // larger of the two rates and not their sum of 0.9, because within one worm only the fastest
    // product counts.
    const auto model = modelOf(treatedModel);
    QVERIFY(simulator.loadModel(*model).ok);
    QCOMPARE(simulator.step(), 0.6);
    QCOMPARE(simulator.stepCount(), 1);
}

// An experiment with no manipulation has no starting morphologies. The model still loads, a step
// over no worms gives 0.0, and manipulate reports a problem but leaves an empty result worm to
// display where there was a null pointer before.
void TestSimulator::experimentWithoutManipulation()
{
    Experiment experiment;
    Simulator simulator(&experiment, 30, 40, 3, 0.1, 1, {}, {});
    QVERIFY(simulator.worms().isEmpty());
    QCOMPARE(simulator.displayedWorm(), nullptr);
    const auto model = modelOf(treatedModel);
    QVERIFY(simulator.loadModel(*model).ok);
    QCOMPARE(simulator.step(), 0.0);
    simulator.manipulate();
    QVERIFY(!simulator.manipulationProblems().isEmpty());
    QCOMPARE(simulator.displayedWorm(), simulator.resultWorm());
    QCOMPARE(simulator.resultWorm()->livingCellCount(), 0);
    QCOMPARE(simulator.step(), 0.0);
}

void TestSimulator::treatmentProducts_data()
{
    QTest::addColumn<QStringList>("searchDrugs");
    QTest::addColumn<QStringList>("searchRNAi");
    QTest::addColumn<QStringList>("drugs");
    QTest::addColumn<QStringList>("rnais");
    QTest::addColumn<QList<int>>("diffusion");
    QTest::addColumn<QList<int>>("production");

    // Treatment products are numbered from 4, first the search's drugs and then its RNAi. With A,
    // B, C and X, Y that gives A 4, B 5, C 6, X 7, Y 8; with only A and B as drugs, X moves down
    // to 6 and Y to 7.
    const QStringList abc = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    const QStringList ab = {QStringLiteral("A"), QStringLiteral("B")};
    const QStringList xy = {QStringLiteral("X"), QStringLiteral("Y")};
    QTest::newRow("third drug blocks diffusion of product 6")
        << abc << QStringList() << QStringList{QStringLiteral("C")} << QStringList()
        << QList<int>{6} << QList<int>{};
    QTest::newRow("first RNAi after two drugs stops product 6")
        << ab << xy << QStringList() << QStringList{QStringLiteral("X")} << QList<int>{}
        << QList<int>{6};
    QTest::newRow("second RNAi after two drugs stops product 7")
        << ab << xy << QStringList() << QStringList{QStringLiteral("Y")} << QList<int>{}
        << QList<int>{7};
    // The numbers come from the search's lists but their order from the experiment: B before A
    // gives 5, 4, so the expected lists must not be sorted.
    QTest::newRow("treatments in the experiment's order")
        << abc << xy << QStringList{QStringLiteral("B"), QStringLiteral("A")} << xy
        << QList<int>{5, 4} << QList<int>{7, 8};
    QTest::newRow("treatment missing from the search is ignored")
        << ab << xy << QStringList{QStringLiteral("Z")} << QStringList{QStringLiteral("W")}
        << QList<int>{} << QList<int>{};
}

void TestSimulator::treatmentProducts()
{
    QFETCH(QStringList, searchDrugs);
    QFETCH(QStringList, searchRNAi);
    QFETCH(QStringList, drugs);
    QFETCH(QStringList, rnais);
    QFETCH(QList<int>, diffusion);
    QFETCH(QList<int>, production);

    std::unique_ptr<Experiment> experiment(fixture.experiment(
        QStringLiteral("Treated"), fixture.whole(head), head, drugs, rnais));
    const QList<Drug*> drugRecords = named<Drug>(searchDrugs);
    const QList<RNAi*> rnaiRecords = named<RNAi>(searchRNAi);
    Simulator simulator(experiment.get(), 30, 40, 3, 0.1, 1, drugRecords, rnaiRecords);
    qDeleteAll(drugRecords); // only the names are kept
    qDeleteAll(rnaiRecords);
    const auto model = modelOf(treatedModel);
    QVERIFY(simulator.loadModel(*model).ok);
    // The blocks are read only after the manipulation. They may name products the model lacks,
    // such as 8 in the row with three drugs, since the numbers depend on the treatment names
    // alone.
    simulator.manipulate();
    QCOMPARE(simulator.treatmentBlocks().diffusion, diffusion);
    QCOMPARE(simulator.treatmentBlocks().production, production);
}

// This constructor takes a whole search and gathers the treatment names and the grid size from it,
// instead of being handed them.
void TestSimulator::treatmentsFromSearch()
{
    // Drugs A, B from the first experiment, C from the second (B again is
    // not a new drug); RNAi X from the second.
    std::unique_ptr<Search> search(Fixture::search(0, 0, 0));
    search->addExperiment(fixture.experiment(QStringLiteral("First"), fixture.whole(head), head,
                                             {QStringLiteral("A"), QStringLiteral("B")}));
    Experiment* second = fixture.experiment(QStringLiteral("Second"), fixture.whole(tail), tail,
                                            {QStringLiteral("B"), QStringLiteral("C")},
                                            {QStringLiteral("X")});
    search->addExperiment(second);
    Simulator simulator(second, *search);
    QCOMPARE(simulator.drugNames(), (QStringList{"A", "B", "C"}));
    QCOMPARE(simulator.rnaiNames(), QStringList{"X"});
    QCOMPARE(simulator.dimX(), 30);
    QCOMPARE(simulator.dimY(), 40);
    const auto model = modelOf(treatedModel);
    QVERIFY(simulator.loadModel(*model).ok);
    simulator.manipulate();
    // A holds number 4 although the second experiment does not use it, so B and C block 5 and 6,
    // and X follows the three drugs at 7.
    QCOMPARE(simulator.treatmentBlocks().diffusion, (QList<int>{5, 6}));
    QCOMPARE(simulator.treatmentBlocks().production, QList<int>{7});
}

void TestSimulator::rnaiStopsProduction_data()
{
    QTest::addColumn<QString>("rnai");
    QTest::addColumn<double>("after");
    // The two drugs A and B take 4 and 5, so X is 6 and Y is 7. Stopping 6 leaves the maximum at
    // the 0.6 of product 7; stopping 7 lowers it to the 0.3 of product 6.
    QTest::newRow("X stops product 6, product 7 still changes by 0.6") << "X" << 0.6;
    QTest::newRow("Y stops product 7, product 6 still changes by 0.3") << "Y" << 0.3;
}

void TestSimulator::rnaiStopsProduction()
{
    QFETCH(QString, rnai);
    QFETCH(double, after);
    std::unique_ptr<Experiment> experiment(
        fixture.experiment(QStringLiteral("Knock-down"), fixture.whole(head), head, {}, {rnai}));
    const QList<Drug*> drugs = named<Drug>({QStringLiteral("A"), QStringLiteral("B")});
    const QList<RNAi*> rnais = named<RNAi>({QStringLiteral("X"), QStringLiteral("Y")});
    Simulator simulator(experiment.get(), 30, 40, 3, 0.1, 1, drugs, rnais);
    qDeleteAll(drugs);
    qDeleteAll(rnais);
    const auto model = modelOf(treatedModel);
    QVERIFY(simulator.loadModel(*model).ok);
    QCOMPARE(simulator.step(), 0.6);
    simulator.manipulate();
    QCOMPARE(simulator.step(), after);
    // A new compile lifts the block.
    QVERIFY(simulator.loadModel(*model).ok);
    QCOMPARE(simulator.step(), 0.6);
    // The reload put the simulator back before the manipulation, so the block has to be applied
    // afresh here.
    simulator.manipulate();
    QCOMPARE(simulator.step(), after);
}

// The expected shares follow the threads divided by running plus waiting items, with at least one
// for each. Two running and two waiting on eight give 8 / 4 = 2.
void TestSimulator::runningItemsSplitTheThreads_data()
{
    QTest::addColumn<int>("threads");
    QTest::addColumn<QList<int>>("lanes"); // of the running items
    QTest::addColumn<int>("waiting");
    QTest::addColumn<QList<int>>("shares"); // by lane, in the order of lanes
    QTest::newRow("the first of twelve items on eight threads takes one") << 8 << QList<int>{0} << 11 << QList<int>{1};
    QTest::newRow("two running and two about to start on eight: two each")
        << 8 << QList<int>{0, 1} << 2 << QList<int>{2, 2};
    QTest::newRow("seven running on eight: the lowest lane takes the spare")
        << 8 << QList<int>{0, 1, 2, 3, 4, 5, 6} << 0 << QList<int>{2, 1, 1, 1, 1, 1, 1};
    // 8 / 3 is 2 with 2 left over, and the spares go to lanes 1 and 4. Lane 6 comes first in the
    // list but is the highest, so it gets 2: rank among the busy lanes decides, not position in
    // the list.
    QTest::newRow("three on eight: 3, 3 and 2, the lower lanes first")
        << 8 << QList<int>{6, 1, 4} << 0 << QList<int>{2, 3, 3};
    QTest::newRow("the last item takes every thread") << 8 << QList<int>{5} << 0 << QList<int>{8};
    QTest::newRow("more items than threads: one each") << 4 << QList<int>{0, 1, 2, 3} << 3 << QList<int>{1, 1, 1, 1};
}

void TestSimulator::runningItemsSplitTheThreads()
{
    // The items running at the moment share the threads without stepping
    // on more of them than there are, counting the items about to start.
    QFETCH(int, threads);
    QFETCH(QList<int>, lanes);
    QFETCH(int, waiting);
    QFETCH(QList<int>, shares);
    SearchSimulator::ThreadShare share;
    share.threads = threads;
    share.running = lanes.size();
    share.waiting = waiting;
    // One bit per busy lane. The 1 is widened to 64 bits before the shift, which is defined for
    // lanes 0 to 63; a plain int would be too narrow for the higher ones.
    for (int lane : lanes)
        share.busyLanes |= std::uint64_t(1) << lane;
    QList<int> got;
    int sum = 0;
    for (int lane : lanes) {
        got.append(share.share(lane));
        sum += got.back();
    }
    QCOMPARE(got, shares);
    // Since each item gets at least one thread, the sum may exceed the threads when more items run
    // than there are threads; the bound is then the number of items.
    QVERIFY(sum <= std::max(threads, int(lanes.size())));
}

void TestSimulator::loneItemStepsOnEveryThread()
{
    // One morphology and one experiment on four threads: each steps on all
    // four, with the same outcome as on one.
    std::unique_ptr<Search> search(Fixture::search(0, 20, 20));
    search->addExperiment(fixture.experiment(QStringLiteral("Head"), fixture.whole(head), head));
    const auto model = modelOf(headAndTailModel);
    // Index 0 holds the outcome on one thread, index 1 that on four.
    std::vector<SearchSimulator::Run> runs[2];
    std::vector<double> fields[2];
    for (int k = 0; k < 2; ++k) {
        SearchSimulator simulator(search.get());
        simulator.setThreadCount(k == 0 ? 1 : 4);
        QVERIFY(simulator.loadModel(*model).ok);
        QCOMPARE(simulator.morphologyCount(), 1);
        runs[k] = simulator.runMorphologies();
        QCOMPARE(simulator.widestStep(), k == 0 ? 1 : 4);
        const std::vector<SearchSimulator::Run> experiments = simulator.runExperiments(std::vector<bool>{true});
        // Appended behind the morphology run, so item 0 is the morphology and item 1 the
        // experiment in both lists.
        runs[k].push_back(experiments.front());
        QCOMPARE(simulator.widestStep(), k == 0 ? 1 : 4);
        const Worm& result = *simulator.resultWorms().front();
        // The result worm is reached through the simulator, which ends with this pass of the loop,
        // so the values of all fields are copied into one long vector for the comparison
        // afterwards.
        for (int f = 0; f < result.fieldCount; ++f)
            fields[k].insert(fields[k].end(), result.fields[size_t(f)].data(),
                             result.fields[size_t(f)].data() + result.fields[size_t(f)].size());
    }
    for (size_t item = 0; item < runs[0].size(); ++item) {
        QCOMPARE(runs[1][item].steps, runs[0][item].steps);
        // Compared bit by bit because QCOMPARE allows doubles a small relative difference, which
        // would hide a change in the last digits caused by splitting the work among threads.
        QVERIFY(std::memcmp(&runs[1][item].lastChange, &runs[0][item].lastChange, sizeof(double)) == 0);
    }
    // The size check comes first and short-circuits, so memcmp cannot read past the end of a
    // shorter vector.
    QVERIFY(fields[0].size() == fields[1].size()
            && std::memcmp(fields[0].data(), fields[1].data(), fields[0].size() * sizeof(double)) == 0);
}

// The test class with Q_OBJECT is defined in this source file, so the moc output has to be
// included after it; without that the class's meta-object code would be missing at link time.
QTEST_MAIN(TestSimulator)
#include "tst_simulator.moc"
