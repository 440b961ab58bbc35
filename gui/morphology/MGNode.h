#pragma once

// Scene items of the morphology graph editor, GUI thread only. Every item
// belongs to the editor's scene; organ nodes are children of their region
// node. A node deletes every MGLink in its list when it is deleted. The
// records are owned by their morphology and are edited in place.

#include <QColor>
#include <QGraphicsItem>
#include <QList>
#include <QRectF>
#include <QString>

namespace Vermalia {

class LineOrgan;
class MGLineOrganEnd;
class MGLink;
class MGOrgan;
class MGRegionLever;
class MGSpotOrganLever;
class MorphoGraphView;
class Organ;
class Region;
class SpotOrgan;

// A labelled circle; the common base of region and organ nodes.
class MGNode : public QGraphicsItem
{
public:
    MGNode(MorphoGraphView* view, double radius, QGraphicsItem* parent);
    ~MGNode() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    virtual void setLabel(const QString& text);
    virtual void addLinkItem(MGLink* link);
    virtual void removeLinkItem(MGLink* link);

    const QList<MGLink*>& linkItems() const { return links; }
    const QString& label() const { return labelText; }
    QColor labelColour() const { return labelColour_; }
    // Moves the node without taking the move as an edit.
    void placeAt(const QPointF& p);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    // Recomputes every attached line.
    void updateLinkLines();

    MorphoGraphView* view;
    QList<MGLink*> links;
    QString labelText;
    QColor labelColour_;
    int fontPixelSize = 13;
    QColor fillColour;
    QColor outlineColour;
    // Set while the program itself moves the node.
    bool updating = false;
    double savedZ = 0.0;
    QRectF bounding;
    QRectF circle;
    QRectF labelRect;
};

// One region; radius 20, top level. Carries one handle per radius.
class MGRegion : public MGNode
{
public:
    MGRegion(MorphoGraphView* view, Region* region);
    ~MGRegion() override;

    Region* region() const { return region_; }

    // Also sets the label colour from the region type.
    void setLabel(const QString& text) override;
    // Both rebuild the radius handles when the link carries a record.
    void addLinkItem(MGLink* link) override;
    void removeLinkItem(MGLink* link) override;

    // One handle per radius, recreated from the records.
    void rebuildLevers();
    // Moves the handles to the records' radii and directions.
    void placeLevers();
    const QList<MGRegionLever*>& levers() const { return levers_; }
    // Direction of radius k (the drawing's radius directions).
    double radiusDirection(int k) const;
    // The organ nodes under this node, in child order.
    QList<MGOrgan*> organNodes() const;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    Region* region_;
    QList<MGRegionLever*> levers_;
};

// One organ; radius 15, a child of its region node, held at least 35 from
// the region centre.
class MGOrgan : public MGNode
{
public:
    MGOrgan(MorphoGraphView* view, Organ* organ, MGRegion* regionNode);

    Organ* organ() const { return organ_; }
    MGRegion* regionNode() const { return regionNode_; }
    // Moves the node to where the organ's position puts it (not an edit).
    void placeFromRecord();
    // Moves the organ's handles to the record's values.
    virtual void placeHandles() {}

    // Node position for an organ position: v + 35 unit(v), or (0, -35) for (0, 0).
    static QPointF nodePosition(const QPointF& v);

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

    Organ* organ_;
    MGRegion* regionNode_;
};

class MGSpotOrgan : public MGOrgan
{
public:
    MGSpotOrgan(MorphoGraphView* view, SpotOrgan* organ, MGRegion* regionNode);

    SpotOrgan* spotOrgan() const;
    MGSpotOrganLever* rotationLever() const { return lever; }
    void placeHandles() override;

private:
    MGSpotOrganLever* lever;
};

class MGLineOrgan : public MGOrgan
{
public:
    MGLineOrgan(MorphoGraphView* view, LineOrgan* organ, MGRegion* regionNode);

    LineOrgan* lineOrgan() const;
    MGLineOrganEnd* endLever(int end) const { return end == 1 ? end1 : end2; }
    void placeHandles() override;

protected:
    // Moving the node keeps both ends where they were in the region.
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    MGLineOrganEnd* end1;
    MGLineOrganEnd* end2;
};

} // namespace Vermalia
