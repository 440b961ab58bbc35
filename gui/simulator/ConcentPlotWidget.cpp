/*
 * Plots product concentrations of the simulator's displayed worm in three charts: along x at a
 * chosen row, along y at a chosen column, and over recent frames where the two cross.
 * setSimulator() sizes the sample arrays and hands the curves raw pointers into them. Afterwards
 * updatePlots() overwrites the arrays in place and replots, while setRow() and setColumn() can
 * refresh just the chart they affect. Samples and curves are kept in reverse product order, so
 * sample row i belongs to product productCount - 1 - i. The context menu saves the plot under the
 * mouse pointer as an image.
 */
#include "gui/simulator/ConcentPlotWidget.h"
#include "gui/common/FileChooser.h"

#include "model/ModelMathML.h"
#include "model/ProductColours.h"
#include "sim/Simulator.h"
#include "sim/Worm.h"

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtMath>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPen>
#include <QRegularExpression>
#include <QSettings>
#include <QTextStream>
#include <QVBoxLayout>

#include <qwt_legend.h>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_renderer.h>
#include <qwt_scale_div.h>

#include <algorithm>
#include <cmath>

namespace Vermalia {

namespace {

const QString settingsGroup = QStringLiteral("ConcentPlotWidget");

QwtText axisTitle(const QString& text)
{
    QwtText title(text);
    title.setFont(QFont(QStringLiteral("Arial"), 8));
    return title;
}

QwtPlot* makePlot(QWidget* parent, const QString& xTitle)
{
    auto* plot = new QwtPlot(parent);
    plot->setCanvasBackground(QBrush(Qt::white));
    // A fixed scale replaces autoscaling, so concentrations above 1 lie outside the view until the
    // axis is zoomed out.
    plot->setAxisScale(QwtPlot::yLeft, 0.0, 1.0);
    plot->setAxisFont(QwtPlot::yLeft, QFont(QStringLiteral("Arial"), 8));
    plot->setAxisFont(QwtPlot::xBottom, QFont(QStringLiteral("Arial"), 8));
    plot->setAxisTitle(QwtPlot::yLeft, axisTitle(ConcentPlotWidget::tr("Conc.")));
    plot->setAxisTitle(QwtPlot::xBottom, axisTitle(xTitle));
    return plot;
}

// The names the equations give the network's products, by field.
QStringList productNames(const Simulator* simulator, int count)
{
    // The order matters because setSimulator() looks names up by product index: the fixed names
    // take 0 to 3, the drugs follow from 4, and the RNAi names come after them.
    QStringList names{QStringLiteral("head"), QStringLiteral("trunk"), QStringLiteral("tail"), QStringLiteral("wound")};
    if (simulator)
        names << simulator->drugNames() << simulator->rnaiNames();
    // The short names of the formulas, their character references ("&#x3b2;"
    // for beta) turned into the characters for plain text.
    static const QRegularExpression reference(QStringLiteral("&#x([0-9a-fA-F]+);"));
    for (QString& name : names) {
        name = abbreviatedProductName(name);
        QRegularExpressionMatch match;
        // Each pass searches from the start again, since a replacement shifts the later offsets.
        // For "&#x3b2;" the capture "3b2" is read as hexadecimal and seven characters shrink to
        // one.
        while ((match = reference.match(name)).hasMatch())
            name.replace(match.capturedStart(), match.capturedLength(), QChar(match.captured(1).toUInt(nullptr, 16)));
    }
    // Pads with letter names counted from 0: six names and a count of 8 add productLetters(0) and
    // productLetters(1). A list already longer than count is left as it is.
    for (int letter = 0; names.size() < count; ++letter)
        names << productLetters(letter);
    return names;
}

// The plotting library writes no PostScript with Qt 5: the plot is rendered
// at the document's resolution and written as one RGB image in an EPS file.
void writePostScript(QwtPlot* plot, const QString& fileName, const QSizeF& sizeMM, int resolution)
{
    // Inches per millimetre. A 100 mm side at 100 dots per inch gives 100 / 25.4 * 100 = 393.7,
    // rounded up to 394 pixels.
    const double inches = 1.0 / 25.4;
    const QSize pixels(qCeil(sizeMM.width() * inches * resolution), qCeil(sizeMM.height() * inches * resolution));
    if (pixels.isEmpty())
        return;
    QImage image(pixels, QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(resolution * inches * 1000.0));
    image.setDotsPerMeterY(qRound(resolution * inches * 1000.0));
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        QwtPlotRenderer().render(plot, &painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    }

    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QTextStream out(&file);
    const double width = sizeMM.width() * inches * 72.0;
    const double height = sizeMM.height() * inches * 72.0;
    out << "%!PS-Adobe-3.0 EPSF-3.0\n"
        << "%%BoundingBox: 0 0 " << qCeil(width) << ' ' << qCeil(height) << '\n'
        << "%%HiResBoundingBox: 0 0 " << width << ' ' << height << '\n'
        << "%%Pages: 1\n%%EndComments\n"
        << "gsave\n" << width << ' ' << height << " scale\n"
        << "/DeviceRGB setcolorspace\n"
        << "<< /ImageType 1 /Width " << pixels.width() << " /Height " << pixels.height()
        << " /BitsPerComponent 8 /Decode [0 1 0 1 0 1]"
        << " /ImageMatrix [" << pixels.width() << " 0 0 -" << pixels.height() << " 0 " << pixels.height() << "]"
        << " /DataSource currentfile /ASCIIHexDecode filter >>\nimage\n";
    static const char digits[] = "0123456789abcdef";
    QByteArray line;
    // Each pixel adds six hex digits, so a line is flushed after twelve pixels. Lines run on
    // across row ends, because the decoder ignores line breaks and counts samples only.
    for (int y = 0; y < pixels.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            for (int channel : {qRed(row[x]), qGreen(row[x]), qBlue(row[x])}) {
                line.append(digits[channel >> 4]);
                line.append(digits[channel & 15]);
            }
            if (line.size() >= 72) {
                out << line << '\n';
                line.clear();
            }
        }
    }
    // Writes the last, possibly short line; ">" marks the end of the hex data for the decode
    // filter.
    out << line << ">\ngrestore\nshowpage\n%%EOF\n";
}

QLabel* centredLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

ConcentPlotWidget::PlotMagnifierZeroLimited::PlotMagnifierZeroLimited(QWidget* canvas)
    : QwtPlotMagnifier(canvas)
{
}

// Multiplies both bounds of an axis instead of zooming about its centre, so a lower bound of 0
// stays put: 0 to 1 with factor 0.9 becomes 0 to 0.9. A factor of 0 is ignored because it would
// collapse the range.
void ConcentPlotWidget::PlotMagnifierZeroLimited::rescale(double factor)
{
    QwtPlot* plt = plot();
    if (!plt)
        return;
    factor = std::fabs(factor);
    if (factor == 1.0 || factor == 0.0)
        return;

    bool changed = false;
    // Automatic replotting is held off while the axes change, so that one replot at the end covers
    // them all.
    const bool autoReplot = plt->autoReplot();
    plt->setAutoReplot(false);
    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis) {
        const QwtScaleDiv& scale = plt->axisScaleDiv(axis);
        if (isAxisEnabled(axis) && !scale.isEmpty()) {
            plt->setAxisScale(axis, scale.lowerBound() * factor, scale.upperBound() * factor);
            changed = true;
        }
    }
    plt->setAutoReplot(autoReplot);
    if (changed)
        plt->replot();
}

ConcentPlotWidget::ConcentPlotWidget(QWidget* parent)
    : QWidget(parent)
{
    lateralPlot = makePlot(this, tr("Column at the horizontal line (left to right)"));
    apPlot = makePlot(this, tr("Row at the vertical line (head to tail)"));
    timePlot = makePlot(this, tr("Frames shown, latest at the right, at the lines' crossing"));
    timePlot->setAxisScale(QwtPlot::xBottom, 0.0, timeWindow);
    // One legend for the three plots: a product has the same colour in each.
    legend = new QwtLegend;
    legend->setDefaultItemMode(QwtLegendData::ReadOnly);
    timePlot->insertLegend(legend, QwtPlot::RightLegend);
    for (QwtPlot* plot : {lateralPlot, apPlot, timePlot}) {
        auto* magnifier = new PlotMagnifierZeroLimited(plot->canvas());
        // Zooming leaves the position and frame axes at their full range and changes the
        // concentration scale.
        magnifier->setAxisEnabled(QwtPlot::xBottom, false);
        magnifiers.append(magnifier);
    }

    auto* layout = new QVBoxLayout;
    auto* labels = new QHBoxLayout;
    labels->addWidget(centredLabel(tr("Lateral product concentrations")));
    labels->addWidget(centredLabel(tr("Anterior-posterior product concentrations")));
    layout->addLayout(labels);
    auto* plots = new QHBoxLayout;
    plots->addWidget(lateralPlot);
    plots->addWidget(apPlot);
    layout->addLayout(plots);
    layout->addWidget(centredLabel(tr("Single point product concentrations through time")));
    layout->addWidget(timePlot);
    setLayout(layout);

    saveImageAction = new QAction(QIcon(QStringLiteral(":/Images/famfamfam_silk_icons/picture_save.png")),
                                  tr("Save image..."), this);
    connect(saveImageAction, &QAction::triggered, this, &ConcentPlotWidget::saveImage);
    addAction(saveImageAction);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

ConcentPlotWidget::~ConcentPlotWidget()
{
    // The plots delete their curves before the sample arrays go.
    clearCurves();
}

void ConcentPlotWidget::clearCurves()
{
    // This also deletes the curves, so the lists below hold dangling pointers until they are
    // cleared. The arrays go last because the curves point into them.
    for (QwtPlot* plot : {lateralPlot, apPlot, timePlot})
        plot->detachItems(QwtPlotItem::Rtti_PlotItem, true);
    lateralCurves.clear();
    apCurves.clear();
    timeCurves.clear();
    lateralSamples.clear();
    apSamples.clear();
    timeSamples.clear();
    lateralX.clear();
    apX.clear();
    timeX.clear();
}

void ConcentPlotWidget::setSimulator(Simulator* newSimulator)
{
    clearCurves();
    simulator = newSimulator;
    dimX = simulator ? std::max(simulator->dimX(), 0) : 0;
    dimY = simulator ? std::max(simulator->dimY(), 0) : 0;
    // Both lines start in the middle of the grid, for example at row 20 when dimY is 41.
    row_ = dimY / 2;
    column_ = dimX / 2;
    productCount = simulator ? simulator->network().productIds().size() : 0;

    // count(3) gives 0, 1, 2, 3. In the two space plots that is one more than there are cells,
    // because fillLateral() and fillAp() store the first cell twice.
    auto count = [](int n) {
        std::vector<double> values(std::size_t(n) + 1);
        for (int i = 0; i <= n; ++i)
            values[std::size_t(i)] = i;
        return values;
    };
    lateralX = count(dimX);
    apX = count(dimY);
    timeX = count(timeWindow);
    // Sized before any curve takes a pointer into them.
    lateralSamples.assign(std::size_t(productCount), std::vector<double>(std::size_t(dimX) + 1, 0.0));
    apSamples.assign(std::size_t(productCount), std::vector<double>(std::size_t(dimY) + 1, 0.0));
    timeSamples.assign(std::size_t(productCount), std::vector<double>(std::size_t(timeWindow) + 1, 0.0));

    const QStringList names = productNames(simulator, productCount);
    // Few products in a column, many in rows of several.
    legend->setMaxColumns(productCount > 16 ? 6 : 1);
    // Walks from the last product to the first, so that product 0 is attached last and painted on
    // top in the space plots. With five products, k = 4 uses sample row 0 and k = 0 uses row 4,
    // the same mapping as in the fill methods.
    for (int k = productCount - 1; k >= 0; --k) {
        const std::size_t i = std::size_t(productCount - 1 - k);
        const QPen pen(QColor::fromRgb(productColour(k)), k <= 2 ? 4 : 3);
        auto makeCurve = [&pen](QwtPlot* plot, const std::vector<double>& x,
                                const std::vector<double>& y, int points) {
            auto* curve = new QwtPlotCurve;
            curve->setPen(pen);
            curve->setStyle(QwtPlotCurve::Lines);
            curve->setRenderHint(QwtPlotItem::RenderAntialiased, true);
            // The curve keeps these pointers and copies nothing, so the vectors must not be
            // resized or freed while it lives; refilling them in place is enough for the next
            // replot.
            curve->setRawSamples(x.data(), y.data(), points);
            if (plot)
                curve->attach(plot);
            return curve;
        };
        // Left unattached for now, because the order of attaching sets the legend order, which has
        // to run opposite to this loop.
        timeCurves.append(makeCurve(nullptr, timeX, timeSamples[i], timeWindow));
        timeCurves.last()->setTitle(names.value(k));
        // Drawn in the order of the other plots (the first products on top).
        timeCurves.last()->setZ(QwtPlotCurve().z() + 1e-3 * double(i));
        lateralCurves.append(makeCurve(lateralPlot, lateralX, lateralSamples[i], dimX));
        apCurves.append(makeCurve(apPlot, apX, apSamples[i], dimY));
        lateralCurves.last()->setTitle(names.value(k));
        apCurves.last()->setTitle(names.value(k));
    }
    // The legend lists the curves as they are attached: from head on.
    for (auto it = timeCurves.crbegin(); it != timeCurves.crend(); ++it)
        (*it)->attach(timePlot);
}

const Worm* ConcentPlotWidget::displayedWorm() const
{
    return simulator ? simulator->displayedWorm() : nullptr;
}

// Answers 0 for a missing worm, a product the worm has no field for, or a cell off the grid, so
// the fill methods need no checks of their own. x selects the matrix row and y the column.
double ConcentPlotWidget::valueAt(const Worm* worm, int product, int x, int y) const
{
    if (!worm || product >= worm->fieldCount || product >= int(worm->fields.size()))
        return 0.0;
    const Eigen::MatrixXd& field = worm->fields[std::size_t(product)];
    if (x < 0 || y < 0 || x >= field.rows() || y >= field.cols())
        return 0.0;
    return field(x, y);
}

void ConcentPlotWidget::fillLateral(const Worm* worm)
{
    for (int i = 0; i < productCount; ++i) {
        const int product = productCount - 1 - i;
        std::vector<double>& y = lateralSamples[std::size_t(i)];
        // Cell 0 goes to positions 0 and 1, and cell x to x + 1: cells a, b, c are stored as a, a,
        // b, c.
        y[0] = valueAt(worm, product, 0, row_);
        for (int x = 0; x < dimX; ++x)
            y[std::size_t(x) + 1] = valueAt(worm, product, x, row_);
    }
}

void ConcentPlotWidget::fillAp(const Worm* worm)
{
    for (int i = 0; i < productCount; ++i) {
        const int product = productCount - 1 - i;
        std::vector<double>& y = apSamples[std::size_t(i)];
        y[0] = valueAt(worm, product, column_, 0);
        for (int k = 0; k < dimY; ++k)
            y[std::size_t(k) + 1] = valueAt(worm, product, column_, k);
    }
}

void ConcentPlotWidget::fillTime(const Worm* worm)
{
    for (int i = 0; i < productCount; ++i) {
        const int product = productCount - 1 - i;
        std::vector<double>& y = timeSamples[std::size_t(i)];
        // Shifts the history one frame to the left and drops the oldest value. Copying forwards
        // suits this overlap, as the destination starts before the source.
        std::copy(y.begin() + 1, y.end(), y.begin());
        y[std::size_t(timeWindow)] = valueAt(worm, product, column_, row_);
    }
}

// With fill false the row is just stored for the next refresh. The time plot is not refilled, so
// its earlier samples stay those of the former crossing.
void ConcentPlotWidget::setRow(int row, bool fill)
{
    row_ = row;
    if (!fill)
        return;
    fillLateral(displayedWorm());
    lateralPlot->replot();
}

void ConcentPlotWidget::setColumn(int column, bool fill)
{
    column_ = column;
    if (!fill)
        return;
    fillAp(displayedWorm());
    apPlot->replot();
}

// Call this once per frame shown: fillTime() advances the history on every call, even when the
// worm has not changed.
void ConcentPlotWidget::updatePlots()
{
    const Worm* worm = displayedWorm();
    fillTime(worm);
    fillLateral(worm);
    fillAp(worm);
    apPlot->replot();
    lateralPlot->replot();
    timePlot->replot();
}

QSizeF ConcentPlotWidget::documentSize(const QSize& canvasPixels)
{
    // Five canvas pixels count as one millimetre, so 500 x 300 pixels give 100 x 60 mm.
    return QSizeF(qRound(canvasPixels.width() / 5.0), qRound(canvasPixels.height() / 5.0));
}

void ConcentPlotWidget::renderPlot(QwtPlot* plot, const QString& fileName)
{
    const QSizeF sizeMM = documentSize(plot->canvas()->size());
    // The suffix selects the writer whatever its case, so "plot.PS" also goes to
    // writePostScript(); for other names the renderer takes the format from the suffix.
    if (QFileInfo(fileName).suffix().compare(QLatin1String("ps"), Qt::CaseInsensitive) == 0) {
        writePostScript(plot, fileName, sizeMM, 100);
        return;
    }
    QwtPlotRenderer renderer;
    renderer.renderDocument(plot, fileName, sizeMM, 100);
}

void ConcentPlotWidget::saveImage()
{
    // The action does not tell which plot was clicked, so the canvas under the mouse pointer at
    // this moment decides. Over an axis, a label or the legend no canvas matches and nothing is
    // saved.
    QWidget* under = childAt(mapFromGlobal(QCursor::pos()));
    QwtPlot* plot = nullptr;
    for (QwtPlot* candidate : {lateralPlot, apPlot, timePlot}) {
        if (under && under == candidate->canvas())
            plot = candidate;
    }
    if (!plot)
        return;

    QSettings settings;
    settings.beginGroup(settingsGroup);
    const QString lastDir = settings.value(QStringLiteral("lastDir"), QString()).toString();
    const QString fileName
        = chooseSaveFile(this, tr("Save image"), lastDir, tr("Images (*.svg *.pdf *.ps *.png *.jpg *.bmp)"));
    if (fileName.isEmpty())
        return;
    // The folder is remembered before rendering, so it is kept whether or not the file gets
    // written.
    const QString dir = QFileInfo(fileName).absolutePath();
    if (dir != lastDir)
        settings.setValue(QStringLiteral("lastDir"), dir);
    renderPlot(plot, fileName);
}

} // namespace Vermalia
