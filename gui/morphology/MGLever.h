#pragma once

// Handles of the morphology graph editor, GUI thread only. Each handle is a
// child of its node and owns its guide line (a child item drawn behind it).
// Dragging a handle writes straight into the node's record.

#include <QGraphicsEllipseItem>

class QGraphicsLineItem;

namespace Vermalia {

class MGLineOrgan;
class MGRegion;
class MGSpotOrgan;
class MorphoGraphView;
class Region;

// Handle of radius k of a region, 25 + radius from the centre along the
// radius direction; never closer than 25 (radius 0).
class MGRegionLever : public QGraphicsEllipseItem
{
public:
    MGRegionLever(MorphoGraphView* view, MGRegion* node, int k);
    ~MGRegionLever() override;

    int index() const { return k; }
    double direction() const { return angle; }
    // Re-reads the radius and the direction and moves there.
    void place();

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    void updateGuide();

    MorphoGraphView* view;
    MGRegion* node;
    Region* region;
    int k;
    bool updating = false;
    double radius = 0.0;
    double angle = 0.0;
    QGraphicsLineItem* guide;
};

// Rotation handle of a spot organ, 15 from the organ node in direction Rot.
class MGSpotOrganLever : public QGraphicsEllipseItem
{
public:
    MGSpotOrganLever(MorphoGraphView* view, MGSpotOrgan* node);
    ~MGSpotOrganLever() override;

    MGSpotOrgan* organNode() const { return node; }
    void place();

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    MorphoGraphView* view;
    MGSpotOrgan* node;
    bool updating = false;
};

// Handle of end 1 or 2 of a line organ, 18.5 beyond the end vector.
class MGLineOrganEnd : public QGraphicsEllipseItem
{
public:
    MGLineOrganEnd(MorphoGraphView* view, MGLineOrgan* node, int end);
    ~MGLineOrganEnd() override;

    MGLineOrgan* organNode() const { return node; }
    int end() const { return which; }
    void place();

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    void updateGuide();

    MorphoGraphView* view;
    MGLineOrgan* node;
    int which;
    bool updating = false;
    QGraphicsLineItem* guide;
};

} // namespace Vermalia
