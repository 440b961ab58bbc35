/*
 * Registers the bundled resources once, then loads each listed image by its resource path and
 * checks that it decodes, is square with the expected side and has an alpha channel. A new image
 * is covered by adding a row with its path and side.
 */
#include "resources/Resources.h"

#include <QImage>
#include <QtTest>

// Every bundled image the windows refer to must load at its icon size.
class TestResources : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the first row, so the ":/" paths can be resolved when the images are loaded.
    void initTestCase() { Vermalia::initResources(); }
    void imageLoads_data();
    void imageLoads();
};

void TestResources::imageLoads_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("side");

    const char* const icons[] = {
        "add.png",
        "application_view_detail.png",
        "brick.png",
        "bullet_add.png",
        "bullet_black.png",
        "bullet_blue.png",
        "bullet_delete.png",
        "bullet_green.png",
        "bullet_red.png",
        "bullet_white.png",
        "connect.png",
        "delete.png",
        "door_in.png",
        "heart_add.png",
        "picture_delete.png",
        "picture_save.png",
        "pill_add.png",
        "pill_go.png",
        "shape_handles.png",
        "shape_move_backwards.png",
        "shape_square.png",
        "shape_square_delete.png",
        "transmit.png",
    };
    // The + binds more tightly than <<, so prefix and file name are joined before the path is
    // streamed into the row. The file name doubles as the row name in failure reports.
    for (const char* icon : icons)
        QTest::newRow(icon) << QStringLiteral(":/Images/famfamfam_silk_icons/") + QLatin1String(icon) << 16;
    QTest::newRow("graphicsRegion.png") << QStringLiteral(":/Images/graphicsRegion.png") << 16;
    QTest::newRow("quadrupleHead32.png") << QStringLiteral(":/Images/quadrupleHead32.png") << 32;
    QTest::newRow("fourHeads32.png") << QStringLiteral(":/Images/fourHeads32.png") << 32;
}

void TestResources::imageLoads()
{
    QFETCH(QString, path);
    QFETCH(int, side);

    // A missing or undecodable file gives a null image and no exception, so that is checked before
    // the size.
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), QSize(side, side));
    QVERIFY(image.hasAlphaChannel());
}

QTEST_MAIN(TestResources)
#include "tst_Resources.moc"
