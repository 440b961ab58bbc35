// Reading a worm grid back as a morphology: labels, patches, links and radii.
#include "sim/MorphologyTranslator.h"

#include "records/ElementType.h"
#include "records/Morphology.h"
#include "records/Region.h"
#include "records/RegionParam.h"
#include "records/RegionsLink.h"
#include "records/TypeCatalogue.h"
#include "sim/Worm.h"

#include <QtTest>

#include <cmath>
#include <memory>

using namespace Vermalia;

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double unitsPerCell = 14.285714285714285;

// Marks the cells of [x0, x1] x [y0, y1] alive with field f at 1.0.
void paint(Worm& w, int f, int x0, int y0, int x1, int y1)
{
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y) {
            w.mask(x, y) = 1;
            w.fields[f](x, y) = 1.0;
        }
}

QList<double> paramValues(const Region* r)
{
    QList<double> values;
    for (const RegionParam* p : r->params())
        values.append(p->value);
    return values;
}

// Element by element, each within QCOMPARE's relative tolerance.
void compareParams(const Region* r, const QList<double>& expected)
{
    const QList<double> values = paramValues(r);
    QCOMPARE(values.size(), expected.size());
    for (int i = 0; i < values.size(); ++i) {
        if (expected[i] == 0.0)
            QCOMPARE(values[i], 0.0);
        else
            QCOMPARE(values[i], expected[i]);
    }
}

QString typeName(const Region* r)
{
    return r->type() ? r->type()->name() : QString();
}

std::unique_ptr<Morphology> extract(const Worm& w)
{
    return std::unique_ptr<Morphology>(MorphologyTranslator::wormToMorphology(w));
}

} // namespace

class TestMorphologyExtraction : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void squarePatch();
    void emptyWorm();
    void dominantLabel_data();
    void dominantLabel();
    void twoBlobsOfOneLabel();
    void organCellsJoinTheirRegion();
    void touchingBlobsAreLinked();
    void sideBySideRatioLooksBack();
    void branchedRegionRadii();
    void roundTripOfDefaultMorphology();
};

void TestMorphologyExtraction::initTestCase()
{
    TypeCatalogue::instance()->loadDefaults();
}

void TestMorphologyExtraction::squarePatch()
{
    Worm w(15, 15, 3);
    paint(w, 0, 2, 2, 12, 12);
    const auto m = extract(w);
    QCOMPARE(m->regions().size(), 1);
    QVERIFY(m->links().isEmpty());
    const Region* r = m->regions().first();
    QCOMPARE(typeName(r), QStringLiteral("Head"));
    // Along each axis the farthest cell near the ray lies 5 cells out.
    const double expected = 5 * unitsPerCell;
    compareParams(r, {expected, expected, expected, expected});
    QCOMPARE(std::round(expected * 100) / 100, 71.43);
}

void TestMorphologyExtraction::emptyWorm()
{
    Worm w(6, 4, 3);
    w.fields[1].setConstant(1.0); // fields without living cells count for nothing
    QVERIFY(extract(w)->regions().isEmpty());
    QVERIFY(extract(Worm())->regions().isEmpty());
}

void TestMorphologyExtraction::dominantLabel_data()
{
    QTest::addColumn<double>("head");
    QTest::addColumn<double>("trunk");
    QTest::addColumn<double>("tail");
    QTest::addColumn<QString>("type");
    QTest::newRow("head strongest") << 0.9 << 0.2 << 0.3 << QStringLiteral("Head");
    QTest::newRow("trunk strongest") << 0.1 << 0.5 << 0.3 << QStringLiteral("Trunk");
    QTest::newRow("tail strongest") << 0.1 << 0.2 << 0.3 << QStringLiteral("Tail");
    QTest::newRow("head-trunk tie goes to head") << 0.4 << 0.4 << 0.1 << QStringLiteral("Head");
    QTest::newRow("trunk-tail tie goes to trunk") << 0.1 << 0.4 << 0.4 << QStringLiteral("Trunk");
    QTest::newRow("all zero is head") << 0.0 << 0.0 << 0.0 << QStringLiteral("Head");
}

void TestMorphologyExtraction::dominantLabel()
{
    QFETCH(double, head);
    QFETCH(double, trunk);
    QFETCH(double, tail);
    QFETCH(QString, type);
    Worm w(3, 3, 4);
    w.mask.setConstant(1);
    w.fields[0].setConstant(head);
    w.fields[1].setConstant(trunk);
    w.fields[2].setConstant(tail);
    w.fields[3].setConstant(5.0); // only the three region fields decide
    const auto m = extract(w);
    QCOMPARE(m->regions().size(), 1);
    QCOMPARE(typeName(m->regions().first()), type);
}

void TestMorphologyExtraction::twoBlobsOfOneLabel()
{
    Worm w(12, 6, 3);
    paint(w, 0, 0, 0, 3, 2);
    paint(w, 0, 5, 0, 8, 2); // one empty column apart
    // Diagonal contact is no contact.
    paint(w, 0, 9, 3, 9, 3);
    const auto m = extract(w);
    QCOMPARE(m->regions().size(), 3);
    for (const Region* r : m->regions())
        QCOMPARE(typeName(r), QStringLiteral("Head"));
    QVERIFY(m->links().isEmpty());
    // Regions follow the scan order (x outer): the left blob first.
    // Centroid (1.5, 1): 1.5 cells to either side; up and down the nearest
    // column lies half a cell beside the ray, its end cell at (0.5, 1) off.
    const double side = 1.5 * unitsPerCell;
    const double upDown = std::sqrt(1.25) * unitsPerCell;
    compareParams(m->regions()[0], {side, upDown, side, upDown});
    compareParams(m->regions()[2], {0.0, 0.0, 0.0, 0.0});
}

void TestMorphologyExtraction::organCellsJoinTheirRegion()
{
    // A rasterised morphology marks organ cells with their organ field only:
    // they belong to the region around them, not to a head of their own.
    Worm w(12, 7, 6);
    paint(w, 1, 0, 0, 4, 6);
    paint(w, 2, 5, 0, 9, 6);
    for (int y = 0; y < 7; ++y) { // a line organ along the border, then a spot
        w.fields[1](4, y) = 0.0;
        w.fields[5](4, y) = 1.0;
    }
    w.fields[2](7, 3) = 0.0;
    w.fields[3](7, 3) = 1.0;
    const auto m = extract(w);
    QCOMPARE(m->regions().size(), 2);
    QCOMPARE(typeName(m->regions()[0]), QStringLiteral("Trunk"));
    QCOMPARE(typeName(m->regions()[1]), QStringLiteral("Tail"));
    QCOMPARE(m->links().size(), 1);
    // The organ line went to the trunk it reached first: centroids 2 and 7.
    QCOMPARE(m->links().first()->dist(), 5 / 0.07);
}

void TestMorphologyExtraction::touchingBlobsAreLinked()
{
    // A head of 5 x 7 cells on top of (lower y than) a trunk of 5 x 3 cells.
    Worm w(9, 12, 3);
    paint(w, 0, 2, 0, 6, 6);
    paint(w, 1, 2, 7, 6, 9);
    const auto m = extract(w);
    QCOMPARE(m->regions().size(), 2);
    const Region* head = m->regions()[0];
    const Region* trunk = m->regions()[1];
    QCOMPARE(typeName(head), QStringLiteral("Head"));
    QCOMPARE(typeName(trunk), QStringLiteral("Trunk"));
    QCOMPARE(m->links().size(), 1);
    const RegionsLink* link = m->links().first();
    QCOMPARE(link->from(), head);
    QCOMPARE(link->to(), trunk);
    // Centroids (4, 3) and (4, 8): the second coordinate runs against the angle.
    QCOMPARE(link->ang(), 3 * pi / 2);
    QCOMPARE(link->dist(), 5 / 0.07);
    // The head reaches 3 cells towards the trunk, the trunk 1 cell back.
    QCOMPARE(link->ratio(), 0.75);
    // One link: radii a quarter, a half and three quarters of a turn on.
    compareParams(head, {2 * unitsPerCell, 3 * unitsPerCell, 2 * unitsPerCell});
    compareParams(trunk, {2 * unitsPerCell, 1 * unitsPerCell, 2 * unitsPerCell});
}

void TestMorphologyExtraction::sideBySideRatioLooksBack()
{
    // A symmetric head on the left of a trunk with a long arm to the right:
    // the trunk's share of the link is measured back towards the head, not
    // along the arm.
    Worm w(16, 5, 3);
    paint(w, 0, 0, 0, 6, 4);
    paint(w, 1, 7, 0, 8, 4);
    paint(w, 1, 9, 2, 12, 2);
    const auto m = extract(w);
    QCOMPARE(m->links().size(), 1);
    const RegionsLink* link = m->links().first();
    const double trunkU = (7.0 * 5 + 8.0 * 5 + 9 + 10 + 11 + 12) / 14;
    QCOMPARE(link->ang(), 0.0);
    QCOMPARE(link->dist(), (trunkU - 3) / 0.07);
    const double wi = 3.0;
    const double wj = trunkU - 7;
    QCOMPARE(link->ratio(), wi / (wi + wj));
}

void TestMorphologyExtraction::branchedRegionRadii()
{
    // A trunk with a head above and a tail to the right: two links, so the
    // trunk gets one radius per gap between consecutive links.
    Worm w(20, 20, 3);
    paint(w, 1, 5, 5, 9, 9);   // trunk, centroid (7, 7)
    paint(w, 0, 5, 0, 9, 4);   // head, centroid (7, 2): angle pi/2 seen from the trunk
    paint(w, 2, 10, 5, 14, 9); // tail, centroid (12, 7): angle 0
    const auto m = extract(w);
    QCOMPARE(m->regions().size(), 3);
    QCOMPARE(m->links().size(), 2);
    const Region* trunk = m->regions()[1];
    QCOMPARE(typeName(trunk), QStringLiteral("Trunk"));
    QCOMPARE(trunk->links().size(), 2);
    QCOMPARE(trunk->links()[0]->angleFrom(trunk), 0.0);
    QCOMPARE(trunk->links()[1]->angleFrom(trunk), pi / 2);
    // Between 0 and pi/2 the ray runs diagonally to the corner (9, 5); from
    // pi/2 round to 0 it runs at 5pi/4 to the corner (5, 9).
    const double diagonal = std::sqrt(8.0) * unitsPerCell;
    compareParams(trunk, {diagonal, diagonal});
}

void TestMorphologyExtraction::roundTripOfDefaultMorphology()
{
    std::unique_ptr<Morphology> source(TypeCatalogue::instance()->buildDefaultMorphology());
    Worm w(100, 100, 6);
    MorphologyTranslator::morphologyToWorm(*source, w);
    QVERIFY(w.livingCellCount() > 0);
    const auto m = extract(w);
    QCOMPARE(m->regions().size(), 3);
    QCOMPARE(typeName(m->regions()[0]), QStringLiteral("Head"));
    QCOMPARE(typeName(m->regions()[1]), QStringLiteral("Trunk"));
    QCOMPARE(typeName(m->regions()[2]), QStringLiteral("Tail"));
    QCOMPARE(m->links().size(), 2);
    const Region* head = m->regions()[0];
    const Region* trunk = m->regions()[1];
    const Region* tail = m->regions()[2];
    const RegionsLink* upper = head->linkWith(trunk);
    const RegionsLink* lower = trunk->linkWith(tail);
    QVERIFY(upper && lower);
    QVERIFY(!head->linkWith(tail));
    // The trunk lies below the head and the tail below the trunk, as drawn.
    // Pixel rounding may shift a centroid sideways by a fraction of a cell.
    QVERIFY2(std::fabs(upper->angleFrom(head) - 3 * pi / 2) < 0.05,
             qPrintable(QString::number(upper->angleFrom(head))));
    QVERIFY2(std::fabs(lower->angleFrom(trunk) - 3 * pi / 2) < 0.05,
             qPrintable(QString::number(lower->angleFrom(trunk))));
    // Centre distances come back within a few cells of the drawn 200 units.
    QVERIFY2(std::fabs(upper->dist() - 200) < 3 * unitsPerCell,
             qPrintable(QString::number(upper->dist())));
    QVERIFY2(std::fabs(lower->dist() - 200) < 3 * unitsPerCell,
             qPrintable(QString::number(lower->dist())));
}

QTEST_GUILESS_MAIN(TestMorphologyExtraction)
#include "tst_morphologyextraction.moc"
