#pragma once

// Scene items of the morphology graph editor, GUI thread only. A link item
// sits at the scene origin and registers itself with its two nodes; deleting
// it unregisters it and deletes its ratio handle (a child item). The
// RegionsLink record belongs to its morphology.

#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>

namespace Vermalia {

class MGLinkLever;
class MGNode;
class MorphoGraphView;
class RegionsLink;

// A line between two nodes: a RegionsLink between region nodes, or an
// organ's attachment (no record) between a region node and an organ node.
class MGLink : public QGraphicsLineItem
{
public:
    // first is the link's FromRegion node for a region link.
    MGLink(MorphoGraphView* view, MGNode* first, MGNode* second, RegionsLink* record);
    ~MGLink() override;

    MGNode* firstNode() const { return first; }
    MGNode* secondNode() const { return second; }
    MGNode* otherNode(const MGNode* node) const { return node == first ? second : first; }
    RegionsLink* record() const { return record_; }
    MGLinkLever* lever() const { return lever_; }

    // Recomputes the line from the node positions and re-places the ratio handle.
    void updatePosition();
    // Opacity applied while the line is long enough to show (organ fading).
    void setFadeOpacity(double opacity);

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // Focus raises the link to z 10; the ratio handle uses these too.
    void raise();
    void lower();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    MorphoGraphView* view;
    MGNode* first;
    MGNode* second;
    RegionsLink* record_;
    MGLinkLever* lever_ = nullptr;
    double savedZ = -1.0;
    bool raised = false;
    double fadeOpacity = 1.0;
};

// The split-ratio handle of a region link, on the line between the centres.
class MGLinkLever : public QGraphicsEllipseItem
{
public:
    MGLinkLever(MorphoGraphView* view, MGLink* link, RegionsLink* record);
    ~MGLinkLever() override;

    // Moves the handle to Ratio x Dist along the link from the FromRegion node.
    void place();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    QPointF fromCentre() const;

    MorphoGraphView* view;
    MGLink* link;
    RegionsLink* record;
    bool updating = false;
    double savedZ = 1.0;
};

} // namespace Vermalia
