// The crop, remove and irradiation designers: their context menus, adding and
// removing points, dragging handles, and the three differences between them.
#include "gui/manipulation/AreaPoint.h"
#include "gui/manipulation/CropDesigner.h"
#include "gui/manipulation/IrradiationDesigner.h"
#include "gui/manipulation/ManipulationItem.h"
#include "gui/manipulation/RemoveDesigner.h"
#include "records/ActionAreaPoint.h"
#include "records/Manipulation.h"
#include "records/ManipulationAction.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsPathItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

#include "ManipulationTestSupport.h"

#include <memory>

using namespace Vermalia;

namespace {

// Collects the texts in the order the widget lists its actions, with the "&" mnemonics kept, so a
// comparison with a QStringList checks wording, mnemonics and order at once. An action that is
// still a member of the designer but no longer added to the widget is not listed.
QStringList offered(const QWidget& w)
{
    QStringList texts;
    for (const QAction* a : w.actions())
        texts << a->text();
    return texts;
}

// A wild type and one area action of the given kind after it, with points.
struct Piece
{
    // The manipulation gets a null database, so these tests need no dataset file. Points are
    // inserted in the order given, so index i in the list is expected to be index i in the area.
    explicit Piece(ManipulationAction::Kind kind, const QVector<QPointF>& points = {})
        : manipulation(nullptr)
    {
        // Crop and remove are matched by name, and anything else becomes an irradiation. Pass only
        // the three area kinds.
        if (kind == ManipulationAction::KindCrop)
            area = manipulation.insertCropAfter(manipulation.root());
        else if (kind == ManipulationAction::KindRemove)
            area = manipulation.insertRemoveAfter(manipulation.root());
        else
            area = manipulation.insertIrradiationAfter(manipulation.root());
        for (const QPointF& p : points)
            area->insertAreaPoint(p);
    }

    // Declare a Piece before the designer that shows it, as the tests do: locals are destroyed in
    // reverse order, so the designer goes first, while its action still exists.
    Manipulation manipulation;
    // Borrowed from the insert call above and not deleted here. It is usable only as long as the
    // manipulation is.
    AreaAction* area = nullptr;
};

// The designer for the action's kind, shown and set to the action.
std::unique_ptr<AreaDesigner> designerFor(AreaAction* area)
{
    // Each branch builds the concrete class because the setter for the action differs per class.
    // The caller gets the base type, which carries all that the shared tests use.
    std::unique_ptr<AreaDesigner> designer;
    // kind() decides the static_cast, so the action must really be of the class its kind names. A
    // fourth area kind would fall into the default branch and be cast to IrradiationAction, so it
    // would need its own case.
    switch (area->kind()) {
    case ManipulationAction::KindCrop: {
        auto* d = new CropDesigner;
        d->setCropAction(static_cast<CropAction*>(area));
        designer.reset(d);
        break;
    }
    case ManipulationAction::KindRemove: {
        auto* d = new RemoveDesigner;
        d->setRemoveAction(static_cast<RemoveAction*>(area));
        designer.reset(d);
        break;
    }
    default: {
        auto* d = new IrradiationDesigner;
        d->setIrradiationAction(static_cast<IrradiationAction*>(area));
        designer.reset(d);
        break;
    }
    }
    return designer;
}

// Five corners listed around the outline, all different, so a wrong index shows up as a wrong
// coordinate. Indexes 0 and 4 are neighbours through the closing edge. The expected values in the
// data rows are worked out from these numbers.
const QVector<QPointF> pentagon = {{0, 100}, {-90, 30}, {-60, -80}, {60, -80}, {90, 30}};


} // namespace

// QtTest runs the private slots as tests. A slot with the suffix _data fills the table for the
// slot of the same name, which then runs once per row. Each run builds its own Piece and designer,
// so no state passes between them.
class TestAreaDesigner : public QObject
{
    Q_OBJECT

private slots:
    void newAreaOffersOnlySquareThenSaveImage_data();
    void newAreaOffersOnlySquareThenSaveImage();
    void selectionDecidesTheMenu();
    void addPoint_data();
    void addPoint();
    void removeSelectedPointsRemovesEveryOne_data();
    void removeSelectedPointsRemovesEveryOne();
    void removeSelectedPoint();
    void draggingUpdatesShadingWhileDragging();
    void shadingAndPens_data();
    void shadingAndPens();
    void clearForgetsEverything();
};

void TestAreaDesigner::newAreaOffersOnlySquareThenSaveImage_data()
{
    // The kind travels as an int because that needs no metatype declaration; the test casts it
    // back to the enum.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("squareText");
    QTest::newRow("crop") << int(ManipulationAction::KindCrop) << QStringLiteral("Create &square crop");
    QTest::newRow("remove") << int(ManipulationAction::KindRemove) << QStringLiteral("Create &square cut");
    QTest::newRow("irradiation") << int(ManipulationAction::KindIrradiation)
                                 << QStringLiteral("Create &square irradiation");
}

void TestAreaDesigner::newAreaOffersOnlySquareThenSaveImage()
{
    QFETCH(int, kind);
    QFETCH(QString, squareText);

    Piece piece{ManipulationAction::Kind(kind)};
    auto designer = designerFor(piece.area);
    // An area without points offers the square and nothing else, not even saving the image.
    QCOMPARE(offered(*designer), QStringList{squareText});
    QCOMPARE(designer->createSquareAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));

    // The spy is attached before the trigger, so the count of 1 below stands for the square as a
    // whole and not for each of its four points.
    QSignalSpy changed(designer.get(), &AreaDesigner::areaChanged);
    designer->createSquareAction->trigger();
    // The square is 100 units wide around the origin. The corner order matters too, since the
    // comparison goes index by index.
    QCOMPARE(piece.area->areaPolygon(), (QVector<QPointF>{{50, 50}, {-50, 50}, {-50, -50}, {50, -50}}));
    QCOMPARE(designer->handles().size(), 4);
    // The outline holds just the four corners; the first is not repeated at the end to close it.
    QCOMPARE(designer->outlineItem()->polygon(), QPolygonF(piece.area->areaPolygon()));
    QCOMPARE(offered(*designer), QStringList{QStringLiteral("Save image...")});
    QCOMPARE(changed.count(), 1);
}

void TestAreaDesigner::selectionDecidesTheMenu()
{
    Piece piece(ManipulationAction::KindCrop, pentagon);
    auto designer = designerFor(piece.area);
    QCOMPARE(offered(*designer), QStringList{QStringLiteral("Save image...")});

    // The menu is compared straight after the selection changes, with no event processing between,
    // so the designer has to rebuild it synchronously.
    designer->handles().at(1)->setSelected(true);
    QCOMPARE(offered(*designer), (QStringList{QStringLiteral("&Add point"), QStringLiteral("&Remove point")}));
    // setSelected adds to the selection, so handles 1 and 3 are now both selected. Adding a point
    // needs a single starting point and is no longer offered, and the removal switches to the
    // plural action.
    designer->handles().at(3)->setSelected(true);
    QCOMPARE(offered(*designer), QStringList{QStringLiteral("Remove points")});
    designer->scene()->clearSelection();
    QCOMPARE(offered(*designer), QStringList{QStringLiteral("Save image...")});
}

void TestAreaDesigner::addPoint_data()
{
    // The new point belongs between the selected point and its successor; "selected" is the index
    // of the handle to select.
    QTest::addColumn<QVector<QPointF>>("points");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QPointF>("added");

    // Point 4 is (90, 30) and its successor wraps round to point 0 at (0, 100), so the middle is
    // ((90 + 0) / 2, (30 + 100) / 2) = (45, 65).
    QTest::newRow("after the last point: half way to the first") << pentagon << 4 << QPointF(45, 65);
    // Between (-90, 30) and (-60, -80) the middle is (-75, -25).
    QTest::newRow("after an inner point: half way to the next") << pentagon << 1 << QPointF(-75, -25);
    // A lone point is its own successor, so half way would land on top of it. The fixed offset
    // gives (10 + 25, -20 + 25) = (35, 5) instead.
    QTest::newRow("one-point area: 25 right and 25 off")
        << QVector<QPointF>{{10, -20}} << 0 << QPointF(35, 5);
}

void TestAreaDesigner::addPoint()
{
    QFETCH(QVector<QPointF>, points);
    QFETCH(int, selected);
    QFETCH(QPointF, added);

    Piece piece(ManipulationAction::KindCrop, points);
    auto designer = designerFor(piece.area);
    QSignalSpy changed(designer.get(), &AreaDesigner::areaChanged);
    designer->handles().at(selected)->setSelected(true);
    designer->addPointAction->trigger();

    QVector<QPointF> expected = points;
    // For the last point, selected + 1 equals the size, and insert then appends: the wrapped point
    // is stored at index 5, not at the front.
    expected.insert(selected + 1, added);
    QCOMPARE(piece.area->areaPolygon(), expected);
    // Points behind the insertion have moved up by one. Their stored indexes must be renumbered
    // without gaps, and handle i must still belong to point i, or a later drag or removal would
    // hit the wrong point.
    for (int i = 0; i < piece.area->areaPoints().size(); ++i) {
        QCOMPARE(piece.area->areaPoints().at(i)->pointInd(), i);
        QCOMPARE(designer->handles().at(i)->areaPoint(), piece.area->areaPoints().at(i));
        QCOMPARE(designer->handles().at(i)->pos(), expected.at(i));
    }
    QCOMPARE(designer->outlineItem()->polygon(), QPolygonF(expected));
    QCOMPARE(changed.count(), 1);
}

void TestAreaDesigner::removeSelectedPointsRemovesEveryOne_data()
{
    QTest::addColumn<QList<int>>("selected");
    // Taking out point 0 shifts the others down, so a removal that went on using the old indexes 2
    // and 4 would miss. Points 1 and 3 must remain.
    QTest::newRow("first, middle and last") << QList<int>{0, 2, 4};
    // The order of selecting must not matter: points 0 and 2 remain.
    QTest::newRow("selected from the end backwards") << QList<int>{4, 3, 1};
    QTest::newRow("two neighbours") << QList<int>{1, 2};
}

void TestAreaDesigner::removeSelectedPointsRemovesEveryOne()
{
    QFETCH(QList<int>, selected);

    Piece piece(ManipulationAction::KindRemove, pentagon);
    auto designer = designerFor(piece.area);
    QSignalSpy changed(designer.get(), &AreaDesigner::areaChanged);
    for (int i : selected)
        designer->handles().at(i)->setSelected(true);
    designer->removePointsAction->trigger();

    QVector<QPointF> expected;
    // The expected outline is built from the original indexes, so it does not depend on the order
    // in which the designer removes the points.
    for (int i = 0; i < pentagon.size(); ++i) {
        if (!selected.contains(i))
            expected << pentagon.at(i);
    }
    QCOMPARE(piece.area->areaPolygon(), expected);
    QCOMPARE(designer->handles().size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(piece.area->areaPoints().at(i)->pointInd(), i);
        QCOMPARE(designer->handles().at(i)->pos(), expected.at(i));
    }
    QCOMPARE(designer->outlineItem()->polygon(), QPolygonF(expected));
    // One signal for the whole removal, however many points went.
    QCOMPARE(changed.count(), 1);
    // The handles that stay are not selected, and the removed ones no longer count as a selection.
    QCOMPARE(offered(*designer), QStringList{QStringLiteral("Save image...")});
}

void TestAreaDesigner::removeSelectedPoint()
{
    Piece piece(ManipulationAction::KindIrradiation, pentagon);
    auto designer = designerFor(piece.area);
    // Index 2 is (-60, -80), the corner absent from the expected list below.
    designer->handles().at(2)->setSelected(true);
    designer->removePointAction->trigger();
    QCOMPARE(piece.area->areaPolygon(), (QVector<QPointF>{{0, 100}, {-90, 30}, {60, -80}, {90, 30}}));
    QCOMPARE(designer->handles().size(), 4);

    // The last point goes too: the empty area offers the square again.
    for (int n = 0; n < 4; ++n) {
        // The first handle is fetched anew on each pass because the list shrinks with every
        // removal.
        designer->handles().first()->setSelected(true);
        designer->removePointAction->trigger();
    }
    QVERIFY(piece.area->areaPolygon().isEmpty());
    QCOMPARE(offered(*designer), QStringList{QStringLiteral("Create &square irradiation")});
}

void TestAreaDesigner::draggingUpdatesShadingWhileDragging()
{
    // Corner 0 at (50, 50) is the one dragged below.
    Piece piece(ManipulationAction::KindRemove, {{50, 50}, {-50, 50}, {-50, -50}, {50, -50}});
    std::unique_ptr<AreaDesigner> designer = designerFor(piece.area);
    // removeChanged is declared by the concrete class, so the spy needs this type. The cast holds
    // because designerFor builds a RemoveDesigner for this kind.
    RemoveDesigner* remove = static_cast<RemoveDesigner*>(designer.get());
    designer->resize(400, 400);
    designer->show();
    QVERIFY(QTest::qWaitForWindowExposed(designer.get()));
    // Fitting comes after the window is exposed, when the viewport has its final size. The scene
    // positions below are turned into pixels through this view.
    designer->fitView();

    QSignalSpy changed(remove, &RemoveDesigner::removeChanged);
    const QRectF before = designer->shadingItem()->path().boundingRect();
    // The shading is the body clipped to the area, so a size of about 100 by 100 shows that the
    // body reaches all four sides of the square.
    QVERIFY(qAbs(before.width() - 100) < 1 && qAbs(before.height() - 100) < 1);

    QWidget* viewport = designer->viewport();
    const QPoint start = designer->mapFromScene(QPointF(50, 50));
    const QPointF target(-20, 150);
    test::sendMouse(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // The middle of (50, 50) and (-20, 150). Two separate moves let the test see that changes are
    // reported during the drag and not just at its end.
    const QPoint halfWay = designer->mapFromScene(QPointF(15, 100));
    test::sendMouse(viewport, QEvent::MouseMove, halfWay, Qt::LeftButton);
    test::sendMouse(viewport, QEvent::MouseMove, designer->mapFromScene(target), Qt::LeftButton);

    // Still pressed: the point, the outline and the shading follow already.
    const QPointF moved = piece.area->areaPoints().at(0)->point();
    // Mouse positions are whole pixels, so the point lands near the target and not exactly on it.
    // The later checks compare with the point actually reached.
    QVERIFY2((moved - target).manhattanLength() < 6.0,
             qPrintable(QStringLiteral("point at %1, %2").arg(moved.x()).arg(moved.y())));
    QCOMPARE(designer->handles().at(0)->pos(), moved);
    QCOMPARE(designer->outlineItem()->polygon().at(0), moved);
    const QRectF during = designer->shadingItem()->path().boundingRect();
    // bottom() is the largest y of the rectangle. It starts near 50 and the corner goes to about
    // 150, so the shading must pass 100.
    QVERIFY2(during.bottom() > before.bottom() + 50,
             qPrintable(QStringLiteral("shading to y %1").arg(during.bottom())));
    // Rebuilds the expected shading independently, as the body's shape cut with the current area.
    // addPolygon leaves the subpath open, hence the explicit close.
    QPainterPath area;
    area.addPolygon(QPolygonF(piece.area->areaPolygon()));
    area.closeSubpath();
    const QPainterPath expected = designer->contentItem()->shape().intersected(area);
    QVERIFY(qAbs(during.width() - expected.boundingRect().width()) < 1e-6);
    QVERIFY(changed.count() >= 2);

    // Ends the drag only after the checks above, so they all see the state with the button held.
    // No button is held any more once it is released.
    test::sendMouse(viewport, QEvent::MouseButtonRelease, designer->mapFromScene(target), Qt::NoButton);
}

void TestAreaDesigner::shadingAndPens_data()
{
    // The columns hold what differs between the kinds: the side of the outline that is shaded, the
    // fill, and whether the outline keeps its width on screen when zoomed (cosmetic).
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("shadesOutside");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("cosmetic");

    QTest::newRow("crop shades what is cropped away")
        << int(ManipulationAction::KindCrop) << true << QColor(255, 255, 255, 200) << false;
    QTest::newRow("remove shades what is removed")
        << int(ManipulationAction::KindRemove) << false << QColor(255, 255, 255, 200) << true;
    QTest::newRow("irradiation shades what is irradiated")
        << int(ManipulationAction::KindIrradiation) << false << QColor(255, 254, 2, 150) << true;
}

void TestAreaDesigner::shadingAndPens()
{
    QFETCH(int, kind);
    QFETCH(bool, shadesOutside);
    QFETCH(QColor, colour);
    QFETCH(bool, cosmetic);

    Piece piece(ManipulationAction::Kind(kind), {{50, 50}, {-50, 50}, {-50, -50}, {50, -50}});
    auto designer = designerFor(piece.area);
    QGraphicsPathItem* shading = designer->shadingItem();
    QCOMPARE(shading->brush().color(), colour);
    // The shading draws no edge of its own; the dashed outline marks the border.
    QCOMPARE(shading->pen().style(), Qt::NoPen);
    const QPen outline = designer->outlineItem()->pen();
    QCOMPARE(outline.style(), Qt::DashLine);
    QCOMPARE(outline.isCosmetic(), cosmetic);
    // The outline is stacked above the body so that it stays visible over it.
    QCOMPARE(designer->outlineItem()->zValue(), 1.0);
    QCOMPARE(designer->contentItem()->zValue(), -1.0);

    // The body runs well beyond the square in y, so only the shading of the
    // part outside the square reaches y = 200.
    QCOMPARE(shading->path().contains(QPointF(0, 200)), shadesOutside);
    // The centre of the square is shaded exactly when the part outside it is not.
    QCOMPARE(shading->path().contains(QPointF(0, 0)), !shadesOutside);
}

void TestAreaDesigner::clearForgetsEverything()
{
    Piece piece(ManipulationAction::KindCrop, pentagon);
    auto designer = designerFor(piece.area);
    // A selected handle makes the menu offer adding and removing, so the menu check below also
    // shows that clear() drops the selection.
    designer->handles().at(0)->setSelected(true);
    designer->clear();
    QVERIFY(!designer->areaAction());
    QVERIFY(!designer->contentItem());
    QVERIFY(designer->handles().isEmpty());
    QVERIFY(designer->outlineItem()->polygon().isEmpty());
    QVERIFY(designer->shadingItem()->path().isEmpty());
    // Without an action there is nothing to put a square into, so the square is not offered,
    // unlike for an empty area.
    QCOMPARE(offered(*designer), QStringList{QStringLiteral("Save image...")});
    // Nothing of the action is touched any more.
    designer->createSquareAction->trigger();
    // The action can still be triggered from code after it has left the menu; the old area must
    // keep its five points.
    QCOMPARE(piece.area->areaPolygon(), pentagon);
}

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestAreaDesigner)
#include "tst_areadesigner.moc"
