#pragma once

// A graphics item: GUI thread only. It owns its content item through the item
// tree (the content is re-parented into it) and draws nothing itself.

#include <QGraphicsPathItem>
#include <QPainterPath>
#include <QRectF>

namespace Vermalia {

// An invisible container that clips its content to a path, e.g. a morphology
// cut to the area of a remove or crop action.
class ClipPathItem : public QGraphicsPathItem
{
public:
    // content (may be null) becomes a child of the new item, which becomes a
    // child of parent.
    ClipPathItem(const QPainterPath& clipPath, QGraphicsItem* content, QGraphicsItem* parent = nullptr);
    ~ClipPathItem() override;

    QRectF boundingRect() const override { return clipRect; }
    QPainterPath shape() const override { return clipPath; }

private:
    QPainterPath clipPath;
    QRectF clipRect;
};

} // namespace Vermalia
