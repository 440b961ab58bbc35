/*
 * Shows regions and organs as labelled circles and turns drags into edits of their records. A move
 * made by the program runs through placeAt(), whose flag makes itemChange() just refresh the
 * lines; a move by the user goes on to change records and signal the view. Region moves are handed
 * to the view, since they affect links and neighbours, while organ moves are converted here
 * between node position and record position, which differ by 35 in length. Selection changes of
 * either kind reach the view under the region node.
 */
#include "gui/morphology/MGNode.h"

#include "drawing/Geometry.h"
#include "gui/morphology/MGLever.h"
#include "gui/morphology/MGLink.h"
#include "gui/morphology/MorphoGraphView.h"
#include "records/ElementType.h"
#include "records/Organ.h"
#include "records/Region.h"
#include "records/RegionsLink.h"

#include <QFont>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace Vermalia {

using namespace Geometry;

namespace {

const double regionRadius = 20.0;
const double organRadius = 15.0;
// Organ nodes keep this distance from their region's centre.
const double organOffset = 35.0;

// A region without a type counts as id 0 and gets yellow, as does an id outside 1 to 3.
QColor regionLabelColour(const Region* region)
{
    switch (region->type() ? region->type()->id() : 0) {
    case 1:
        return QColor(0x80, 0x00, 0x00);
    case 2:
        return QColor(0x80, 0x80, 0x80);
    case 3:
        return QColor(0x00, 0x00, 0x80);
    default:
        return QColor(Qt::yellow);
    }
}

// Heights order the organs of one region among themselves: line organs on top, then spot organs by
// type id. They stay below the 10 that focus gives.
double organZ(const Organ* organ)
{
    if (dynamic_cast<const LineOrgan*>(organ))
        return 5.0;
    const auto* spot = dynamic_cast<const SpotOrgan*>(organ);
    switch (spot && spot->type ? spot->type->id() : 0) {
    case 1:
        return 4.0;
    case 2:
        return 3.0;
    case 3:
        return 2.0;
    default:
        return 0.0;
    }
}

} // namespace

// --- MGNode ---------------------------------------------------------------

MGNode::MGNode(MorphoGraphView* view_, double r, QGraphicsItem* parent)
    : QGraphicsItem(parent)
    , view(view_)
    , labelColour_(Qt::black)
    , fillColour(Qt::white)
    , outlineColour(Qt::darkBlue)
    , bounding(-r - 0.5, -r - 0.5, 2 * r + 1, 2 * r + 1)
    , circle(-r, -r, 2 * r, 2 * r)
    , labelRect(2.5 - r, 2.5 - r, 2 * r - 5, 2 * r - 5)
{
    setFlags(ItemIsMovable | ItemIsSelectable | ItemIsFocusable | ItemSendsGeometryChanges);
    setZValue(0.0);
}

MGNode::~MGNode()
{
    // Links are top-level items; they unregister themselves from both nodes.
    const QList<MGLink*> attached = links;
    // The loop needs the copy because each deletion removes the link from links. A region's organ
    // nodes are still alive here, as Qt deletes child items later, in the base destructor, so the
    // links can unregister from both ends.
    for (MGLink* link : attached)
        delete link;
}

QRectF MGNode::boundingRect() const
{
    return bounding;
}

QPainterPath MGNode::shape() const
{
    QPainterPath path;
    path.addEllipse(circle);
    return path;
}

void MGNode::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    painter->save();
    // Labels read upright in the view, whose y axis points up.
    painter->scale(1, -1);
    QPen pen(outlineColour, 1);
    if (option->state & QStyle::State_Selected) {
        pen.setWidth(2);
        pen.setStyle(Qt::DotLine);
    }
    painter->setPen(pen);
    painter->setBrush(fillColour);
    painter->drawEllipse(circle);
    QFont font = painter->font();
    font.setPixelSize(fontPixelSize);
    painter->setFont(font);
    painter->setPen(labelColour_);
    painter->drawText(labelRect, Qt::AlignCenter, labelText);
    painter->restore();
}

void MGNode::setLabel(const QString& text)
{
    labelText = text;
    update();
}

void MGNode::addLinkItem(MGLink* link)
{
    if (!links.contains(link))
        links.append(link);
}

void MGNode::removeLinkItem(MGLink* link)
{
    links.removeAll(link);
}

void MGNode::placeAt(const QPointF& p)
{
    // Restoring the earlier value, not false, keeps an outer guarded move guarded after a nested
    // call.
    const bool was = updating;
    updating = true;
    setPos(p);
    updating = was;
}

void MGNode::focusInEvent(QFocusEvent* event)
{
    savedZ = zValue();
    setZValue(10.0);
    QGraphicsItem::focusInEvent(event);
}

void MGNode::focusOutEvent(QFocusEvent* event)
{
    setZValue(savedZ);
    QGraphicsItem::focusOutEvent(event);
}

// Swallows the double click, which QGraphicsItem would otherwise treat as another press.
void MGNode::mouseDoubleClickEvent(QGraphicsSceneMouseEvent*)
{
}

void MGNode::updateLinkLines()
{
    for (MGLink* link : links)
        link->updatePosition();
}

// --- MGRegion -------------------------------------------------------------

MGRegion::MGRegion(MorphoGraphView* view_, Region* region)
    : MGNode(view_, regionRadius, nullptr)
    , region_(region)
{
    setLabel(region->type() ? region->type()->name() : QString());
}

MGRegion::~MGRegion() = default;

void MGRegion::setLabel(const QString& text)
{
    // The colour is read from the record, so a new type must be set on the region before its
    // label.
    labelColour_ = regionLabelColour(region_);
    MGNode::setLabel(text);
}

void MGRegion::addLinkItem(MGLink* link)
{
    MGNode::addLinkItem(link);
    if (link->record())
        rebuildLevers();
}

void MGRegion::removeLinkItem(MGLink* link)
{
    MGNode::removeLinkItem(link);
    // deleteSelection() detaches the records before it deletes the items, so the handle count is
    // taken from the region as it is after the edit.
    if (link->record() && !view->tearingDown())
        rebuildLevers();
}

void MGRegion::rebuildLevers()
{
    qDeleteAll(levers_);
    levers_.clear();
    const int count = region_->params().size();
    for (int k = 0; k < count; ++k)
        levers_.append(new MGRegionLever(view, this, k));
}

void MGRegion::placeLevers()
{
    for (MGRegionLever* lever : levers_)
        lever->place();
}

// With no link the radii point at 0, 90, 180 and 270 degrees for k from 0 to 3. With one link at
// 270 degrees they follow it in quarter turns: 360, 450, 540. With more links, radius k takes
// mid() of link k and the next, wrapping round: of three links, k = 2 pairs the last with the
// first.
double MGRegion::radiusDirection(int k) const
{
    const QList<RegionsLink*>& ls = region_->links();
    const int n = ls.size();
    if (n == 0)
        return k * pi / 2.0;
    if (n == 1)
        return ls.first()->angleFrom(region_) + (k + 1) * pi / 2.0;
    const int i = k % n;
    return mid(ls[i]->angleFrom(region_), ls[(i + 1) % n]->angleFrom(region_));
}

QList<MGOrgan*> MGRegion::organNodes() const
{
    QList<MGOrgan*> result;
    for (QGraphicsItem* child : childItems())
        if (auto* organ = dynamic_cast<MGOrgan*>(child))
            result.append(organ);
    return result;
}

QVariant MGRegion::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // A guarded move leaves the records alone. For a drag the view rewrites the link records first
    // and then refreshes the lines itself.
    if (change == ItemPositionHasChanged) {
        if (updating)
            updateLinkLines();
        else
            view->regionNodeMoved(this);
    } else if (change == ItemSelectedHasChanged) {
        view->organSelectionChanged(this, value.toBool());
    }
    return QGraphicsItem::itemChange(change, value);
}

// --- MGOrgan --------------------------------------------------------------

MGOrgan::MGOrgan(MorphoGraphView* view_, Organ* organ, MGRegion* regionNode)
    : MGNode(view_, organRadius, regionNode)
    , organ_(organ)
    , regionNode_(regionNode)
{
    fontPixelSize = 11;
    setZValue(organZ(organ));
    setLabel(organ->typeName());
    placeFromRecord();
}

// For (30, 40) the unit vector is (0.6, 0.8), so the node goes to (51, 68), 85 from the centre.
// itemChange() takes the 35 off again to get the record.
QPointF MGOrgan::nodePosition(const QPointF& v)
{
    const QPointF u = unit(v);
    if (u.isNull())
        return QPointF(0.0, -organOffset);
    return v + organOffset * u;
}

void MGOrgan::placeFromRecord()
{
    placeAt(nodePosition(organ_->position()));
}

QVariant MGOrgan::itemChange(GraphicsItemChange change, const QVariant& value)
{
    switch (change) {
    case ItemPositionChange:
        if (!updating) {
            const QPointF p = value.toPointF();
            // The returned point replaces the requested one: a drag to (3, 4), only 5 from the
            // centre, lands at (21, 28) in the same direction.
            if (length(p) < organOffset)
                return organOffset * dir(angleOf(p));
        }
        break;
    case ItemPositionHasChanged:
        updateLinkLines();
        if (!updating) {
            const QPointF p = pos();
            const double l = length(p);
            // Within rounding of the 35 limit the organ sits on the centre.
            if (l <= organOffset + 1e-9)
                organ_->setPosition(QPointF(0.0, 0.0));
            else
                organ_->setPosition((l - organOffset) * dir(angleOf(p)));
            view->emitMorphologyChanged();
        }
        break;
    case ItemSelectedHasChanged:
        view->organSelectionChanged(regionNode_, value.toBool());
        break;
    default:
        break;
    }
    return QGraphicsItem::itemChange(change, value);
}

// --- MGSpotOrgan ----------------------------------------------------------

MGSpotOrgan::MGSpotOrgan(MorphoGraphView* view_, SpotOrgan* organ, MGRegion* regionNode)
    : MGOrgan(view_, organ, regionNode)
    , lever(new MGSpotOrganLever(view_, this))
{
}

SpotOrgan* MGSpotOrgan::spotOrgan() const
{
    return static_cast<SpotOrgan*>(organ_);
}

void MGSpotOrgan::placeHandles()
{
    lever->place();
}

// --- MGLineOrgan ----------------------------------------------------------

MGLineOrgan::MGLineOrgan(MorphoGraphView* view_, LineOrgan* organ, MGRegion* regionNode)
    : MGOrgan(view_, organ, regionNode)
    , end1(new MGLineOrganEnd(view_, this, 1))
    , end2(new MGLineOrganEnd(view_, this, 2))
{
}

LineOrgan* MGLineOrgan::lineOrgan() const
{
    return static_cast<LineOrgan*>(organ_);
}

void MGLineOrgan::placeHandles()
{
    end1->place();
    end2->place();
}

QVariant MGLineOrgan::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change != ItemPositionHasChanged || updating)
        return MGOrgan::itemChange(change, value);

    // Ends are stored relative to the organ, so they shift against its move. Going from (20, 0) to
    // (30, 0) gives delta (10, 0), and an end at (0, 20) becomes (-10, 20), still (20, 20) in the
    // region. The old position has to be read before the base call, which writes the new one.
    const QPointF before = organ_->position();
    const QVariant result = MGOrgan::itemChange(change, value);
    const QPointF delta = organ_->position() - before;
    LineOrgan* line = lineOrgan();
    line->end1 -= delta;
    line->end2 -= delta;
    placeHandles();
    view->emitMorphologyChanged();
    return result;
}

} // namespace Vermalia
