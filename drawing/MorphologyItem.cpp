/*
 * Builds a tree of graphics items from a temporary MorphologyDrawing, which supplies the shapes,
 * positions and stacking values. Region items and bands become children of this item, and spots
 * become children of their region's item, so each is clipped by its parent's shape. Region items
 * are made first, in the drawing's order, and a second loop adds the organs by index. Flat
 * colours, pens and z values have to match paintFlat() and flatItemsRect(), which reproduce this
 * tree without a scene.
 */
#include "drawing/MorphologyItem.h"

#include "drawing/MorphologyDrawing.h"

#include <QBrush>
#include <QPen>
#include <QRadialGradient>

namespace Vermalia {

MorphologyItem::MorphologyItem(const Morphology* morphology, QGraphicsItem* parent, bool flat_)
    : QGraphicsPathItem(parent)
    , flat(flat_)
{
    setFlag(ItemClipsChildrenToShape);
    // The shape used for clipping includes the pen's stroke, so without a pen the clip is exactly
    // the body path.
    if (flat)
        setPen(Qt::NoPen);
    setBrush(Qt::NoBrush);

    const MorphologyDrawing drawing(morphology, flat);
    // Runs parallel to drawing.regions, so the second loop finds a region's item by its index.
    QList<QGraphicsPathItem*> ordered;
    for (const MorphologyDrawing::RegionShape& shape : drawing.regions) {
        QGraphicsPathItem* item = new QGraphicsPathItem(shape.outline, this);
        item->setFlag(ItemClipsChildrenToShape);
        // Below the bands' 5, so bands cover the regions whichever was made first.
        item->setZValue(-5);
        if (flat) {
            item->setPen(Qt::NoPen);
            item->setBrush(MorphologyDrawing::strongColour(shape.typeId));
        } else {
            item->setPen(QPen(Qt::black, 1));
            QRadialGradient gradient(shape.gradientCentre, shape.gradientRadius, shape.gradientCentre);
            gradient.setColorAt(0, MorphologyDrawing::strongColour(shape.typeId));
            gradient.setColorAt(1, MorphologyDrawing::lightColour(shape.typeId));
            item->setBrush(gradient);
        }
        item->setPos(shape.pos);
        regionShapes.insert(shape.region, item);
        ordered.append(item);
    }

    // boundingRect() returns this field, so the item must announce the change before it is
    // assigned.
    prepareGeometryChange();
    bounds = drawing.bounds;
    setPath(drawing.body);

    int band = 0;
    for (int i = 0; i < drawing.regions.size(); ++i) {
        const MorphologyDrawing::RegionShape& shape = drawing.regions.at(i);
        QGraphicsPathItem* regionItem = ordered.at(i);
        for (const MorphologyDrawing::Spot& spot : shape.spots) {
            // Every kind must set this pointer, as it is used without a check after the switch.
            QAbstractGraphicsShapeItem* organ = nullptr;
            switch (spot.kind) {
            case MorphologyDrawing::SpotKind::Eye: {
                QGraphicsEllipseItem* eye = new QGraphicsEllipseItem(MorphologyDrawing::eyeRect(), regionItem);
                eye->setPen(Qt::NoPen);
                eye->setBrush(flat ? QColor(Qt::cyan) : QColor(Qt::white));
                if (!flat) {
                    // A child of the eye, so it turns with it. Shifted by 5, it spans x = 0 to 10
                    // and touches the eye's right edge. Being black, it would match no field in
                    // the flat style.
                    QGraphicsEllipseItem* pupil = new QGraphicsEllipseItem(MorphologyDrawing::pupilRect(), eye);
                    pupil->setPos(5, 0);
                    pupil->setZValue(2);
                    pupil->setBrush(QBrush(Qt::black));
                }
                organ = eye;
                break;
            }
            case MorphologyDrawing::SpotKind::Brain:
                organ = new QGraphicsEllipseItem(MorphologyDrawing::brainRect(), regionItem);
                organ->setPen(flat ? QPen(Qt::NoPen) : QPen(Qt::black, 1));
                organ->setBrush(QColor(Qt::green));
                break;
            case MorphologyDrawing::SpotKind::Pharynx:
                organ = new QGraphicsPathItem(MorphologyDrawing::pharynxPath(), regionItem);
                if (flat) {
                    organ->setPen(Qt::NoPen);
                    organ->setBrush(QColor(Qt::yellow));
                } else {
                    organ->setPen(QPen(Qt::black, 1));
                    organ->setBrush(Qt::NoBrush);
                }
                break;
            }
            organ->setPos(spot.pos);
            organ->setRotation(spot.rotation);
            organ->setZValue(spot.z);
        }
        // Bands are listed in region order, so this region's come next.
        for (; band < drawing.bands.size(); ++band) {
            const MorphologyDrawing::Band& b = drawing.bands.at(band);
            if (b.regionIndex != i)
                break;
            // The parent is the whole drawing, since b.pos is in its coordinates and a band may
            // leave its region's outline.
            QGraphicsPathItem* item = new QGraphicsPathItem(b.path, this);
            item->setPos(b.pos);
            item->setZValue(5);
            if (flat) {
                item->setPen(Qt::NoPen);
                item->setBrush(MorphologyDrawing::flatBandColour());
            } else {
                item->setPen(QPen(Qt::black, 1));
                item->setBrush(QColor(Qt::green));
            }
            lineOrgans.append(item);
        }
    }
}

// The hash and the list hold plain pointers; the base class deletes the child items.
MorphologyItem::~MorphologyItem() = default;

QRectF MorphologyItem::boundingRect() const
{
    return bounds;
}

} // namespace Vermalia
