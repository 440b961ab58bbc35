#include "gui/manipulation/JoinDesigner.h"

#include "drawing/Geometry.h"
#include "gui/manipulation/ManipulationItem.h"
#include "records/ManipulationAction.h"

#include <QGraphicsScene>
#include <QMouseEvent>

#include <cmath>

namespace Vermalia {

JoinDesigner::JoinDesigner(QWidget* parent)
    : ZoomGraphicsView(parent, true, true)
{
    connect(scene_, &QGraphicsScene::changed, this, &JoinDesigner::productChanged);
}

JoinDesigner::~JoinDesigner()
{
    // Keeps a late scene change from reaching productChanged during destruction.
    disconnect(scene_, nullptr, this, nullptr);
}

void JoinDesigner::setJoinAction(JoinAction* action_)
{
    clear();
    action = action_;
    if (!action)
        return;
    piece1 = new ManipulationItem(action->fromAction1());
    piece2 = new ManipulationItem(action->fromAction2());
    piece2->setFlag(QGraphicsItem::ItemIsMovable);
    scene_->addItem(piece1);
    scene_->addItem(piece2);
    ManipulationItem::placeSecondPiece(piece2, action);
    shownPos = piece2->pos();
    shownRotation = piece2->rotation();
    fitView();
}

void JoinDesigner::clear()
{
    scene_->clear();
    action = nullptr;
    piece1 = nullptr;
    piece2 = nullptr;
    turnAngle = -1.0;
}

void JoinDesigner::productChanged(const QList<QRectF>&)
{
    if (!action || !piece2)
        return;
    // The join is written only when the piece moved or turned, so that showing
    // a join never alters it through the conversions to the scene and back.
    if (piece2->pos() == shownPos && piece2->rotation() == shownRotation)
        return;
    const bool turned = piece2->rotation() != shownRotation;
    shownPos = piece2->pos();
    shownRotation = piece2->rotation();
    action->setVect(ManipulationItem::joinVectOf(piece2));
    if (turned)
        action->setRot(piece2->rotation() * Geometry::pi / 180.0);
    emit joinChanged();
}

// Measured about the second piece's position, which is also the centre it rotates about. piece2
// must not be null.
double JoinDesigner::angleAt(const QPoint& viewPos) const
{
    return Geometry::angleOf(mapToScene(viewPos) - piece2->pos());
}

void JoinDesigner::mousePressEvent(QMouseEvent* event)
{
    // A left press outside the second piece starts a turn; a press on it leaves turnAngle at -1,
    // so the base view drags the movable item.
    turnAngle = -1.0;
    if (piece2 && event->button() == Qt::LeftButton
        && !piece2->contains(piece2->mapFromScene(mapToScene(event->pos()))))
        turnAngle = angleAt(event->pos());
    ZoomGraphicsView::mousePressEvent(event);
}

void JoinDesigner::mouseMoveEvent(QMouseEvent* event)
{
    if (turnAngle < 0.0 || !piece2 || !(event->buttons() & Qt::LeftButton)) {
        ZoomGraphicsView::mouseMoveEvent(event);
        return;
    }
    const double angle = angleAt(event->pos());
    // The step is taken the short way round, so that crossing the +x axis
    // keeps turning instead of jumping back a whole turn.
    double step = angle - turnAngle;
    // Going from 6.2 to 0.1 gives a raw step of -6.1; adding twoPi makes it about 0.18, a small
    // turn onward.
    if (step > Geometry::pi)
        step -= Geometry::twoPi;
    else if (step <= -Geometry::pi)
        step += Geometry::twoPi;
    piece2->setRotation(piece2->rotation() + Geometry::degrees(step));
    turnAngle = angle;
    event->accept();
}

} // namespace Vermalia
