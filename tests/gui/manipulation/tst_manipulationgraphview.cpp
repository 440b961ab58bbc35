// The action graph: nodes and their layout by leaf counts, the context menu
// for the selection, and the edits made from it.
#include "gui/manipulation/EDGAction.h"
#include "gui/manipulation/ManipulationGraphView.h"
#include "records/Manipulation.h"
#include "records/ManipulationAction.h"
#include "records/TypeCatalogue.h"

#include "ManipulationTestSupport.h"

#include <QAction>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QSignalSpy>
#include <QFontMetricsF>
#include <QtTest>

#include <memory>

using namespace Vermalia;

namespace {

// Lists the texts of the actions attached to the widget, in their order there. Tests compare the
// whole list, so an extra, missing or reordered entry fails as well.
QStringList offered(const QWidget& w)
{
    QStringList texts;
    for (const QAction* a : w.actions())
        texts << a->text();
    return texts;
}

Morphology* wildType()
{
    return TypeCatalogue::instance()->buildDefaultMorphology();
}

// The actions reported by signActionSelecChanged, in order.
struct SelectionLog
{
    // A null report is stored too; the view sends one when the selection is not exactly one
    // action, as with two nodes or none.
    explicit SelectionLog(ManipulationGraphView* view)
    {
        QObject::connect(view, &ManipulationGraphView::signActionSelecChanged,
                         [this](ManipulationAction* action) { reports.append(action); });
    }
    bool isEmpty() const { return reports.isEmpty(); }
    QList<ManipulationAction*> reports;
};

// Gives null both when nothing was reported and when the last report was null; isEmpty tells the
// two apart.
ManipulationAction* reported(const SelectionLog& log)
{
    return log.reports.isEmpty() ? nullptr : log.reports.last();
}

} // namespace

class TestManipulationGraphView : public QObject
{
    Q_OBJECT

private slots:
    void rightButtonSelectsTheNodeUnderIt();
    // Qt Test calls this before the first test wherever it is declared, so the slot above also
    // runs with the local settings.
    void initTestCase();
    void nodesAndLabels();
    void joinInputsSpreadByLeafCounts();
    void selectionDecidesTheMenu();
    void clickSelectsOnRelease();
    void addedAreaActionGetsTheSquareAndIsSelected_data();
    void addedAreaActionGetsTheSquareAndIsSelected();
    void cropAfterInnerActionFeedsItsFormerConsumer();
    void addedJoinTakesTheDefaultMorphology();
    void deletingTheOnlyMorphologyActionIsRefused();
    void deletingSeveralNodes();
    void setManipulationAndClear();
};

void TestManipulationGraphView::initTestCase()
{
    test::useLocalSettings();
}

// Each insert call puts the new action between the given one and its consumer, so the calls build
// the chain from leaf to root, and the last one, the crop, ends as the root at (0, 0).
void TestManipulationGraphView::nodesAndLabels()
{
    Manipulation m(nullptr);
    ManipulationAction* leaf = m.root();
    RemoveAction* remove = m.insertRemoveAfter(leaf);
    IrradiationAction* irradiation = m.insertIrradiationAfter(remove);
    JoinAction* join = m.insertJoinAfter(irradiation, wildType());
    CropAction* crop = m.insertCropAfter(join);

    ManipulationGraphView view(&m, nullptr);
    QCOMPARE(view.nodeFor(crop)->label(), QStringLiteral("Crop"));
    QCOMPARE(view.nodeFor(join)->label(), QStringLiteral("Join"));
    QCOMPARE(view.nodeFor(irradiation)->label(), QStringLiteral("Irrad"));
    QCOMPARE(view.nodeFor(remove)->label(), QStringLiteral("Remov"));
    QCOMPARE(view.nodeFor(leaf)->label(), QStringLiteral("Morph"));
    // The five-letter labels are named in full in the nodes' tooltips.
    QCOMPARE(view.nodeFor(remove)->toolTip(), QStringLiteral("Remove: an area cut away"));
    QCOMPARE(view.nodeFor(leaf)->toolTip(), QStringLiteral("Morphology: a worm the manipulation starts from"));
    QCOMPARE(view.nodeFor(irradiation)->toolTip(), QStringLiteral("Irradiation of an area"));
    // The nodes these tests expect in red are each the root of their graph at that moment; this
    // join feeds the crop and is expected in dark blue.
    QCOMPARE(view.nodeFor(crop)->outlineColour(), QColor(Qt::red));
    QCOMPARE(view.nodeFor(join)->outlineColour(), QColor(Qt::darkBlue));
    // The rectangle is centred on the origin, so pos() is the middle of the circle; the click test
    // aims at that point.
    QCOMPARE(view.nodeFor(crop)->boundingRect(), QRectF(-22.5, -22.5, 45, 45));
    QVERIFY(view.nodeFor(crop)->flags() & QGraphicsItem::ItemIsSelectable);
    QVERIFY(!(view.nodeFor(crop)->flags() & QGraphicsItem::ItemIsMovable));

    // A straight chain goes 75 units up per action.
    QCOMPARE(view.nodeFor(crop)->pos(), QPointF(0, 0));
    QCOMPARE(view.nodeFor(join)->pos(), QPointF(0, 75));
    // The join has one leaf on each side, so its first input moves 50 units left. The actions
    // further along that branch have no second input to make room for and stay at -50.
    QCOMPARE(view.nodeFor(irradiation)->pos(), QPointF(-50, 150));
    QCOMPARE(view.nodeFor(remove)->pos(), QPointF(-50, 225));
    QCOMPARE(view.nodeFor(leaf)->pos(), QPointF(-50, 300));

    int lines = 0;
    for (QGraphicsItem* item : view.scene()->items()) {
        if (QGraphicsLineItem* line = dynamic_cast<QGraphicsLineItem*>(item)) {
            ++lines;
            QCOMPARE(line->zValue(), -1.0);
            QCOMPARE(line->pen().color(), QColor(Qt::black));
        }
    }
    // Six nodes make five lines: crop to join, join to each of its two inputs, irradiation to
    // remove, and remove to leaf. The second input is the morphology the join brought with it.
    QCOMPARE(lines, 5);
    // A negative vertical scale turns the scene over, so larger y values appear higher in the
    // window.
    QVERIFY(view.transform().m22() < 0);

    // Every label fits inside its circle; a short one keeps the 13-pixel font.
    for (ManipulationAction* action : QList<ManipulationAction*>{crop, join, irradiation, remove, leaf}) {
        const EDGAction* node = view.nodeFor(action);
        const QFont font = node->labelFont(view.font());
        QVERIFY2(QFontMetricsF(font).horizontalAdvance(node->label()) <= EDGAction::labelWidth,
                 qPrintable(node->label()));
        QVERIFY(font.pixelSize() >= 8 && font.pixelSize() <= 13);
    }
    QCOMPARE(view.nodeFor(join)->labelFont(view.font()).pixelSize(), 13);
}

void TestManipulationGraphView::joinInputsSpreadByLeafCounts()
{
    // Three pieces in the first input, one in the second.
    Manipulation m(nullptr);
    // Each join keeps the existing tree as its first input and brings one more leaf as its second,
    // so the joins end up with 2, 3 and 4 leaves.
    JoinAction* two = m.insertJoinAfter(m.root(), wildType());
    JoinAction* three = m.insertJoinAfter(two, wildType());
    JoinAction* root = m.insertJoinAfter(three, wildType());

    ManipulationGraphView view(&m, nullptr);
    QCOMPARE(view.nodeFor(root)->pos(), QPointF(0, 0));
    // An input is shifted by 50 units per leaf of its own, the first to the left and the second to
    // the right: 3 leaves give -150, 1 leaf gives 50.
    QCOMPARE(view.nodeFor(three)->pos(), QPointF(-150, 75));
    QCOMPARE(view.nodeFor(root->fromAction2())->pos(), QPointF(50, 75));
    // One level up: two pieces against one.
    QCOMPARE(view.nodeFor(two)->pos(), QPointF(-250, 150));
    // Offsets count from the join's own position: -150 - 2 * 50 = -250 for the input with two
    // leaves, -150 + 50 = -100 for this one.
    QCOMPARE(view.nodeFor(three->fromAction2())->pos(), QPointF(-100, 150));
}

void TestManipulationGraphView::selectionDecidesTheMenu()
{
    Manipulation m(nullptr);
    CropAction* crop = m.insertCropAfter(m.root());
    ManipulationGraphView view(&m, nullptr);
    SelectionLog selection(&view);

    QCOMPARE(offered(view), QStringList{QStringLiteral("Save image...")});

    view.nodeFor(crop)->setSelected(true);
    QCOMPARE(offered(view), (QStringList{QStringLiteral("Add crop action"), QStringLiteral("Add remove action"),
                                         QStringLiteral("Add join action"),
                                         QStringLiteral("Add irradiation action"),
                                         QStringLiteral("Delete selection")}));
    QCOMPARE(reported(selection), crop);
    for (QAction* a : view.actions())
        QVERIFY2(!a->icon().isNull(), qPrintable(a->text()));

    // setSelected adds to the selection, so both nodes are now selected. With two there is no
    // single place to insert an action, and only deletion is offered.
    view.nodeFor(m.root()->inputs().first())->setSelected(true);
    QCOMPARE(offered(view), QStringList{QStringLiteral("Delete selection")});
    QVERIFY(!selection.isEmpty());
    QCOMPARE(reported(selection), static_cast<ManipulationAction*>(nullptr));

    view.scene()->clearSelection();
    QCOMPARE(offered(view), QStringList{QStringLiteral("Save image...")});
    QCOMPARE(reported(selection), static_cast<ManipulationAction*>(nullptr));
}

void TestManipulationGraphView::clickSelectsOnRelease()
{
    Manipulation m(nullptr);
    CropAction* crop = m.insertCropAfter(m.root());
    ManipulationGraphView view(&m, nullptr);
    view.resize(300, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Fitting the graph first brings the node into the viewport, so the mapped click position lies
    // inside it.
    view.fitView();

    QWidget* viewport = view.viewport();
    const QPoint at = view.mapFromScene(view.nodeFor(crop)->pos());
    test::sendMouse(viewport, QEvent::MouseButtonPress, at, Qt::LeftButton);
    QVERIFY(!view.nodeFor(crop)->isSelected());
    test::sendMouse(viewport, QEvent::MouseButtonRelease, at, Qt::NoButton);
    QVERIFY(view.nodeFor(crop)->isSelected());

    // Control and a click on the other node selects both.
    const QPoint leaf = view.mapFromScene(view.nodeFor(m.root()->inputs().first())->pos());
    test::sendMouse(viewport, QEvent::MouseButtonPress, leaf, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    test::sendMouse(viewport, QEvent::MouseButtonRelease, leaf, Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    QCOMPARE(view.scene()->selectedItems().size(), 2);
}

void TestManipulationGraphView::addedAreaActionGetsTheSquareAndIsSelected_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("remove") << int(ManipulationAction::KindRemove);
    QTest::newRow("crop") << int(ManipulationAction::KindCrop);
    QTest::newRow("irradiation") << int(ManipulationAction::KindIrradiation);
}

void TestManipulationGraphView::addedAreaActionGetsTheSquareAndIsSelected()
{
    QFETCH(int, kind);

    Manipulation m(nullptr);
    ManipulationAction* leaf = m.root();
    ManipulationGraphView view(&m, nullptr);
    QSignalSpy changed(&view, &ManipulationGraphView::signManipulationGraphChanged);
    SelectionLog selection(&view);
    // The add actions work on the single selected node, so it is selected before the trigger. This
    // already sends a report to the log, which is why the last one is compared later.
    view.nodeFor(leaf)->setSelected(true);

    QAction* add = kind == ManipulationAction::KindRemove ? view.addRemoveAction
                   : kind == ManipulationAction::KindCrop ? view.addCropAction
                                                          : view.addIrradiationAction;
    add->trigger();

    ManipulationAction* root = m.root();
    QCOMPARE(int(root->kind()), kind);
    QCOMPARE(root->inputs().first(), leaf);
    // The cast is valid because the kind was checked above and a failed QCOMPARE leaves the test.
    // The default area is a square of side 100 centred on the origin, and its corners must come in
    // this order.
    QCOMPARE(static_cast<AreaAction*>(root)->areaPolygon(),
             (QVector<QPointF>{{50, 50}, {-50, 50}, {-50, -50}, {50, -50}}));
    QCOMPARE(changed.count(), 1);
    QVERIFY(view.nodeFor(root)->isSelected());
    QCOMPARE(view.scene()->selectedItems().size(), 1);
    QCOMPARE(reported(selection), root);
    QCOMPARE(view.nodeFor(root)->outlineColour(), QColor(Qt::red));
    // The leaf was the root at (0, 0); the new action takes that place and pushes it up one level.
    QCOMPARE(view.nodeFor(leaf)->pos(), QPointF(0, 75));
}

// The crop goes into the middle of a path, giving remove, crop, join. The root does not change,
// and the links have to agree in both directions, from consumer to input and back.
void TestManipulationGraphView::cropAfterInnerActionFeedsItsFormerConsumer()
{
    Manipulation m(nullptr);
    RemoveAction* inner = m.insertRemoveAfter(m.root());
    JoinAction* join = m.insertJoinAfter(inner, wildType());
    ManipulationGraphView view(&m, nullptr);

    view.nodeFor(inner)->setSelected(true);
    view.addCropAction->trigger();

    QCOMPARE(m.root(), join);
    CropAction* crop = dynamic_cast<CropAction*>(join->fromAction1());
    QVERIFY(crop);
    QCOMPARE(crop->fromAction(), inner);
    QCOMPARE(crop->consumer(), join);
    QCOMPARE(inner->consumer(), crop);
    QCOMPARE(view.nodeFor(crop)->pos(), QPointF(-50, 75));
    QCOMPARE(view.nodeFor(inner)->pos(), QPointF(-50, 150));
    QVERIFY(view.nodeFor(crop)->isSelected());
}

void TestManipulationGraphView::addedJoinTakesTheDefaultMorphology()
{
    // The dataset is new and gets one stored morphology, so that one has Id 1, the id expected
    // below.
    std::unique_ptr<DB> db = test::datasetWithMorphologies(QStringLiteral("graph.dat"),
                                                           {QStringLiteral("First stored")});
    QVERIFY(db);
    {
        // The manipulation and the view were given the raw database pointer; this block destroys
        // them before db.reset().
        Manipulation m(db.get());
        ManipulationAction* leaf = m.root();
        ManipulationGraphView view(&m, db.get());
        view.nodeFor(leaf)->setSelected(true);
        view.addJoinAction->trigger();

        JoinAction* join = dynamic_cast<JoinAction*>(m.root());
        QVERIFY(join);
        QCOMPARE(join->fromAction1(), leaf);
        MorphologyAction* added = dynamic_cast<MorphologyAction*>(join->fromAction2());
        QVERIFY(added);
        QCOMPARE(added->morphology()->id(), 1);
        QCOMPARE(added->morphology()->name(), QStringLiteral("First stored"));
        QVERIFY(view.nodeFor(join)->isSelected());
        QCOMPARE(view.nodeFor(leaf)->pos(), QPointF(-50, 75));
        QCOMPARE(view.nodeFor(added)->pos(), QPointF(50, 75));
    }
    db.reset();
}

void TestManipulationGraphView::deletingTheOnlyMorphologyActionIsRefused()
{
    Manipulation m(nullptr);
    ManipulationAction* root = m.root();
    ManipulationGraphView view(&m, nullptr);
    QSignalSpy changed(&view, &ManipulationGraphView::signManipulationGraphChanged);
    view.nodeFor(root)->setSelected(true);
    view.deleteSelectionAction->trigger();

    QCOMPARE(m.root(), root);
    QCOMPARE(m.actions().size(), 1);
    // The signal comes once even though the graph is unchanged, so a receiver must not take it as
    // proof of an edit.
    QCOMPARE(changed.count(), 1);
    QVERIFY(view.nodeFor(root));
    // The refused deletion also drops the selection, which leaves only the image action.
    QCOMPARE(offered(view), QStringList{QStringLiteral("Save image...")});
}

void TestManipulationGraphView::deletingSeveralNodes()
{
    // Deleting a join together with a node of its second input: the join's
    // removal already takes that input away; its own deletion is refused.
    Manipulation m(nullptr);
    // Five actions result: the leaf feeds the join directly, the second morphology feeds it
    // through the crop, and the remove action is the root. Deletion has to bring these down to the
    // leaf alone.
    ManipulationAction* leaf = m.root();
    JoinAction* join = m.insertJoinAfter(leaf, wildType());
    CropAction* crop = m.insertCropAfter(join->fromAction2());
    RemoveAction* remove = m.insertRemoveAfter(join);
    ManipulationGraphView view(&m, nullptr);
    QSignalSpy changed(&view, &ManipulationGraphView::signManipulationGraphChanged);

    view.nodeFor(remove)->setSelected(true);
    view.nodeFor(join)->setSelected(true);
    view.nodeFor(crop)->setSelected(true);
    view.deleteSelection();

    QCOMPARE(m.root(), leaf);
    QCOMPARE(m.actions().size(), 1);
    // One signal covers the whole deletion, not one per selected node.
    QCOMPARE(changed.count(), 1);
    QVERIFY(view.nodeFor(leaf));
    QVERIFY(!view.nodeFor(join));
    QCOMPARE(view.nodeFor(leaf)->outlineColour(), QColor(Qt::red));
}

void TestManipulationGraphView::setManipulationAndClear()
{
    Manipulation a(nullptr);
    Manipulation b(nullptr);
    CropAction* crop = b.insertCropAfter(b.root());
    ManipulationGraphView view(&a, nullptr);
    view.nodeFor(a.root())->setSelected(true);
    SelectionLog selection(&view);

    view.setManipulation(&b);
    QVERIFY(!view.nodeFor(a.root()));
    QVERIFY(view.nodeFor(crop));
    QCOMPARE(offered(view), QStringList{QStringLiteral("Save image...")});
    QCOMPARE(reported(selection), static_cast<ManipulationAction*>(nullptr));

    // Clearing drops the view's manipulation and its nodes, while b itself stays with the test.
    view.clear();
    QVERIFY(!view.manipulation());
    QVERIFY(view.scene()->items().isEmpty());
}

void TestManipulationGraphView::rightButtonSelectsTheNodeUnderIt()
{
    Manipulation m(nullptr);
    ManipulationAction* leaf = m.root();
    RemoveAction* remove = m.insertRemoveAfter(leaf);
    ManipulationGraphView view(&m, nullptr);
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Starting with the leaf selected serves both cases: it must stay selected for a point on
    // empty space and be replaced for a point on another node.
    view.selectAction(leaf);
    // Over empty space nothing changes.
    view.selectNodeForMenu(QPoint(1, 1));
    QVERIFY(view.nodeFor(leaf)->isSelected());
    // Over the unselected remove node: it alone is selected, as its menu needs.
    const QPoint onRemove = view.mapFromScene(view.nodeFor(remove)->sceneBoundingRect().center());
    view.selectNodeForMenu(onRemove);
    QVERIFY(view.nodeFor(remove)->isSelected());
    QVERIFY(!view.nodeFor(leaf)->isSelected());
    // Replacing rather than adding matters: with two nodes selected the menu would offer deletion
    // only.
    QCOMPARE(view.scene()->selectedItems().size(), 1);
}

QTEST_MAIN(TestManipulationGraphView)
#include "tst_manipulationgraphview.moc"
