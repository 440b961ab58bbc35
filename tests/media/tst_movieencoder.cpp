// Movies in each format: written frame by frame, decoded back with the same
// libraries, with their frame count, size and changing content.

#include "media/MovieEncoder.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

using namespace Vermalia;

namespace {

// Frame k: dark grey with a red square that moves right by 12 pixels a frame.
QImage movingSquare(const QSize& size, int k)
{
    // A new QImage holds uninitialised pixels, so the fill must come first; it also makes every
    // pixel opaque.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(0x30, 0x30, 0x30));
    QPainter painter(&image);
    // The square covers columns 4 + 12k to 27 + 12k and rows 10 to 33, with its centre near (16 +
    // 12k, 22). For k = 5 that is columns 64 to 87, still inside the 101 pixels of roundTrip. A
    // larger k or a narrower image would push it over the right edge.
    painter.fillRect(QRect(4 + 12 * k, 10, 24, 24), QColor(0xff, 0x20, 0x20));
    return image;
}

} // namespace

// Qt Test calls each private slot as a test. A slot whose name ends in _data fills the table for
// the slot of the same name without that ending, which then runs once per row, so the two names
// must change together.
class TestMovieEncoder : public QObject
{
    Q_OBJECT

private slots:
    void frameSizeDoesNotFollowTheStatus_data();
    void frameSizeDoesNotFollowTheStatus();
    void framesAtPace_data();
    void framesAtPace();
    void roundTrip_data();
    void roundTrip();
    void refusesOtherSuffixes();
    void unfinishedMovieIsRemoved();
    void fullDiskFailsAndRemovesTheMovie_data();
    void fullDiskFailsAndRemovesTheMovie();
    void composedFrameHasBothImagesAndTheStatus();
};

void TestMovieEncoder::roundTrip_data()
{
    QTest::addColumn<QString>("file");
    // The enum travels as an int, which QFETCH can read without a metatype for
    // MovieEncoder::Format.
    QTest::addColumn<int>("format");
    QTest::addColumn<QSize>("stored"); // VP9 and H.264 round odd sides up
    QTest::newRow("GIF keeps odd sides") << QStringLiteral("square.gif") << int(MovieEncoder::Format::Gif) << QSize(101, 57);
    QTest::newRow("WebM VP9") << QStringLiteral("square.webm") << int(MovieEncoder::Format::WebM) << QSize(102, 58);
    // The upper-case suffix shows that formatOf ignores case.
    QTest::newRow("MP4 H.264, upper-case suffix") << QStringLiteral("square.MP4") << int(MovieEncoder::Format::Mp4) << QSize(102, 58);
}

void TestMovieEncoder::roundTrip()
{
    QFETCH(QString, file);
    QFETCH(int, format);
    QFETCH(QSize, stored);
    MovieEncoder::Format chosen = MovieEncoder::Format::Gif;
    QString error;
    QVERIFY(MovieEncoder::formatOf(file, &chosen, &error));
    QCOMPARE(int(chosen), format);
    // The suffix check above has already run, so a build without this encoder still tests that
    // part of the row. The skip ends the current row and leaves the others to run.
    if (!MovieEncoder::canEncode(chosen))
        QSKIP("this FFmpeg lacks the encoder");
    const QString path = QDir::current().absoluteFilePath(file);
    const QSize size(101, 57);
    constexpr int frames = 6;
    {
        // The inner scope destroys the encoder before the file is read back. This also shows that
        // destruction after finish() leaves the movie in place, unlike in
        // unfinishedMovieIsRemoved.
        MovieEncoder encoder;
        QVERIFY2(encoder.open(path, size, 10, &error), qPrintable(error));
        QCOMPARE(encoder.frameSize(), stored);
        // Frames are passed at the size given to open(), 101 x 57, even where the stored size is
        // 102 x 58; fitting them to the stored size is the encoder's work.
        for (int k = 0; k < frames; ++k)
            QVERIFY2(encoder.addFrame(movingSquare(size, k), &error), qPrintable(error));
        QCOMPARE(encoder.frameCount(), frames);
        QVERIFY2(encoder.finish(&error), qPrintable(error));
    }
    QList<QImage> decoded;
    QVERIFY2(MovieEncoder::readFrames(path, &decoded, &error), qPrintable(error));
    QCOMPARE(decoded.size(), frames);
    for (int k = 0; k < frames; ++k) {
        QCOMPARE(decoded.at(k).size(), stored);
        // Comparing neighbours catches a movie with the right frame count that repeats one
        // picture.
        if (k > 0)
            QVERIFY(decoded.at(k) != decoded.at(k - 1));
        // The square's centre is red, the background left of it grey.
        const QColor square = decoded.at(k).pixelColor(16 + 12 * k, 22);
        // The limits are loose because the formats change colours: the painted red is 255 and
        // green 32, while the test accepts red above 160 and green below 100.
        QVERIFY2(square.red() > 160 && square.green() < 100, qPrintable(square.name()));
        // Column 2 lies left of the square's first column, 4, and row 50 lies below its last row,
        // 33, so this pixel is background in every frame. It was painted 48 in each channel; the
        // small red to green distance checks that it stayed grey.
        const QColor background = decoded.at(k).pixelColor(2, 50);
        QVERIFY2(background.red() < 90 && qAbs(background.red() - background.green()) < 40, qPrintable(background.name()));
    }
}

void TestMovieEncoder::refusesOtherSuffixes()
{
    MovieEncoder::Format format = MovieEncoder::Format::Gif;
    QString error;
    QVERIFY(!MovieEncoder::formatOf(QStringLiteral("run.avi"), &format, &error));
    QCOMPARE(error, QStringLiteral("The movie file \"run.avi\" needs the suffix .webm, .mp4 or .gif."));
    MovieEncoder encoder;
    // A name without a suffix must be refused before the file is created, otherwise an empty "run"
    // would be left in the working directory.
    QVERIFY(!encoder.open(QStringLiteral("run"), QSize(10, 10), 10, &error));
    QVERIFY(!QFileInfo::exists(QStringLiteral("run")));
    // After the failed open() the encoder must still answer addFrame() with an error.
    QVERIFY(!encoder.addFrame(QImage(10, 10, QImage::Format_ARGB32), &error));
    QCOMPARE(error, QStringLiteral("The movie is not open."));
}

void TestMovieEncoder::unfinishedMovieIsRemoved()
{
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("unfinished.gif"));
    QString error;
    {
        MovieEncoder encoder;
        QVERIFY(encoder.open(path, QSize(40, 40), 10, &error));
        QVERIFY(encoder.addFrame(movingSquare(QSize(40, 40), 0), &error));
        // Without this check the test would also pass if the encoder had never created the file.
        QVERIFY(QFileInfo::exists(path));
    }
    QVERIFY(!QFileInfo::exists(path));
}

void TestMovieEncoder::fullDiskFailsAndRemovesTheMovie_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("GIF") << QStringLiteral("full.gif");
    QTest::newRow("WebM") << QStringLiteral("full.webm");
    QTest::newRow("MP4") << QStringLiteral("full.mp4");
}

// A movie file on a full disk: /dev/full takes the file but fails every
// write. Each failure is reported (never a finished movie), the encoder is
// destroyed without a crash and the file is gone.
void TestMovieEncoder::fullDiskFailsAndRemovesTheMovie()
{
    QFETCH(QString, file);
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("this system has no /dev/full");
    MovieEncoder::Format format = MovieEncoder::Format::Gif;
    QString error;
    QVERIFY(MovieEncoder::formatOf(file, &format, &error));
    if (!MovieEncoder::canEncode(format))
        QSKIP("this FFmpeg lacks the encoder");
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    // The link stands where the movie should go, so opening the path for writing reaches
    // /dev/full.
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), path));
    const QString expected = QStringLiteral("The movie file \"%1\" cannot be written.").arg(QDir::toNativeSeparators(path));
    {
        MovieEncoder encoder;
        bool written = encoder.open(path, QSize(64, 48), 10, &error);
        // Buffered output may hide the failure until a later call, so it may come from open(),
        // addFrame() or finish(). The first false stops all further calls, which keeps its error
        // text for the comparison below. With k % 4 the square ends at column 63 at most, the last
        // one of a 64 pixel frame.
        for (int k = 0; written && k < 40; ++k)
            written = encoder.addFrame(movingSquare(QSize(64, 48), k % 4), &error);
        if (written)
            written = encoder.finish(&error);
        QVERIFY(!written);
        QCOMPARE(error, expected);
    }
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to show
    // that the link itself is gone.
    QVERIFY(!QFileInfo(path).isSymLink() && !QFileInfo::exists(path));
}

void TestMovieEncoder::frameSizeDoesNotFollowTheStatus_data()
{
    QTest::addColumn<QString>("status");
    QTest::newRow("empty") << QString();
    QTest::newRow("short") << QStringLiteral("Frozen - Dist=none");
    QTest::newRow("a run's line, wider than the images")
        << QStringLiteral("Post Man - Dist=0.03 t=1234.50 s=12345 SPS=0804.20 cc=1.2e-05");
    QTest::newRow("with a refusal, longer than the strip")
        << QStringLiteral("Loaded - Dist=0.39 t=0.00 s=0 SPS=0000.00 cc=0.0e+00 - Cannot simulate: the model has no "
                          "product 0, and the network refuses every worm of this experiment at once");
}

void TestMovieEncoder::frameSizeDoesNotFollowTheStatus()
{
    QFETCH(QString, status);
    // A 32 x 90 worm is enlarged four times, to 128 x 360.
    QImage cells(32, 90, QImage::Format_ARGB32_Premultiplied);
    cells.fill(qRgb(0xff, 0, 0));
    QImage concentrations(32, 90, QImage::Format_RGB32);
    concentrations.fill(qRgb(0, 0, 0xff));
    // The one-letter status gives the size that every row must match, whatever its text.
    const QImage reference = MovieEncoder::composeFrame(cells, concentrations, QStringLiteral("x"));
    const QImage frame = MovieEncoder::composeFrame(cells, concentrations, status);
    QCOMPARE(frame.size(), reference.size());
    QCOMPARE(frame.width(), 2 * 128);
    // A long line wraps: its start and its end are both in the strip, the
    // end on the last line.
    if (status.size() > 40) {
        // This counts pixel rows with at least one dark pixel, not lines of text. The scan starts
        // at row 360, just below the enlarged images, and leaves a row at its first dark pixel.
        int inkRows = 0;
        for (int y = 360; y < frame.height(); ++y) {
            bool ink = false;
            for (int x = 0; x < frame.width() && !ink; ++x)
                ink = frame.pixelColor(x, y).lightness() < 128;
            inkRows += ink ? 1 : 0;
        }
        QVERIFY2(inkRows > 14, qPrintable(QString::number(inkRows)));
    }
}

// The expected lists hold one entry per movie frame, the index of the shown image. They agree with
// sampling at 0, 40, 80 ms and so on, taking the last image shown by then.
void TestMovieEncoder::framesAtPace_data()
{
    QTest::addColumn<QVector<qint64>>("shownAtMs");
    QTest::addColumn<QVector<int>>("frames");
    // At 25 frames per second a movie frame lasts 40 ms; pauses count 1 s at most.
    QTest::newRow("one frame") << QVector<qint64>{0} << QVector<int>{0};
    QTest::newRow("shown at the movie's rate: one each") << QVector<qint64>{0, 40, 80} << QVector<int>{0, 1, 2};
    // Samples at 0, 40 and 80 ms fall on image 0, those at 120 and 160 on image 1, and 200 on
    // image 2.
    QTest::newRow("shown every 100 ms: held 2.5 frames")
        << QVector<qint64>{0, 100, 200} << QVector<int>{0, 0, 0, 1, 1, 2};
    // Images 1 to 3 come and go between the samples at 0 and 40 ms, so they get no frame.
    QTest::newRow("faster than the movie: dropped, the last kept")
        << QVector<qint64>{0, 10, 20, 30, 40} << QVector<int>{0, 4};
    // The pause of 60000 ms is cut to 1000, which is 1000 / 40 = 25 frames of image 0 before image
    // 1.
    QTest::newRow("a long pause counts a second")
        << QVector<qint64>{0, 60000} << QVector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                      0, 0, 0, 0, 1};
}

void TestMovieEncoder::framesAtPace()
{
    QFETCH(QVector<qint64>, shownAtMs);
    QFETCH(QVector<int>, frames);
    QCOMPARE(MovieEncoder::framesAtPace(shownAtMs, 25, 1000), frames);
}

void TestMovieEncoder::composedFrameHasBothImagesAndTheStatus()
{
    QImage cells(30, 40, QImage::Format_ARGB32_Premultiplied);
    cells.fill(qRgb(0xff, 0, 0));
    QImage concentrations(30, 40, QImage::Format_RGB32);
    concentrations.fill(qRgb(0, 0, 0xff));
    const QImage frame = MovieEncoder::composeFrame(cells, concentrations, QStringLiteral("Frozen - Dist=none"));
    // Each 30 x 40 image is enlarged nine times (to 270 x 360).
    QCOMPARE(frame.width(), 2 * 270);
    QVERIFY(frame.height() > 360);
    // One pixel from each half checks the order: cells on the left, concentrations starting at
    // column 270.
    QCOMPARE(frame.pixelColor(10, 10), QColor(0xff, 0, 0));
    QCOMPARE(frame.pixelColor(270 + 10, 10), QColor(0, 0, 0xff));
    // The status strip below is white with dark text somewhere in it.
    bool text = false;
    // A single pixel row, 12 above the bottom edge, is searched, so the text must cross that row;
    // moving the strip's text can break this test.
    for (int x = 0; x < frame.width() && !text; ++x)
        text = frame.pixelColor(x, frame.height() - 12).lightness() < 128;
    QVERIFY(text);
}

// Drawing text needs fonts and therefore a GUI application object, which this macro creates. The
// .moc include must follow because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestMovieEncoder)
#include "tst_movieencoder.moc"
