/*
 * Turns a graphics scene or a pixmap into a cropped image file. Both save functions ask for a path
 * and stop when it is empty. A scene is then sized from its items' bounds, painted over a
 * background chosen by the file suffix, cropped, mirrored if wanted and written; a pixmap goes
 * straight to cropping. Painting and cropping must agree on the background colour, so
 * paintSceneImage reports the one it filled with.
 */
#include "gui/common/ImageSaver.h"

#include "gui/common/FileChooser.h"

#include <QDir>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QPainter>
#include <QPixmap>
#include <QRectF>
#include <QSettings>
#include <QSize>

#include <algorithm>

namespace Vermalia {

namespace {

const QString settingsGroup = QStringLiteral("ImageSaver");
const QString lastDirKey = QStringLiteral("lastDir");

// Asks for the target file and remembers its directory. Empty when cancelled.
QString askImageFileName(QWidget* parent)
{
    QSettings settings;
    settings.beginGroup(settingsGroup);
    const QString lastDir = settings.value(lastDirKey).toString();

    const QString fileName
        = chooseSaveFile(parent, QObject::tr("Save image"), lastDir, QObject::tr("Images (*.png *.jpg *.bmp)"));
    if (fileName.isEmpty())
        return QString();

    const QString dir = QFileInfo(fileName).absoluteDir().absolutePath();
    if (dir != lastDir)
        settings.setValue(lastDirKey, dir);
    return fileName;
}

// Both ends of the range count. The scan line is read as 32-bit pixels, so the image must have a
// depth of 32.
bool rowIs(const QImage& image, int y, int left, int right, QRgb colour)
{
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = left; x <= right; ++x)
        if (line[x] != colour)
            return false;
    return true;
}

bool columnIs(const QImage& image, int x, int top, int bottom, QRgb colour)
{
    for (int y = top; y <= bottom; ++y)
        if (reinterpret_cast<const QRgb*>(image.constScanLine(y))[x] != colour)
            return false;
    return true;
}

} // namespace

void saveSceneImage(QGraphicsScene* scene, bool flip, QWidget* parent)
{
    const QString fileName = askImageFileName(parent);
    if (fileName.isEmpty())
        return;
    renderSceneImage(scene, fileName, flip);
}

void savePixmapImage(const QPixmap& pixmap, QWidget* parent)
{
    const QString fileName = askImageFileName(parent);
    if (fileName.isEmpty())
        return;
    QImage image = pixmap.toImage();
    if (image.isNull())
        return;
    // The top left pixel decides what counts as border; edges that differ from it are kept.
    image = cropUniformBorder(image, image.pixel(0, 0));
    image.save(fileName);
}

QSize sceneImageSize(const QRectF& bounds)
{
    const int side = static_cast<int>(std::max(bounds.height(), bounds.width()));
    // A 50000 by 20000 drawing gets s = 0.5 and becomes 25000 by 10000; at 1000 by 400 the
    // quotient 25 is capped to 2, giving 2000 by 800. Extents below 1 truncate to side 0 and skip
    // the division.
    double s = side == 0 ? 2.0 : 25000.0 / side;
    if (s > 2.0)
        s = 2.0;
    // The lower limit of one pixel turns a 0 by 100 line into a 1 by 200 image, not an empty one
    // that cannot be painted on.
    return QSize(static_cast<int>(std::max(bounds.width() * s, 1.0)),
                 static_cast<int>(std::max(bounds.height() * s, 1.0)));
}

QImage paintSceneImage(QGraphicsScene* scene, const QString& fileName, QRgb* borderColour)
{
    const QRectF r = scene->itemsBoundingRect();
    QImage image(sceneImageSize(r), QImage::Format_ARGB32_Premultiplied);

    QRgb border;
    // Both fills have the same bits premultiplied or not, so the crop can compare them with raw
    // pixels.
    if (fileName.endsWith(QLatin1String(".png"), Qt::CaseSensitive)) {
        image.fill(Qt::transparent);
        border = 0x00000000u;
    } else {
        image.fill(Qt::white);
        border = 0xffffffffu;
    }
    if (borderColour)
        *borderColour = border;

    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                           | QPainter::SmoothPixmapTransform);
    scene->render(&painter, QRectF(image.rect()), r, Qt::KeepAspectRatio);
    painter.end();
    return image;
}

bool renderSceneImage(QGraphicsScene* scene, const QString& fileName, bool flip)
{
    QRgb border = 0;
    QImage image = paintSceneImage(scene, fileName, &border);
    image = cropUniformBorder(image, border);
    // The scene renders in its own coordinates, without a view's flipped y axis, so the flip is
    // applied here.
    if (flip)
        return image.mirrored(false, true).save(fileName);
    return image.save(fileName);
}

QImage cropUniformBorder(const QImage& image, QRgb colour)
{
    if (image.isNull())
        return image;
    // Pixels are compared as full 32-bit values, so work on a 32-bit copy.
    QImage img = image;
    if (img.depth() != 32)
        img = image.convertToFormat(QImage::Format_ARGB32);

    int left = 0;
    int right = img.width() - 1;
    int top = 0;
    int bottom = img.height() - 1;

    // The row passes narrow the range the column passes look at. A 4 by 3 image all in the border
    // colour ends with top = 2 and left = 3, so one pixel remains.
    while (top < bottom && rowIs(img, top, left, right, colour))
        ++top;
    while (top < bottom && rowIs(img, bottom, left, right, colour))
        --bottom;
    while (left < right && columnIs(img, left, top, bottom, colour))
        ++left;
    while (left < right && columnIs(img, right, top, bottom, colour))
        --right;

    // With nothing to cut, the caller gets its image back in the original format, not the
    // converted copy.
    if (left == 0 && top == 0 && right == img.width() - 1 && bottom == img.height() - 1)
        return image;
    return img.copy(left, top, right - left + 1, bottom - top + 1);
}

} // namespace Vermalia
