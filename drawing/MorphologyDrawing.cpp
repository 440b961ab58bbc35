/*
 * Turns a morphology's regions, links and organs into plain outlines, positions and rectangles,
 * and paints them in the flat style. The constructor first makes each region's outline around its
 * own origin, then positions linked regions through place(), centres the result, and only then
 * derives what depends on those positions: the body, the total bounds and the bands. Spots stay in
 * region coordinates. flatImage() scales the rectangle from flatItemsRect() into an image and lets
 * paintFlat() fill it with exact colours, which flatColourField() maps back to field numbers, so
 * the colour functions and the flatColours table have to agree.
 */
#include "drawing/MorphologyDrawing.h"

#include "drawing/Geometry.h"
#include "records/ElementType.h"
#include "records/Morphology.h"
#include "records/Organ.h"
#include "records/Region.h"
#include "records/RegionParam.h"
#include "records/RegionsLink.h"

#include <QSet>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>
#include <QTransform>

#include <algorithm>

namespace Vermalia {

using namespace Geometry;

namespace {

const double organHalfWidth = 4.0;

// Radius k of a region; a missing parameter (a damaged row set) counts as 0.
double radius(const Region* region, int k)
{
    const QList<RegionParam*>& params = region->params();
    return k >= 0 && k < params.size() && params.at(k) ? params.at(k)->value : 0.0;
}

// Where link i of the region's list starts and ends on the region's side:
// points S and E with their directions sigma and epsilon.
struct SidePoints
{
    QPointF s;
    QPointF e;
    double sigma = 0.0;
    double epsilon = 0.0;
};

// With several links, the E of link i and the S of link i + 1 come from the same two angles and
// the same radius i, so consecutive sides meet in one point. A single link has no neighbours to
// average with, so its side spans the quarter turns before and after the link, on radii 2 and 0.
// The index i must be valid for the region's list.
SidePoints sidePoints(const Region* region, int i)
{
    const QList<RegionsLink*>& links = region->links();
    const int n = links.size();
    const double a = links.at(i)->angleFrom(region);
    SidePoints p;
    if (n == 1) {
        p.sigma = a - pi / 2;
        p.epsilon = a + pi / 2;
        p.s = radius(region, 2) * dir(a - pi / 2);
        p.e = radius(region, 0) * dir(a + pi / 2);
    } else {
        // Adding n keeps the remainder from going negative: with three links, link 0 gets (0 - 1 +
        // 3) % 3 = 2. With two links prev and next are the same link, and only the argument order
        // of mid() tells the two sides apart.
        const int prev = (i - 1 + n) % n;
        const int next = (i + 1) % n;
        p.sigma = mid(links.at(prev)->angleFrom(region), a);
        p.s = radius(region, prev) * dir(p.sigma);
        p.epsilon = mid(a, links.at(next)->angleFrom(region));
        p.e = radius(region, i) * dir(p.epsilon);
    }
    return p;
}

// The side of region A's outline that faces link i: a curve to the first
// junction, the shared border J1-C-J2, a curve to the side's end.
void appendLinkSide(QPainterPath& path, const Region* a, int i)
{
    const RegionsLink* link = a->links().at(i);
    const double angle = link->angleFrom(a);
    const double r = link->ratioFrom(a);
    const double share = r * link->dist();
    const SidePoints own = sidePoints(a, i);

    // The neighbour faces the opposite way, so its S lies across from A's E and its E across from
    // A's S. Until the neighbour is found, A's own points stand in for both.
    QPointF sb = own.e;
    QPointF eb = own.s;
    const Region* b = link->otherRegion(a);
    const int j = b ? b->links().indexOf(const_cast<RegionsLink*>(link)) : -1;
    if (j >= 0) {
        // A link to a region that does not list it (damaged rows) keeps A's
        // own side points, so the border simply runs through C.
        const SidePoints other = sidePoints(b, j);
        // B's points are relative to B's centre; adding the link vector brings them into A's
        // coordinates, where they can be blended with A's own.
        const QPointF offset = link->dist() * dir(angle);
        sb = other.s + offset;
        eb = other.e + offset;
    }

    // Each junction lies the fraction r of the way from A's point to the facing point of B. For
    // example, with r = 0.25, a point at x = 0 facing one at x = 40 gives a junction at x = 10.
    const QPointF j1 = own.s + r * (eb - own.s);
    const QPointF j2 = own.e + r * (sb - own.e);
    // C is the control point of the border curve, which at its middle passes halfway between C and
    // the midpoint of J1 and J2.
    const QPointF c = share * dir(angle);
    const double o = share / 4;
    // The first control point leaves S at a right angle to its radius, and the last curve reaches
    // E at a right angle to its own. Since E is the next side's S, the outline has no corner
    // there. The handle length o grows with A's share of the link.
    path.cubicTo(own.s + o * dir(own.sigma + pi / 2), j1 + o * unit(own.s - j1), j1);
    path.quadTo(c, j2);
    path.cubicTo(j2 + o * unit(own.e - j2), own.e + o * dir(own.epsilon - pi / 2), own.e);
}

QPainterPath regionOutline(const Region* region)
{
    const QList<RegionsLink*>& links = region->links();
    const int n = links.size();
    QPainterPath path;
    if (n == 0) {
        // The four radii are the distances from the origin to the right, bottom, left and top
        // edges, so the ellipse need not be centred on the origin. Radii 30, 20, 10 and 20 give a
        // rectangle from (-10, -20) to (30, 20), whose centre is (10, 0).
        path.addEllipse(QRectF(QPointF(-radius(region, 2), -radius(region, 3)),
                               QPointF(radius(region, 0), radius(region, 1))));
    } else if (n == 1) {
        const double a = links.at(0)->angleFrom(region);
        const QPointF p0 = radius(region, 0) * dir(a + pi / 2);
        const QPointF p1 = radius(region, 1) * dir(a + pi);
        const QPointF p2 = radius(region, 2) * dir(a + 3 * pi / 2);
        // The far end is two quarter curves through p0, p1 and p2. Each control point is the sum
        // of two perpendicular radii, the corner of their rectangle, so the curves join smoothly
        // at p1. p2 is the S of the only link side and p0 is its E, so the last call closes the
        // outline.
        path.moveTo(p0);
        path.quadTo(p0 + p1, p1);
        path.quadTo(p1 + p2, p2);
        appendLinkSide(path, region, 0);
    } else {
        // The first side starts from the empty path's implicit first point;
        // that point is moved onto the last side's end, which closes the curve.
        for (int i = 0; i < n; ++i)
            appendLinkSide(path, region, i);
        // A path that refused every point (coordinates out of range) is empty.
        if (path.elementCount() > 0) {
            const QPointF end = path.currentPosition();
            path.setElementPositionAt(0, end.x(), end.y());
        }
    }
    return path;
}

// What QGraphicsPathItem reports for a path drawn with pen.
QRectF pathItemBounds(const QPainterPath& path, const QPen& pen)
{
    if (pen.style() == Qt::NoPen || pen.widthF() == 0.0)
        return path.controlPointRect();
    QPainterPathStroker stroker;
    stroker.setCapStyle(pen.capStyle());
    stroker.setWidth(pen.widthF());
    stroker.setJoinStyle(pen.joinStyle());
    stroker.setMiterLimit(pen.miterLimit());
    QPainterPath shape = stroker.createStroke(path);
    // The original path is added because its control points can lie outside the stroke's, and the
    // rectangle must cover both.
    shape.addPath(path);
    return shape.controlPointRect();
}

QRectF spotRect(MorphologyDrawing::SpotKind kind)
{
    switch (kind) {
    case MorphologyDrawing::SpotKind::Eye:
        return MorphologyDrawing::eyeRect();
    case MorphologyDrawing::SpotKind::Brain:
        return MorphologyDrawing::brainRect();
    case MorphologyDrawing::SpotKind::Pharynx:
        break;
    }
    // The control points of the curved end reach further left than the curve itself: the rectangle
    // runs from x = -48.75 to 41.25, while the curve starts at -41.25.
    return MorphologyDrawing::pharynxPath().controlPointRect();
}

// The scene transform of a spot item: the region's translation plus the
// spot's position, then its rotation (as graphics items compose them).
QTransform spotTransform(const QPointF& regionPos, const MorphologyDrawing::Spot& spot)
{
    QTransform t = QTransform::fromTranslate(regionPos.x() + spot.pos.x(),
                                             regionPos.y() + spot.pos.y());
    // Skipping a zero rotation keeps the matrix a pure translation, which flatItemsRect() tests
    // for.
    if (spot.rotation != 0.0)
        t.rotate(spot.rotation);
    return t;
}

// Works on its own copy, so the stored spots keep their organ order. The stable sort lets spots of
// equal z keep that order too: a brain and a pharynx stay as listed, and eyes come after both.
QList<MorphologyDrawing::Spot> stackingOrder(QList<MorphologyDrawing::Spot> spots)
{
    std::stable_sort(spots.begin(), spots.end(),
                     [](const MorphologyDrawing::Spot& a, const MorphologyDrawing::Spot& b) {
                         return a.z < b.z;
                     });
    return spots;
}

} // namespace

MorphologyDrawing::MorphologyDrawing(const Morphology* morphology, bool flat_)
    : flat(flat_)
{
    if (!morphology)
        return;
    const QPen regionPen = flat ? QPen(Qt::NoPen) : QPen(Qt::black, 1);

    // A region listed twice gets one shape only; a second entry would match the same pointer in
    // place() and be laid out again. Because of skipped entries, an index into regions may differ
    // from the index in the morphology's list.
    QSet<const Region*> seen;
    for (const Region* region : morphology->regions()) {
        if (!region || seen.contains(region))
            continue;
        seen.insert(region);
        RegionShape shape;
        shape.region = region;
        shape.typeId = region->type() ? region->type()->id() : 0;
        shape.outline = regionOutline(region);
        shape.bounds = pathItemBounds(shape.outline, regionPen);

        const QList<RegionsLink*>& links = region->links();
        double largest = 0.0;
        for (int k = 0; k < region->params().size(); ++k)
            largest = std::max(largest, radius(region, k));
        for (const RegionsLink* link : links)
            largest = std::max(largest, link->lengthFrom(region));
        // The radius is a multiple of the largest radius or link length: a largest value of 40
        // gives 60 with no link or one, and 80 with two or more. Only a region with one link moves
        // the gradient's centre off the origin, towards that link.
        shape.gradientRadius = largest * (links.size() < 2 ? 1.5 : 2.0);
        if (links.size() == 1)
            shape.gradientCentre = links.at(0)->lengthFrom(region) * dir(links.at(0)->angleFrom(region));

        regions.append(shape);
    }

    // Layout, in two passes: the first measures each connected group placed
    // at the origin, the second puts the groups side by side, 25 units apart
    // and centred vertically on y = 0.
    QList<int> all;
    for (int i = 0; i < regions.size(); ++i)
        all.append(i);
    QList<int> unplaced = all;
    QList<QRectF> groups;
    while (!unplaced.isEmpty()) {
        const int first = unplaced.takeFirst();
        groups.append(place(first, QPointF(0, 0), unplaced));
    }
    // The second pass must start from the same full list: it then walks the groups in the same
    // order, so groups.at(j) is the rectangle of the group placed in round j.
    unplaced = all;
    double x = 0.0;
    for (int j = 0; j < groups.size(); ++j) {
        const QRectF& g = groups.at(j);
        const int first = unplaced.takeFirst();
        place(first, QPointF(x, -(g.height() / 2 + g.y())), unplaced);
        // Moves the next origin so that its group's left edge falls one gap after this group's
        // right edge. If this group spans -30 to 50 and the next starts at -20, x grows by 50 + 20
        // + 25 = 95, and the next left edge is at 95 - 20 = 75.
        if (j + 1 < groups.size())
            x += (g.x() + g.width()) - groups.at(j + 1).x() + morphologyGroupGap;
    }

    // Centres on the mean of the region centres, not on the middle of the bounds: centres at x = 0
    // and 60 become -30 and 30. This has to come before the body, the bounds and the bands, which
    // copy the final positions.
    if (!regions.isEmpty()) {
        QPointF sum(0, 0);
        for (const RegionShape& shape : regions)
            sum += shape.pos;
        const QPointF mean = sum / regions.size();
        for (RegionShape& shape : regions)
            shape.pos -= mean;
    }

    for (const RegionShape& shape : regions) {
        body.addPath(shape.outline.translated(shape.pos));
        bounds |= shape.bounds.translated(shape.pos);
    }

    for (int index = 0; index < regions.size(); ++index) {
        RegionShape& shape = regions[index];
        for (const Organ* organ : shape.region->organs()) {
            if (const SpotOrgan* spot = dynamic_cast<const SpotOrgan*>(organ)) {
                const int typeId = spot->type ? spot->type->id() : 0;
                Spot s;
                s.pos = QPointF(spot->vecX, spot->vecY);
                s.rotation = degrees(spot->rot);
                if (typeId == TypeId::eye) {
                    s.kind = SpotKind::Eye;
                    s.z = 2;
                } else if (typeId == TypeId::brain) {
                    s.kind = SpotKind::Brain;
                    s.z = 1;
                } else if (typeId == TypeId::pharynx) {
                    s.kind = SpotKind::Pharynx;
                    s.z = 1;
                } else {
                    // Spot organs of other types, or without a type, are not drawn.
                    continue;
                }
                shape.spots.append(s);
            } else if (const LineOrgan* line = dynamic_cast<const LineOrgan*>(organ)) {
                if (!line->type || line->type->id() != TypeId::ventralNerveCord)
                    continue;
                Band band;
                band.path = bandPath(line->end1, line->end2);
                // Unlike a spot, a band is stored in drawing coordinates, because it is not
                // clipped to its region and may run across several.
                band.pos = shape.pos + QPointF(line->vecX, line->vecY);
                band.regionIndex = index;
                bands.append(band);
            }
        }
    }
}

// Places the region at p, then follows its links depth first and returns the rectangle around
// everything placed. The caller must have taken index out of unplaced. A neighbour is removed
// before the recursive call, so rings of links end, and a region reachable by two routes keeps the
// position of the first one. A link whose other region is null or already placed adds nothing.
QRectF MorphologyDrawing::place(int index, const QPointF& p, QList<int>& unplaced)
{
    RegionShape& shape = regions[index];
    shape.pos = p;
    QRectF rect = shape.bounds.translated(p);
    const Region* region = shape.region;
    for (const RegionsLink* link : region->links()) {
        const Region* other = link->otherRegion(region);
        int otherIndex = -1;
        for (int k = 0; k < unplaced.size(); ++k) {
            if (regions.at(unplaced.at(k)).region == other) {
                otherIndex = unplaced.at(k);
                unplaced.removeAt(k);
                break;
            }
        }
        if (otherIndex >= 0)
            rect |= place(otherIndex, p + link->dist() * dir(link->angleFrom(region)), unplaced);
    }
    return rect;
}

QRectF MorphologyDrawing::flatItemsRect() const
{
    // A scene lists its items topmost first: the reverse of the painting
    // order (drawing item, then each region followed by its organs in
    // stacking order, then the bands).
    QList<QRectF> paintOrder;
    if (!regions.isEmpty() || !bands.isEmpty())
        paintOrder.append(bounds);
    for (const RegionShape& shape : regions) {
        paintOrder.append(shape.bounds.translated(shape.pos));
        for (const Spot& spot : stackingOrder(shape.spots)) {
            const QRectF r = spotRect(spot.kind);
            const QTransform t = spotTransform(shape.pos, spot);
            // A rotated spot contributes the upright rectangle around its turned one: an eye of 20
            // by 40 turned by 90 degrees counts as 40 by 20.
            paintOrder.append(t.type() <= QTransform::TxTranslate ? r.translated(t.dx(), t.dy())
                                                                  : t.mapRect(r));
        }
    }
    for (const Band& band : bands)
        paintOrder.append(band.path.controlPointRect().translated(band.pos));
    QRectF united;
    // QRectF stores a width rather than a right edge, so each union rounds, and another order
    // could change the last bits of the result and with them the scale in flatImage().
    for (int i = paintOrder.size() - 1; i >= 0; --i)
        united |= paintOrder.at(i);
    return united;
}

// Replaces the painter's world transform instead of adding to it, so a caller with a transform of
// its own has to include it in view.
void MorphologyDrawing::paintFlat(QPainter& painter, const QTransform& view) const
{
    if (regions.isEmpty())
        return;
    // The drawing clips everything to the body; a region with organs clips
    // them to its outline. Children are drawn above their parent, siblings by
    // increasing z and then in the order they were made.
    painter.save();
    painter.setWorldTransform(view);
    painter.setClipPath(body, Qt::IntersectClip);
    painter.setPen(Qt::NoPen);

    for (const RegionShape& shape : regions) {
        QTransform t = QTransform::fromTranslate(shape.pos.x(), shape.pos.y());
        // The left factor applies first: region coordinates move to the region's position and then
        // go through view.
        t *= view;
        const bool clipsOrgans = !shape.spots.isEmpty();
        painter.setWorldTransform(t);
        if (clipsOrgans) {
            // Clips only ever intersect here, so the region's clip has to be undone before the
            // next region or the bands are drawn.
            painter.save();
            painter.setClipPath(shape.outline, Qt::IntersectClip);
        }
        painter.setBrush(strongColour(shape.typeId));
        painter.drawPath(shape.outline);

        for (const Spot& spot : stackingOrder(shape.spots)) {
            QTransform st = spotTransform(shape.pos, spot);
            st *= view;
            painter.setWorldTransform(st);
            painter.setBrush(flatColour(spot.kind));
            if (spot.kind == SpotKind::Pharynx)
                painter.drawPath(pharynxPath());
            else
                painter.drawEllipse(spotRect(spot.kind));
        }
        if (clipsOrgans)
            painter.restore();
    }

    // Bands come after all regions and organs, with only the body and any clip of the caller in
    // force.
    painter.setBrush(flatBandColour());
    for (const Band& band : bands) {
        QTransform t = QTransform::fromTranslate(band.pos.x(), band.pos.y());
        t *= view;
        painter.setWorldTransform(t);
        painter.drawPath(band.path);
    }
    painter.restore();
}

QImage MorphologyDrawing::flatImage(int width, int height) const
{
    const QRectF source = flatItemsRect();
    if (width <= 0 || height <= 0 || source.width() <= 0 || source.height() <= 0)
        return QImage();
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    // Blended edge pixels would hold colours outside flatColours, and flatColourField() compares
    // exactly.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRectF target(0, 0, width, height);
    // One ratio for both axes keeps the proportions. A source of 200 by 100 in an image of 100 by
    // 100 is scaled by 0.5 and fills the upper 50 rows; the rest stays black.
    const double ratio = std::min(target.width() / source.width(), target.height() / source.height());
    painter.setClipRect(target, Qt::IntersectClip);
    // Points pass through these steps from last to first: the source's corner moves to the origin,
    // then the scale applies, then the shift to the target.
    const QTransform view = QTransform()
                                .translate(target.left(), target.top())
                                .scale(ratio, ratio)
                                .translate(-source.left(), -source.top());
    painter.setWorldTransform(view, true);
    paintFlat(painter, painter.worldTransform());
    painter.end();
    return image;
}

// In the flat style these fills are read back as fields, so they must equal entries 0, 1, 2 and 6
// of flatColours. A region without a type has id 0 and takes the default.
QColor MorphologyDrawing::strongColour(int regionTypeId)
{
    switch (regionTypeId) {
    case 1:
        return QColor(Qt::red);
    case 2:
        return QColor(Qt::gray);
    case 3:
        return QColor(Qt::blue);
    default:
        return QColor(Qt::yellow);
    }
}

// For other types this equals the strong colour, so their gradient is a single even yellow.
QColor MorphologyDrawing::lightColour(int regionTypeId)
{
    switch (regionTypeId) {
    case 1:
        return QColor(255, 200, 200);
    case 2:
        return QColor(200, 200, 200);
    case 3:
        return QColor(200, 200, 255);
    default:
        return QColor(Qt::yellow);
    }
}

QColor MorphologyDrawing::flatColour(SpotKind kind)
{
    switch (kind) {
    case SpotKind::Eye:
        return QColor(Qt::cyan);
    case SpotKind::Brain:
        return QColor(Qt::green);
    case SpotKind::Pharynx:
        break;
    }
    return QColor(Qt::yellow);
}

QColor MorphologyDrawing::flatBandColour()
{
    return QColor(Qt::darkGreen);
}

const QRgb MorphologyDrawing::flatColours[7] = {
    0xffff0000, // head
    0xffa0a0a4, // trunk
    0xff0000ff, // tail
    0xff00ffff, // eye
    0xff00ff00, // brain
    0xff008000, // nerve cord
    0xffffff00, // pharynx and regions of other types
};

// Needs a fully opaque value, as every table entry has alpha 0xff. The black background matches
// none and gives -1.
int MorphologyDrawing::flatColourField(QRgb pixel)
{
    for (int i = 0; i < 7; ++i) {
        if (flatColours[i] == pixel)
            return i;
    }
    return -1;
}

// Centred on the origin, like the other spot shapes, so a spot's rotation turns it about its own
// middle.
QRectF MorphologyDrawing::eyeRect()
{
    return QRectF(-10, -20, 20, 40);
}

QRectF MorphologyDrawing::pupilRect()
{
    return QRectF(-5, -10, 10, 20);
}

QRectF MorphologyDrawing::brainRect()
{
    return QRectF(-20, -40, 40, 80);
}

QPainterPath MorphologyDrawing::pharynxPath()
{
    // An open U: a tube 40 wide with a curved end, centred on its bounding box.
    QPainterPath path;
    path.moveTo(60, 20);
    path.lineTo(0, 20);
    path.cubicTo(QPointF(-30, 20), QPointF(-30, -20), QPointF(0, -20));
    path.lineTo(60, -20);
    // The curve reaches x = -22.5, three quarters of the way to its control points, so the
    // bounding box is centred on 18.75 and the shape ends up between -41.25 and 41.25. Filling
    // closes the open end with a straight edge.
    path.translate(-path.boundingRect().center());
    return path;
}

QPainterPath MorphologyDrawing::bandPath(const QPointF& e1, const QPointF& e2)
{
    // A band of half-width 4 from e1 to e2 whose two sides pass 4 units on
    // either side of the organ's position, half way along.
    const QPointF u1 = unit(e1);
    const QPointF u2 = unit(e2);
    const double beta = mid(angleOf(e1), angleOf(e2));
    // The two ends point away from the position in different directions, so the sign of perp() is
    // swapped at the second end to keep a1 and a2 on one side of a straight band, and b1 and b2 on
    // the other.
    const QPointF a1 = e1 + organHalfWidth * perp(u1);
    const QPointF a2 = e2 - organHalfWidth * perp(u2);
    const QPointF b2 = e2 + organHalfWidth * perp(u2);
    const QPointF b1 = e1 - organHalfWidth * perp(u1);
    QPainterPath path;
    path.moveTo(a1);
    // A quadratic curve passes its middle at a quarter of each end plus half the control point, so
    // the control point is solved from the wanted middle. For ends at y = 10 and a middle at y =
    // 4, it is 2 * 4 - 10 = -2, and (10 - 2 * 2 + 10) / 4 = 4.
    path.quadTo(2 * (organHalfWidth * dir(beta)) - (a1 + a2) / 2, a2);
    path.lineTo(b2);
    path.quadTo(2 * (-organHalfWidth * dir(beta)) - (b2 + b1) / 2, b1);
    path.lineTo(a1);
    return path;
}

} // namespace Vermalia
