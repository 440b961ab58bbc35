// The drawing of a manipulated piece: cuts, crops, joins and irradiations of
// the built-in wild type, and the view that shows a whole manipulation.
#include "drawing/ClipPathItem.h"
#include "drawing/Geometry.h"
#include "drawing/MorphologyItem.h"
#include "gui/manipulation/ManipulationItem.h"
#include "gui/manipulation/ManipulationView.h"
#include "records/Manipulation.h"
#include "records/ManipulationAction.h"
#include "records/TypeCatalogue.h"
#include "sim/MorphologyTranslator.h"
#include "sim/Worm.h"
#include "tests/support/TestSupport.h"

#include <QGraphicsItemGroup>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QtTest>

#include <memory>

using namespace Vermalia;

namespace {

// Adds the corners of a square with sides of 2 * half. The points go round the square so that
// neighbours share an edge; two opposite corners in a row would give a bow tie instead of the full
// area. Centre (0, 0) with half 50 spans -50 to 50 on both axes.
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
    // Must run before an action is inserted after the root: finished manipulations are drawn from
    // m.root() too, so later the same call would measure the changed piece.
    ManipulationItem plain(m.root());
    return plain.boundingRect();
}

} // namespace

// The tests build manipulations in memory, draw them from their root and look at the item tree and
// bounds that result. A slot ending in _data feeds rows to the slot of the same name, which runs
// once for each row.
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

    // The square reaches from -2000 to 2000 on both axes, beyond the piece on every side, so
    // nothing is left. The expected rectangle is not read for empty rows.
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
    const QRectF whole = wildTypeBounds(m);
    // The two insert calls return different classes, so both branches are cast to the shared base;
    // the conditional operator would not find a common type by itself.
    AreaAction* area = kind == ManipulationAction::KindRemove
                           ? static_cast<AreaAction*>(m.insertRemoveAfter(m.root()))
                           : static_cast<AreaAction*>(m.insertCropAfter(m.root()));
    setSquare(area, centre, half);

    ManipulationItem item(m.root());
    QVERIFY(dynamic_cast<ClipPathItem*>(item.contentItem()));
    // A cut is drawn as a clipping item with the piece as its child. value(0) gives null for an
    // empty child list, so a missing piece fails the check instead of reading past the end.
    QVERIFY(dynamic_cast<MorphologyItem*>(item.contentItem()->childItems().value(0)));
    const QRectF r = item.boundingRect();
    QCOMPARE(r.isEmpty(), empty);
    if (empty)
        return;
    const QRectF want = expected.isNull() ? whole : expected;
    QVERIFY2(qAbs(r.left() - want.left()) < 1.0 && qAbs(r.right() - want.right()) < 1.0
                 && qAbs(r.top() - want.top()) < 1.0 && qAbs(r.bottom() - want.bottom()) < 1.0,
             qPrintable(QStringLiteral("got %1 %2 %3 %4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height())));
}

void TestManipulationItem::joinPlacesSecondPiece_data()
{
    QTest::addColumn<QPointF>("vect");
    QTest::addColumn<double>("rot");

    QTest::newRow("no offset, no turn: pieces on top of each other") << QPointF(0, 0) << 0.0;
    QTest::newRow("an offset up the grid moves the piece down the scene") << QPointF(0, 150) << 0.0;
    QTest::newRow("a quarter turn is about the grid's centre") << QPointF(100, 0) << M_PI / 2;
    QTest::newRow("shifted and turned") << QPointF(150, -60) << 2.5;
}

// Compares the drawing with the simulator: one living cell is put into the second piece, the
// manipulation is applied to a grid, and the cell found there must lie where the item tree shows
// it.
void TestManipulationItem::joinPlacesSecondPiece()
{
    QFETCH(QPointF, vect);
    QFETCH(double, rot);

    Manipulation m(nullptr);
    JoinAction* join = m.insertJoinAfter(m.root(), TypeCatalogue::instance()->buildDefaultMorphology());
    join->setVect(vect);
    join->setRot(rot);

    QGraphicsScene scene;
    // The scene takes ownership in addItem, so the item is not deleted here, even when a check
    // ends the test early.
    ManipulationItem* item = new ManipulationItem(m.root());
    scene.addItem(item);
    QGraphicsItemGroup* group = dynamic_cast<QGraphicsItemGroup*>(item->contentItem());
    QVERIFY(group);
    // The first child is the piece that stays at the origin; the join's vector and turn act on the
    // second.
    const QList<QGraphicsItem*> pieces = group->childItems();
    QCOMPARE(pieces.size(), 2);
    QCOMPARE(pieces.at(0)->pos(), QPointF(0, 0));
    // The join holds radians while QGraphicsItem turns in degrees: 2.5 becomes about 143.24.
    QCOMPARE(pieces.at(1)->rotation(), rot * 180.0 / M_PI);
    if (vect.isNull() && rot == 0.0)
        QCOMPARE(pieces.at(1)->sceneBoundingRect(), pieces.at(0)->sceneBoundingRect());

    // Each cell of the second piece is drawn where the simulator pastes it.
    // Scene and grid meet as the cuts map them: the scene's origin is the
    // grid's centre and the grid's y runs down the scene.
    const int dim = 40;
    const int centre = dim / 2;
    const double scale = MorphologyTranslator::scale;
    for (const QPoint& cell : {QPoint(25, 22), QPoint(18, 15), QPoint(20, 20)}) {
        // The first piece gets no living cell, so the single cell expected in the target must have
        // come from the second.
        Worm piece1(dim, dim, 3);
        Worm piece2(dim, dim, 3);
        piece2.mask(cell.x(), cell.y()) = 1;
        MorphologyTranslator::WormsByMorphology worms;
        // Each worm is filed under the morphology of the action it stands for. The casts hold
        // because both inputs of this join are plain morphology actions.
        worms.insert(static_cast<MorphologyAction*>(join->fromAction1())->morphology(), &piece1);
        worms.insert(static_cast<MorphologyAction*>(join->fromAction2())->morphology(), &piece2);
        Worm target(dim, dim, 3);
        QVERIFY(MorphologyTranslator::applyManipulation(target, m, worms).ok());
        QCOMPARE(target.livingCellCount(), 1);
        QPoint pasted(-1, -1);
        for (int x = 0; x < dim; ++x)
            for (int y = 0; y < dim; ++y)
                if (target.isAlive(x, y))
                    pasted = QPoint(x, y);

        // Turns cells into scene units about the centre, with y flipped: (25, 22) gives (5 /
        // scale, -2 / scale). The sum for shownCell is the inverse, so a piece that was not moved
        // gives (25, 22) again.
        const QPointF local((cell.x() - centre) / scale, (centre - cell.y()) / scale);
        const QPointF shown = pieces.at(1)->mapToScene(local);
        const QPointF shownCell(shown.x() * scale + centre, centre - shown.y() * scale);
        // The simulator truncates twice: up to two cells apart.
        QVERIFY2(Geometry::length(shownCell - QPointF(pasted)) < 2.0,
                 qPrintable(QStringLiteral("cell (%1, %2) pasted at (%3, %4), drawn at (%5, %6)")
                                .arg(cell.x())
                                .arg(cell.y())
                                .arg(pasted.x())
                                .arg(pasted.y())
                                .arg(shownCell.x(), 0, 'f', 2)
                                .arg(shownCell.y(), 0, 'f', 2)));
    }
    // The designer writes the same vector back for the piece where it stands.
    const QPointF back = ManipulationItem::joinVectOf(pieces.at(1));
    // The tolerance is absolute because components can be 0, where a relative comparison would
    // allow no error at all.
    QVERIFY2(qAbs(back.x() - vect.x()) < 1e-9 && qAbs(back.y() - vect.y()) < 1e-9,
             qPrintable(QStringLiteral("vector read back %1 %2").arg(back.x()).arg(back.y())));
}

void TestManipulationItem::cropAfterJoinFollowsThePieces()
{
    // Two wild types 1000 units apart: a crop between them keeps nothing,
    // although it lies inside the box around the joined pieces.
    Manipulation m(nullptr);
    JoinAction* join = m.insertJoinAfter(m.root(), TypeCatalogue::instance()->buildDefaultMorphology());
    join->setVect(QPointF(1000, 0));
    CropAction* crop = m.insertCropAfter(join);
    // Inserted after the join, the square covers x from 450 to 550, halfway between the pieces
    // placed at 0 and 1000.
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
    // Both rows give two children: an irradiation that misses still adds its overlay, with an
    // empty path. Siblings are painted in order, so the tint lies over the piece.
    QCOMPARE(parts.size(), 2);
    QVERIFY(dynamic_cast<MorphologyItem*>(parts.at(0)));
    QGraphicsPathItem* overlay = dynamic_cast<QGraphicsPathItem*>(parts.at(1));
    QVERIFY(overlay);
    // Alpha 150 of 255 lets the piece show through, and without a pen the tint ends at the edge of
    // the area.
    QCOMPARE(overlay->brush().color(), QColor(255, 254, 2, 150));
    QCOMPARE(overlay->pen().style(), Qt::NoPen);
    QCOMPARE(overlay->path().isEmpty(), overlayEmpty);
    if (!overlayEmpty) {
        // The square lies fully inside the body, so limiting it to the piece leaves the whole
        // width and height of 2 * 50.
        const QRectF r = overlay->path().boundingRect();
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
    // Declared after the manipulation and so destroyed before it, which keeps the view from
    // outliving what it shows.
    ManipulationView view;
    view.resize(200, 200);

    view.updateManipulation();
    QVERIFY(view.scene()->items().isEmpty());

    view.setManipulation(&m);
    QVERIFY(view.manipulationItem());
    QCOMPARE(view.manipulationItem()->scene(), view.scene());
    // Larger than the view: fitted, and y points up.
    QVERIFY(view.transform().m22() < 0);
    // m11 is the horizontal scale; below 1 means that the piece was shrunk to fit the small view.
    QVERIFY(qAbs(view.transform().m11()) < 1.0);

    // The mark tells a rebuilt item from the old one. Comparing pointers would not, as a new item
    // may be allocated at the address of the deleted one.
    test::markItem(view.manipulationItem());
    CropAction* crop = m.insertCropAfter(m.root());
    setSquare(crop, QPointF(0, 0), 50);
    view.updateManipulation();
    QVERIFY(view.manipulationItem());
    QVERIFY(!test::isMarked(view.manipulationItem()));
    QVERIFY(dynamic_cast<ClipPathItem*>(view.manipulationItem()->contentItem()));

    view.clear();
    QVERIFY(!view.manipulation());
    QVERIFY(!view.manipulationItem());
    QVERIFY(view.scene()->items().isEmpty());
}

QTEST_MAIN(TestManipulationItem)
#include "tst_manipulationitem.moc"
