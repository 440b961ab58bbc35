#pragma once

// The geometry of a morphology's drawing, worked out from the records without
// any graphics item or scene: plain values that any thread may build and paint.
// The morphology (and the type catalogue its types come from) must stay
// unchanged while the drawing is built; nothing refers to it afterwards except
// the region pointers, which are only used as keys.

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QRgb>

class QPainter;
class QTransform;

namespace Vermalia {

// The unconnected groups of regions of a morphology are laid out side by
// side, this far apart (the drawing and the graph editor alike).
constexpr double morphologyGroupGap = 25.0;

class LineOrgan;
class Morphology;
class Region;

class MorphologyDrawing
{
public:
    enum class SpotKind { Eye, Brain, Pharynx };

    // A spot organ drawn inside its region, in region coordinates.
    struct Spot
    {
        SpotKind kind;
        QPointF pos;
        // Degrees, as graphics items take it.
        double rotation = 0.0;
        double z = 0.0;
    };

    struct RegionShape
    {
        const Region* region = nullptr;
        // The region type's id; 0 when the region has none.
        int typeId = 0;
        // The outline around the region's centre (the origin).
        QPainterPath outline;
        // Position of the centre after layout and centring.
        QPointF pos;
        // What a path item holding the outline in this style reports as its
        // bounding rectangle (the outline's control points, widened by the pen).
        QRectF bounds;
        // Radial gradient of the normal style, in region coordinates.
        QPointF gradientCentre;
        double gradientRadius = 0.0;
        // Spot organs in the region's organ order.
        QList<Spot> spots;
    };

    // A nerve cord band; the path is relative to pos (the organ's position in
    // the drawing's coordinates).
    struct Band
    {
        QPainterPath path;
        QPointF pos;
        // Index of the region whose organ it is.
        int regionIndex = 0;
    };

    // A null morphology gives an empty drawing.
    MorphologyDrawing(const Morphology* morphology, bool flat);

    bool flat;
    // In the morphology's region order.
    QList<RegionShape> regions;
    // In region order, then organ order.
    QList<Band> bands;
    // Every region outline moved to its position, added up (not merged).
    QPainterPath body;
    // Union of every region's bounds moved by its position.
    QRectF bounds;

    // Flat style only: the rectangle enclosing every item of a graphics scene
    // that holds nothing but this drawing's items (organs included), united in
    // the order the scene unites them.
    QRectF flatItemsRect() const;
    // Flat style only: paints the drawing exactly as a graphics scene holding
    // its items paints them, with view mapping drawing coordinates to the
    // painter's device. Leaves the painter's state as it found it.
    void paintFlat(QPainter& painter, const QTransform& view) const;

    // Flat style only: a width x height image, filled black, with the drawing
    // rendered as a graphics scene renders its items' rectangle into it: scaled
    // by the smaller of the two ratios, top-left corners together, without
    // antialiasing. Null when the size or the drawing is empty.
    QImage flatImage(int width, int height) const;

    // Colours of a region type: the strong one fills the flat style and starts
    // the gradient, the light one ends it.
    static QColor strongColour(int regionTypeId);
    static QColor lightColour(int regionTypeId);
    // Flat fill of a spot organ, and of the nerve cord.
    static QColor flatColour(SpotKind kind);
    static QColor flatBandColour();

    // The pixel values of the flat style, indexed by the worm field they mark:
    // head, trunk, tail, eye, brain, nerve cord, pharynx (and other regions).
    static const QRgb flatColours[7];
    // The field a flat pixel marks, or -1 for any other value.
    static int flatColourField(QRgb pixel);

    // Organ shapes in the organ's own coordinates.
    static QRectF eyeRect();
    static QRectF pupilRect();
    static QRectF brainRect();
    static QPainterPath pharynxPath();
    static QPainterPath bandPath(const QPointF& end1, const QPointF& end2);

private:
    QRectF place(int index, const QPointF& p, QList<int>& unplaced);
};

} // namespace Vermalia
