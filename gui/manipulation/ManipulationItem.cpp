/*
 * Builds the picture of a manipulation's result by walking its action tree from the root down to
 * the starting pieces. buildPiece() calls itself for an action's inputs and wraps what they return
 * in a clip or a group, so each later step works on the shape its input ended up with. Inputs are
 * built without a parent and handed to the wrapper, which ties them to the item tree under the
 * ManipulationItem.
 */
#include "gui/manipulation/ManipulationItem.h"

#include "drawing/ClipPathItem.h"
#include "drawing/Geometry.h"
#include "drawing/MorphologyItem.h"
#include "records/ManipulationAction.h"

#include <QBrush>
#include <QGraphicsItemGroup>
#include <QGraphicsPathItem>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QTransform>

namespace Vermalia {

namespace {

// A group whose shape is the union of its children's shapes rather than its
// bounding rectangle, so that a cut or an irradiation after a join follows
// the joined pieces and not the box around them.
class PieceGroupItem : public QGraphicsItemGroup
{
public:
    explicit PieceGroupItem(QGraphicsItem* parent)
        : QGraphicsItemGroup(parent)
    {
    }

    QPainterPath shape() const override
    {
        // A geometric union: overlapping children (an irradiation overlay on
        // its piece) must not cancel out under the odd-even fill rule.
        QPainterPath united;
        // Each shape is in its child's own coordinates; mapping it to the group keeps a joined
        // piece's move and turn in the outline.
        for (QGraphicsItem* child : childItems())
            united = united.united(child->mapToParent(child->shape()));
        return united;
    }
};

// An empty polygon gives an empty path: a remove then takes nothing away and a crop leaves
// nothing.
QPainterPath areaPath(const AreaAction* action)
{
    QPainterPath path;
    const QVector<QPointF> polygon = action->areaPolygon();
    if (polygon.isEmpty())
        return path;
    path.addPolygon(QPolygonF(polygon));
    path.closeSubpath();
    return path;
}

QGraphicsItem* buildPiece(ManipulationAction* action, QGraphicsItem* parent)
{
    // A missing input becomes an item with an empty path, so the step above gets an empty shape
    // instead of a null pointer.
    if (!action)
        return new QGraphicsPathItem(parent);

    switch (action->kind()) {
    case ManipulationAction::KindMorphology:
        return new MorphologyItem(static_cast<MorphologyAction*>(action)->morphology(), parent, false);

    case ManipulationAction::KindRemove:
    case ManipulationAction::KindCrop: {
        AreaAction* area = static_cast<AreaAction*>(action);
        QGraphicsItem* input = buildPiece(area->fromAction(), nullptr);
        const QPainterPath piece = input->shape();
        const QPainterPath clip = action->kind() == ManipulationAction::KindRemove
                                      ? piece.subtracted(areaPath(area))
                                      : piece.intersected(areaPath(area));
        return new ClipPathItem(clip, input, parent);
    }

    case ManipulationAction::KindJoin: {
        JoinAction* join = static_cast<JoinAction*>(action);
        PieceGroupItem* group = new PieceGroupItem(parent);
        QGraphicsItem* first = buildPiece(join->fromAction1(), nullptr);
        QGraphicsItem* second = buildPiece(join->fromAction2(), nullptr);
        ManipulationItem::placeSecondPiece(second, join);
        group->addToGroup(first);
        group->addToGroup(second);
        return group;
    }

    case ManipulationAction::KindIrradiation: {
        AreaAction* area = static_cast<AreaAction*>(action);
        PieceGroupItem* group = new PieceGroupItem(parent);
        QGraphicsItem* input = buildPiece(area->fromAction(), nullptr);
        QGraphicsPathItem* overlay = new QGraphicsPathItem(areaPath(area).intersected(input->shape()));
        // A pen would widen the overlay's shape by its stroke, and later steps cut by that shape.
        overlay->setPen(Qt::NoPen);
        overlay->setBrush(ManipulationItem::irradiationColour());
        group->addToGroup(input);
        group->addToGroup(overlay);
        return group;
    }
    }
    return new QGraphicsPathItem(parent);
}

} // namespace

ManipulationItem::ManipulationItem(ManipulationAction* root, QGraphicsItem* parent)
    : QGraphicsItem(parent)
    , content(buildPiece(root, this))
{
}

ManipulationItem::~ManipulationItem() = default;

QRectF ManipulationItem::boundingRect() const
{
    return content->boundingRect();
}

QPainterPath ManipulationItem::shape() const
{
    return content->shape();
}

void ManipulationItem::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*)
{
}

// Qt turns an item about its own origin and then adds its position, so the position must already
// be the turned vector. With vect (10, 5) and 90 degrees, onGrid is (10, -5) and the position
// becomes (5, 10).
void ManipulationItem::placeSecondPiece(QGraphicsItem* piece, const JoinAction* join)
{
    const double degrees = Geometry::degrees(join->rot());
    const QPointF onGrid(join->vect().x(), -join->vect().y());
    piece->setPos(QTransform().rotate(degrees).map(onGrid));
    piece->setRotation(degrees);
}

// Undoes placeSecondPiece(): position (5, 10) at 90 degrees turns back to (10, -5), which gives
// (10, 5).
QPointF ManipulationItem::joinVectOf(const QGraphicsItem* piece)
{
    const QPointF onGrid = QTransform().rotate(-piece->rotation()).map(piece->pos());
    return QPointF(onGrid.x(), -onGrid.y());
}

QColor ManipulationItem::irradiationColour()
{
    return QColor(255, 254, 2, 150);
}

} // namespace Vermalia
