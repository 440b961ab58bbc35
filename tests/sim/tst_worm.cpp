#include "sim/Worm.h"

#include "model/Model.h"
#include "model/ModelProd.h"

#include <QtTest>

#include <cmath>

using namespace Vermalia;

namespace {

// A dimX x dimY worm whose cells in [x0, x1] x [y0, y1] live.
Worm block(int dimX, int dimY, int numMorphogens, int x0, int y0, int x1, int y1)
{
    Worm worm(dimX, dimY, numMorphogens);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            worm.mask(x, y) = 1;
    return worm;
}

} // namespace

class TestWorm : public QObject
{
    Q_OBJECT

private slots:
    void copyAndAssign();
    void removeCell();
    void removeCellWithoutWoundField();
    void startFrom();
    void boundingBox();
    void cellDifferenceAndDistance_data();
    void cellDifferenceAndDistance();
    void gridDistance();
    void alignedGridDistance_data();
    void alignedGridDistance();
};

void TestWorm::copyAndAssign()
{
    Worm worm = block(4, 3, 2, 1, 1, 2, 2);
    worm.setFieldCount(5);
    worm.fields[4].setConstant(4.0);
    worm.setFieldCount(2); // the list keeps its five matrices
    QCOMPARE(int(worm.fields.size()), 5);
    worm.fields[1](2, 2) = 0.75;

    const Worm copy(worm);
    QCOMPARE(copy.fieldCount, 2);
    QCOMPARE(int(copy.fields.size()), 2); // only the fields in use are copied
    QCOMPARE(copy.fields[1](2, 2), 0.75);
    QCOMPARE(copy.mask, worm.mask);

    Worm target(4, 3, 6);
    target.setFieldCount(9);
    target.fields[8].setConstant(8.0);
    target.assign(worm);
    QCOMPARE(target.numMorphogens, 2);
    QCOMPARE(target.fieldCount, 2);
    QCOMPARE(int(target.fields.size()), 9);
    QCOMPARE(target.fields[1](2, 2), 0.75);
    QCOMPARE(target.mask, worm.mask);

    // A deep copy: changing the copy leaves the original alone.
    Worm other = worm;
    other.fields[1](2, 2) = 0.0;
    QCOMPARE(worm.fields[1](2, 2), 0.75);
}

void TestWorm::removeCell()
{
    Worm worm = block(5, 5, 6, 0, 0, 4, 4);
    worm.mask(4, 2) = 0; // an empty cell
    for (int f = 0; f < worm.fieldCount; ++f)
        worm.fields[f].setConstant(0.5);
    const Worm before = worm;

    worm.removeCell(4, 2);
    QVERIFY(worm.fields[3] == before.fields[3]);
    QVERIFY(worm.mask == before.mask);

    worm.removeCell(2, 2);
    QCOMPARE(int(worm.mask(2, 2)), 0);
    for (int f = 0; f < worm.fieldCount; ++f)
        QCOMPARE(worm.fields[f](2, 2), 0.0);
    QCOMPARE(worm.fields[3](1, 2), 1.0);
    QCOMPARE(worm.fields[3](3, 2), 1.0);
    QCOMPARE(worm.fields[3](2, 1), 1.0);
    QCOMPARE(worm.fields[3](2, 3), 1.0);
    QCOMPARE(worm.fields[3](1, 1), 0.5); // diagonal: no signal
    QCOMPARE(worm.fields[2](1, 2), 0.5); // other fields untouched

    // A neighbour removed later loses the signal; a dead neighbour gets none.
    worm.removeCell(3, 2);
    QCOMPARE(worm.fields[3](3, 2), 0.0);
    QCOMPARE(worm.fields[3](4, 2), 0.5);
    QCOMPARE(worm.fields[3](3, 1), 1.0);

    // The grid border is not crossed.
    worm.removeCell(0, 0);
    QCOMPARE(worm.fields[3](1, 0), 1.0);
    QCOMPARE(worm.fields[3](0, 1), 1.0);
}

void TestWorm::removeCellWithoutWoundField()
{
    Worm worm = block(3, 3, 2, 0, 0, 2, 2); // three fields
    for (int f = 0; f < worm.fieldCount; ++f)
        worm.fields[f].setConstant(0.5);
    worm.removeCell(1, 1);
    QCOMPARE(int(worm.mask(1, 1)), 0);
    QCOMPARE(worm.fields[2](1, 1), 0.0);
    QCOMPARE(worm.fields[2](0, 1), 0.5);
    QCOMPARE(worm.fields[0](1, 0), 0.5);
}

void TestWorm::startFrom()
{
    // Morphology worm with 3 fields (Head, Trunk, Tail), cells x 1..3 alive.
    Worm morph = block(5, 2, 2, 1, 0, 3, 1);
    morph.fields[0](1, 0) = 1.0;
    morph.fields[1](2, 0) = 1.0;
    morph.fields[1](2, 1) = 1.0;
    morph.fields[2](3, 1) = 1.0;

    Model model;
    QVERIFY(model.fromString(QStringLiteral(
        "(0 0.9 0 0 0|1 -3 0 0 0|2 0 0 0 0|3 -2 0 0 0|4 0.5 0 0 0|5 -1 0 0 0|6 -7 0 0 0|7 -2.9 0 0 0*)")));
    const QList<int> ids{0, 1, 2, 3, 4, 5, 6, 7};

    Worm worm(5, 2, 2);
    worm.setFieldCount(8);
    for (auto& field : worm.fields)
        field.setConstant(3.0); // stale content must not survive
    worm.startFrom(morph, ids, model);

    QCOMPARE(worm.fieldCount, 8);
    QCOMPARE(worm.mask, morph.mask);
    // The morphology's fields stay, whatever the products' ini.
    for (int f = 0; f < 3; ++f)
        QVERIFY(worm.fields[f] == morph.fields[f]);
    QVERIFY(worm.fields[3] == morph.fields[1]); // -2: Trunk
    QVERIFY(worm.fields[5] == morph.fields[0]); // -1: Head
    QVERIFY(worm.fields[7] == morph.fields[1]); // -2.9 truncates to field 1
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 5; ++x) {
            QCOMPARE(worm.fields[4](x, y), morph.mask(x, y) ? 0.5 : 0.0);
            QCOMPARE(worm.fields[6](x, y), 0.0); // field 6 is no earlier field: starts at 0
        }
    }
}

void TestWorm::boundingBox()
{
    Worm worm(6, 5, 2);
    int count = -1;
    const QRect empty = worm.boundingBox(&count);
    QCOMPARE(count, 0);
    QCOMPARE(empty.left(), 0);
    QCOMPARE(empty.top(), 0);
    QCOMPARE(empty.right(), -1);
    QCOMPARE(empty.bottom(), -1);

    worm.mask(1, 3) = 1;
    worm.mask(4, 2) = 1;
    worm.mask(2, 4) = 1;
    const QRect box = worm.boundingBox(&count);
    QCOMPARE(count, 3);
    QCOMPARE(box, QRect(QPoint(1, 2), QPoint(4, 4)));
}

void TestWorm::cellDifferenceAndDistance_data()
{
    // Cell (2, 2) of a 5 x 5 worm against cells of another, fields 0..2
    // compared (numMorphogens 3); field 3 is never compared.
    QTest::addColumn<QList<double>>("mine");
    QTest::addColumn<QList<double>>("direct");
    QTest::addColumn<QPoint>("matchAt"); // cell of the other worm equal to mine, or (-9, -9)
    QTest::addColumn<bool>("matchAlive");
    QTest::addColumn<double>("difference");
    QTest::addColumn<double>("distance");
    const QPoint none(-9, -9);
    QTest::newRow("within 0.1 everywhere") << QList<double>{1, 0.5, 0, 9} << QList<double>{0.9, 0.6, 0.05, 0}
                                          << none << true << 0.0 << 0.0;
    QTest::newRow("0.3 in one field: ln 1.2") << QList<double>{1, 0, 0, 0} << QList<double>{0.7, 0, 0, 0} << none
                                              << true << 0.04 << std::log(1.2);
    QTest::newRow("exact match two cells away") << QList<double>{1, 0, 0, 0} << QList<double>{0, 0, 1, 0}
                                                << QPoint(0, 2) << true << 1.62 << 0.0;
    QTest::newRow("a dead match is skipped") << QList<double>{1, 0, 0, 0} << QList<double>{0.7, 0, 0, 0}
                                             << QPoint(2, 4) << false << 0.04 << std::log(1.2);
    // A model with a dc = 0 link fills fields with NaN; such a cell must not count as a match.
    QTest::newRow("NaN counts a full unit") << QList<double>{1, 0, 0, 0} << QList<double>{qQNaN(), 0, 0, 0}
                                            << none << true << 1.0 << std::log(2.0);
}

void TestWorm::cellDifferenceAndDistance()
{
    QFETCH(QList<double>, mine);
    QFETCH(QList<double>, direct);
    QFETCH(QPoint, matchAt);
    QFETCH(bool, matchAlive);
    QFETCH(double, difference);
    QFETCH(double, distance);
    Worm a = block(5, 5, 3, 0, 0, 4, 4);
    Worm b = block(5, 5, 3, 0, 0, 4, 4);
    // Every other cell of b is far from a's cell in field 1.
    b.fields[1].setConstant(5.0);
    for (int f = 0; f < 4; ++f) {
        a.fields[f](2, 2) = mine[f];
        b.fields[f](2, 2) = direct[f];
    }
    if (matchAt.x() >= 0) {
        for (int f = 0; f < 4; ++f)
            b.fields[f](matchAt.x(), matchAt.y()) = mine[f];
        b.mask(matchAt.x(), matchAt.y()) = matchAlive ? 1 : 0;
    }
    QVERIFY(std::fabs(a.cellDifference(2, 2, b, 2, 2) - difference) < 1e-12);
    QCOMPARE(a.cellDistance(2, 2, 2, 2, b) + 1.0, distance + 1.0);
}

void TestWorm::gridDistance()
{
    const Worm ten = block(6, 4, 3, 0, 0, 4, 1);
    const Worm empty(6, 4, 3);
    QCOMPARE(Vermalia::gridDistance(ten, empty), 30.0);
    QCOMPARE(Vermalia::gridDistance(empty, empty), 0.0);
    QCOMPARE(Vermalia::gridDistance(ten, ten), 0.0);
    // 10 cells against 12 (two extra): 2 lone cells * 3 / 12.
    const Worm twelve = block(6, 4, 3, 0, 0, 5, 1);
    QCOMPARE(Vermalia::gridDistance(ten, twelve), 0.5);
}

void TestWorm::alignedGridDistance_data()
{
    QTest::addColumn<int>("shiftX");
    QTest::addColumn<bool>("emptyA");
    QTest::addColumn<bool>("emptyB");
    QTest::addColumn<double>("distance");
    QTest::newRow("shifted copy by 5 along x") << 5 << false << false << 0.0;
    QTest::newRow("two empty worms") << 0 << true << true << 0.0;
    QTest::newRow("against an empty worm: a lone cell") << 0 << false << true << 3.0;
    QTest::newRow("empty against a worm: a lone cell") << 0 << true << false << 3.0;
}

void TestWorm::alignedGridDistance()
{
    QFETCH(int, shiftX);
    QFETCH(bool, emptyA);
    QFETCH(bool, emptyB);
    QFETCH(double, distance);
    // A worm with a gradient along x and y, and its shifted copy.
    Worm a(20, 8, 3);
    Worm b(20, 8, 3);
    for (int y = 1; y < 7; ++y) {
        for (int x = 2; x < 12; ++x) {
            if (!emptyA) {
                a.mask(x, y) = 1;
                a.fields[0](x, y) = x * 0.3;
                a.fields[1](x, y) = y * 0.5;
            }
            if (!emptyB) {
                b.mask(x + shiftX, y) = 1;
                b.fields[0](x + shiftX, y) = x * 0.3;
                b.fields[1](x + shiftX, y) = y * 0.5;
            }
        }
    }
    QCOMPARE(Vermalia::alignedGridDistance(a, b), distance);
}

QTEST_GUILESS_MAIN(TestWorm)
#include "tst_worm.moc"
