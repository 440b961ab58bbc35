/*
 * Shows a manipulation's action tree as linked nodes and edits it through the context menu. The
 * scene is never patched: each edit changes the manipulation, then rebuild() recreates all nodes
 * in two passes, one counting the leaves and one placing the nodes by those counts. Selection
 * drives the rest, since a change runs updateActions(), which swaps the menu entries and announces
 * the selected action. While rebuilding is set updateActions() does nothing, so code that rebuilds
 * must see to the menu afterwards.
 */
#include "gui/manipulation/ManipulationGraphView.h"

#include "gui/manipulation/EDGAction.h"
#include "records/ActionAreaPoint.h"
#include "records/Manipulation.h"
#include "records/ManipulationAction.h"
#include "records/TypeCatalogue.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QIcon>
#include <QPen>

namespace Vermalia {

namespace {

QAction* makeAction(const char* icon, const QString& text, QObject* parent)
{
    return new QAction(QIcon(QLatin1String(":/Images/famfamfam_silk_icons/") + QLatin1String(icon)), text,
                       parent);
}

// Seeds a new area with a 100 by 100 square centred on the origin, its corners listed in order
// around the edge so the outline does not cross itself.
void giveSquareArea(AreaAction* action)
{
    if (!action)
        return;
    const QPointF square[] = {{50, 50}, {-50, 50}, {-50, -50}, {50, -50}};
    for (const QPointF& p : square)
        action->insertAreaPoint(p);
}

} // namespace

ManipulationGraphView::ManipulationGraphView(Manipulation* manipulation, DB* db_, QWidget* parent)
    : ZoomGraphicsView(parent, true, true)
    , manipulation_(manipulation)
    , db(db_)
{
    addRemoveAction = makeAction("shape_square_delete.png", tr("Add remove action"), this);
    addCropAction = makeAction("shape_square.png", tr("Add crop action"), this);
    addJoinAction = makeAction("shape_move_backwards.png", tr("Add join action"), this);
    addIrradiationAction = makeAction("transmit.png", tr("Add irradiation action"), this);
    deleteSelectionAction = makeAction("delete.png", tr("Delete selection"), this);
    connect(addRemoveAction, &QAction::triggered, this, &ManipulationGraphView::addRemoveAction2SelecNode);
    connect(addCropAction, &QAction::triggered, this, &ManipulationGraphView::addCropAction2SelecNode);
    connect(addJoinAction, &QAction::triggered, this, &ManipulationGraphView::addJoinAction2SelecNode);
    connect(addIrradiationAction, &QAction::triggered, this,
            &ManipulationGraphView::addIrradiationAction2SelecNode);
    connect(deleteSelectionAction, &QAction::triggered, this, &ManipulationGraphView::deleteSelection);
    // With this policy the menu shows whatever actions() holds, which is why updateActions() adds
    // and removes actions on the view itself.
    setContextMenuPolicy(Qt::ActionsContextMenu);

    connect(scene_, &QGraphicsScene::selectionChanged, this, &ManipulationGraphView::updateActions);
    rebuild();
    updateActions();
}

ManipulationGraphView::~ManipulationGraphView()
{
    // The scene is reached through the base class and still exists here; cutting the connection
    // keeps a late selectionChanged from calling into a half-destroyed view.
    disconnect(scene_, nullptr, this, nullptr);
}

void ManipulationGraphView::selectNodeForMenu(const QPoint& viewportPos)
{
    for (QGraphicsItem* item : items(viewportPos)) {
        auto* node = dynamic_cast<EDGAction*>(item);
        if (!node)
            continue;
        // A node that is already selected keeps the whole selection, so a right click on one of
        // several selected nodes still offers to delete them all.
        if (!node->isSelected()) {
            scene_->clearSelection();
            node->setSelected(true);
        }
        return;
    }
}

bool ManipulationGraphView::viewportEvent(QEvent* event)
{
    // The selection must change before the base class opens the menu, because the entries are
    // chosen from it.
    if (event->type() == QEvent::ContextMenu)
        selectNodeForMenu(static_cast<QContextMenuEvent*>(event)->pos());
    return ZoomGraphicsView::viewportEvent(event);
}

EDGAction* ManipulationGraphView::nodeFor(const ManipulationAction* action) const
{
    return nodes.value(action, nullptr);
}

void ManipulationGraphView::selectAction(ManipulationAction* action)
{
    EDGAction* node = nodeFor(action);
    if (!node)
        return;
    scene_->clearSelection();
    node->setSelected(true);
}

void ManipulationGraphView::clear()
{
    rebuilding = true;
    // Clearing the scene deletes the nodes, so the map pointing to them has to be emptied with it.
    scene_->clear();
    nodes.clear();
    leafCounts.clear();
    manipulation_ = nullptr;
    rebuilding = false;
    updateActions();
}

void ManipulationGraphView::setManipulation(Manipulation* manipulation)
{
    manipulation_ = manipulation;
    rebuild();
    updateActions();
}

void ManipulationGraphView::rebuild()
{
    // Emptying the scene may report a selection change while nodes and counts are half built; the
    // flag keeps updateActions() from acting on it.
    rebuilding = true;
    scene_->clear();
    nodes.clear();
    leafCounts.clear();
    if (manipulation_ && manipulation_->root()) {
        ManipulationAction* root = manipulation_->root();
        createNodes(root)->setOutlineColour(Qt::red);
        place(root, QPointF(0, 0));
    }
    fitView();
    rebuilding = false;
}

// Creates the nodes depth first and records how many morphologies feed each action: a morphology
// counts 1, any other action the sum of its inputs.
EDGAction* ManipulationGraphView::createNodes(ManipulationAction* action)
{
    EDGAction* node = new EDGAction(action, this);
    scene_->addItem(node);
    // Entered before the inputs are visited, so an action met again further down does not get a
    // second node.
    nodes.insert(action, node);
    int leaves = action->kind() == ManipulationAction::KindMorphology ? 1 : 0;
    for (ManipulationAction* input : action->inputs()) {
        if (!input || nodes.contains(input))
            continue;
        createNodes(input);
        leaves += leafCounts.value(input);
    }
    leafCounts.insert(action, leaves);
    return node;
}

// Puts each input 75 units from its action in y. A join also spreads its inputs sideways by 50
// units per leaf: with a two-morphology join as first input and a morphology as second, they land
// at x = -100 and 50, and the inner join's own inputs at -150 and -50, so none overlap.
void ManipulationGraphView::place(ManipulationAction* action, const QPointF& at)
{
    nodes.value(action)->setPos(at);
    const QList<ManipulationAction*> inputs = action->inputs();
    for (int i = 0; i < inputs.size(); ++i) {
        ManipulationAction* input = inputs.at(i);
        if (!input || !nodes.contains(input))
            continue;
        QPointF to = at + QPointF(0, 75);
        if (action->kind() == ManipulationAction::KindJoin)
            to += QPointF((i == 0 ? -50.0 : 50.0) * leafCounts.value(input), 0);
        QGraphicsLineItem* line = scene_->addLine(QLineF(at, to), QPen(Qt::black, 1));
        // Lines run from centre to centre, so they go behind the circles that cover their ends.
        line->setZValue(-1);
        place(input, to);
    }
}

void ManipulationGraphView::updateActions()
{
    if (rebuilding)
        return;
    // Works on a copy of the list, since removeAction() changes the view's own.
    const QList<QAction*> current = actions();
    for (QAction* a : current)
        removeAction(a);

    const QList<QGraphicsItem*> selected = scene_->selectedItems();
    if (selected.isEmpty()) {
        addAction(saveImageAction);
        emit signActionSelecChanged(nullptr);
    } else if (selected.size() > 1) {
        addAction(deleteSelectionAction);
        emit signActionSelecChanged(nullptr);
    } else {
        addAction(addCropAction);
        addAction(addRemoveAction);
        addAction(addJoinAction);
        addAction(addIrradiationAction);
        addAction(deleteSelectionAction);
        emit signActionSelecChanged(selectedAction());
    }
}

// Gives null unless exactly one node is selected, which is how the add slots turn into no-ops for
// an empty or multiple selection.
ManipulationAction* ManipulationGraphView::selectedAction() const
{
    const QList<QGraphicsItem*> selected = scene_->selectedItems();
    if (selected.size() != 1)
        return nullptr;
    EDGAction* node = dynamic_cast<EDGAction*>(selected.first());
    return node ? node->action() : nullptr;
}

// The rebuild comes first because the added action has no node until then. Selecting it last
// triggers updateActions(), which refreshes the menu and announces the new action.
void ManipulationGraphView::edited(ManipulationAction* added)
{
    rebuild();
    emit signManipulationGraphChanged();
    selectAction(added);
}

void ManipulationGraphView::addRemoveAction2SelecNode()
{
    ManipulationAction* action = selectedAction();
    if (!action || !manipulation_)
        return;
    RemoveAction* added = manipulation_->insertRemoveAfter(action);
    giveSquareArea(added);
    edited(added);
}

void ManipulationGraphView::addCropAction2SelecNode()
{
    ManipulationAction* action = selectedAction();
    if (!action || !manipulation_)
        return;
    CropAction* added = manipulation_->insertCropAfter(action);
    giveSquareArea(added);
    edited(added);
}

void ManipulationGraphView::addIrradiationAction2SelecNode()
{
    ManipulationAction* action = selectedAction();
    if (!action || !manipulation_)
        return;
    IrradiationAction* added = manipulation_->insertIrradiationAfter(action);
    giveSquareArea(added);
    edited(added);
}

void ManipulationGraphView::addJoinAction2SelecNode()
{
    ManipulationAction* action = selectedAction();
    if (!action || !manipulation_)
        return;
    // A join takes two pieces, so a default morphology is supplied for the other one; there is no
    // area to seed.
    JoinAction* added = manipulation_->insertJoinAfter(action, TypeCatalogue::instance()->defaultMorphology(db));
    edited(added);
}

void ManipulationGraphView::deleteSelection()
{
    if (!manipulation_)
        return;
    // The actions are collected first, because clearing the selection would leave nothing to read.
    QList<ManipulationAction*> doomed;
    for (QGraphicsItem* item : scene_->selectedItems()) {
        if (EDGAction* node = dynamic_cast<EDGAction*>(item))
            doomed.append(node->action());
    }
    // This announces a null selection while the actions still exist, so listeners can let go of
    // them before the removal. It also resets the menu, so no updateActions() is needed after the
    // rebuild.
    scene_->clearSelection();
    // A removal may already have taken a later action out of the tree (a
    // join's second input); removeAction refuses those.
    for (ManipulationAction* action : doomed)
        manipulation_->removeAction(action);
    rebuild();
    emit signManipulationGraphChanged();
}

} // namespace Vermalia
