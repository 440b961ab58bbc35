// The cell and concentration renderers: pixel colours of the displayed worm,
// and the draw / report / park protocol on their own threads.

#include "gui/simulator/ImageThread.h"
#include "model/ProductColours.h"
#include "sim/Simulator.h"
#include "sim/Worm.h"

#include <QtTest>

#include <algorithm>
#include <memory>

using namespace Vermalia;

namespace {

// A simulator without experiment whose (manipulated) result worm is a
// dimX x dimY grid with the given number of fields, all cells dead and 0.
std::unique_ptr<Simulator> gridSimulator(int dimX, int dimY, int fields)
{
    auto simulator = std::make_unique<Simulator>(nullptr, dimX, dimY, 3, 0.1, 1.0, QList<Drug*>(), QList<RNAi*>());
    // Without an experiment, this call is what gives the simulator a worm to display;
    // missingWormAndFieldsDrawBlank leaves it out and gets none.
    simulator->manipulate();
    Worm* worm = simulator->resultWorm();
    worm->setFieldCount(fields);
    // Each field and the mask need the grid's size before setCell writes to them, because it
    // assigns single elements and resizes nothing.
    for (int k = 0; k < fields; ++k)
        worm->fields[std::size_t(k)].setZero(dimX, dimY);
    worm->mask.setZero(dimX, dimY);
    return simulator;
}

void setCell(Worm* worm, int x, int y, bool alive, const QList<double>& values)
{
    // The list must not be longer than the worm's field count, as k indexes the fields directly. A
    // shorter list leaves the remaining fields as they were, which is 0 on a fresh grid.
    worm->mask(x, y) = alive ? 1 : 0;
    for (int k = 0; k < values.size(); ++k)
        worm->fields[std::size_t(k)](x, y) = values[k];
}

} // namespace

// Most tests put one known cell into a small worm, build a renderer on its simulator and compare
// single pixels. The colour tests run in the test's own thread, through the constructor or draw();
// drawsTheDisplayedWormOnItsThread starts the renderer's thread and therefore has to lock its
// mutex around access to the worm and the image.
class TestImageThread : public QObject
{
    Q_OBJECT

private slots:
    void cellColour_data();
    void cellColour();
    void concentrationColour_data();
    void concentrationColour();
    void fittingKeepsManyProductsReadable_data();
    void fittingKeepsManyProductsReadable();
    void userBrightnessEndsFitting();
    void drawsTheDisplayedWormOnItsThread();
    void missingWormAndFieldsDrawBlank();
};

void TestImageThread::cellColour_data()
{
    QTest::addColumn<bool>("alive");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<uint>("pixel");
    // The alpha bits are set here because the image has an alpha channel and a living cell must be
    // opaque.
    const uint head = productColour(0) | 0xff000000u;
    // A tie goes to the lower field index: fields 0 and 1 both hold 0.4, and the colour of field 0
    // is expected.
    QTest::newRow("head wins a tie with the trunk") << true << QList<double>{0.4, 0.4, 0.2} << head;
    QTest::newRow("trunk") << true << QList<double>{0.1, 0.5, 0.2} << uint(0xff00c000u);
    QTest::newRow("tail") << true << QList<double>{0.0, 0.0, 0.3} << uint(0xff0a62dau);
    QTest::newRow("all zero: grey") << true << QList<double>{0.0, 0.0, 0.0} << uint(0xffc0c0c0u);
    // The largest value here is 0.0, and a field must be above 0 to colour the cell; being the
    // largest is not enough.
    QTest::newRow("nothing positive: grey") << true << QList<double>{-1.0, -0.5, 0.0} << uint(0xffc0c0c0u);
    QTest::newRow("dead cell: transparent") << false << QList<double>{1.0, 0.0, 0.0} << uint(0u);
}

void TestImageThread::cellColour()
{
    QFETCH(bool, alive);
    QFETCH(QList<double>, values);
    QFETCH(uint, pixel);
    auto simulator = gridSimulator(4, 3, 5);
    setCell(simulator->resultWorm(), 2, 1, alive, values);
    // Neither draw() nor start() is called: the image has to be complete once the constructor
    // returns.
    CellImageThread renderer(simulator.get(), nullptr);
    QCOMPARE(renderer.image().size(), QSize(4, 3));
    QCOMPARE(renderer.image().format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(uint(renderer.image().pixel(2, 1)), pixel);
    QCOMPARE(uint(renderer.image().pixel(0, 0)), 0u);
}

void TestImageThread::concentrationColour_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<uint>("pixel");
    // The scale divides: 255 * 1.0 / 2.0 = 127.5, truncated to 127.
    QTest::newRow("scale 2 halves the head colour") << 2.0 << QList<double>{1.0} << uint(qRgb(127, 0, 0));
    QTest::newRow("scale 1: full colour at 1") << 1.0 << QList<double>{1.0, 0.0, 1.0} << uint(qRgb(255, 0, 255));
    // Field 0 adds 127 to red, field 3 adds 127 to red and to blue, which makes 254 and 127.
    // Truncating only the sum would give a red of 255.
    QTest::newRow("each field is truncated as it is added")
        << 1.0 << QList<double>{0.5, 0.0, 0.0, 0.5} << uint(qRgb(254, 0, 127));
    QTest::newRow("channels saturate at 255") << 1.0 << QList<double>{3.0, 0.0, 0.0, 1.0} << uint(qRgb(255, 0, 255));
    // The value sits at index 6, which is why the test builds its grid with seven fields. Half of
    // the product's grey of 192 is 96.
    QTest::newRow("grey product 6") << 1.0 << QList<double>{0, 0, 0, 0, 0, 0, 0.5} << uint(qRgb(96, 96, 96));
    QTest::newRow("no concentration: black") << 1.0 << QList<double>{0.0, 0.0, 0.0} << uint(qRgb(0, 0, 0));
}

void TestImageThread::concentrationColour()
{
    QFETCH(double, scale);
    QFETCH(QList<double>, values);
    QFETCH(uint, pixel);
    auto simulator = gridSimulator(4, 3, 7);
    setCell(simulator->resultWorm(), 1, 2, true, values);
    ConcentImageThread renderer(simulator.get(), scale, nullptr);
    QCOMPARE(renderer.image().format(), QImage::Format_RGB32);
    QCOMPARE(uint(renderer.image().pixel(1, 2)), pixel);
    // Cells outside the worm are black, living or not.
    QCOMPARE(uint(renderer.image().pixel(3, 0)), uint(qRgb(0, 0, 0)));
}

void TestImageThread::fittingKeepsManyProductsReadable_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("shownScale");
    QTest::addColumn<uint>("pixel"); // 0: only "not white, brightest channel 255"
    // Fitting only dims. The peak of 127 is below 255, so the scale stays at 1 instead of
    // brightening the cell.
    QTest::newRow("within range: drawn as it is") << QList<double>{0.5} << 1.0 << uint(qRgb(127, 0, 0));
    QTest::newRow("a saturating product: its peak at 255") << QList<double>{3.0} << 3.0 << uint(qRgb(255, 0, 0));
    QList<double> many;
    for (int k = 0; k < 30; ++k)
        many.append(0.5);
    // The scale of -1 and the pixel of 0 are markers: they switch the test from exact values to
    // the looser checks of its else branch.
    QTest::newRow("30 products at 0.5: not white") << many << -1.0 << 0u;
}

void TestImageThread::fittingKeepsManyProductsReadable()
{
    QFETCH(QList<double>, values);
    QFETCH(double, shownScale);
    QFETCH(uint, pixel);
    auto simulator = gridSimulator(4, 3, 30);
    setCell(simulator->resultWorm(), 1, 2, true, values);
    ConcentImageThread renderer(simulator.get(), 1.0, nullptr);
    QVERIFY(!renderer.fitting());
    // Switching the fitting on does not replace the draw: the scale and pixels are read only after
    // draw() has run with the new setting.
    renderer.setFitting(true);
    renderer.draw();
    if (shownScale > 0)
        QCOMPARE(renderer.shownScale(), shownScale);
    const QColor shown = renderer.image().pixelColor(1, 2);
    if (pixel != 0u) {
        QCOMPARE(uint(renderer.image().pixel(1, 2)), pixel);
    } else {
        QVERIFY(renderer.shownScale() > 1.0);
        QVERIFY(shown != QColor(Qt::white));
        // Each field's share is truncated as it is added: up to 1 lost per field.
        QVERIFY(std::max({shown.red(), shown.green(), shown.blue()}) >= 255 - values.size());
    }
    // Without fitting the same cell is white or saturated in a channel.
    renderer.setFitting(false);
    renderer.draw();
    // The row with scale 1 is left out, because its brightest channel is 127 with or without
    // fitting.
    if (shownScale != 1.0)
        QVERIFY(std::max({renderer.image().pixelColor(1, 2).red(), renderer.image().pixelColor(1, 2).green(),
                          renderer.image().pixelColor(1, 2).blue()})
                == 255);
}

void TestImageThread::userBrightnessEndsFitting()
{
    auto simulator = gridSimulator(4, 3, 7);
    setCell(simulator->resultWorm(), 1, 2, true, {3.0});
    ConcentImageThread renderer(simulator.get(), 1.0, nullptr);
    renderer.setFitting(true);
    renderer.draw();
    // The cell's 3.0 needs a scale of 3 to bring its red down to exactly 255.
    QCOMPARE(renderer.shownScale(), 3.0);
    // Brighter by 1/0.9 from what was shown, not from the unfitted 1.
    renderer.multiplyScale(0.9);
    QVERIFY(!renderer.fitting());
    QCOMPARE(renderer.scale(), 2.7);
    renderer.draw();
    // At 2.7 the red comes to 255 * 3 / 2.7 = 283 and is held at 255, so the cell looks the same
    // although the scale is lower.
    QCOMPARE(uint(renderer.image().pixel(1, 2)), uint(qRgb(255, 0, 0)));
    QCOMPARE(renderer.shownScale(), 2.7);
}

void TestImageThread::drawsTheDisplayedWormOnItsThread()
{
    auto simulator = gridSimulator(3, 3, 3);
    // The renderer is declared after the simulator and so destroyed before it. Its thread works on
    // the simulator's worm, so the reverse order would leave a running thread with a dangling
    // pointer.
    CellImageThread renderer(simulator.get(), nullptr);
    QCOMPARE(uint(renderer.image().pixel(1, 1)), 0u);

    renderer.start();
    {
        // Parked after its first drawing: the worm may change now.
        std::lock_guard<std::mutex> lock(renderer.mutex);
        setCell(simulator->resultWorm(), 1, 1, true, {0.0, 1.0, 0.0});
    }
    // The lock has ended with the block above. Holding it any longer would block the polling
    // below, which takes the same non-recursive mutex from this thread.
    renderer.wake();
    // The drawing finishes at some later moment, so the pixel is polled until it matches or the
    // time runs out. Each attempt takes the lock only for one read and leaves the renderer room to
    // draw.
    QTRY_COMPARE([&renderer] {
        std::lock_guard<std::mutex> lock(renderer.mutex);
        return uint(renderer.image().pixel(1, 1));
    }(), uint(0xff00c000u));
    renderer.stop();
    renderer.stop(); // stopping twice is harmless

    // A stopped renderer starts again and draws at once.
    setCell(simulator->resultWorm(), 1, 1, true, {0.0, 0.0, 1.0});
    // The worm was changed without the lock just before this, which is allowed only between stop()
    // and start(). No wake() follows, so the new colour must come from the start itself.
    renderer.start();
    QTRY_COMPARE([&renderer] {
        std::lock_guard<std::mutex> lock(renderer.mutex);
        return uint(renderer.image().pixel(1, 1));
    }(), uint(0xff0a62dau));
    // Destroyed while running: the destructor stops it.
}

void TestImageThread::missingWormAndFieldsDrawBlank()
{
    // No experiment and no manipulation: nothing is displayed.
    Simulator empty(nullptr, 5, 4, 3, 0.1, 1.0, QList<Drug*>(), QList<RNAi*>());
    QVERIFY(!empty.displayedWorm());
    CellImageThread cells(&empty, nullptr);
    ConcentImageThread concentrations(&empty, 1.0, nullptr);
    // With no worm to measure, the image still has the grid size given to the simulator.
    QCOMPARE(cells.image().size(), QSize(5, 4));
    QCOMPARE(uint(cells.image().pixel(4, 3)), 0u);
    QCOMPARE(uint(concentrations.image().pixel(4, 3)), uint(qRgb(0, 0, 0)));

    // A worm with fewer than three fields: the missing ones count as 0.
    auto simulator = gridSimulator(2, 2, 1);
    setCell(simulator->resultWorm(), 0, 0, true, {0.7});
    // The grid has one field and the colour rule compares three. Reading the absent ones as 0 lets
    // 0.7 win for field 0.
    CellImageThread one(simulator.get(), nullptr);
    QCOMPARE(uint(one.image().pixel(0, 0)), productColour(0) | 0xff000000u);
}

QTEST_MAIN(TestImageThread)
#include "tst_imagethread.moc"
