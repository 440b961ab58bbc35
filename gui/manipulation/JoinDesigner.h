#pragma once

// GUI thread only. The designer does not own the join it edits (it may be
// null); the two pieces belong to its scene and are rebuilt by every
// setJoinAction().

#include "gui/common/ZoomGraphicsView.h"

#include <QList>
#include <QPointF>
#include <QRectF>

class QMouseEvent;

namespace Vermalia {

class JoinAction;
class ManipulationItem;

// Shows the two pieces a join puts together, placed as the simulator pastes
// them. The second piece is dragged to move it; a left-button drag outside it
// turns it about its origin. The piece's place is written back into the join
// as VectX, VectY and Rot.
class JoinDesigner : public ZoomGraphicsView
{
    Q_OBJECT

public:
    explicit JoinDesigner(QWidget* parent = nullptr);
    ~JoinDesigner() override;

    JoinAction* joinAction() const { return action; }
    ManipulationItem* firstPiece() const { return piece1; }
    ManipulationItem* secondPiece() const { return piece2; }

signals:
    void joinChanged();

public slots:
    void setJoinAction(JoinAction* action);
    void clear();
    void updateActions() {}
    // Stores the second piece's place into the join.
    void productChanged(const QList<QRectF>& region);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    double angleAt(const QPoint& viewPos) const;

    JoinAction* action = nullptr;
    ManipulationItem* piece1 = nullptr;
    ManipulationItem* piece2 = nullptr;
    // The second piece's place as last shown or written into the join.
    QPointF shownPos;
    double shownRotation = 0.0;
    // Angle of the pointer around the second piece during a turn; -1 otherwise.
    double turnAngle = -1.0;
};

} // namespace Vermalia
