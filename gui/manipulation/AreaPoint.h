#pragma once

// A graphics item: GUI thread only. It belongs to its scene; the area point
// it edits belongs to the area action and must outlive the handle.

#include <QGraphicsEllipseItem>
#include <QObject>

namespace Vermalia {

class ActionAreaPoint;

// A draggable yellow handle for one vertex of an action's area. Every move
// is written into the area point as proposed (no snapping, no limits).
class AreaPoint : public QObject, public QGraphicsEllipseItem
{
    Q_OBJECT

public:
    explicit AreaPoint(ActionAreaPoint* point, QGraphicsItem* parent = nullptr);
    ~AreaPoint() override;

    ActionAreaPoint* areaPoint() const { return point; }

signals:
    void pointChanged();

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    ActionAreaPoint* point;
    bool updating = false;
};

} // namespace Vermalia
