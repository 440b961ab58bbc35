/*
 * Paints a borrowed image as a square enlarged by a whole factor, puts cross lines, rubber band
 * and frame on top, and turns mouse input into signals. A press decides what the drag will do, by
 * setting the dragging flags or the rubber band; move and release only act on those flags. Line
 * positions are kept as fractions, so they survive a resize.
 */
#include "gui/simulator/ImageView.h"

#include "gui/common/ImageSaver.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWheelEvent>

#include <algorithm>

namespace Vermalia {

ImageView::ImageView(bool withLines, QWidget* parent)
    : QWidget(parent), showLines(withLines), ownImage(new QImage(1, 1, QImage::Format_RGB32))
{
    ownImage->fill(0);
    image_ = ownImage;
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setStyleSheet(QStringLiteral("QMenu {background-color:#F0F0F0;} * {background-color:transparent;}"));

    saveImageAction = new QAction(QIcon(QStringLiteral(":/Images/famfamfam_silk_icons/picture_save.png")),
                                  tr("Save image..."), this);
    connect(saveImageAction, &QAction::triggered, this, &ImageView::saveImage);
    addAction(saveImageAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

ImageView::~ImageView()
{
    delete ownImage;
}

void ImageView::setImage(const QImage* image, std::mutex* lock)
{
    image_ = image;
    imageLock = image ? lock : nullptr;
    // A null image also drops the lock, so the view no longer touches a mutex that goes away with
    // its renderer; the minimum size stays as it was.
    if (image)
        setMinimumSize(image->size());
    update();
}

QRect ImageView::pictureRect(const QRect& contents, int imageWidth)
{
    if (imageWidth <= 0)
        return QRect();
    // Integer division gives each image pixel the same whole number of screen pixels: contents 320
    // wide and 350 high with a 100-pixel image give k = 3, d = 300 and e = 10. Contents smaller
    // than the image give k = 0, and paintEvent() then draws no picture.
    const int k = std::min(contents.height(), contents.width()) / imageWidth;
    const int d = imageWidth * k;
    // The horizontal centring offset serves both coordinates.
    const int e = (contents.width() - d) / 2;
    return QRect(e, e, d, d);
}

void ImageView::paintEvent(QPaintEvent*)
{
    if (!image_)
        return;
    QPainter painter(this);
    const QRect cr = contentsRect();
    const QRect square = pictureRect(cr, image_->width());
    const int d = square.width();
    const int e = square.x();
    if (d > 0) {
        QImage scaled;
        {
            // Left empty when no mutex was given. The scope ends before the pixmap is made and
            // drawn, so the renderer is held up for the scaling alone.
            std::unique_lock<std::mutex> lock;
            if (imageLock)
                lock = std::unique_lock<std::mutex>(*imageLock);
            scaled = image_->scaled(d, d, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        }
        painter.drawPixmap(e, e, QPixmap::fromImage(scaled, Qt::NoOpaqueDetection));
    }
    if (showLines) {
        painter.setPen(QColor(Qt::lightGray));
        const int y = int(d * lineH + e);
        painter.drawLine(e, y, e + d - 1, y);
        painter.setPen(QColor(Qt::gray));
        const int x = int(d * lineV + e);
        painter.drawLine(x, e, x, e + d - 1);
    }
    if (rubberBand) {
        painter.setPen(rubberColour);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(pressPoint, currentPoint));
    }
    if (drawFrame) {
        painter.setPen(QColor(Qt::lightGray));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(cr.topLeft(), cr.bottomRight() - QPoint(1, 1)));
    }
}

void ImageView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    pressPoint = currentPoint = event->pos();
    const QRect cr = contentsRect();
    if (showLines && event->button() == Qt::LeftButton) {
        const double c = cr.width() * lineV;
        // A line is grabbed within 10 pixels on either side: width 300 and lineV 0.5 give c = 150,
        // so x from 141 to 159 counts. Near the crossing both flags are set and one drag moves
        // both lines.
        draggingV = c - 10 < event->x() && event->x() < c + 10;
        const double r = cr.height() * lineH;
        draggingH = r - 10 < event->y() && event->y() < r + 10;
        if (!draggingH && !draggingV)
            rubberBand = true;
    } else {
        rubberBand = true;
    }
}

void ImageView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    currentPoint = event->pos();
    const QRect cr = contentsRect();
    if (draggingH) {
        // Moves go on arriving when the pointer has left the widget, hence the clamp: y = -20 in a
        // height of 400 gives -0.05, stored as 0.
        const float position = cr.height() > 0 ? float(event->y()) / float(cr.height()) : 0.0f;
        lineH = std::min(1.0f, std::max(0.0f, position));
        update();
        emit lineHmoved();
    }
    if (draggingV) {
        const float position = cr.width() > 0 ? float(event->x()) / float(cr.width()) : 0.0f;
        lineV = std::min(1.0f, std::max(0.0f, position));
        update();
        emit lineVmoved();
    }
    if (rubberBand)
        update();
}

void ImageView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    draggingH = draggingV = false;
    if (rubberBand) {
        // The rectangle is not normalised: a drag upwards or to the left gives it a negative
        // height or width.
        emit rectDrawed(QRect(pressPoint, event->pos()), event->button());
        rubberBand = false;
        update();
    }
}

void ImageView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    emit mouseWheel(event);
}

void ImageView::saveImage()
{
    QPixmap pixmap(size());
    pixmap.fill(Qt::transparent);
    const bool lines = showLines;
    const bool frame = drawFrame;
    showLines = false;
    drawFrame = false;
    // The press that opened the context menu never ends in a release here:
    // its rubber band is over and stays out of the picture.
    rubberBand = false;
    render(&pixmap, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    // Restored before the saver is called, so a repaint from here on shows the lines and the frame
    // again.
    showLines = lines;
    drawFrame = frame;
    savePixmapImage(pixmap, parentWidget());
}

} // namespace Vermalia
