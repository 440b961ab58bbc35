// The join designer: placing the second piece from the join, moving it by
// dragging, turning it by dragging around it, and writing the place back.
#include "drawing/Geometry.h"
#include "gui/manipulation/JoinDesigner.h"
#include "gui/manipulation/ManipulationItem.h"
#include "records/Manipulation.h"
#include "records/ManipulationAction.h"
#include "records/TypeCatalogue.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

#include "ManipulationTestSupport.h"

#include <cmath>
#include <memory>

using namespace Vermalia;

namespace {

bool samePoint(const QPointF& a, const QPointF& b)
{
    return qAbs(a.x() - b.x()) < 1e-6 && qAbs(a.y() - b.y()) < 1e-6;
}

struct Graft
{
    Graft()
        : manipulation(nullptr)
    {
        // The new morphology is handed over as a raw pointer and not deleted here.
        join = manipulation.insertJoinAfter(manipulation.root(),
                                            TypeCatalogue::instance()->buildDefaultMorphology());
        join->setVect(QPointF(400, 0));
        join->setRot(0.3);
    }

    Manipulation manipulation;
    // Belongs to the tree above, so the Graft has to outlive any designer that shows the join.
    JoinAction* join;
};

// Where the join puts its second piece.
QPointF placedBy(const JoinAction& join)
{
    QGraphicsRectItem piece;
    ManipulationItem::placeSecondPiece(&piece, &join);
    return piece.pos();
}

} // namespace

class TestJoinDesigner : public QObject
{
    Q_OBJECT

private slots:
    void showsThePiecesWithoutChangingTheJoin();
    void turningPastAFullTurnStoresRotAboveTwoPi_data();
    void turningPastAFullTurnStoresRotAboveTwoPi();
    void draggingThePieceMovesIt();
    void clearForgetsTheJoin();
};

void TestJoinDesigner::showsThePiecesWithoutChangingTheJoin()
{
    Graft graft;
    graft.join->setRot(0.1); // not exact through degrees and back
    JoinDesigner designer;
    QSignalSpy changed(&designer, &JoinDesigner::joinChanged);
    designer.setJoinAction(graft.join);
    QCoreApplication::processEvents();

    QVERIFY(designer.firstPiece() && designer.secondPiece());
    QCOMPARE(designer.firstPiece()->pos(), QPointF(0, 0));
    // Placed as the simulator pastes it: moved, then turned about the origin.
    QCOMPARE(designer.secondPiece()->pos(), QPointF(400 * std::cos(0.1), 400 * std::sin(0.1)));
    QCOMPARE(designer.secondPiece()->rotation(), Geometry::degrees(0.1));
    QVERIFY(designer.secondPiece()->flags() & QGraphicsItem::ItemIsMovable);
    QVERIFY(!(designer.firstPiece()->flags() & QGraphicsItem::ItemIsMovable));
    QCOMPARE(graft.join->rot(), 0.1);
    QCOMPARE(graft.join->vect(), QPointF(400, 0));
    QCOMPARE(changed.count(), 0);
}

void TestJoinDesigner::turningPastAFullTurnStoresRotAboveTwoPi_data()
{
    QTest::addColumn<int>("direction");
    // The sign is multiplied into every step, so both rows walk the same circle in opposite
    // directions.
    QTest::newRow("towards increasing angles") << 1;
    QTest::newRow("towards decreasing angles") << -1;
}

void TestJoinDesigner::turningPastAFullTurnStoresRotAboveTwoPi()
{
    QFETCH(int, direction);

    Graft graft;
    JoinDesigner designer;
    designer.resize(500, 500);
    designer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&designer));
    designer.setJoinAction(graft.join);
    QSignalSpy changed(&designer, &JoinDesigner::joinChanged);

    // Circle the second piece at 400 units, well outside it, one and a
    // quarter turns in 10-degree steps.
    QWidget* viewport = designer.viewport();
    const QPointF centre = designer.secondPiece()->pos();
    const double radius = 400;
    const QPointF shownBefore = designer.secondPiece()->pos();
    auto at = [&](double angle) { return designer.mapFromScene(centre + radius * Geometry::dir(angle)); };
    const double startAngle = Geometry::pi; // to the left of the piece, between the two pieces
    QVERIFY(!designer.secondPiece()->contains(designer.secondPiece()->mapFromScene(
        designer.mapToScene(at(startAngle)))));
    test::sendMouse(viewport, QEvent::MouseButtonPress, at(startAngle), Qt::LeftButton);
    const int steps = 45;
    for (int i = 1; i <= steps; ++i)
        test::sendMouse(viewport, QEvent::MouseMove, at(startAngle + direction * i * Geometry::pi / 18), Qt::LeftButton);
    test::sendMouse(viewport, QEvent::MouseButtonRelease, at(startAngle + direction * steps * Geometry::pi / 18),
              Qt::NoButton);
    QCoreApplication::processEvents();

    // The pointer is mapped through whole pixels, so the turn is exact only
    // to a fraction of a degree.
    const double turned = direction * 2.5 * Geometry::pi;
    QVERIFY2(qAbs(graft.join->rot() - (0.3 + turned)) < 0.02,
             qPrintable(QStringLiteral("Rot %1").arg(graft.join->rot())));
    if (direction > 0)
        QVERIFY(graft.join->rot() > Geometry::twoPi);
    // The piece turned where it stands; the stored vector pastes it there.
    QCOMPARE(designer.secondPiece()->pos(), shownBefore);
    QVERIFY(samePoint(ManipulationItem::joinVectOf(designer.secondPiece()), graft.join->vect()));
    QVERIFY(samePoint(placedBy(*graft.join), shownBefore));
    QVERIFY(changed.count() >= 1);
}

void TestJoinDesigner::draggingThePieceMovesIt()
{
    Graft graft;
    JoinDesigner designer;
    designer.resize(500, 500);
    designer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&designer));
    designer.setJoinAction(graft.join);

    QWidget* viewport = designer.viewport();
    const QPointF grip = designer.secondPiece()->pos();
    const QPoint from = designer.mapFromScene(grip);
    const QPoint to = designer.mapFromScene(grip + QPointF(60, 90));
    test::sendMouse(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton);
    test::sendMouse(viewport, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    test::sendMouse(viewport, QEvent::MouseMove, to, Qt::LeftButton);
    test::sendMouse(viewport, QEvent::MouseButtonRelease, to, Qt::NoButton);
    QCoreApplication::processEvents();

    const QPointF shift = designer.mapToScene(to) - designer.mapToScene(from);
    QCOMPARE(designer.secondPiece()->pos(), grip + shift);
    QVERIFY(samePoint(placedBy(*graft.join), designer.secondPiece()->pos()));
    QVERIFY(shift.y() > 80); // y points up: dragging down the screen would be negative
    // Up the scene is down the simulator's grid: VectY falls as the piece rises.
    QVERIFY(graft.join->vect().y() < -50);
    QCOMPARE(graft.join->rot(), 0.3);

    // A right-button drag outside the piece turns nothing.
    const QPoint outside = designer.mapFromScene(QPointF(-300, 300));
    test::sendMouse(viewport, QEvent::MouseButtonPress, outside, Qt::RightButton, Qt::RightButton);
    test::sendMouse(viewport, QEvent::MouseMove, designer.mapFromScene(QPointF(300, -300)), Qt::RightButton);
    QCoreApplication::processEvents();
    QCOMPARE(graft.join->rot(), 0.3);
}

void TestJoinDesigner::clearForgetsTheJoin()
{
    Graft graft;
    JoinDesigner designer;
    designer.setJoinAction(graft.join);
    designer.clear();
    QVERIFY(!designer.joinAction());
    QVERIFY(!designer.secondPiece());
    // Both pieces have to leave the scene, not just the designer's pointers to them.
    QVERIFY(designer.scene()->items().isEmpty());
    // A write-back still queued when clear() ran would arrive here and must not change the join.
    QCoreApplication::processEvents();
    QCOMPARE(graft.join->vect(), QPointF(400, 0));
}

QTEST_MAIN(TestJoinDesigner)
#include "tst_joindesigner.moc"
