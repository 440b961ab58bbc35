/*
 * Draws the lines of the graph and turns drags of the split handle into a new ratio in the record.
 * Geometry flows from the two node positions through updatePosition() to the line and then to the
 * handle, while a handle drag is projected onto the link and written back. The link has to stay at
 * the scene origin, because line ends and handle positions are scene coordinates. Focus on the
 * line or on its handle lifts both through one raised state.
 */
#include "gui/morphology/MGLink.h"

#include "drawing/Geometry.h"
#include "gui/morphology/MGNode.h"
#include "gui/morphology/MorphoGraphView.h"
#include "records/RegionsLink.h"

#include <QBrush>
#include <QPainter>
#include <QPen>
#include <QStyleOptionGraphicsItem>

#include <algorithm>

namespace Vermalia {

using namespace Geometry;

namespace {

// The line keeps clear of the node circles (radius 20 and 15, plus a margin).
const double regionGap = 21.0;
const double organGap = 16.0;

} // namespace

// --- MGLink ---------------------------------------------------------------

MGLink::MGLink(MorphoGraphView* view_, MGNode* first_, MGNode* second_, RegionsLink* record)
    : QGraphicsLineItem(nullptr)
    , view(view_)
    , first(first_)
    , second(second_)
    , record_(record)
{
    setZValue(-1.0);
    savedZ = -1.0;
    if (record_) {
        setPen(QPen(QColor(0x80, 0x00, 0x00), 1.5));
        setFlags(ItemIsMovable | ItemIsSelectable | ItemIsFocusable | ItemSendsGeometryChanges);
        lever_ = new MGLinkLever(view, this, record_);
    } else {
        setPen(QPen(Qt::darkRed, 1));
    }
    // Registration comes last: a region node answers by asking for record() and rebuilding its
    // radius handles. The line stays empty until updatePosition() is called.
    first->addLinkItem(this);
    second->addLinkItem(this);
}

MGLink::~MGLink()
{
    first->removeLinkItem(this);
    second->removeLinkItem(this);
}

// With region nodes 100 apart the line runs from 21 to 79. A region link needs more than 42
// between the centres and an organ attachment more than 37; otherwise the two gaps would meet, so
// the line is emptied and made transparent.
void MGLink::updatePosition()
{
    const QPointF a = first->scenePos();
    const QPointF b = second->scenePos();
    const QPointF u = unit(b - a);
    const double m = record_ ? regionGap : organGap;
    if (length(b - a) > regionGap + m) {
        setLine(QLineF(a + regionGap * u, b - m * u));
        setOpacity(fadeOpacity);
    } else {
        setLine(QLineF());
        setOpacity(0.0);
    }
    if (lever_)
        lever_->place();
}

void MGLink::setFadeOpacity(double opacity)
{
    fadeOpacity = opacity;
    updatePosition();
}

void MGLink::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    QPen p = pen();
    if (option->state & QStyle::State_Selected) {
        p.setWidthF(2.0);
        p.setStyle(Qt::DashLine);
    }
    painter->setPen(p);
    painter->drawLine(line());
}

void MGLink::raise()
{
    // Both the line and its handle call this, and a second pass would store 10 as the height to
    // return to.
    if (raised)
        return;
    savedZ = zValue();
    setZValue(10.0);
    raised = true;
}

void MGLink::lower()
{
    if (!raised)
        return;
    setZValue(savedZ);
    raised = false;
}

void MGLink::focusInEvent(QFocusEvent* event)
{
    raise();
    QGraphicsLineItem::focusInEvent(event);
}

void MGLink::focusOutEvent(QFocusEvent* event)
{
    lower();
    QGraphicsLineItem::focusOutEvent(event);
}

QVariant MGLink::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // A link is drawn from its nodes; it never moves by itself.
    if (change == ItemPositionChange)
        return pos();
    return QGraphicsLineItem::itemChange(change, value);
}

// --- MGLinkLever ----------------------------------------------------------

MGLinkLever::MGLinkLever(MorphoGraphView* view_, MGLink* link_, RegionsLink* record_)
    : QGraphicsEllipseItem(-5, -5, 10, 10, link_)
    , view(view_)
    , link(link_)
    , record(record_)
{
    setPen(QPen(Qt::black, 1));
    setBrush(QColor(0, 255, 0));
    setZValue(1.0);
    setFlags(ItemIsMovable | ItemIsSelectable | ItemIsFocusable | ItemSendsGeometryChanges
             | ItemIgnoresParentOpacity);
}

MGLinkLever::~MGLinkLever() = default;

QPointF MGLinkLever::fromCentre() const
{
    const MGNode* from = link->firstNode();
    return from->scenePos();
}

void MGLinkLever::place()
{
    // The flag lets setPos() through itemChange() untouched, so placing the handle from the record
    // neither rewrites the ratio nor announces an edit.
    updating = true;
    setPos(fromCentre() + record->ratio() * record->dist() * dir(record->ang()));
    updating = false;
}

void MGLinkLever::focusInEvent(QFocusEvent* event)
{
    link->raise();
    QGraphicsEllipseItem::focusInEvent(event);
}

void MGLinkLever::focusOutEvent(QFocusEvent* event)
{
    link->lower();
    QGraphicsEllipseItem::focusOutEvent(event);
}

QVariant MGLinkLever::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemPositionChange && !updating) {
        // The link item sits at the scene origin: handle coordinates are scene coordinates.
        const QPointF a = fromCentre();
        const QPointF d = dir(record->ang());
        const double dist = record->dist();
        // Only the part of the drag along the link counts. With Dist 200 at angle 0, a drag to
        // (50, 30) from the centre projects to 50, stores ratio 0.25 and puts the handle at (50,
        // 0). The inner max keeps the clamp bounds in order for a negative distance.
        const double projection = std::clamp(dot(value.toPointF() - a, d), 0.0, std::max(dist, 0.0));
        if (dist > 0.0)
            record->setRatio(projection / dist);
        return a + projection * d;
    }
    if (change == ItemPositionHasChanged && !updating)
        view->emitMorphologyChanged();
    return QGraphicsEllipseItem::itemChange(change, value);
}

} // namespace Vermalia
