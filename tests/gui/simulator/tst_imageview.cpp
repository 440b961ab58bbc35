// The image view: the rectangle the image is scaled into at its proportions, the cross lines,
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
    explicit RectRecorder(ImageView* view)
    {
        // The lambda keeps a pointer to this recorder and stays connected as long as the view
        // lives, so the recorder must not be moved or copied, and the view must not emit after it
        // is gone.
        QObject::connect(view, &ImageView::rectDrawed, view,
                         [this](QRect rect, Qt::MouseButton button) { rects.append({rect, button}); });
    }
    QList<QPair<QRect, Qt::MouseButton>> rects;
};

QImage corners(int width, int height)
{
    // The red first and blue last pixel mark the two ends of the image, so a shifted, flipped or
    // cut picture shows up in a single pixel comparison.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(width - 1, height - 1, qRgb(0, 0, 255));
    return image;
}

} // namespace

// The tests work on the widget from outside: they send it mouse and wheel events and look at its
// signals, its line positions and grabbed or saved pixels. Line positions are fractions of the
// picture, not of the widget, and start at 0.51. The constructor's flag decides whether the view
// has the cross lines; without them each press starts a rubber band.
class TestImageView : public QObject
{
    Q_OBJECT

private slots:
    void pictureRect_data();
    void pictureRect();
    void paintsTheImageAtItsProportionsAndLines();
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
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<QRect>("picture");
    // The factor is a whole number, the smaller of 130 / 60 and 500 / 60 rounded down, here 2. The
    // rest is split evenly: (130 - 120) / 2 = 5 and (500 - 120) / 2 = 190.
    QTest::newRow("square 60 in 130 x 500: twice, centred") << QRect(0, 0, 130, 500) << QSize(60, 60)
                                                           << QRect(5, 190, 120, 120);
    QTest::newRow("wide view: centred across") << QRect(0, 0, 500, 130) << QSize(60, 60) << QRect(190, 5, 120, 120);
    // Width would allow a factor of 12, height only 4, and both sides take the smaller one: 128 x
    // 360.
    QTest::newRow("worm 32 x 90 in a square panel keeps 1 : 2.8") << QRect(0, 0, 400, 400) << QSize(32, 90)
                                                                  << QRect(136, 20, 128, 360);
    QTest::newRow("worm 32 x 90 in a wide panel: the height decides") << QRect(0, 0, 600, 300) << QSize(32, 90)
                                                                      << QRect(252, 15, 96, 270);
    // The factor rounds down to 0, which leaves an empty rectangle at the centre instead of a
    // shrunken image.
    QTest::newRow("smaller than the image: nothing") << QRect(0, 0, 50, 50) << QSize(60, 60) << QRect(25, 25, 0, 0);
    QTest::newRow("exact fit") << QRect(0, 0, 40, 40) << QSize(20, 20) << QRect(0, 0, 40, 40);
    // The contents' own origin is added, so the picture starts at (3, 4) and not at the widget's
    // corner.
    QTest::newRow("contents inside a margin") << QRect(3, 4, 40, 40) << QSize(20, 20) << QRect(3, 4, 40, 40);
}

void TestImageView::pictureRect()
{
    QFETCH(QRect, contents);
    QFETCH(QSize, imageSize);
    QFETCH(QRect, picture);
    QCOMPARE(ImageView::pictureRect(contents, imageSize), picture);
}

void TestImageView::paintsTheImageAtItsProportionsAndLines()
{
    // The view is handed a pointer to this image, so the image is declared first and outlives the
    // view.
    const QImage image = corners(60, 40);
    ImageView view(true);
    view.setImage(&image);
    // The minimum size is the image's own, which keeps the factor from falling to 0 when a layout
    // squeezes the view.
    QCOMPARE(view.minimumSize(), QSize(60, 40));
    QCOMPARE(view.heightForWidth(120), 80);
    view.resize(130, 500);
    const QImage shot = view.grab().toImage();
    // Scaled twice to 120 x 80 at (5, 210), nearest pixel, not stretched.
    QCOMPARE(shot.pixel(5, 210), qRgb(255, 0, 0));
    // At factor 2 the red pixel covers (5, 210) to (6, 211). Smooth scaling would have blended
    // this corner with its neighbours.
    QCOMPARE(shot.pixel(6, 211), qRgb(255, 0, 0));
    QCOMPARE(shot.pixel(124, 289), qRgb(0, 0, 255));
    QCOMPARE(shot.pixel(60, 230), qRgb(10, 20, 30));
    // The picture covers rows 210 to 289, so rows 291 and 208 lie just outside and must not show
    // the fill; a stretched image would.
    QVERIFY(shot.pixel(60, 291) != qRgb(10, 20, 30));
    QVERIFY(shot.pixel(60, 208) != qRgb(10, 20, 30));
    // Lines at trunc(80 * 0.51 + 210) = 250 and trunc(120 * 0.51 + 5) = 66,
    // spanning the picture.
    QCOMPARE(shot.pixel(20, 250), QColor(Qt::lightGray).rgb());
    QCOMPARE(shot.pixel(66, 220), QColor(Qt::gray).rgb());
    QCOMPARE(shot.pixel(5, 250), QColor(Qt::lightGray).rgb());
    QVERIFY(shot.pixel(66, 200) != QColor(Qt::gray).rgb());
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
    // Without an image the picture is the whole 200 x 200 square, so the line lies at 102. The
    // press 5 pixels below still grabs it, and x = 30 is far from the vertical line.
    const int y = int(200 * 0.51);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(30, y + 5));
    QTest::mouseMove(&view, QPoint(30, -40));
    // This event is built by hand so that it carries the held left button, and sendEvent delivers
    // it before returning. As the simulated move above may arrive too, the signal count is only
    // checked to be at least 1.
    QMouseEvent move(QEvent::MouseMove, QPointF(30, -40), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    QCOMPARE(view.lineH, 0.0);
    QVERIFY(moved.count() >= 1);
    QCOMPARE(view.lineV, 0.51);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(30, -40));
    // A press that grabbed a line must not also report a rubber band on release.
    QCOMPARE(drawn.rects.size(), 0);
}

void TestImageView::draggingTheVerticalLine()
{
    ImageView view(true);
    view.resize(200, 100);
    QSignalSpy moved(&view, &ImageView::lineVmoved);
    // The square default picture is 100 x 100 at x = 50: the line starts at 101.
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 20));
    QMouseEvent move(QEvent::MouseMove, QPointF(75, 20), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    QCOMPARE(moved.count(), 1);
    // The position counts from the picture's left edge: (75 - 50) / 100 = 0.25. Measured across
    // the whole widget it would be 0.375.
    QCOMPARE(view.lineV, double(25.0f / 100.0f));
    QMouseEvent beyond(QEvent::MouseMove, QPointF(400, 20), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &beyond);
    QCOMPARE(view.lineV, 1.0);
}

void TestImageView::clickWithoutMovementDrawsAPointRect()
{
    ImageView view(false);
    view.resize(100, 100);
    RectRecorder drawn(&view);
    QTest::mouseClick(&view, Qt::RightButton, Qt::NoModifier, QPoint(40, 30));
    QCOMPARE(drawn.rects.size(), 1);
    // A QRect built from two corner points includes both, so equal corners give a rectangle of 1 x
    // 1, not an empty one.
    QCOMPARE(drawn.rects.first().first, QRect(QPoint(40, 30), QPoint(40, 30)));
    QCOMPARE(drawn.rects.first().second, Qt::RightButton);

    // With lines, a press away from both lines draws a rubber band too.
    ImageView lines(true);
    lines.resize(100, 100);
    RectRecorder band(&lines);
    // Both lines of this 100 x 100 view lie at 51, so a press at 10 is about 40 pixels from either
    // and grabs none.
    QTest::mousePress(&lines, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(&lines, Qt::LeftButton, Qt::NoModifier, QPoint(20, 25));
    QCOMPARE(band.rects.size(), 1);
    QCOMPARE(band.rects.first().first, QRect(QPoint(10, 10), QPoint(20, 25)));
}

void TestImageView::savedImageHasNoRubberBandOfTheMenuClick()
{
    ImageView view(false);
    // Coloured corners keep the saver from cropping the picture.
    const QImage image = corners(10, 10);
    view.setImage(&image);
    view.resize(100, 100);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The right press opens the menu, which takes the release.
    QTest::mousePress(&view, Qt::RightButton, Qt::NoModifier, QPoint(40, 30));

    const QString path = QDir::current().absoluteFilePath(QStringLiteral("cells.png"));
    // A file left by an earlier run would otherwise satisfy the checks below even if nothing were
    // saved.
    QFile::remove(path);
    int asked = 0;
    // The chooser answers in place of a file dialog, which would wait for a user. The lambda
    // refers to asked and path, so both are declared before it.
    ScopedFileChooser chooser([&](const FileRequest&) {
        ++asked;
        return path;
    });
    // trigger() runs the action's connected code before it returns, so the count and the file can
    // be checked at once. The release is still missing at this point.
    view.actions().first()->trigger(); // "Save image..."
    QCOMPARE(asked, 1);
    const QImage saved(path);
    QVERIFY(!saved.isNull());
    // Around the click the picture is the image's fill, as everywhere else.
    QCOMPARE(saved.size(), view.size());
    // The first three points lie on and beside the click, where a leftover band would be drawn;
    // (60, 60) is the comparison far from it. The image's coloured corners, scaled by 10, do not
    // reach these points.
    for (const QPoint& p : {QPoint(40, 30), QPoint(41, 31), QPoint(39, 29), QPoint(60, 60)})
        QCOMPARE(saved.pixel(p), qRgb(10, 20, 30));
}

void TestImageView::wheelIsForwarded()
{
    ImageView view(true);
    view.resize(100, 100);
    QSignalSpy wheeled(&view, &ImageView::mouseWheel);
    // 120 is one notch of an ordinary mouse wheel in Qt's units of an eighth of a degree. The
    // pixel delta stays empty, as for a wheel without fine scrolling.
    QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    QCOMPARE(wheeled.count(), 1);
}

void TestImageView::viewsTendToBeSquare()
{
    ImageView view(false);
    QVERIFY(view.hasHeightForWidth());
    // Without an image the height equals the width; with the 60 x 40 image above, a width of 120
    // gave 80.
    QCOMPARE(view.heightForWidth(321), 321);
    // Qt's layouts consult heightForWidth() only for items that announce it, so without this flag
    // the preferred height would have no effect.
    QVERIFY(view.sizePolicy().hasHeightForWidth());
    QCOMPARE(view.actions().size(), 1);
    // The saving test triggers the first action without looking at its text; this check ties that
    // position to the save command.
    QCOMPARE(view.actions().first()->text(), QStringLiteral("Save image..."));
}

QTEST_MAIN(TestImageView)
#include "tst_imageview.moc"
