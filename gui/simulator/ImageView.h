#pragma once

// The view shows an image it does not own (a renderer's); when given the
// renderer's mutex it holds it while reading the image, so that it never
// paints a half-drawn picture. GUI thread only.

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <mutex>

class QAction;
class QImage;
class QMouseEvent;
class QPaintEvent;
class QWheelEvent;

namespace Vermalia {

// An image scaled by a whole factor at its own proportions, with two movable cross
// lines (optional), a rubber band and a "Save image..." context action.
class ImageView : public QWidget
{
    Q_OBJECT

public:
    ImageView(bool showLines, QWidget* parent = nullptr);
    ~ImageView() override;

    // Shows image (not owned; null shows nothing); the minimum size becomes
    // the image's size. lock, when given, guards the image's pixels.
    void setImage(const QImage* image, std::mutex* lock = nullptr);
    const QImage* image() const { return image_; }

    // As the size policy says (on by default): a window that shares its
    // height between the views and other widgets turns it off.
    bool hasHeightForWidth() const override { return sizePolicy().hasHeightForWidth(); }
    // The image's proportions (a 32 x 90 worm is 2.8 times as tall as wide).
    int heightForWidth(int width) const override;

    // The rectangle the image is drawn into, for an image of imageSize shown
    // in contents: the image scaled by the largest whole factor that fits
    // both ways (none when it does not fit once), centred in contents.
    static QRect pictureRect(const QRect& contents, const QSize& imageSize);

    QColor rubberColour = Qt::white;
    // Line positions as fractions of the height (lineH) and width (lineV).
    double lineH = 0.51;
    double lineV = 0.51;

public slots:
    void saveImage();

signals:
    void rectDrawed(QRect rect, Qt::MouseButton button);
    void mouseWheel(QWheelEvent* event);
    void lineHmoved();
    void lineVmoved();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    bool showLines;
    bool drawFrame = true;
    bool draggingH = false;
    bool draggingV = false;
    bool rubberBand = false;
    QPoint pressPoint;
    QPoint currentPoint;

private:
    // Where the cross lines run: the picture, or the whole view without one.
    QRect linesRect() const;

    QImage* ownImage;
    const QImage* image_;
    std::mutex* imageLock = nullptr;
    QAction* saveImageAction;
};

} // namespace Vermalia
