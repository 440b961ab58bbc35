// Saving drawings as image files. The functions read and write the
// "ImageSaver"/"lastDir" setting and must run in the GUI thread.
#pragma once

#include <QImage>
#include <QRgb>
#include <QString>

class QGraphicsScene;
class QPixmap;
class QRectF;
class QSize;
class QWidget;

namespace Vermalia {

// Ask for a file (remembering the last directory) and write the scene's items
// as an image, mirrored top to bottom when flip is set. Cancelling does nothing.
void saveSceneImage(QGraphicsScene* scene, bool flip, QWidget* parent);

// Ask for a file and write the pixmap with its uniform border cropped.
void savePixmapImage(const QPixmap& pixmap, QWidget* parent);

// Render, crop and write the scene's items to fileName; the format follows
// the suffix. Returns whether the write succeeded (callers do not report it).
bool renderSceneImage(QGraphicsScene* scene, const QString& fileName, bool flip);

// The image size renderSceneImage uses for items spanning bounds: the longer
// side becomes 25000 pixels, or twice the scene size for small drawings.
QSize sceneImageSize(const QRectF& bounds);

// The uncropped image renderSceneImage paints for fileName, and the border
// colour it crops with: transparent for ".png" (case-sensitive), else white.
QImage paintSceneImage(QGraphicsScene* scene, const QString& fileName, QRgb* borderColour);

// Shrink the image from the top, bottom, left and right (in that order) while
// the outer row or column is all `colour` and more than one row or column is left.
QImage cropUniformBorder(const QImage& image, QRgb colour);

} // namespace Vermalia
