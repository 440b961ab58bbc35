// The edit distance of two morphologies: region, link and organ costs and the
// beam-bounded matching search.
#include "sim/MorphologyDistance.h"

#include "records/ElementType.h"
#include "records/Morphology.h"
#include "records/Organ.h"
#include "records/Region.h"
#include "records/RegionParam.h"
#include "records/RegionsLink.h"
#include "records/TypeCatalogue.h"

#include <QtTest>

#include <cmath>
#include <memory>

using namespace Vermalia;

namespace {

constexpr double pi = 3.14159265358979323846;

using MorphologyPtr = std::unique_ptr<Morphology>;

TypeCatalogue* catalogue()
{
    return TypeCatalogue::instance();
}

// Index 0 is the head, 1 the trunk and 2 the tail. The catalogue must be loaded first, since at()
// requires an index within the list.
RegionType* regionType(int i)
{
    return catalogue()->regionTypes().at(i);
}

// Head and trunk linked downwards (every radius 60).
MorphologyPtr headAndTrunk(double dist, double ang)
{
    MorphologyPtr m(new Morphology());
    Region* head = m->addRegion(regionType(0));
    Region* trunk = m->addRegion(regionType(1));
    head->linkTo(trunk, dist, ang, 0.5);
    return m;
}

// Head, trunk and tail in a column, every radius 60; the tail carries two eyes.
MorphologyPtr plainColumn()
{
    MorphologyPtr m(new Morphology());
    Region* head = m->addRegion(regionType(0));
    Region* trunk = m->addRegion(regionType(1));
    Region* tail = m->addRegion(regionType(2));
    // 3 pi / 2 points down the column because y grows downwards while angles turn the other way.
    head->linkTo(trunk, 200, 3 * pi / 2, 0.5);
    trunk->linkTo(tail, 200, 3 * pi / 2, 0.5);
    SpotOrganType* eye = catalogue()->spotOrganTypes().at(0);
    tail->addSpotOrgan(eye, QPointF(-10, 0), 0);
    tail->addSpotOrgan(eye, QPointF(10, 0), 0);
    return m;
}

MorphologyPtr defaultMorphology()
{
    return MorphologyPtr(catalogue()->buildDefaultMorphology());
}

// One head region holding one organ.
MorphologyPtr headWithOrgan(bool line, int type, const QPointF& pos, double rot,
                            const QPointF& end1)
{
    // Only one of rot and end1 takes effect: rot for a spot, end1 for a line. The second end of a
    // line is fixed at (0, -10), so two line organs built here can differ only in type, position
    // and first end.
    MorphologyPtr m(new Morphology());
    Region* head = m->addRegion(regionType(0));
    if (line)
        head->addLineOrgan(catalogue()->lineOrganTypes().at(type), pos, end1, QPointF(0, -10));
    else
        head->addSpotOrgan(catalogue()->spotOrganTypes().at(type), pos, rot);
    return m;
}

} // namespace

// Most tests build two small morphologies that differ in one property, so the expected distance is
// a single cost term or a short sum. Functions with a _data partner run once per row of it. The
// tests of the search itself go through the internal namespace, which also reports how many states
// were expanded, open and pruned.
class TestMorphologyDistance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void identicalMorphologiesAreZero();
    void emptyAndInsertedRegions();
    void regionPairCosts_data();
    void regionPairCosts();
    void deletingARegion_data();
    void deletingARegion();
    void deletingARegionExactly();
    void linkCosts_data();
    void linkCosts();
    void organCosts_data();
    void organCosts();
    void equalCostsLeaveMostRecentFirst();
    void beamDropsTheDearestStates();
    void largeMorphologyStaysInTheBeam();
};

void TestMorphologyDistance::initTestCase()
{
    // Qt Test calls initTestCase before the other tests. The helpers above index into the
    // catalogue's type lists, so they depend on this load.
    catalogue()->loadDefaults();
}

void TestMorphologyDistance::identicalMorphologiesAreZero()
{
    const MorphologyPtr m = defaultMorphology();
    // The copy has regions of its own, so a distance of zero shows that regions are matched by
    // content and not by address.
    const MorphologyPtr copy(new Morphology(*m, false));
    QCOMPARE(morphologyDistance(*m, *m), 0.0);
    QCOMPARE(morphologyDistance(*m, *copy), 0.0);
    QCOMPARE(morphologyDistance(*copy, *m), 0.0);
    const MorphologyPtr column = plainColumn();
    QCOMPARE(morphologyDistance(*column, *column), 0.0);
}

void TestMorphologyDistance::emptyAndInsertedRegions()
{
    Morphology empty;
    Morphology otherEmpty;
    QCOMPARE(morphologyDistance(empty, otherEmpty), 0.0);

    const MorphologyPtr m(new Morphology());
    Region* head = m->addRegion(regionType(0));
    for (int i = 0; i < 4; ++i)
        head->addSpotOrgan(catalogue()->spotOrganTypes().at(0), QPointF(i, 0), 0);
    // A region without partner costs 1500 and each of its organs 50, here 1700 in total, whichever
    // side is the empty one.
    QCOMPARE(morphologyDistance(empty, *m), 1500.0 + 4 * 50);
    QCOMPARE(morphologyDistance(*m, empty), 1500.0 + 4 * 50);
}

void TestMorphologyDistance::regionPairCosts_data()
{
    QTest::addColumn<int>("typeB");
    QTest::addColumn<QList<double>>("paramsB");
    QTest::addColumn<double>("expected");
    const QList<double> same{60, 60, 60, 60};
    QTest::newRow("same type and radii") << 0 << same << 0.0;
    QTest::newRow("type differs") << 1 << same << 1000.0;
    // Radii cost 0.1 per unit of absolute difference, summed over all of them: (10 + 20) * 0.1 =
    // 3. A difference in type adds a flat 1000, still cheaper than leaving both regions unmatched
    // at 2 * 1500.
    QTest::newRow("radii differ by 10 and 20") << 0 << QList<double>{70, 60, 40, 60} << 3.0;
    QTest::newRow("type and radii differ") << 2 << QList<double>{60, 61, 60, 60} << 1000.1;
}

void TestMorphologyDistance::regionPairCosts()
{
    QFETCH(int, typeB);
    QFETCH(QList<double>, paramsB);
    QFETCH(double, expected);
    Morphology a;
    a.addRegion(regionType(0));
    Morphology b;
    Region* r = b.addRegion(regionType(typeB));
    // The region in a keeps its initial radii of 60; only b takes the values of the row.
    for (int i = 0; i < paramsB.size(); ++i)
        r->setParam(i, paramsB[i]);
    // QCOMPARE compares doubles relative to the smaller value, which leaves no tolerance next to
    // 0.0: a zero cost must come out exactly zero.
    if (expected == 0.0)
        QCOMPARE(morphologyDistance(a, b), 0.0);
    else
        QCOMPARE(morphologyDistance(a, b), expected);
}

void TestMorphologyDistance::deletingARegion_data()
{
    QTest::addColumn<int>("removed");
    QTest::newRow("head") << 0;
    QTest::newRow("trunk") << 1;
    QTest::newRow("tail") << 2;
}

void TestMorphologyDistance::deletingARegion()
{
    QFETCH(int, removed);
    const MorphologyPtr a = defaultMorphology();
    const MorphologyPtr b(new Morphology(*a, false));
    // This region belongs to a, so it stays valid when its counterpart is removed from b.
    const Region* gone = a->regions().at(removed);
    // A lower bound only, since the remaining regions may add costs of their own. A region with
    // two links and no organs gives 1500 + 2 * 1000 = 3500.
    const double bound = 1500 + 50 * gone->organs().size() + 1000 * gone->links().size();
    QVERIFY(b->removeRegion(b->regions().at(removed)));
    QCOMPARE(b->regions().size(), 2);
    const double d = morphologyDistance(*a, *b);
    QVERIFY2(d >= bound, qPrintable(QStringLiteral("%1 < %2").arg(d).arg(bound)));
    const double back = morphologyDistance(*b, *a);
    QVERIFY2(back >= bound, qPrintable(QStringLiteral("%1 < %2").arg(back).arg(bound)));
}

void TestMorphologyDistance::deletingARegionExactly()
{
    // Every radius stays 60, so only the deleted tail costs: 1500, 50 for
    // each of its two eyes and 1000 for its link to the trunk.
    const MorphologyPtr a = plainColumn();
    const MorphologyPtr b(new Morphology(*a, false));
    QVERIFY(b->removeRegion(b->regions().at(2)));
    QCOMPARE(morphologyDistance(*a, *b), 2600.0);
    QCOMPARE(morphologyDistance(*b, *a), 2600.0);
}

void TestMorphologyDistance::linkCosts_data()
{
    QTest::addColumn<double>("turn");
    QTest::addColumn<double>("longer");
    QTest::addColumn<double>("expected");
    QTest::newRow("same link") << 0.0 << 0.0 << 0.0;
    QTest::newRow("turned by pi/2: no penalty") << pi / 2 << 0.0 << 50.0;
    QTest::newRow("turned back by pi/2") << -pi / 2 << 0.0 << 50.0;
    // Turning costs 100 per pi, and a turn beyond pi / 2 adds 750. So 3 pi / 4 gives 75 + 750,
    // while exactly pi / 2 still gives just 50.
    QTest::newRow("turned by 3pi/4: penalty") << 3 * pi / 4 << 0.0 << 75.0 + 750;
    QTest::newRow("turned by pi") << pi << 0.0 << 850.0;
    QTest::newRow("longer by 30") << 0.0 << 30.0 << 3.0;
}

void TestMorphologyDistance::linkCosts()
{
    QFETCH(double, turn);
    QFETCH(double, longer);
    QFETCH(double, expected);
    const MorphologyPtr a = headAndTrunk(200, 3 * pi / 2);
    // The sum can pass a full circle: a turn of pi asks for 5 pi / 2. The cost must depend on the
    // turn between the links, not on the raw numbers.
    const MorphologyPtr b = headAndTrunk(200 + longer, 3 * pi / 2 + turn);
    const double d = morphologyDistance(*a, *b);
    if (expected == 0.0)
        QCOMPARE(d, 0.0);
    else
        QCOMPARE(d, expected);
}

void TestMorphologyDistance::organCosts_data()
{
    QTest::addColumn<bool>("lineA");
    QTest::addColumn<bool>("lineB");
    QTest::addColumn<int>("typeB");
    QTest::addColumn<QPointF>("posB");
    QTest::addColumn<double>("rotB");
    QTest::addColumn<QPointF>("end1B");
    QTest::addColumn<double>("expected");
    const QPointF pos(10, 0);
    const QPointF end1(0, 10);
    QTest::newRow("equal spots") << false << false << 0 << pos << 0.0 << end1 << 0.0;
    // Rotation costs 5 per pi, so a quarter turn gives 2.5.
    QTest::newRow("spot rotated by pi/2") << false << false << 0 << pos << pi / 2 << end1 << 2.5;
    QTest::newRow("spot rotated by pi") << false << false << 0 << pos << pi << end1 << 5.0;
    QTest::newRow("spot of another type") << false << false << 1 << pos << 0.0 << end1 << 20.0;
    // Position costs 0.1 per unit of straight-line distance: (3, 4) is 5 units long and gives 0.5,
    // not the 0.7 of the summed coordinates.
    QTest::newRow("spot moved by (3, 4)")
        << false << false << 0 << QPointF(13, 4) << 0.0 << end1 << 0.5;
    QTest::newRow("spot against line") << false << true << 0 << pos << 0.0 << end1 << 30.0;
    QTest::newRow("line against spot") << true << false << 0 << pos << 0.0 << end1 << 30.0;
    QTest::newRow("line end moved by 10")
        << true << true << 0 << pos << 0.0 << QPointF(0, 20) << 1.0;
    // The end points keep their values here, so only the shift of the position is charged.
    QTest::newRow("line moved by (3, 4)")
        << true << true << 0 << QPointF(13, 4) << 0.0 << end1 << 0.5;
    // Leaving both unmatched (2 x 50) is cheaper than a pair this far apart.
    QTest::newRow("spots far apart")
        << false << false << 0 << QPointF(2010, 0) << 0.0 << end1 << 100.0;
}

void TestMorphologyDistance::organCosts()
{
    QFETCH(bool, lineA);
    QFETCH(bool, lineB);
    QFETCH(int, typeB);
    QFETCH(QPointF, posB);
    QFETCH(double, rotB);
    QFETCH(QPointF, end1B);
    QFETCH(double, expected);
    const MorphologyPtr a = headWithOrgan(lineA, 0, QPointF(10, 0), 0.0, QPointF(0, 10));
    // Line organs use type 0 on both sides, so typeB matters for spots alone.
    const MorphologyPtr b = headWithOrgan(lineB, lineB ? 0 : typeB, posB, rotB, end1B);
    const double d = morphologyDistance(*a, *b);
    if (expected == 0.0)
        QCOMPARE(d, 0.0);
    else
        QCOMPARE(d, expected);

    // An organ without partner costs 50.
    Morphology bare;
    bare.addRegion(regionType(0));
    QCOMPARE(morphologyDistance(*a, bare), 50.0);
    QCOMPARE(morphologyDistance(bare, *b), 50.0);
}

void TestMorphologyDistance::equalCostsLeaveMostRecentFirst()
{
    // With every pair free, the last child inserted (the item without
    // partner) is expanded next, so the search runs straight down one path:
    // one expansion per level, none across.
    const int values[3] = {0, 1, 2};
    const std::vector<const int*> items{&values[0], &values[1], &values[2]};
    auto noCost = [](const int*, const int*, const std::vector<const int*>&,
                   const std::vector<const int*>&) { return 0.0; };
    internal::SearchStats stats;
    QCOMPARE(internal::matchingCost<int>(items, items, noCost, internal::searchBeam, &stats), 0.0);
    // Three items left without partner and then the three partners left over make six levels.
    // Pairing the items instead would finish in fewer, so the count reveals a change in how ties
    // are broken.
    QCOMPARE(stats.expanded, 6);
    QCOMPARE(stats.pruned, 0);
}

void TestMorphologyDistance::beamDropsTheDearestStates()
{
    // A garden path: pairing item 0 with partner 0 costs 10 and leads to a
    // perfect matching of cost 10; any other first choice costs 1 per step
    // but 1000 at the last item. With 7 items the cheap dead ends outnumber
    // the beam long before the search reaches cost 10.
    const int n = 7;
    // Sized once and never grown, because items keeps pointers into it and the cost function
    // compares those addresses.
    std::vector<int> values(n);
    std::vector<const int*> items;
    for (int i = 0; i < n; ++i) {
        values[i] = i;
        items.push_back(&values[i]);
    }
    auto cost = [&](const int* e, const int* f, const std::vector<const int*>& takenA,
                    const std::vector<const int*>& takenB) {
        // The first partner taken settles the path for the rest of the search. While none is
        // taken, the partner on offer decides.
        const bool onPath = takenB.empty() ? (f && *f == 0) : takenB.front() == items[0];
        // A null e stands for a partner left over. At 1000 it cannot undercut the garden path.
        if (!e)
            return 1000.0;
        if (*e == 0)
            return onPath ? 10.0 : 1.0;
        // On the path each later item is free with the partner of its own number, so the total
        // stays 10 + 6 * 0 = 10.
        if (onPath)
            return f && *f == *e ? 0.0 : 1000.0;
        Q_UNUSED(takenA);
        // Off the path the first six items cost 1 each, so such states reach at most 6 and are
        // expanded before the one at 10. The last item then lifts the total to 1000 or more.
        return *e == n - 1 ? 1000.0 : 1.0;
    };

    internal::SearchStats wide;
    QCOMPARE(internal::matchingCost<int>(items, items, cost, 1000000, &wide), 10.0);
    QCOMPARE(wide.pruned, 0);
    // Confirms that the example really overflows the normal beam; otherwise the second run would
    // have nothing to drop.
    QVERIFY2(wide.maxOpen > internal::searchBeam, qPrintable(QString::number(wide.maxOpen)));

    internal::SearchStats beam;
    // Every complete matching other than the optimum contains at least one step of 1000, so losing
    // the optimum's prefix shows as a result of 1000 or more.
    const double pruned = internal::matchingCost<int>(items, items, cost, internal::searchBeam, &beam);
    QVERIFY(beam.pruned > 0);
    QVERIFY(beam.maxOpen <= internal::searchBeam);
    // The optimum's prefix was dropped: the result exceeds the true optimum.
    QVERIFY2(pruned >= 1000.0, qPrintable(QString::number(pruned)));
}

void TestMorphologyDistance::largeMorphologyStaysInTheBeam()
{
    // Two chains of 40 regions whose radii differ by 1 in every region.
    const int n = 40;
    MorphologyPtr a(new Morphology());
    MorphologyPtr b(new Morphology());
    // One loop builds both chains, so they are identical until the radii of b are changed below.
    for (Morphology* m : {a.get(), b.get()}) {
        Region* previous = nullptr;
        for (int i = 0; i < n; ++i) {
            Region* r = m->addRegion(regionType(i % 3));
            if (previous)
                previous->linkTo(r, 100, 3 * pi / 2, 0.5);
            previous = r;
        }
    }
    // Raising one radius by 1 in each region of b makes the cheapest matching pair the regions in
    // order, at 0.1 each: 40 * 0.1 = 4.
    for (Region* r : b->regions())
        r->setParam(0, r->params().first()->value + 1);
    internal::SearchStats stats;
    const double d = internal::morphologyDistance(*a, *b, &stats);
    qInfo("expanded %d states, at most %d open, %d pruned", stats.expanded, stats.maxOpen,
          stats.pruned);
    // The beam limit holds whether or not states were pruned; the comparison after it checks that
    // the optimum was still found.
    QVERIFY(stats.maxOpen <= internal::searchBeam);
    QCOMPARE(d, 0.1 * n);
}

// The guiless main creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestMorphologyDistance)
#include "tst_morphologydistance.moc"
