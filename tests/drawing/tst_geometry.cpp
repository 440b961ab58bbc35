/*
 * Checks the angle and vector helpers in Geometry against values worked out by hand. Angles are in
 * radians and grow from +x towards +y. Several test slots share the name of the helper they test,
 * so those helpers are called with the Geometry:: prefix; without it the slot would be found
 * first.
 */
#include "drawing/Geometry.h"

#include <QtTest>

#include <cmath>

using namespace Vermalia;
using namespace Vermalia::Geometry;

class TestGeometry : public QObject
{
    Q_OBJECT

private slots:
    void mid_data();
    void mid();
    void unitOfShortVectorIsNull();
    void normalizedAngle_data();
    void normalizedAngle();
    void angleDiff_data();
    void angleDiff();
    void perpTurnsTowardsY();
};

void TestGeometry::mid_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("expected");
    QTest::newRow("quarter apart") << 0.0 << pi / 2 << pi / 4;
    // Going up from 3pi/2 to pi/2 is a turn of pi; half of it added to 3pi/2 gives 2pi, which is
    // not wrapped to 0.
    QTest::newRow("turns towards increasing angle past 2pi") << 3 * pi / 2 << pi / 2 << 2 * pi;
    // Going up from pi/2 to 0 is a turn of 3pi/2, so half of it, 3pi/4, is added to pi/2.
    QTest::newRow("b below a goes the long way round") << pi / 2 << 0.0 << pi / 2 + 3 * pi / 4;
    QTest::newRow("opposite directions") << pi / 2 << 3 * pi / 2 << pi;
    QTest::newRow("same direction") << 1.0 << 1.0 << 1.0;
}

void TestGeometry::mid()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, expected);
    QVERIFY2(std::abs(Geometry::mid(a, b) - expected) < 1e-12,
             qPrintable(QString::number(Geometry::mid(a, b), 'g', 17)));
}

void TestGeometry::unitOfShortVectorIsNull()
{
    QCOMPARE(unit(QPointF(0.0001, 0)), QPointF(0, 0));
    QCOMPARE(unit(QPointF(0, 0)), QPointF(0, 0));
    // The length is 5, giving (0.6, -0.8).
    const QPointF u = unit(QPointF(3, -4));
    QVERIFY(std::abs(u.x() - 0.6) < 1e-15 && std::abs(u.y() + 0.8) < 1e-15);
    // Just above the length 0.0001 that still gave a null vector, so the limit lies between the
    // two.
    QVERIFY(unit(QPointF(0.00011, 0)).x() > 0.999);
}

void TestGeometry::normalizedAngle_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("expected");
    QTest::newRow("inside stays") << 1.5 << 1.5;
    QTest::newRow("negative wraps up") << -pi / 2 << 3 * pi / 2;
    QTest::newRow("above 2pi wraps down") << 5 * pi / 2 << pi / 2;
    // Adding 2pi to so small a number rounds to 2pi itself, which is outside the half-open range.
    QTest::newRow("tiny negative gives 0, never 2pi") << -1e-17 << 0.0;
    QTest::newRow("not finite gives 0") << std::nan("") << 0.0;
}

void TestGeometry::normalizedAngle()
{
    QFETCH(double, a);
    QFETCH(double, expected);
    const double r = Geometry::normalizedAngle(a);
    // Also fails for a NaN result, because comparisons with NaN are false.
    QVERIFY(r >= 0 && r < twoPi);
    QVERIFY2(std::abs(r - expected) < 1e-12, qPrintable(QString::number(r, 'g', 17)));
}

void TestGeometry::angleDiff_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("expected");
    // The plain difference is 2pi - 0.2, more than half a turn, so the short way round is 0.2.
    QTest::newRow("across zero") << 0.1 << twoPi - 0.1 << 0.2;
    QTest::newRow("opposite") << 0.0 << pi << pi;
    QTest::newRow("symmetric") << 3.0 << 1.0 << 2.0;
    QTest::newRow("more than half a turn folds back") << 0.0 << 4.0 << twoPi - 4.0;
}

void TestGeometry::angleDiff()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, expected);
    QVERIFY(std::abs(Geometry::angleDiff(a, b) - expected) < 1e-12);
    QVERIFY(std::abs(Geometry::angleDiff(b, a) - expected) < 1e-12);
}

// perp maps (x, y) to (-y, x), a quarter turn towards growing angles. angleOf gives 3pi/2 and not
// -pi/2 for a vector pointing along -y.
void TestGeometry::perpTurnsTowardsY()
{
    QCOMPARE(perp(QPointF(1, 0)), QPointF(0, 1));
    QCOMPARE(perp(QPointF(0, 1)), QPointF(-1, 0));
    QCOMPARE(angleOf(QPointF(0, -1)), 3 * pi / 2);
}

QTEST_APPLESS_MAIN(TestGeometry)
#include "tst_geometry.moc"
