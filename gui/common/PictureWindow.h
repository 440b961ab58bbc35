#pragma once

// A larger view of a network picture on demand: a window of its own beside
// the one that shows the picture small, zoomable like every view.

#include <QDialog>
#include <QString>

class QGraphicsItem;

namespace Vermalia {

class ZoomGraphicsView;

class PictureWindow : public QDialog
{
    Q_OBJECT

public:
    // Shows the SVG file at path (nothing when it is missing) in a window of
    // most of the screen, fitted, titled title; deleted when closed.
    PictureWindow(const QString& path, const QString& title, QWidget* parent);
    // The same for a picture item, which the window's scene takes over.
    PictureWindow(QGraphicsItem* picture, const QString& title, QWidget* parent);

    ZoomGraphicsView* view;
};

} // namespace Vermalia
