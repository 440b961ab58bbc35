/*
 * Implements drag handles that turn a mouse position into a region radius, an organ rotation or a
 * line organ's end vector. Positions are relative to the parent node, whose centre is the origin.
 * place() goes from the record to the handle and itemChange() goes back: it constrains the
 * proposed point, writes the record and returns the point to use, and once the item has moved it
 * reports the change to the view. The updating flag keeps a move made by place() from being taken
 * for a drag.
 */
#include "gui/morphology/MGLever.h"

#include "drawing/Geometry.h"
#include "gui/morphology/MGNode.h"
#include "gui/morphology/MorphoGraphView.h"
#include "records/Organ.h"
#include "records/Region.h"
#include "records/RegionParam.h"

#include <QBrush>
#include <QGraphicsLineItem>
#include <QPen>

#include <algorithm>

namespace Vermalia {

using namespace Geometry;

namespace {

// A radius handle sits this far beyond the radius (radius 0 at 25).
const double radiusOffset = 25.0;
// Guide lines of radius handles start at the region node's circle.
const double regionCircle = 20.0;
// The distance of a spot organ's handle, and also where the guide of a line organ's handle starts.
const double rotationDistance = 15.0;
// An end handle sits this far beyond its end vector.
const double endOffset = 18.5;

// As a child of the handle the guide moves and is deleted with it. It accepts no mouse buttons, so
// a press on the line goes to whatever lies beneath.
QGraphicsLineItem* makeGuide(QGraphicsItem* handle, const QColor& colour)
{
    auto* guide = new QGraphicsLineItem(handle);
    guide->setPen(QPen(colour, 1, Qt::DotLine));
    guide->setFlag(QGraphicsItem::ItemStacksBehindParent);
    guide->setAcceptedMouseButtons(Qt::NoButton);
    return guide;
}

} // namespace

// --- MGRegionLever --------------------------------------------------------

MGRegionLever::MGRegionLever(MorphoGraphView* view_, MGRegion* node_, int k_)
    : QGraphicsEllipseItem(-5, -5, 10, 10, node_)
    , view(view_)
    , node(node_)
    , region(node_->region())
    , k(k_)
{
    setPen(QPen(Qt::black, 1));
    setBrush(QColor(255, 0, 0));
    setZValue(-1.0);
    // Without ItemSendsGeometryChanges, itemChange() would get no position changes and a drag
    // would not reach the record.
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
    guide = makeGuide(this, QColor(255, 0, 0));
    place();
}

MGRegionLever::~MGRegionLever() = default;

void MGRegionLever::place()
{
    const QList<RegionParam*>& params = region->params();
    // A missing parameter counts as radius 0 and puts the handle at 25; a radius of 40 puts it at
    // 65.
    radius = k < params.size() ? params[k]->value : 0.0;
    angle = node->radiusDirection(k);
    // With the flag set, itemChange() neither writes the record nor moves the guide, so the guide
    // is updated by hand below.
    updating = true;
    setPos((radiusOffset + radius) * dir(angle));
    updating = false;
    updateGuide();
}

// The guide runs from the node's circle to the handle, in handle coordinates.
void MGRegionLever::updateGuide()
{
    const QPointF d = dir(angle);
    // Subtracting pos() converts from node to handle coordinates: with d = (1, 0) and the handle
    // at (65, 0), the line runs from (-45, 0) to the origin.
    guide->setLine(QLineF(regionCircle * d - pos(), QPointF(0.0, 0.0)));
}

QVariant MGRegionLever::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemPositionChange && !updating) {
        const QPointF d = dir(angle);
        // Only the part of the drag along the radius direction counts. With d = (1, 0), a drag to
        // (50, 30) gives radius 25 and returns (50, 0), while (10, 30) is held at 25 and gives
        // radius 0.
        const double projection = std::max(dot(value.toPointF(), d), radiusOffset);
        radius = projection - radiusOffset;
        region->setParam(k, radius);
        return projection * d;
    }
    if (change == ItemPositionHasChanged && !updating) {
        // pos() is the new position only at this stage; during ItemPositionChange it was still the
        // old one.
        updateGuide();
        view->emitMorphologyChanged();
    }
    if (change == ItemSelectedHasChanged)
        view->organSelectionChanged(node, value.toBool());
    return QGraphicsEllipseItem::itemChange(change, value);
}

// --- MGSpotOrganLever -----------------------------------------------------

MGSpotOrganLever::MGSpotOrganLever(MorphoGraphView* view_, MGSpotOrgan* node_)
    : QGraphicsEllipseItem(-3.5, -3.5, 7, 7, node_)
    , view(view_)
    , node(node_)
{
    setPen(QPen(Qt::black, 1));
    setBrush(QColor(0, 0, 255));
    setZValue(1.0);
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
    place();
}

MGSpotOrganLever::~MGSpotOrganLever() = default;

void MGSpotOrganLever::place()
{
    updating = true;
    setPos(rotationDistance * dir(node->spotOrgan()->rot));
    updating = false;
}

QVariant MGSpotOrganLever::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemPositionChange && !updating) {
        // Only the direction of the drag is used. Whether the mouse is 3 or 300 away, the handle
        // returns to 15.
        const double a = angleOf(value.toPointF());
        node->spotOrgan()->rot = a;
        return rotationDistance * dir(a);
    }
    if (change == ItemPositionHasChanged && !updating)
        view->emitMorphologyChanged();
    // Selection is reported for the region node, not for the organ node that carries the handle.
    if (change == ItemSelectedHasChanged)
        view->organSelectionChanged(node->regionNode(), value.toBool());
    return QGraphicsEllipseItem::itemChange(change, value);
}

// --- MGLineOrganEnd -------------------------------------------------------

MGLineOrganEnd::MGLineOrganEnd(MorphoGraphView* view_, MGLineOrgan* node_, int end)
    : QGraphicsEllipseItem(-3.5, -3.5, 7, 7, node_)
    , view(view_)
    , node(node_)
    , which(end)
{
    setPen(QPen(Qt::black, 1));
    setBrush(QColor(0x80, 0x80, 0x00));
    setZValue(0.0);
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
    guide = makeGuide(this, QColor(0x80, 0x80, 0x00));
    place();
}

MGLineOrganEnd::~MGLineOrganEnd() = default;

void MGLineOrganEnd::place()
{
    const LineOrgan* organ = node->lineOrgan();
    const QPointF e = which == 1 ? organ->end1 : organ->end2;
    const QPointF u = unit(e);
    QPointF p;
    // A null direction gives nothing to extend, so the two ends go to opposite sides on the y axis
    // and do not cover each other. Otherwise an end vector of length 30 puts the handle at 48.5.
    if (u.isNull())
        p = QPointF(0.0, which == 1 ? endOffset : -endOffset);
    else
        p = e + endOffset * u;
    updating = true;
    setPos(p);
    updating = false;
    updateGuide();
}

// The guide runs from the organ node's circle to the handle, in handle coordinates.
void MGLineOrganEnd::updateGuide()
{
    const QPointF p = pos();
    // For a handle at (48.5, 0) the line starts at (-33.5, 0) in handle coordinates, which is 15
    // from the node's centre.
    guide->setLine(QLineF(rotationDistance * unit(p) - p, QPointF(0.0, 0.0)));
}

QVariant MGLineOrganEnd::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemPositionChange && !updating) {
        const QPointF p = value.toPointF();
        const double a = angleOf(p);
        // A drag to distance 48.5 stores a vector of length 30. One to distance 10 is held at 18.5
        // and stores a zero vector, which keeps no direction, so a later place() uses the default
        // side.
        const double l = std::max(length(p), endOffset);
        const QPointF e = (l - endOffset) * dir(a);
        LineOrgan* organ = node->lineOrgan();
        if (which == 1)
            organ->end1 = e;
        else
            organ->end2 = e;
        return l * dir(a);
    }
    if (change == ItemPositionHasChanged && !updating) {
        updateGuide();
        view->emitMorphologyChanged();
    }
    if (change == ItemSelectedHasChanged)
        view->organSelectionChanged(node->regionNode(), value.toBool());
    return QGraphicsEllipseItem::itemChange(change, value);
}

} // namespace Vermalia
