/*
 * Lets the user edit an action's area as a polygon drawn over the piece that enters the action.
 * The action's area points are the data, and handles_ runs parallel to them, so index i means the
 * same vertex in both. Every edit changes the action first, then the handles, and then redraws
 * outline and shading from the action before areaChanged() is emitted. The context menu is rebuilt
 * from the number of selected handles.
 */
#include "gui/manipulation/AreaDesigner.h"

#include "gui/manipulation/AreaPoint.h"
#include "gui/manipulation/ManipulationItem.h"
#include "records/ActionAreaPoint.h"
#include "records/ManipulationAction.h"

#include <QAction>
#include <QBrush>
#include <QGraphicsPathItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsScene>
#include <QIcon>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

namespace Vermalia {

namespace {

QAction* makeAction(const QString& icon, const QString& text, const QString& shortcut, QObject* parent)
{
    QAction* action = new QAction(QIcon(icon), text, parent);
    action->setShortcut(QKeySequence(shortcut));
    return action;
}

} // namespace

AreaDesigner::AreaDesigner(const Style& style_, QWidget* parent)
    : ZoomGraphicsView(parent, true, true)
    , style(style_)
{
    setDragMode(QGraphicsView::RubberBandDrag);
    // With this policy the context menu consists of the actions added to the view, so
    // updateActions() controls the menu by adding and removing them.
    setContextMenuPolicy(Qt::ActionsContextMenu);

    createSquareAction = makeAction(QStringLiteral(":/Images/famfamfam_silk_icons/shape_handles.png"),
                                    style.createSquareText, QStringLiteral("Ctrl+S"), this);
    addPointAction = makeAction(QStringLiteral(":/Images/famfamfam_silk_icons/bullet_add.png"),
                                tr("&Add point"), QStringLiteral("Ctrl+A"), this);
    removePointAction = makeAction(QStringLiteral(":/Images/famfamfam_silk_icons/bullet_delete.png"),
                                   tr("&Remove point"), QStringLiteral("Ctrl+R"), this);
    // This shares Ctrl+R with the action above. updateActions() adds only one of the two at a
    // time, so the shortcut stays unambiguous.
    removePointsAction = makeAction(QStringLiteral(":/Images/famfamfam_silk_icons/bullet_delete.png"),
                                    tr("Remove points"), QStringLiteral("Ctrl+R"), this);
    connect(createSquareAction, &QAction::triggered, this, &AreaDesigner::createSquare);
    connect(addPointAction, &QAction::triggered, this, &AreaDesigner::addPoint);
    connect(removePointAction, &QAction::triggered, this, &AreaDesigner::removeSelectedPoint);
    connect(removePointsAction, &QAction::triggered, this, &AreaDesigner::removeSelectedPoints);

    QPen outlinePen(Qt::black, style.cosmeticOutline ? 0 : 1, Qt::DashLine);
    outline = new QGraphicsPolygonItem;
    outline->setPen(outlinePen);
    outline->setZValue(1);
    scene_->addItem(outline);

    shading = new QGraphicsPathItem;
    shading->setPen(Qt::NoPen);
    shading->setBrush(style.shadingColour);
    scene_->addItem(shading);

    connect(scene_, &QGraphicsScene::selectionChanged, this, &AreaDesigner::updateActions);
    updateActions();
}

AreaDesigner::~AreaDesigner()
{
    // The scene goes with the view; its selection signals must not reach a
    // half-destroyed designer.
    disconnect(scene_, nullptr, this, nullptr);
}

void AreaDesigner::setAreaAction(AreaAction* action_)
{
    // clear() also resets action to null, so it has to run before the assignment.
    clear();
    action = action_;
    if (!action) {
        updateActions();
        return;
    }

    content = new ManipulationItem(action->fromAction());
    // The piece lies at -1, below the shading at 0 and the outline and handles at 1.
    content->setZValue(-1);
    scene_->addItem(content);
    updateShading();

    for (int i = 0; i < action->areaPoints().size(); ++i)
        createHandle(i, i);
    updateOutline();
    fitView();
    updateActions();
}

void AreaDesigner::clear()
{
    // Deleting a selected handle can make the scene report a new selection. The flag holds back
    // updateActions() until everything is gone, and the menu is then rebuilt once.
    clearing = true;
    action = nullptr;
    // handles_ is emptied before the handles are deleted, so that it never holds a dangling
    // pointer.
    const QList<AreaPoint*> old = handles_;
    handles_.clear();
    for (AreaPoint* handle : old)
        delete handle;
    outline->setPolygon(QPolygonF());
    shading->setPath(QPainterPath());
    delete content;
    content = nullptr;
    clearing = false;
    updateActions();
}

void AreaDesigner::updateActions()
{
    if (clearing)
        return;
    const QList<QAction*> current = actions();
    for (QAction* a : current)
        removeAction(a);

    // With nothing selected, the square is offered only for an action that has no points yet;
    // otherwise, and also without an action, the image can be saved. One selected handle allows
    // adding and removing, several only removing.
    const int selected = selectedHandles().size();
    if (selected == 0) {
        if (action && action->areaPoints().isEmpty())
            addAction(createSquareAction);
        else
            addAction(saveImageAction);
    } else if (selected == 1) {
        addAction(addPointAction);
        addAction(removePointAction);
    } else {
        addAction(removePointsAction);
    }
}

void AreaDesigner::createSquare()
{
    if (!action)
        return;
    const QPointF square[] = {{50, 50}, {-50, 50}, {-50, -50}, {50, -50}};
    // The corners go round the square in order, so the outline does not cross itself. Each point
    // enters the action before its handle is made, because createHandle() looks the point up
    // there.
    for (const QPointF& p : square) {
        action->insertAreaPoint(p);
        const int index = action->areaPoints().size() - 1;
        createHandle(handles_.size(), index);
    }
    updateOutline();
    updateShading();
    updateActions();
    emit areaChanged();
}

void AreaDesigner::addPoint()
{
    const QList<AreaPoint*> selected = selectedHandles();
    if (!action || selected.size() != 1)
        return;
    const int i = selected.first()->areaPoint()->pointInd();
    const QPointF at = selected.first()->areaPoint()->point();
    QPointF added;
    if (handles_.size() == 1) {
        added = at + QPointF(25, 25);
    } else {
        // The last vertex is followed by the first. With the square from createSquare() and handle
        // 3 at (50, -50) selected, next is handle 0 at (50, 50), and the new point (50, 0) is
        // inserted at index 4. A lone point has no neighbour, so its new one is offset by 25 each
        // way.
        const AreaPoint* next = handles_.at(i + 1 < handles_.size() ? i + 1 : 0);
        added = (at + next->pos()) / 2.0;
    }
    // Point and handle are inserted at the same index, which keeps the two lists parallel.
    action->insertAreaPoint(added, i + 1);
    createHandle(i + 1, i + 1);
    updateOutline();
    updateShading();
    updateActions();
    emit areaChanged();
}

void AreaDesigner::removeSelectedPoint()
{
    const QList<AreaPoint*> selected = selectedHandles();
    if (!action || selected.size() != 1)
        return;
    removeHandle(selected.first());
    // A selection signal raised during the removal comes while the handle is still in handles_, so
    // the menu is rebuilt now that the list is right.
    updateActions();
    updateShading();
    emit areaChanged();
}

void AreaDesigner::removeSelectedPoints()
{
    const QList<AreaPoint*> selected = selectedHandles();
    if (!action || selected.isEmpty())
        return;
    // The loop runs over a separate list, because removeHandle() shortens handles_. Shading and
    // areaChanged() follow once for the whole batch.
    for (AreaPoint* handle : selected)
        removeHandle(handle);
    updateActions();
    updateShading();
    emit areaChanged();
}

void AreaDesigner::areaPointChanged()
{
    // This runs before the dragged handle has moved, but its area point already holds the new
    // position. The redraw therefore has to use the action's points and not the handles'
    // positions.
    updateOutline();
    updateShading();
    emit areaChanged();
}

AreaPoint* AreaDesigner::createHandle(int listIndex, int areaIndex)
{
    AreaPoint* handle = new AreaPoint(action->areaPoints().at(areaIndex));
    connect(handle, &AreaPoint::pointChanged, this, &AreaDesigner::areaPointChanged);
    scene_->addItem(handle);
    handles_.insert(listIndex, handle);
    return handle;
}

QList<AreaPoint*> AreaDesigner::selectedHandles() const
{
    QList<AreaPoint*> selected;
    for (AreaPoint* handle : handles_) {
        if (handle->isSelected())
            selected.append(handle);
    }
    return selected;
}

// The handle's point goes by its current index: earlier removals renumber
// the points after them.
void AreaDesigner::removeHandle(AreaPoint* handle)
{
    // removeItem() gives the item back to the caller, hence the delete at the end. The point's
    // index is read through the handle, so the handle must live until then. The shading is left to
    // the callers.
    scene_->removeItem(handle);
    action->removeAreaPoint(handle->areaPoint()->pointInd());
    handles_.removeOne(handle);
    updateOutline();
    delete handle;
}

void AreaDesigner::updateOutline()
{
    outline->setPolygon(action ? QPolygonF(action->areaPolygon()) : QPolygonF());
}

void AreaDesigner::updateShading()
{
    if (!action || !content) {
        shading->setPath(QPainterPath());
        return;
    }
    QPainterPath area;
    const QVector<QPointF> polygon = action->areaPolygon();
    if (!polygon.isEmpty()) {
        area.addPolygon(QPolygonF(polygon));
        // addPolygon() leaves the path open, so the last vertex is joined to the first here.
        area.closeSubpath();
    }
    const QPainterPath piece = content->shape();
    // For a piece 200 by 200 around the origin and the 100 by 100 starting square, OutsideArea
    // shades the surrounding 30000 square units and InsideArea the inner 10000. An empty area
    // shades the whole piece in the first case and nothing in the second.
    shading->setPath(style.shadedPart == ShadedPart::OutsideArea ? piece.subtracted(area)
                                                                 : piece.intersected(area));
}

} // namespace Vermalia
