#pragma once

// GUI thread only. The designer does not own the action it edits (it may be
// null); edits go straight into the action's area points. The content item,
// the handles, the outline and the shading belong to the designer's scene.

#include "gui/common/ZoomGraphicsView.h"

#include <QColor>
#include <QList>
#include <QString>

class QAction;
class QGraphicsPathItem;
class QGraphicsPolygonItem;

namespace Vermalia {

class AreaAction;
class AreaPoint;
class ManipulationItem;

// The editor shared by the crop, remove and irradiation designers: the piece
// entering the action, the action's area as a polygon of draggable handles,
// and a shading of the part of the piece the action affects. The three
// designers only pass their own Style and name their slots and signals.
class AreaDesigner : public ZoomGraphicsView
{
    Q_OBJECT

public:
    // Which part of the piece the shading marks.
    enum class ShadedPart { OutsideArea, InsideArea };

    struct Style
    {
        QString createSquareText;
        ShadedPart shadedPart;
        QColor shadingColour;
        // Outline pen: one scene unit wide, or a thin line at any zoom.
        bool cosmeticOutline;
    };

    ~AreaDesigner() override;

    AreaAction* areaAction() const { return action; }
    // The handles in area point order.
    const QList<AreaPoint*>& handles() const { return handles_; }
    QGraphicsPolygonItem* outlineItem() const { return outline; }
    QGraphicsPathItem* shadingItem() const { return shading; }
    ManipulationItem* contentItem() const { return content; }

    QAction* createSquareAction;
    QAction* addPointAction;
    QAction* removePointAction;
    QAction* removePointsAction;

signals:
    // The area was edited (the subclasses relay it under their own name).
    void areaChanged();

public slots:
    void clear();
    // Rebuilds the context menu for the current selection.
    void updateActions();
    // Inserts a point after the single selected handle.
    void addPoint();
    void removeSelectedPoint();
    void removeSelectedPoints();

protected:
    AreaDesigner(const Style& style, QWidget* parent);

    // Shows the action's input piece and its area (null clears).
    void setAreaAction(AreaAction* action);
    // Appends the square (50, 50), (-50, 50), (-50, -50), (50, -50).
    void createSquare();

protected slots:
    // A handle was dragged.
    void areaPointChanged();

private:
    AreaPoint* createHandle(int listIndex, int areaIndex);
    QList<AreaPoint*> selectedHandles() const;
    void removeHandle(AreaPoint* handle);
    void updateOutline();
    void updateShading();

    const Style style;
    AreaAction* action = nullptr;
    ManipulationItem* content = nullptr;
    QList<AreaPoint*> handles_;
    QGraphicsPolygonItem* outline;
    QGraphicsPathItem* shading;
    bool clearing = false;
};

} // namespace Vermalia
