/*
 * Keeps an area point in step with its handle: each proposed move is written to the point and then
 * announced.
 */
#include "gui/manipulation/AreaPoint.h"

#include "records/ActionAreaPoint.h"

#include <QBrush>
#include <QPen>

namespace Vermalia {

AreaPoint::AreaPoint(ActionAreaPoint* point_, QGraphicsItem* parent)
    : QGraphicsEllipseItem(-5, -5, 10, 10, parent)
    , point(point_)
{
    setPen(QPen(Qt::black, 0));
    setBrush(QColor(255, 255, 0));
    setZValue(1);
    // Placing the handle on its point is not an edit, so it must not be written back or announced.
    updating = true;
    setPos(point->point());
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
    updating = false;
}

AreaPoint::~AreaPoint() = default;

QVariant AreaPoint::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemPositionChange && !updating) {
        // The value is the proposed position, while pos() still returns the old one.
        point->setPoint(value.toPointF());
        emit pointChanged();
    }
    return QGraphicsEllipseItem::itemChange(change, value);
}

} // namespace Vermalia
