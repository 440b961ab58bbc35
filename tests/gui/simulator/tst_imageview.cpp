// The image view: the square the image is stretched into, the cross lines,
// dragging them, the rubber band and the wheel.

#include "gui/common/FileChooser.h"
#include "gui/simulator/ImageView.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

using namespace Vermalia;

namespace {

// rectDrawed's arguments (its button type has no meta type for QSignalSpy).
struct RectRecorder
{
    // The lambda keeps this recorder's address, so the recorder must stay where it was built and
    // must not miss its own lifetime: the connection ends with the view, not with the recorder.
    // The cases declare the recorder after the view and emit nothing once it is gone.
    explicit RectRecorder(ImageView* view)
    {
        QObject::connect(view, &ImageView::rectDrawed, view,
                         [this](QRect rect, Qt::MouseButton button) { rects.append({rect, button}); });
    }
    QList<QPair<QRect, Qt::MouseButton>> rects;
};

// Gives the two opposite corners their own colours, so that a test can tell which source pixel
// ends up at either end of the stretched picture. Both sizes must be at least 1; at 1 x 1 the blue
// pixel would replace the red one.
QImage corners(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(width - 1, height - 1, qRgb(0, 0, 255));
    return image;
}

} // namespace

// Qt Test runs the private slots as cases in the order declared here, and pictureRect_data
// supplies the rows for pictureRect. The cases share no state, since each one builds its own
// views.
class TestImageView : public QObject
{
    Q_OBJECT

private slots:
    void pictureRect_data();
    void pictureRect();
    void paintsTheStretchedImageAndLines();
    void draggingAboveTheTopClampsTheLine();
    void draggingTheVerticalLine();
    void clickWithoutMovementDrawsAPointRect();
    void wheelIsForwarded();
    void savedImageHasNoRubberBandOfTheMenuClick();
    void viewsTendToBeSquare();
};

void TestImageView::pictureRect_data()
{
    QTest::addColumn<QRect>("contents");
    QTest::addColumn<int>("imageWidth");
    QTest::addColumn<QRect>("square");
    // The smaller side decides the factor: 130 / 60 gives 2 whole times, so the square is 120 wide
    // and (130 - 120) / 2 = 5 is its offset.
    QTest::newRow("60 wide in 130 x 500: twice, at (5, 5)") << QRect(0, 0, 130, 500) << 60 << QRect(5, 5, 120, 120);
    QTest::newRow("wide view: the width offset is used for y too") << QRect(0, 0, 500, 130) << 60 << QRect(190, 190, 120, 120);
    // 50 / 60 gives 0 whole times, so the size is 0 and the offset is half the view, 50 / 2 = 25.
    QTest::newRow("smaller than the image: nothing") << QRect(0, 0, 50, 50) << 60 << QRect(25, 25, 0, 0);
    QTest::newRow("exact fit") << QRect(0, 0, 40, 40) << 20 << QRect(0, 0, 40, 40);
}

void TestImageView::pictureRect()
{
    QFETCH(QRect, contents);
    QFETCH(int, imageWidth);
    QFETCH(QRect, square);
    QCOMPARE(ImageView::pictureRect(contents, imageWidth), square);
}

void TestImageView::paintsTheStretchedImageAndLines()
{
    // The image is not square on purpose. In a 120 x 120 square its pixels become blocks 120 / 60
    // = 2 wide and 120 / 40 = 3 high, so the two directions are told apart. It is declared before
    // the view, which is handed its address, and so outlives it.
    const QImage image = corners(60, 40);
    ImageView view(true);
    view.setImage(&image);
    QCOMPARE(view.minimumSize(), QSize(60, 40));
    view.resize(130, 500);
    // grab() renders the widget without showing it, so no window has to be exposed here.
    const QImage shot = view.grab().toImage();
    // Stretched to 120 x 120 at (5, 5), nearest pixel.
    QCOMPARE(shot.pixel(5, 5), qRgb(255, 0, 0));
    // This is the last pixel of the red block: (6 - 5) / 2 and (7 - 5) / 3 are both still 0.
    QCOMPARE(shot.pixel(6, 7), qRgb(255, 0, 0));
    // The far end maps to the last source pixel: (124 - 5) / 2 = 59 and (124 - 5) / 3 = 39.
    QCOMPARE(shot.pixel(124, 124), qRgb(0, 0, 255));
    QCOMPARE(shot.pixel(60, 30), qRgb(10, 20, 30));
    // The square ends at 5 + 120 - 1 = 124, so row 126 lies below the picture and must not show
    // its fill.
    QVERIFY(shot.pixel(60, 126) != qRgb(10, 20, 30));
    // Lines at trunc(120 * 0.51 + 5) = 66, spanning the square.
    QCOMPARE(shot.pixel(20, 66), QColor(Qt::lightGray).rgb());
    QCOMPARE(shot.pixel(66, 20), QColor(Qt::gray).rgb());
    QCOMPARE(shot.pixel(5, 66), QColor(Qt::lightGray).rgb());
    // The frame runs along the contents' border.
    QCOMPARE(shot.pixel(0, 300), QColor(Qt::lightGray).rgb());
    QCOMPARE(shot.pixel(129, 300), QColor(Qt::lightGray).rgb());
    QCOMPARE(shot.pixel(60, 499), QColor(Qt::lightGray).rgb());
}

void TestImageView::draggingAboveTheTopClampsTheLine()
{
    ImageView view(true);
    view.resize(200, 200);
    QSignalSpy moved(&view, &ImageView::lineHmoved);
    RectRecorder drawn(&view);
    const int y = int(200 * 0.51);
    // The line is at y = 102 and the press at 107, so a press five pixels off still takes hold of
    // it.
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(30, y + 5));
    QTest::mouseMove(&view, QPoint(30, -40));
    // This event states that the left button is held, and sendEvent delivers it before returning.
    // The checks therefore do not depend on what the mouseMove above delivered, which is also why
    // the signal count is only given a lower bound.
    QMouseEvent move(QEvent::MouseMove, QPointF(30, -40), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    // The position is a fraction of the height: -40 / 200 = -0.2 is held at 0.
    QCOMPARE(view.lineH, 0.0);
    QVERIFY(moved.count() >= 1);
    QCOMPARE(view.lineV, 0.51);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(30, -40));
    // A press that took hold of a line must not end as a rubber band as well.
    QCOMPARE(drawn.rects.size(), 0);
}

void TestImageView::draggingTheVerticalLine()
{
    ImageView view(true);
    view.resize(200, 100);
    QSignalSpy moved(&view, &ImageView::lineVmoved);
    // The vertical line is at 200 * 0.51 = 102, two pixels from the press, while the horizontal
    // one at 51 is 31 pixels away and stays out of reach.
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 20));
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 20), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    QCOMPARE(moved.count(), 1);
    // 50 / 200 = 0.25 has an exact value in float and double, so the conversion loses nothing.
    QCOMPARE(view.lineV, double(50.0f / 200.0f));
    QMouseEvent beyond(QEvent::MouseMove, QPointF(400, 20), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &beyond);
    // 400 / 200 = 2 lies beyond the right edge and is held at 1.
    QCOMPARE(view.lineV, 1.0);
}

void TestImageView::clickWithoutMovementDrawsAPointRect()
{
    ImageView view(false);
    view.resize(100, 100);
    RectRecorder drawn(&view);
    QTest::mouseClick(&view, Qt::RightButton, Qt::NoModifier, QPoint(40, 30));
    QCOMPARE(drawn.rects.size(), 1);
    // Both corners belong to a QRect built from two points, so equal corners make a rectangle of 1
    // x 1 and not an empty one.
    QCOMPARE(drawn.rects.first().first, QRect(QPoint(40, 30), QPoint(40, 30)));
    QCOMPARE(drawn.rects.first().second, Qt::RightButton);

    // With lines, a press away from both lines draws a rubber band too.
    ImageView lines(true);
    lines.resize(100, 100);
    RectRecorder band(&lines);
    QTest::mousePress(&lines, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // No move comes between press and release, so the second corner has to be taken from the
    // release itself.
    QTest::mouseRelease(&lines, Qt::LeftButton, Qt::NoModifier, QPoint(20, 25));
    QCOMPARE(band.rects.size(), 1);
    QCOMPARE(band.rects.first().first, QRect(QPoint(10, 10), QPoint(20, 25)));
}

void TestImageView::savedImageHasNoRubberBandOfTheMenuClick()
{
    ImageView view(false);
    // Coloured corners keep the saver from cropping the picture.
    const QImage image = corners(10, 10);
    // 10 x 10 in a 100 x 100 view is enlarged ten times and fills it, so the coloured corners
    // become blocks of 10 x 10 and the points sampled below all lie in the fill.
    view.setImage(&image);
    view.resize(100, 100);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The right press opens the menu, which takes the release.
    QTest::mousePress(&view, Qt::RightButton, Qt::NoModifier, QPoint(40, 30));

    const QString path = QDir::current().absoluteFilePath(QStringLiteral("cells.png"));
    // A file left by an earlier run would otherwise load below and hide that nothing was saved.
    QFile::remove(path);
    int asked = 0;
    // Answers the file request in place of a dialog. It must be installed before the action is
    // triggered, because the request is made during trigger().
    ScopedFileChooser chooser([&](const FileRequest&) {
        ++asked;
        return path;
    });
    view.actions().first()->trigger(); // "Save image..."
    QCOMPARE(asked, 1);
    const QImage saved(path);
    QVERIFY(!saved.isNull());
    // Around the click the picture is the image's fill, as everywhere else.
    QCOMPARE(saved.size(), view.size());
    // The first three points lie on and next to the corner where a rubber band would start; (60,
    // 60) is far from it, for comparison.
    for (const QPoint& p : {QPoint(40, 30), QPoint(41, 31), QPoint(39, 29), QPoint(60, 60)})
        QCOMPARE(saved.pixel(p), qRgb(10, 20, 30));
}

void TestImageView::wheelIsForwarded()
{
    ImageView view(true);
    view.resize(100, 100);
    QSignalSpy wheeled(&view, &ImageView::mouseWheel);
    QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // The event goes straight to the view, so its position on the screen and the window's focus
    // play no part.
    QApplication::sendEvent(&view, &wheel);
    QCOMPARE(wheeled.count(), 1);
}

void TestImageView::viewsTendToBeSquare()
{
    ImageView view(false);
    QVERIFY(view.hasHeightForWidth());
    QCOMPARE(view.heightForWidth(321), 321);
    QVERIFY(view.sizePolicy().hasHeightForWidth());
    // With a single action, first() is sure to be the save action that the saving case triggers.
    QCOMPARE(view.actions().size(), 1);
    QCOMPARE(view.actions().first()->text(), QStringLiteral("Save image..."));
}

// Supplies a main() with a QApplication, which widgets need. The moc file is included because the
// Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestImageView)
#include "tst_imageview.moc"
