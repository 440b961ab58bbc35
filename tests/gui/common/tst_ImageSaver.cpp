/*
 * Checks how scenes and pixmaps become image files, from working out the pixel size, through
 * painting and border cropping, to choosing a target and writing it. The lower steps are tested
 * directly on in-memory images, while the saving operations run from start to finish with scripted
 * file choices and are judged by the file on disk. The last used folder is shared state in
 * QSettings, so the settings are redirected once at the start and emptied before each test. Files
 * are written to the working directory, and old copies of the targets are removed first so that a
 * leftover cannot satisfy a check.
 */
#include "gui/common/ImageSaver.h"

#include "tests/support/FileChoices.h"

#include <QDir>
#include <QFileInfo>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPixmap>
#include <QSettings>
#include <QtTest>

using namespace Vermalia;

namespace {

// Without a pen the item's bounds equal rect exactly; an outline would widen them and shift the
// expected pixel sizes. Transparent becomes no brush at all, so the item paints nothing but still
// counts towards the scene's bounds.
void addFilledRect(QGraphicsScene& scene, const QRectF& rect, const QColor& colour)
{
    scene.addRect(rect, Qt::NoPen, colour == Qt::transparent ? QBrush(Qt::NoBrush) : QBrush(colour));
}

// A 100 x 100 drawing (an invisible frame) with two red squares at the
// top-left and bottom-right: rendered at scale 2, cropping leaves 160 x 160.
void fillTwoSquares(QGraphicsScene& scene)
{
    // Stretches the bounds to 100 x 100, which leaves an unpainted margin around the squares for
    // the cropping to remove.
    addFilledRect(scene, QRectF(0, 0, 100, 100), Qt::transparent);
    addFilledRect(scene, QRectF(10, 10, 10, 10), Qt::red);
    // The squares together span 10 to 90 on both axes, so 80 units at scale 2 give the 160 pixels
    // left after cropping.
    addFilledRect(scene, QRectF(80, 80, 10, 10), Qt::red);
}

// Reads through a fresh QSettings object, as the application would; a key that was never written
// gives an empty string.
QString lastDir()
{
    QSettings settings;
    return settings.value(QStringLiteral("ImageSaver/lastDir")).toString();
}

// The one request both saving operations make, starting in dir.
void checkSaveRequest(const test::FileChoices& choices, const QString& dir)
{
    // A failing QCOMPARE returns from this helper only, so the calling test carries on. The count
    // comes first because last() needs a recorded request to return.
    QCOMPARE(choices.count(), 1);
    const FileRequest request = choices.last();
    QCOMPARE(request.kind, FileRequest::Kind::Save);
    QCOMPARE(request.caption, QStringLiteral("Save image"));
    QCOMPARE(request.dir, dir);
    QCOMPARE(request.filter, QStringLiteral("Images (*.png *.jpg *.bmp)"));
}

} // namespace

class TestImageSaver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void sceneImageSize_data();
    void sceneImageSize();
    void paintedSizeOfScenes_data();
    void paintedSizeOfScenes();
    void borderColourFollowsSuffix_data();
    void borderColourFollowsSuffix();
    void renderCropsAndFlips_data();
    void renderCropsAndFlips();
    void cropUniformBorder_data();
    void cropUniformBorder();
    void saveSceneImageRemembersDirectory();
    void cancelledSaveWritesNothing();
    void savePixmapImageCrops();
};

// The names and paths must be set before the first default QSettings is created, because existing
// objects do not pick up a changed path. They point user settings at the working directory to keep
// the tests away from a user's own.
void TestImageSaver::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmark"));
    QCoreApplication::setApplicationName(QStringLiteral("VermalianModels"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QDir::currentPath());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QDir::currentPath());
}

// QTest calls this before each test function and each data row, so a folder remembered by one test
// cannot become the starting folder of the next.
void TestImageSaver::init()
{
    QSettings().clear();
}

void TestImageSaver::sceneImageSize_data()
{
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<QSize>("size");

    // The expected scale is 2 or 25000 divided by the longer side, whichever is smaller. Here
    // 25000 / 30000 is about 0.833, and 1000 units become 833.3, cut to 833.
    QTest::newRow("long side capped at 25000") << QRectF(0, 0, 30000, 1000) << QSize(25000, 833);
    QTest::newRow("tall side capped at 25000") << QRectF(5, 5, 1000, 30000) << QSize(833, 25000);
    QTest::newRow("small drawing doubled") << QRectF(-7, 3, 300, 100) << QSize(600, 200);
    // The boundary case: 12500 * 2 is exactly 25000, so the cap does not yet reduce the scale.
    QTest::newRow("12500 units still doubled") << QRectF(0, 0, 12500, 10) << QSize(25000, 20);
    QTest::newRow("empty bounds give one pixel") << QRectF() << QSize(1, 1);
    // At scale 2 the sides are 1.8 and 0.6. The first is cut to 1 rather than rounded to 2, and
    // the second is raised to the minimum of 1.
    QTest::newRow("sub-unit side uses scale 2") << QRectF(0, 0, 0.9, 0.3) << QSize(1, 1);
}

void TestImageSaver::sceneImageSize()
{
    QFETCH(QRectF, bounds);
    QFETCH(QSize, size);
    // The qualification is needed: inside this class the plain name finds the test slot, which
    // hides the function under test. The same holds for cropUniformBorder below.
    QCOMPARE(Vermalia::sceneImageSize(bounds), size);
}

void TestImageSaver::paintedSizeOfScenes_data()
{
    QTest::addColumn<QRectF>("drawing");
    QTest::addColumn<QSize>("size");

    QTest::newRow("30000 x 1000 units") << QRectF(0, 0, 30000, 1000) << QSize(25000, 833);
    // The drawing starts away from the origin, so the blue centre pixel is only found if the
    // scene's offset is taken into account when painting.
    QTest::newRow("300 x 100 units") << QRectF(20, -40, 300, 100) << QSize(600, 200);
}

void TestImageSaver::paintedSizeOfScenes()
{
    QFETCH(QRectF, drawing);
    QFETCH(QSize, size);

    QGraphicsScene scene;
    addFilledRect(scene, drawing, Qt::blue);
    // Starts at a value that is neither of the possible fills, so a border that was never written
    // is noticed.
    QRgb border = 1;
    const QImage image = paintSceneImage(&scene, QStringLiteral("big.png"), &border);
    QCOMPARE(image.size(), size);
    QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(border, QRgb(0));
    QCOMPARE(image.pixel(size.width() / 2, size.height() / 2), QColor(Qt::blue).rgba());
}

// The rows pin down the rule for transparency: the name has to end in ".png", with the dot and in
// lower case. Other names get opaque white.
void TestImageSaver::borderColourFollowsSuffix_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<uint>("border");

    QTest::newRow("lower-case .png is transparent") << QStringLiteral("a.png") << 0x00000000u;
    QTest::newRow("upper-case .PNG is white") << QStringLiteral("a.PNG") << 0xffffffffu;
    QTest::newRow("mixed-case .Png is white") << QStringLiteral("a.Png") << 0xffffffffu;
    QTest::newRow(".jpg is white") << QStringLiteral("a.jpg") << 0xffffffffu;
    QTest::newRow("png without dot is white") << QStringLiteral("apng") << 0xffffffffu;
}

void TestImageSaver::borderColourFollowsSuffix()
{
    QFETCH(QString, fileName);
    QFETCH(uint, border);

    QGraphicsScene scene;
    fillTwoSquares(scene);
    QRgb seen = 1;
    // The 100-unit frame at scale 2 gives a 200 x 200 image that is not cropped yet. Pixel (199,
    // 0) is therefore its top-right corner, away from both squares.
    const QImage image = paintSceneImage(&scene, fileName, &seen);
    QCOMPARE(uint(seen), border);
    // The unpainted corner shows the fill.
    QCOMPARE(uint(image.pixel(199, 0)), border);
}

void TestImageSaver::renderCropsAndFlips_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("flip");
    QTest::addColumn<uint>("background");

    QTest::newRow("png keeps transparent background") << QStringLiteral("out.png") << false << 0x00000000u;
    QTest::newRow("upper-case PNG has white background") << QStringLiteral("out.PNG") << false << 0xffffffffu;
    QTest::newRow("bmp has white background") << QStringLiteral("out.bmp") << false << 0xffffffffu;
    QTest::newRow("flipped png") << QStringLiteral("flipped.png") << true << 0x00000000u;
}

void TestImageSaver::renderCropsAndFlips()
{
    QFETCH(QString, fileName);
    QFETCH(bool, flip);
    QFETCH(uint, background);

    QGraphicsScene scene;
    fillTwoSquares(scene);
    // A blue square in the top-right corner of the kept area tells up from down.
    addFilledRect(scene, QRectF(80, 10, 10, 10), Qt::blue);
    QFile::remove(fileName);
    // Rendering, cropping, optional flipping and writing all happen in this call; the checks below
    // read the result back from disk.
    QVERIFY(renderSceneImage(&scene, fileName, flip));

    QImage saved(fileName);
    QVERIFY(!saved.isNull());
    // Loaded files can differ in pixel format, so they are brought to one with alpha, in which a
    // BMP reads as opaque.
    saved = saved.convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(saved.size(), QSize(160, 160));
    // Undo the expected mirroring, then check the scene's own layout.
    if (flip)
        saved = saved.mirrored(false, true);
    QCOMPARE(saved.pixel(0, 0), QColor(Qt::red).rgba());
    // Cropping moves scene point (10, 10) to pixel (0, 0), so the blue square at x 80 to 90 fills
    // columns 140 to 159 of the top rows.
    QCOMPARE(saved.pixel(159, 0), QColor(Qt::blue).rgba());
    QCOMPARE(saved.pixel(159, 159), QColor(Qt::red).rgba());
    // Nothing is painted in the bottom-left corner of the kept area, so the fill colour shows
    // here.
    QCOMPARE(uint(saved.pixel(0, 159)), background);
}

void TestImageSaver::cropUniformBorder_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QPoint>>("marked");
    QTest::addColumn<uint>("markValue");
    QTest::addColumn<QRect>("kept");

    const uint other = 0xff000000u;
    // Cropping never goes down to an empty image: one pixel stays, given here as the bottom-right
    // one. As the pixels are all alike, it is the 1 x 1 size that the comparison can tell.
    QTest::newRow("uniform image shrinks to one pixel")
        << QSize(5, 4) << QList<QPoint>() << other << QRect(4, 3, 1, 1);
    QTest::newRow("uniform single row shrinks to one pixel")
        << QSize(6, 1) << QList<QPoint>() << other << QRect(5, 0, 1, 1);
    QTest::newRow("one marked pixel is kept alone")
        << QSize(5, 4) << QList<QPoint>{QPoint(2, 1)} << other << QRect(2, 1, 1, 1);
    QTest::newRow("marked corners keep everything")
        << QSize(5, 4) << QList<QPoint>{QPoint(0, 0), QPoint(4, 3)} << other << QRect(0, 0, 5, 4);
    // The marks at x 1 and 3 leave three columns. The pixel between them has the border colour but
    // stays, because only the outer edges are trimmed.
    QTest::newRow("marked top row leaves one row")
        << QSize(5, 4) << QList<QPoint>{QPoint(1, 0), QPoint(3, 0)} << other << QRect(1, 0, 3, 1);
    // The mark is white like the border and differs only in alpha, 0xfe against 0xff, so the
    // comparison has to cover the whole 32-bit value.
    QTest::newRow("alpha alone differs from the border colour")
        << QSize(5, 4) << QList<QPoint>{QPoint(3, 2)} << 0xfeffffffu << QRect(3, 2, 1, 1);
}

void TestImageSaver::cropUniformBorder()
{
    QFETCH(QSize, size);
    QFETCH(QList<QPoint>, marked);
    QFETCH(uint, markValue);
    QFETCH(QRect, kept);

    const QRgb border = 0xffffffffu;
    // This format stores alpha separately and unmultiplied, so the mark that differs only in alpha
    // keeps its exact value.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(border);
    for (const QPoint& p : marked)
        image.setPixel(p, markValue);

    const QImage cropped = Vermalia::cropUniformBorder(image, border);
    QCOMPARE(cropped.size(), kept.size());
    // Comparing with a copy of the expected rectangle checks the position of the crop as well as
    // its size.
    QCOMPARE(cropped, image.copy(kept));
}

void TestImageSaver::saveSceneImageRemembersDirectory()
{
    // The target's folder has to exist before the image is written; mkpath also succeeds when it
    // is already there from an earlier run.
    QDir().mkpath(QStringLiteral("pictures"));
    const QString target = QDir::current().absoluteFilePath(QStringLiteral("pictures/scene.png"));
    QFile::remove(target);

    QGraphicsScene scene;
    fillTwoSquares(scene);
    {
        test::FileChoices choices({target});
        saveSceneImage(&scene, false, nullptr);
        // The first request starts with an empty folder because init() has cleared the settings.
        checkSaveRequest(choices, QString());
    }
    QVERIFY(QFileInfo::exists(target));
    QCOMPARE(QImage(target).size(), QSize(160, 160));
    QCOMPARE(lastDir(), QFileInfo(target).absolutePath());

    // The next choice starts in the remembered folder.
    test::FileChoices again;
    // With no answers queued this second save is cancelled, but its request is still recorded, and
    // that is where the remembered folder shows.
    saveSceneImage(&scene, false, nullptr);
    checkSaveRequest(again, QFileInfo(target).absolutePath());
}

void TestImageSaver::cancelledSaveWritesNothing()
{
    // Stores a folder that no successful save would produce here, so it must come back unchanged
    // both in the request and after the cancel.
    QSettings().setValue(QStringLiteral("ImageSaver/lastDir"), QStringLiteral("/nowhere/kept"));
    QGraphicsScene scene;
    fillTwoSquares(scene);
    test::FileChoices choices; // answers every choice by cancelling
    // Lists only files directly in the working directory, taken just before the call so that any
    // new file there shows up as a difference.
    const QStringList before = QDir::current().entryList(QDir::Files);
    saveSceneImage(&scene, false, nullptr);

    checkSaveRequest(choices, QStringLiteral("/nowhere/kept"));
    QCOMPARE(lastDir(), QStringLiteral("/nowhere/kept"));
    QCOMPARE(QDir::current().entryList(QDir::Files), before);
}

void TestImageSaver::savePixmapImageCrops()
{
    QPixmap pixmap(50, 40);
    // Green is neither of the two fills used for scenes, so cropping works here only if the border
    // colour is taken from the pixmap itself.
    pixmap.fill(Qt::green);
    {
        // The inner block ends the painter before the pixmap is handed on; a pixmap should not be
        // copied or read while it is still being painted on.
        QPainter painter(&pixmap);
        painter.fillRect(20, 15, 10, 8, Qt::red);
    }
    const QString target = QDir::current().absoluteFilePath(QStringLiteral("pixmap.bmp"));
    QFile::remove(target);

    test::FileChoices choices({target});
    savePixmapImage(pixmap, nullptr);
    checkSaveRequest(choices, QString());

    // Converting to RGB32 makes the pixels opaque, which matches the opaque values returned by
    // rgb().
    const QImage saved = QImage(target).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(saved.size(), QSize(10, 8));
    QCOMPARE(saved.pixel(0, 0), QColor(Qt::red).rgb());
    QCOMPARE(saved.pixel(9, 7), QColor(Qt::red).rgb());
    QCOMPARE(lastDir(), QDir::currentPath());
}

QTEST_MAIN(TestImageSaver)
#include "tst_ImageSaver.moc"
