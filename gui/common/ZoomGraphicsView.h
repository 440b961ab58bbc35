// The view owns its scene (a child QObject) and deletes it with itself; items
// added to the scene belong to the scene. Use from the GUI thread only.
#pragma once

#include <QGraphicsView>

class QAction;
class QFocusEvent;
class QGraphicsScene;
class QKeyEvent;
class QResizeEvent;
class QWheelEvent;

namespace Vermalia {

// Base of every graphics view of the program: Control+wheel zoom, a fit step
// on resize, an optional upward y axis and a "Save image..." context action.
class ZoomGraphicsView : public QGraphicsView
{
    Q_OBJECT

public:
    ZoomGraphicsView(QWidget* parent, bool fitIfLarger, bool flipY);
    ~ZoomGraphicsView() override;

    // Resets any zoom, makes the items' bounding rectangle the scene rectangle
    // and, with fitIfLarger, shrinks a drawing larger than the view to fit.
    // Never enlarges. Call after changing the scene's content.
    void fitView();

    // The "Save image..." action; subclasses with their own context menu
    // offer it there too.
    QAction* saveImageAction;

public slots:
    void saveImage();

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    QGraphicsScene* scene_;
    bool fitIfLarger;
    bool flipY;
    bool ctrlPressed = false;
    bool fitting = false;
};

} // namespace Vermalia
