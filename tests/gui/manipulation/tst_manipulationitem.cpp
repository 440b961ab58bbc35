// The drawing of a manipulated piece: cuts, crops, joins and irradiations of
// the built-in wild type, and the view that shows a whole manipulation.
#include "drawing/ClipPathItem.h"
#include "drawing/MorphologyItem.h"
#include "gui/manipulation/ManipulationItem.h"
#include "gui/manipulation/ManipulationView.h"
#include "records/Manipulation.h"
#include "records/ManipulationAction.h"
#include "records/TypeCatalogue.h"
#include "tests/support/TestSupport.h"

#include <QGraphicsItemGroup>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QtTest>

#include <memory>

using namespace Vermalia;

namespace {

// Adds four corners around the centre, half being half the side length: 50 gives a square of 100
// by 100. It appends to the points already there, so it is meant for a new action without any.
void setSquare(AreaAction* action, const QPointF& centre, double half)
{
    action->insertAreaPoint(centre + QPointF(half, half));
    action->insertAreaPoint(centre + QPointF(-half, half));
    action->insertAreaPoint(centre + QPointF(-half, -half));
    action->insertAreaPoint(centre + QPointF(half, -half));
}

// The wild type's body outline, as the drawing of a plain morphology action.
QRectF wildTypeBounds(Manipulation& m)
{
    // Draws whatever the root is at the moment of the call, so it has to be called before an
    // action is inserted on top of the leaf.
    ManipulationItem plain(m.root());
    return plain.boundingRect();
}

} // namespace

// The tests build a small tree, draw its root with a ManipulationItem and look at the type and
// children of contentItem(): a clip item for remove and crop, a group for a join, and the piece
// plus an overlay for an irradiation. Sizes are compared with the plain wild type where the piece
// should be unchanged.
class TestManipulationItem : public QObject
{
    Q_OBJECT

private slots:
    void areaCuts_data();
    void areaCuts();
    void joinPlacesSecondPiece_data();
    void joinPlacesSecondPiece();
    void cropAfterJoinFollowsThePieces();
    void irradiationOverlay_data();
    void irradiationOverlay();
    void viewShowsAndForgets();
};

void TestManipulationItem::areaCuts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<double>("half");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QRectF>("expected"); // null: the whole piece

    // A half side of 2000 covers the wild type completely, whereas the small squares at (5000,
    // 5000) do not touch it.
    QTest::newRow("remove covering the piece is empty")
        << int(ManipulationAction::KindRemove) << QPointF(0, 0) << 2000.0 << true << QRectF();
    QTest::newRow("crop missing the piece is empty")
        << int(ManipulationAction::KindCrop) << QPointF(5000, 5000) << 10.0 << true << QRectF();
    QTest::newRow("crop inside the body keeps the square")
        << int(ManipulationAction::KindCrop) << QPointF(0, 0) << 50.0 << false << QRectF(-50, -50, 100, 100);
    QTest::newRow("remove missing the piece keeps it whole")
        << int(ManipulationAction::KindRemove) << QPointF(5000, 5000) << 10.0 << false << QRectF();
}

void TestManipulationItem::areaCuts()
{
    QFETCH(int, kind);
    QFETCH(QPointF, centre);
    QFETCH(double, half);
    QFETCH(bool, empty);
    QFETCH(QRectF, expected);

    Manipulation m(nullptr);
    // Measured first, while the root is still the plain leaf.
    const QRectF whole = wildTypeBounds(m);
    AreaAction* area = kind == ManipulationAction::KindRemove
                           ? static_cast<AreaAction*>(m.insertRemoveAfter(m.root()))
                           : static_cast<AreaAction*>(m.insertCropAfter(m.root()));
    setSquare(area, centre, half);

    ManipulationItem item(m.root());
    QVERIFY(dynamic_cast<ClipPathItem*>(item.contentItem()));
    // value(0) gives null when there are no children, so a missing piece fails the check instead
    // of crashing.
    QVERIFY(dynamic_cast<MorphologyItem*>(item.contentItem()->childItems().value(0)));
    const QRectF r = item.boundingRect();
    QCOMPARE(r.isEmpty(), empty);
    // The edges of an empty rectangle say nothing, so there is nothing further to compare.
    if (empty)
        return;
    const QRectF want = expected.isNull() ? whole : expected;
    // Each edge may be off by less than one unit, since clipped outlines do not come out exactly.
    QVERIFY2(qAbs(r.left() - want.left()) < 1.0 && qAbs(r.right() - want.right()) < 1.0
                 && qAbs(r.top() - want.top()) < 1.0 && qAbs(r.bottom() - want.bottom()) < 1.0,
             qPrintable(QStringLiteral("got %1 %2 %3 %4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height())));
}

void TestManipulationItem::joinPlacesSecondPiece_data()
{
    QTest::addColumn<QPointF>("vect");
    QTest::addColumn<double>("rot");

    QTest::newRow("no offset, no turn: pieces on top of each other") << QPointF(0, 0) << 0.0;
    QTest::newRow("shifted and turned a quarter") << QPointF(300, -40) << M_PI / 2;
}

void TestManipulationItem::joinPlacesSecondPiece()
{
    QFETCH(QPointF, vect);
    QFETCH(double, rot);

    Manipulation m(nullptr);
    JoinAction* join = m.insertJoinAfter(m.root(), TypeCatalogue::instance()->buildDefaultMorphology());
    join->setVect(vect);
    join->setRot(rot);

    QGraphicsScene scene;
    // Allocated on the heap because the scene takes ownership and deletes the item.
    ManipulationItem* item = new ManipulationItem(m.root());
    scene.addItem(item);
    QGraphicsItemGroup* group = dynamic_cast<QGraphicsItemGroup*>(item->contentItem());
    QVERIFY(group);
    const QList<QGraphicsItem*> pieces = group->childItems();
    QCOMPARE(pieces.size(), 2);
    QCOMPARE(pieces.at(0)->pos(), QPointF(0, 0));
    QCOMPARE(pieces.at(1)->pos(), vect);
    // The action keeps its angle in radians while QGraphicsItem uses degrees: pi / 2 becomes 90.
    QCOMPARE(pieces.at(1)->rotation(), rot * 180.0 / M_PI);

    // The second piece's local origin lands on the offset, its +x axis on dir(rot).
    const QPointF ex = pieces.at(1)->mapToScene(QPointF(1, 0)) - pieces.at(1)->mapToScene(QPointF(0, 0));
    QVERIFY(qAbs(ex.x() - std::cos(rot)) < 1e-9 && qAbs(ex.y() - std::sin(rot)) < 1e-9);
    if (vect.isNull() && rot == 0.0)
        QCOMPARE(pieces.at(1)->sceneBoundingRect(), pieces.at(0)->sceneBoundingRect());
}

void TestManipulationItem::cropAfterJoinFollowsThePieces()
{
    // Two wild types 1000 units apart: a crop between them keeps nothing,
    // although it lies inside the box around the joined pieces.
    Manipulation m(nullptr);
    JoinAction* join = m.insertJoinAfter(m.root(), TypeCatalogue::instance()->buildDefaultMorphology());
    join->setVect(QPointF(1000, 0));
    CropAction* crop = m.insertCropAfter(join);
    // Covers x from 450 to 550, halfway between the pieces. Clipping against their bounding box
    // instead of their outlines would leave this square.
    setSquare(crop, QPointF(500, 0), 50);

    ManipulationItem item(m.root());
    QVERIFY(item.boundingRect().isEmpty());
}

void TestManipulationItem::irradiationOverlay_data()
{
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<bool>("overlayEmpty");

    QTest::newRow("area missing the piece adds an empty overlay") << QPointF(5000, 0) << true;
    QTest::newRow("area on the piece tints its part") << QPointF(0, 0) << false;
}

void TestManipulationItem::irradiationOverlay()
{
    QFETCH(QPointF, centre);
    QFETCH(bool, overlayEmpty);

    Manipulation m(nullptr);
    const QRectF whole = wildTypeBounds(m);
    IrradiationAction* irradiation = m.insertIrradiationAfter(m.root());
    setSquare(irradiation, centre, 50);

    ManipulationItem item(m.root());
    const QList<QGraphicsItem*> parts = item.contentItem()->childItems();
    // The overlay is added even when the area misses the piece; its path is then empty.
    QCOMPARE(parts.size(), 2);
    QVERIFY(dynamic_cast<MorphologyItem*>(parts.at(0)));
    QGraphicsPathItem* overlay = dynamic_cast<QGraphicsPathItem*>(parts.at(1));
    QVERIFY(overlay);
    QCOMPARE(overlay->brush().color(), QColor(255, 254, 2, 150));
    QCOMPARE(overlay->pen().style(), Qt::NoPen);
    QCOMPARE(overlay->path().isEmpty(), overlayEmpty);
    if (!overlayEmpty) {
        const QRectF r = overlay->path().boundingRect();
        // The square lies fully inside the body, so the tint keeps its 100 by 100 size.
        QVERIFY(qAbs(r.width() - 100) < 1.0 && qAbs(r.height() - 100) < 1.0);
        // The tinted part still belongs to the piece's shape.
        QVERIFY(item.shape().contains(centre + QPointF(10, 10)));
    }
    // The piece itself is drawn unchanged.
    QCOMPARE(parts.at(0)->boundingRect(), whole);
}

void TestManipulationItem::viewShowsAndForgets()
{
    Manipulation m(nullptr);
    ManipulationView view;
    view.resize(200, 200);

    // Updating without a manipulation must leave the scene empty.
    view.updateManipulation();
    QVERIFY(view.scene()->items().isEmpty());

    view.setManipulation(&m);
    QVERIFY(view.manipulationItem());
    QCOMPARE(view.manipulationItem()->scene(), view.scene());
    // Larger than the view: fitted, and y points up.
    QVERIFY(view.transform().m22() < 0);
    // A horizontal scale below 1 means that the piece was shrunk to fit the view of 200 by 200.
    QVERIFY(qAbs(view.transform().m11()) < 1.0);

    // Marks the old item so that a rebuilt one can be told apart. Comparing addresses would not
    // do, as the new item may be allocated where the old one was.
    test::markItem(view.manipulationItem());
    CropAction* crop = m.insertCropAfter(m.root());
    setSquare(crop, QPointF(0, 0), 50);
    // The view is asked to redraw explicitly after the tree and the area points have been changed.
    view.updateManipulation();
    QVERIFY(view.manipulationItem());
    QVERIFY(!test::isMarked(view.manipulationItem()));
    QVERIFY(dynamic_cast<ClipPathItem*>(view.manipulationItem()->contentItem()));

    view.clear();
    QVERIFY(!view.manipulation());
    QVERIFY(!view.manipulationItem());
    QVERIFY(view.scene()->items().isEmpty());
}

// The moc output of the test class above is included below, since that class is not declared in a
// header.
QTEST_MAIN(TestManipulationItem)
#include "tst_manipulationitem.moc"
