#pragma once

// The plots own their curves; the widget owns the sample arrays the curves
// show. The simulator is not owned. Filling reads the displayed worm, so call
// updatePlots() and a filling setRow()/setColumn() only while the simulation
// is not stepping (GUI thread only).

#include <QList>
#include <QSize>
#include <QSizeF>
#include <QWidget>

#include <qwt_plot_magnifier.h>

#include <vector>

class QAction;
class QwtLegend;
class QwtPlot;
class QwtPlotCurve;

namespace Vermalia {

class Simulator;
class Worm;

// Product concentrations of the displayed worm along one row (lateral), along
// one column (anterior-posterior) and, over the last 1000 updates, at the
// cell where the two cross.
class ConcentPlotWidget : public QWidget
{
    Q_OBJECT

public:
    // Zooms the enabled axes about zero: both bounds are multiplied by the
    // factor, so a range starting at 0 keeps starting at 0.
    class PlotMagnifierZeroLimited : public QwtPlotMagnifier
    {
    public:
        explicit PlotMagnifierZeroLimited(QWidget* canvas);

    protected:
        void rescale(double factor) override;

        friend class ConcentPlotWidget;
    };

    explicit ConcentPlotWidget(QWidget* parent = nullptr);
    ~ConcentPlotWidget() override;

    QSize sizeHint() const override { return QSize(10, 10); }
    QSize minimumSizeHint() const override { return QSize(10, 10); }

    // Rebuilds every curve for simulator (null: no curves); row and column
    // move to the middle of its grid.
    void setSimulator(Simulator* simulator);
    // The row of the lateral plot, the column of the anterior-posterior plot.
    // With fill false only the choice is kept; the next updatePlots() fills.
    void setRow(int row, bool fill = true);
    void setColumn(int column, bool fill = true);
    int row() const { return row_; }
    int column() const { return column_; }

    // Renders plot into fileName (format by suffix: svg, pdf and ps as
    // vectors, others as bitmaps) at a document size of a fifth of the
    // canvas' pixels in millimetres and 100 dots per inch.
    static void renderPlot(QwtPlot* plot, const QString& fileName);
    static QSizeF documentSize(const QSize& canvasPixels);

    QwtPlot* lateralPlot;
    QwtPlot* apPlot;
    QwtPlot* timePlot;
    // Names the products of the curves (the time plot's, beside it).
    QwtLegend* legend;
    QList<QwtPlotCurve*> lateralCurves;
    QList<QwtPlotCurve*> apCurves;
    QList<QwtPlotCurve*> timeCurves;
    QList<PlotMagnifierZeroLimited*> magnifiers;
    const int timeWindow = 1000;

public slots:
    void updatePlots();
    void saveImage();

private:
    void clearCurves();
    void fillLateral(const Worm* worm);
    void fillAp(const Worm* worm);
    void fillTime(const Worm* worm);
    const Worm* displayedWorm() const;
    double valueAt(const Worm* worm, int product, int x, int y) const;

    Simulator* simulator = nullptr;
    int row_ = 0;
    int column_ = 0;
    int dimX = 0;
    int dimY = 0;
    // Curve i of each list shows product productCount - 1 - i.
    int productCount = 0;
    std::vector<std::vector<double>> lateralSamples;
    std::vector<std::vector<double>> apSamples;
    std::vector<std::vector<double>> timeSamples;
    std::vector<double> lateralX;
    std::vector<double> apX;
    std::vector<double> timeX;
    QAction* saveImageAction;
};

} // namespace Vermalia
