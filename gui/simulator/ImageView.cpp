/*
 * Paints a borrowed image at a whole-number zoom and turns mouse input into line positions or a
 * selected rectangle. pictureRect() decides where the image lies, and both painting and line
 * dragging go through it, so the lines follow the picture when the view is resized. A press
 * chooses between dragging lines and opening a rubber band; moves update that choice and the
 * release ends it. Listeners learn of the results through signals.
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
    // A one-pixel black placeholder keeps image_ valid until setImage() is called.
    ownImage->fill(0);
    image_ = ownImage;
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The transparent rule also matches child widgets, so the context menu gets a background of
    // its own.
    setStyleSheet(QStringLiteral("QMenu {background-color:#F0F0F0;} * {background-color:transparent;}"));

    saveImageAction = new QAction(QIcon(QStringLiteral(":/Images/famfamfam_silk_icons/picture_save.png")),
                                  tr("Save image..."), this);
    connect(saveImageAction, &QAction::triggered, this, &ImageView::saveImage);
    addAction(saveImageAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

ImageView::~ImageView()
{
    // Only the placeholder is owned; image_ may point to someone else's image.
    delete ownImage;
}

void ImageView::setImage(const QImage* image, std::mutex* lock)
{
    image_ = image;
    imageLock = image ? lock : nullptr;
    // With a null image the previous minimum size stays.
    if (image)
        setMinimumSize(image->size());
    update();
}

int ImageView::heightForWidth(int width) const
{
    if (!image_ || image_->width() <= 0)
        return width;
    // Multiplies in 64 bits before dividing, to keep precision without overflow: width 320 for a
    // 32 x 90 image gives 900.
    return int(qint64(width) * image_->height() / image_->width());
}

QRect ImageView::pictureRect(const QRect& contents, const QSize& imageSize)
{
    if (imageSize.width() <= 0 || imageSize.height() <= 0)
        return QRect();
    // Integer division gives the whole factor: 32 x 90 in 100 x 200 allows 3 across but 2 down, so
    // it is drawn at 64 x 180, offset by 18 and 10. A factor of 0 gives an empty rectangle, which
    // paintEvent() skips.
    const int k = std::min(contents.width() / imageSize.width(), contents.height() / imageSize.height());
    const QSize size = imageSize * k;
    return QRect(contents.x() + (contents.width() - size.width()) / 2,
                 contents.y() + (contents.height() - size.height()) / 2, size.width(), size.height());
}

void ImageView::paintEvent(QPaintEvent*)
{
    if (!image_)
        return;
    QPainter painter(this);
    const QRect cr = contentsRect();
    const QRect picture = pictureRect(cr, image_->size());
    if (!picture.isEmpty()) {
        QImage scaled;
        {
            std::unique_lock<std::mutex> lock;
            if (imageLock)
                lock = std::unique_lock<std::mutex>(*imageLock);
            // Only the scaling needs the lock; converting and painting the result happen after its
            // release, so the renderer is not held up by them. The fast mode keeps cells as sharp
            // blocks.
            scaled = image_->scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        }
        painter.drawPixmap(picture.topLeft(), QPixmap::fromImage(scaled, Qt::NoOpaqueDetection));
    }
    if (showLines) {
        const QRect lines = linesRect();
        painter.setPen(QColor(Qt::lightGray));
        const int y = int(lines.height() * lineH + lines.y());
        painter.drawLine(lines.left(), y, lines.right(), y);
        painter.setPen(QColor(Qt::gray));
        const int x = int(lines.width() * lineV + lines.x());
        painter.drawLine(x, lines.top(), x, lines.bottom());
    }
    if (rubberBand) {
        painter.setPen(rubberColour);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(pressPoint, currentPoint));
    }
    if (drawFrame) {
        painter.setPen(QColor(Qt::lightGray));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel outline reaches one pixel past the rectangle's size, so the corner is pulled
        // in to keep the right and bottom edges visible.
        painter.drawRect(QRect(cr.topLeft(), cr.bottomRight() - QPoint(1, 1)));
    }
}

void ImageView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    pressPoint = currentPoint = event->pos();
    if (showLines && event->button() == Qt::LeftButton) {
        const QRect picture = linesRect();
        const double c = picture.x() + picture.width() * lineV;
        // A line is caught within 10 pixels on either side. Near the crossing both tests hold, and
        // one drag moves both lines.
        draggingV = c - 10 < event->x() && event->x() < c + 10;
        const double r = picture.y() + picture.height() * lineH;
        draggingH = r - 10 < event->y() && event->y() < r + 10;
        if (!draggingH && !draggingV)
            rubberBand = true;
    } else {
        rubberBand = true;
    }
}

QRect ImageView::linesRect() const
{
    const QRect picture = image_ ? pictureRect(contentsRect(), image_->size()) : QRect();
    return picture.isEmpty() ? contentsRect() : picture;
}

void ImageView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    currentPoint = event->pos();
    // The lines are fractions of the picture, which they cross.
    const QRect cr = linesRect();
    if (draggingH) {
        const float position = cr.height() > 0 ? float(event->y() - cr.y()) / float(cr.height()) : 0.0f;
        // Clamped because the pointer can leave the picture while the button is held; the line
        // then stops at the edge.
        lineH = std::min(1.0f, std::max(0.0f, position));
        update();
        emit lineHmoved();
    }
    if (draggingV) {
        const float position = cr.width() > 0 ? float(event->x() - cr.x()) / float(cr.width()) : 0.0f;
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
        // The rectangle is in view pixels and not normalized: a drag from (50, 50) to (40, 40) has
        // width and height -9. A click without movement gives 1 x 1.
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
    // render() runs paintEvent(), so lines and frame are switched off for the saved picture and
    // restored afterwards.
    const bool lines = showLines;
    const bool frame = drawFrame;
    showLines = false;
    drawFrame = false;
    // The press that opened the context menu never ends in a release here:
    // its rubber band is over and stays out of the picture.
    rubberBand = false;
    render(&pixmap, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    showLines = lines;
    drawFrame = frame;
    savePixmapImage(pixmap, parentWidget());
}

} // namespace Vermalia
