#include "gui/common/ZoomGraphicsView.h"

#include "gui/common/ImageSaver.h"
#include "resources/Resources.h"

#include <QAction>
#include <QFocusEvent>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QWheelEvent>

namespace Vermalia {

namespace {
const double zoomStep = 1.15;
}

ZoomGraphicsView::ZoomGraphicsView(QWidget* parent, bool fitIfLarger_, bool flipY_)
    : QGraphicsView(parent)
    , saveImageAction(nullptr)
    , scene_(new QGraphicsScene(this))
    , fitIfLarger(fitIfLarger_)
    , flipY(flipY_)
{
    initResources();

    // An explicit rectangle stops the scene from growing its own as items arrive; fitView replaces
    // it with the items' bounds.
    scene_->setSceneRect(1, 1, 1, 1);
    setScene(scene_);

    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                   | QPainter::SmoothPixmapTransform);
    if (flipY)
        scale(1, -1);

    saveImageAction = new QAction(QIcon(QStringLiteral(":/Images/famfamfam_silk_icons/picture_save.png")),
                                  tr("Save image..."), this);
    connect(saveImageAction, &QAction::triggered, this, &ZoomGraphicsView::saveImage);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    addAction(saveImageAction);
}

ZoomGraphicsView::~ZoomGraphicsView() = default;

void ZoomGraphicsView::saveImage()
{
    saveSceneImage(scene_, flipY, parentWidget());
}

void ZoomGraphicsView::fitView()
{
    // Changing the scene rectangle or the scale can show or hide scroll bars, which resizes the
    // viewport and could lead back here through resizeEvent.
    if (fitting)
        return;
    fitting = true;

    // The reset also wipes the flip, so it has to be applied again.
    resetTransform();
    if (flipY)
        scale(1, -1);

    const QRectF r = scene_->itemsBoundingRect();
    scene_->setSceneRect(r);
    // At this point one scene unit is one pixel, so the two sizes compare directly.
    if (fitIfLarger && (r.width() > rect().width() || r.height() > rect().height()))
        fitInView(r, Qt::KeepAspectRatio);

    fitting = false;
}

void ZoomGraphicsView::wheelEvent(QWheelEvent* event)
{
    // The wheel event's own modifiers count too: a view without focus never
    // saw the Control key go down.
    if (!ctrlPressed && !(event->modifiers() & Qt::ControlModifier)) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    const double factor = delta > 0 ? zoomStep : 1.0 / zoomStep;
    scale(factor, factor);
    event->accept();
}

// Keys never reach the scene or the scroll bars: the view only tracks Control.
// Escape goes on to the window, which closes a dialog as usual.
void ZoomGraphicsView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control)
        ctrlPressed = true;
    // Control with +, - and 0 zooms from the keyboard as the wheel does.
    if (event->modifiers() & Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            scale(zoomStep, zoomStep);
            event->accept();
            return;
        case Qt::Key_Minus:
            scale(1.0 / zoomStep, 1.0 / zoomStep);
            event->accept();
            return;
        case Qt::Key_0:
            fitView();
            event->accept();
            return;
        default:
            break;
        }
    }
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    event->accept();
}

void ZoomGraphicsView::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Control)
        ctrlPressed = false;
    event->accept();
}

// A Control release while another widget has focus would otherwise be missed.
void ZoomGraphicsView::focusOutEvent(QFocusEvent* event)
{
    ctrlPressed = false;
    QGraphicsView::focusOutEvent(event);
}

void ZoomGraphicsView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    // Control held where this view never saw it go down (a zoom by the wheel
    // without focus) keeps the zoom too, while the scroll bars come and go.
    if (!fitting && !ctrlPressed && !(QGuiApplication::keyboardModifiers() & Qt::ControlModifier))
        fitView();
}

} // namespace Vermalia
