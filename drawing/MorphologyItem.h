#pragma once

// A graphics item: build, show and destroy it on the GUI thread. It owns its
// child items through the item tree; the morphology is read only while the
// item is built (a snapshot) and must stay alive until then.

#include <QGraphicsPathItem>
#include <QHash>
#include <QList>

namespace Vermalia {

class Morphology;
class Region;

// A morphology drawn as a worm: one closed shape per region, the organs inside
// them, and the body outline (the sum of the region shapes) that clips
// everything. The normal style has outlines and gradients; the flat style
// (solid colours of MorphologyDrawing::flatColours, no outline, no pupil) is
// what the rasteriser reads back pixel by pixel.
class MorphologyItem : public QGraphicsPathItem
{
public:
    // A null morphology gives an empty item.
    MorphologyItem(const Morphology* morphology, QGraphicsItem* parent = nullptr, bool flat = false);
    ~MorphologyItem() override;

    // Union of every region item's bounding rectangle moved by its position.
    QRectF boundingRect() const override;

    bool isFlat() const { return flat; }
    // The item drawing each region (children of this item).
    const QHash<const Region*, QGraphicsPathItem*>& regionItems() const { return regionShapes; }
    // The nerve cord bands (children of this item, not of a region).
    const QList<QGraphicsPathItem*>& lineOrganItems() const { return lineOrgans; }

private:
    QHash<const Region*, QGraphicsPathItem*> regionShapes;
    QList<QGraphicsPathItem*> lineOrgans;
    QRectF bounds;
    bool flat;
};

} // namespace Vermalia
