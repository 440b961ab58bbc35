// The three concentration plots: curves per product, the row and column they
// show, the time series, the zero-limited zoom and saving.

#include "gui/simulator/ConcentPlotWidget.h"
#include "model/Model.h"
#include "model/ProductColours.h"
#include "records/Drug.h"
#include "sim/Simulator.h"
#include "sim/Worm.h"
#include "tests/support/FileChoices.h"

#include <QDir>
#include <QLabel>
#include <QSettings>
#include <QtTest>

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <QLayout>

#include <qwt_legend.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>

#include <memory>

using namespace Vermalia;

namespace {

// Head, trunk and tail keep themselves up; extra products 4, 5, ... each
// regulate the head, so they are used as well.
QString modelText(int extraProducts)
{
    // Products 0 to 3 are always present, and the links let 0, 1 and 2 each regulate themselves.
    QString products = QStringLiteral("0 -1 1 1 0|1 -2 1 1 0|2 -3 1 1 0|3 0 0 1 0");
    QString links = QStringLiteral("0 0 0.5 8 0|1 1 0.5 8 0|2 2 0.5 8 0");
    // With extraProducts = 2 this adds products 4 and 5 and the links "4 0 0.5 2 0" and "5 0 0.5 2
    // 0", each running from the extra product to the head.
    for (int i = 0; i < extraProducts; ++i) {
        products += QStringLiteral("|%1 0.1 1 0.5 0").arg(4 + i);
        links += QStringLiteral("|%1 0 0.5 2 0").arg(4 + i);
    }
    return QStringLiteral("(") + products + QStringLiteral("*") + links + QStringLiteral(")");
}

// A compiled network on a dimX x dimY grid whose displayed worm is the
// (manipulated, empty) result worm, with field p at (x, y) = p + x / 100 + y / 10000.
struct PlotFixture
{
    PlotFixture(int dimX, int dimY, int extraProducts)
        : simulator(nullptr, dimX, dimY, 3, 0.1, 1.0, QList<Drug*>(), QList<RNAi*>())
    {
        model.fromString(modelText(extraProducts));
        // The order matters: the known values go in last, after the model has been loaded and the
        // worms manipulated, so that neither step can overwrite them.
        simulator.loadModel(model);
        simulator.manipulate();
        Worm* worm = simulator.resultWorm();
        // Covers every field of the worm, not just those of the morphology, so the curves of extra
        // products have known values too.
        for (int p = 0; p < worm->fieldCount; ++p) {
            for (int y = 0; y < dimY; ++y) {
                for (int x = 0; x < dimX; ++x)
                    worm->fields[std::size_t(p)](x, y) = value(p, x, y);
            }
        }
    }

    // Each cell's value spells out where it came from: value(2, 48, 7) is 2.4807. That stays
    // unambiguous while x and y are below 100, and the largest grid used here is 50 x 80. A wrong
    // product, row or column thus shows up in the compared number.
    static double value(int p, int x, int y) { return p + x / 100.0 + y / 10000.0; }

    Model model;
    Simulator simulator;
};

} // namespace

class TestConcentPlotWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startsInTheMiddleOfTheGrid();
    void curvesAreNamedAsInTheEquations();
    void curvesPerProduct_data();
    void curvesPerProduct();
    void rowAndColumnAreShiftedByOne();
    void deferredRowIsFilledByTheNextUpdate();
    void timePlotFillsFromTheRight();
    void zoomKeepsZero();
    void documentSizeIsAFifthInMillimetres();
    void rendersEveryFormat_data();
    void rendersEveryFormat();
    void saveImageOnlyOverAPlot();
};

void TestConcentPlotWidget::initTestCase()
{
    // Keeps the settings in the working directory, away from the user's own. setPath() affects
    // only QSettings objects made afterwards, so it has to come before the tests; the two names
    // below decide which file a plain QSettings() opens.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QDir::currentPath());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QDir::currentPath());
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmark"));
    QCoreApplication::setApplicationName(QStringLiteral("VermalianModels"));
}

void TestConcentPlotWidget::startsInTheMiddleOfTheGrid()
{
    // Width and height differ on purpose of the checks below: row 40 is half of 80 and column 25
    // half of 50, so swapped dimensions would be noticed.
    PlotFixture fixture(50, 80, 0);
    ConcentPlotWidget plots;
    QCOMPARE(plots.sizeHint(), QSize(10, 10));
    QCOMPARE(plots.minimumSizeHint(), QSize(10, 10));
    plots.setSimulator(&fixture.simulator);
    QCOMPARE(plots.row(), 40);
    QCOMPARE(plots.column(), 25);
    plots.updatePlots();
    // A lateral curve has one sample per column and an AP curve one per row, while the time curves
    // hold 1000 samples whatever the grid.
    QCOMPARE(plots.lateralCurves.first()->dataSize(), size_t(50));
    QCOMPARE(plots.apCurves.first()->dataSize(), size_t(80));
    QCOMPARE(plots.timeCurves.first()->dataSize(), size_t(1000));
    QCOMPARE(plots.timePlot->axisScaleDiv(QwtPlot::xBottom).upperBound(), 1000.0);
    QCOMPARE(plots.lateralPlot->axisScaleDiv(QwtPlot::yLeft).upperBound(), 1.0);
    // Every plot says what its axes are; the curves are named as in the
    // equations.
    for (QwtPlot* plot : {plots.lateralPlot, plots.apPlot, plots.timePlot}) {
        QVERIFY(plot->axisEnabled(QwtPlot::xBottom));
        QVERIFY(!plot->axisTitle(QwtPlot::xBottom).text().isEmpty());
        QCOMPARE(plot->axisTitle(QwtPlot::yLeft).text(), QStringLiteral("Conc."));
    }
    QVERIFY(plots.timePlot->legend());
}

void TestConcentPlotWidget::curvesAreNamedAsInTheEquations()
{
    // Thirty extra products are enough to run past the 26 single letters, which the checks on
    // two-letter names need.
    PlotFixture fixture(20, 30, 30);
    ConcentPlotWidget plots;
    plots.setSimulator(&fixture.simulator);
    const int count = int(plots.timeCurves.size());
    QVERIFY(count > 30);
    // The curves run from the last product to the first.
    QCOMPARE(plots.timeCurves.last()->title().text(), QStringLiteral("head"));
    // Curve i shows product count - 1 - i, so count - 2 is product 1, and count - 4 further down
    // is product 3.
    QCOMPARE(plots.timeCurves.at(count - 2)->title().text(), QStringLiteral("trunk"));
    QCOMPARE(plots.lateralCurves.last()->title().text(), QStringLiteral("head"));
    QCOMPARE(plots.apCurves.at(count - 4)->title().text(), QStringLiteral("wound"));
    // Past "z" the names are two letters, none empty or repeated.
    QSet<QString> names;
    for (const QwtPlotCurve* curve : plots.timeCurves) {
        QVERIFY(!curve->title().text().isEmpty());
        names.insert(curve->title().text());
    }
    // A set drops duplicates, so an equal size proves that no name occurs twice.
    QCOMPARE(names.size(), count);
    // The legend lists the products from the first, which is drawn on top.
    const QwtPlotItemList items = plots.timePlot->itemList(QwtPlotItem::Rtti_PlotCurve);
    // Qwt keeps the items sorted by z, and the last one is drawn over the others.
    QCOMPARE(items.last()->title().text(), QStringLiteral("head"));
    QVERIFY(plots.timeCurves.last()->z() > plots.timeCurves.first()->z());
    QwtLegend* legend = plots.legend;
    const QList<QWidget*> entries = legend->legendWidgets(plots.timePlot->itemToInfo(plots.timeCurves.last()));
    QCOMPARE(entries.size(), 1);
    // The legend runs opposite to the curve list: the entry of the last curve, product 0, must
    // come before that of the first.
    QVERIFY(legend->contentsWidget()->layout()->indexOf(entries.first())
            < legend->contentsWidget()->layout()->indexOf(
                legend->legendWidgets(plots.timePlot->itemToInfo(plots.timeCurves.first())).first()));
    // The four anchors have names of their own, so only count - 4 products use letters. With 34
    // products that leaves 30, more than 26, and "aa" has to appear.
    QVERIFY(names.contains(QStringLiteral("aa")) == (count - 4 > 26));

    // A drug's product reads as in the formulas, as plain text.
    Drug drug;
    drug.setName(QStringLiteral("B-catenin inhibitor"));
    // The drug is handed to the simulator's constructor, so its product exists only once the
    // network has been compiled by loadModel().
    Simulator treated(nullptr, 20, 30, 3, 0.1, 1.0, QList<Drug*>{&drug}, QList<RNAi*>());
    Model model;
    QVERIFY(model.fromString(modelText(1)));
    treated.loadModel(model);
    ConcentPlotWidget drugPlots;
    drugPlots.setSimulator(&treated);
    // The first curve belongs to the last product, so the drug's product comes after those of the
    // model. 0x3b2 is the Greek small beta, which replaces the "B-" of the name while "catenin"
    // shrinks to "cat".
    QCOMPARE(drugPlots.timeCurves.first()->title().text(), QString(QChar(0x3b2)) + QStringLiteral("cat inhibitor"));
}

void TestConcentPlotWidget::curvesPerProduct_data()
{
    QTest::addColumn<int>("extraProducts");
    // The widths are listed in curve order, from the last product to the first, so the 4-pixel
    // entries at the end belong to products 2, 1 and 0.
    QTest::addColumn<QList<int>>("widths");
    // The anchors 0 to 3 are always compiled.
    QTest::newRow("anchors only: the wound signal under three 4-pixel curves") << 0 << QList<int>{3, 4, 4, 4};
    // Three extra products beside the four anchors make 7: products 6 to 3 get the thin curves.
    QTest::newRow("7 products: four 3-pixel curves under three 4-pixel ones")
        << 3 << QList<int>{3, 3, 3, 3, 4, 4, 4};
}

void TestConcentPlotWidget::curvesPerProduct()
{
    QFETCH(int, extraProducts);
    QFETCH(QList<int>, widths);
    PlotFixture fixture(6, 8, extraProducts);
    const int n = fixture.simulator.network().productIds().size();
    // Must hold before the loop below, which indexes widths by curve number; on a mismatch
    // QCOMPARE leaves the test here.
    QCOMPARE(n, widths.size());
    ConcentPlotWidget plots;
    plots.setSimulator(&fixture.simulator);
    for (const QList<QwtPlotCurve*>* curves : {&plots.lateralCurves, &plots.apCurves, &plots.timeCurves}) {
        QCOMPARE(curves->size(), n);
        for (int i = 0; i < n; ++i) {
            QCOMPARE(curves->at(i)->pen().width(), widths[i]);
            // Curve i shows product n - 1 - i, so product 0 is attached last, on top.
            QCOMPARE(curves->at(i)->pen().color().rgb(), QColor::fromRgb(productColour(n - 1 - i)).rgb());
            QVERIFY(curves->at(i)->testRenderHint(QwtPlotItem::RenderAntialiased));
        }
    }
    // Asks the plot itself and not the widget's list, so curves left attached after being dropped
    // from that list would be counted.
    QCOMPARE(plots.lateralPlot->itemList(QwtPlotItem::Rtti_PlotCurve).size(), n);
    // A new simulation replaces every curve.
    PlotFixture other(6, 8, 0);
    // Both fixtures of the first row have four products, so curves that were added instead of
    // replaced would give 8 here.
    plots.setSimulator(&other.simulator);
    QCOMPARE(plots.lateralPlot->itemList(QwtPlotItem::Rtti_PlotCurve).size(), 4);
    // Passing null removes all curves. It also lets go of the second simulator, which is destroyed
    // before the widget because it was declared later.
    plots.setSimulator(nullptr);
    QCOMPARE(plots.timePlot->itemList(QwtPlotItem::Rtti_PlotCurve).size(), 0);
}

// Sample k shows cell k - 1, and sample 0 repeats cell 0. On a 50-cell row, samples 0 and 1 both
// show x = 0 and sample 49 shows x = 48, so the last cell is not drawn. Only the values are
// shifted: sample 49 still sits at 49 on the axis. The AP curves do the same along y.
void TestConcentPlotWidget::rowAndColumnAreShiftedByOne()
{
    PlotFixture fixture(50, 80, 0);
    ConcentPlotWidget plots;
    plots.setSimulator(&fixture.simulator);
    // Without a second argument the curves are refilled at once, so no updatePlots() is needed
    // before the samples are read.
    plots.setRow(7);
    plots.setColumn(3);
    const int n = fixture.simulator.network().productIds().size();
    QCOMPARE(plots.lateralCurves.size(), n);
    for (int i = 0; i < n; ++i) {
        // Turns the curve index back into a product, as the curves run from the last product to
        // the first.
        const int p = n - 1 - i;
        const QwtPlotCurve* lateral = plots.lateralCurves[i];
        QCOMPARE(lateral->sample(0).y(), PlotFixture::value(p, 0, 7));
        QCOMPARE(lateral->sample(1).y(), PlotFixture::value(p, 0, 7));
        QCOMPARE(lateral->sample(49).y(), PlotFixture::value(p, 48, 7));
        QCOMPARE(lateral->sample(49).x(), 49.0);
        const QwtPlotCurve* ap = plots.apCurves[i];
        QCOMPARE(ap->sample(0).y(), PlotFixture::value(p, 3, 0));
        QCOMPARE(ap->sample(10).y(), PlotFixture::value(p, 3, 9));
        QCOMPARE(ap->sample(79).y(), PlotFixture::value(p, 3, 78));
    }
}

void TestConcentPlotWidget::deferredRowIsFilledByTheNextUpdate()
{
    // A height of 12 makes the starting row 6, the row that the curve must go on showing until the
    // next update.
    PlotFixture fixture(10, 12, 0);
    ConcentPlotWidget plots;
    plots.setSimulator(&fixture.simulator);
    plots.updatePlots();
    // With false only the row number changes. Sample 5 is cell x = 4, so it stays at 0.0406 from
    // row 6 and turns into 0.0402 from row 2 after updatePlots().
    plots.setRow(2, false);
    QCOMPARE(plots.row(), 2);
    QCOMPARE(plots.lateralCurves.last()->sample(5).y(), PlotFixture::value(0, 4, 6));
    plots.updatePlots();
    QCOMPARE(plots.lateralCurves.last()->sample(5).y(), PlotFixture::value(0, 4, 2));
}

void TestConcentPlotWidget::timePlotFillsFromTheRight()
{
    PlotFixture fixture(10, 12, 0);
    ConcentPlotWidget plots;
    plots.setSimulator(&fixture.simulator);
    Worm* worm = fixture.simulator.resultWorm();
    const QwtPlotCurve* head = plots.timeCurves.last();
    for (int update = 1; update <= 3; ++update) {
        // The time series follows the cell at the current column and row, so the changing value
        // has to be written exactly there.
        worm->fields[0](plots.column(), plots.row()) = 0.1 * update;
        plots.updatePlots();
    }
    // Each sample is shown one update after it was taken.
    QCOMPARE(head->sample(999).y(), 0.2);
    // Three updates took 0.1, 0.2 and 0.3, but the last is still waiting to be shown. The right
    // end therefore reads 0, 0.1, 0.2 at samples 997 to 999, and everything further left is still
    // the initial zero.
    QCOMPARE(head->sample(998).y(), 0.1);
    QCOMPARE(head->sample(997).y(), 0.0);
    QCOMPARE(head->sample(0).y(), 0.0);
}

void TestConcentPlotWidget::zoomKeepsZero()
{
    PlotFixture fixture(10, 12, 0);
    ConcentPlotWidget plots;
    plots.setSimulator(&fixture.simulator);
    plots.resize(600, 400);
    // The widget is shown so that its layout gives the canvas a real size, from which the wheel
    // position is taken.
    plots.show();
    plots.updatePlots();
    QWidget* canvas = plots.timePlot->canvas();
    const QPoint centre = canvas->rect().center();
    // An angle delta of -120 is one wheel notch back, which scales the upper bound by 0.9. The
    // pointer is at the centre of the canvas, where a zoom around the pointer would give 0.05 to
    // 0.95; the checks demand 0 to 0.9.
    QWheelEvent out(centre, canvas->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &out);
    QCOMPARE(plots.timePlot->axisScaleDiv(QwtPlot::yLeft).lowerBound(), 0.0);
    QCOMPARE(plots.timePlot->axisScaleDiv(QwtPlot::yLeft).upperBound(), 0.9);
    // The time axis is left alone.
    QCOMPARE(plots.timePlot->axisScaleDiv(QwtPlot::xBottom).lowerBound(), 0.0);
    QCOMPARE(plots.timePlot->axisScaleDiv(QwtPlot::xBottom).upperBound(), 1000.0);
    QWheelEvent in(centre, canvas->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &in);
    QCOMPARE(plots.timePlot->axisScaleDiv(QwtPlot::yLeft).lowerBound(), 0.0);
    // The notch forward undoes the one before, but 0.9 has no exact binary form, so the result is
    // compared with a tolerance.
    QVERIFY(qAbs(plots.timePlot->axisScaleDiv(QwtPlot::yLeft).upperBound() - 1.0) < 1e-12);
    // The other plots keep their ranges.
    QCOMPARE(plots.lateralPlot->axisScaleDiv(QwtPlot::yLeft).upperBound(), 1.0);
}

void TestConcentPlotWidget::documentSizeIsAFifthInMillimetres()
{
    QCOMPARE(ConcentPlotWidget::documentSize(QSize(500, 300)), QSizeF(100, 60));
    // Each side is divided by five and rounded to the nearest whole number: 503 / 5 = 100.6
    // becomes 101, and 302 / 5 = 60.4 becomes 60.
    QCOMPARE(ConcentPlotWidget::documentSize(QSize(503, 302)), QSizeF(101, 60));
}

void TestConcentPlotWidget::rendersEveryFormat_data()
{
    QTest::addColumn<QString>("fileName");
    // The bytes each format's files begin with. They show that the content matches the extension,
    // which the file name alone would not.
    QTest::addColumn<QByteArray>("start");
    QTest::newRow("svg") << QStringLiteral("plot.svg") << QByteArray("<?xml");
    QTest::newRow("pdf") << QStringLiteral("plot.pdf") << QByteArray("%PDF");
    QTest::newRow("ps (a bitmap in EPS)") << QStringLiteral("plot.ps") << QByteArray("%!PS");
    QTest::newRow("png") << QStringLiteral("plot.png") << QByteArray("\x89PNG");
    QTest::newRow("jpg") << QStringLiteral("plot.jpg") << QByteArray("\xff\xd8");
    QTest::newRow("bmp") << QStringLiteral("plot.bmp") << QByteArray("BM");
}

void TestConcentPlotWidget::rendersEveryFormat()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, start);
    PlotFixture fixture(10, 12, 0);
    ConcentPlotWidget plots;
    plots.setSimulator(&fixture.simulator);
    plots.updatePlots();
    plots.resize(800, 600);
    plots.show();
    // Removes a file left by an earlier run, which could otherwise pass the checks even if nothing
    // were written.
    QFile::remove(fileName);
    ConcentPlotWidget::renderPlot(plots.apPlot, fileName);
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Catches a file that has the right first bytes but hardly any content.
    QVERIFY(file.size() > 100);
    QCOMPARE(file.read(start.size()), start);
}

void TestConcentPlotWidget::saveImageOnlyOverAPlot()
{
    PlotFixture fixture(10, 12, 0);
    ConcentPlotWidget plots;
    plots.setSimulator(&fixture.simulator);
    plots.resize(800, 600);
    plots.show();
    // The test works with global cursor positions, which only mean something once the window is on
    // the screen.
    QVERIFY(QTest::qWaitForWindowExposed(&plots));

    QSettings().setValue(QStringLiteral("ConcentPlotWidget/lastDir"), QStringLiteral("/plots/kept"));
    test::FileChoices choices; // cancels every choice
    // A label stands for a place in the widget that is not a plot; with the cursor there,
    // saveImage() must not ask for a file.
    QLabel* label = plots.findChild<QLabel*>();
    QCursor::setPos(label->mapToGlobal(label->rect().center()));
    plots.saveImage();
    QCOMPARE(choices.count(), 0);

    QWidget* canvas = plots.lateralPlot->canvas();
    QCursor::setPos(canvas->mapToGlobal(canvas->rect().center()));
    // Some platforms ignore QCursor::setPos(). The rest of the test depends on the canvas being
    // under the cursor, so it is skipped there and not failed.
    if (plots.childAt(plots.mapFromGlobal(QCursor::pos())) != canvas)
        QSKIP("the platform does not move the cursor");
    plots.saveImage();
    QCOMPARE(choices.count(), 1);
    const FileRequest request = choices.last();
    QCOMPARE(request.kind, FileRequest::Kind::Save);
    QCOMPARE(request.parent, &plots);
    QCOMPARE(request.caption, QStringLiteral("Save image"));
    QCOMPARE(request.dir, QStringLiteral("/plots/kept"));
    QCOMPARE(request.filter, QStringLiteral("Images (*.svg *.pdf *.ps *.png *.jpg *.bmp)"));
    // The choice was cancelled, so the remembered directory must be the one stored at the start.
    QCOMPARE(QSettings().value(QStringLiteral("ConcentPlotWidget/lastDir")).toString(), QStringLiteral("/plots/kept"));
}

QTEST_MAIN(TestConcentPlotWidget)
#include "tst_concentplotwidget.moc"
