/*
 * Keeps a path and its bounding box and has Qt clip the children to shape(), so content shows only
 * inside the path while the item paints nothing.
 */
#include "drawing/ClipPathItem.h"

#include <QBrush>
#include <QPen>

namespace Vermalia {

ClipPathItem::ClipPathItem(const QPainterPath& clipPath_, QGraphicsItem* content, QGraphicsItem* parent)
    : QGraphicsPathItem(parent)
    , clipPath(clipPath_)
    , clipRect(clipPath_.boundingRect())
{
    if (content)
        content->setParentItem(this);
    setFlag(ItemClipsChildrenToShape);
    setPen(Qt::NoPen);
    setBrush(Qt::NoBrush);
}

ClipPathItem::~ClipPathItem() = default;

} // namespace Vermalia
