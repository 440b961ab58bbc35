// The view does not own its model. updateModel() runs Graphviz `dot`
// synchronously on the GUI thread (at most 30 seconds); followModel() runs it
// on a pool thread, which reads only a copy of the dot text. Each layout uses
// a private temporary directory, so several views never share scratch files.
#pragma once

#include "gui/common/ZoomGraphicsView.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QString>
#include <QStringList>
#include <QTimer>

class QGraphicsSvgItem;
class QProcess;

namespace Vermalia {

class Model;

// The model's regulatory network laid out by Graphviz (in groups when it is
// large, networkDotText) and shown as SVG, each product named in a tooltip.
class ModelGraphView : public ZoomGraphicsView
{
    Q_OBJECT

public:
    // drugs and rnais are the names of the simulator window's treatments.
    ModelGraphView(Model* model, const QStringList& drugs, const QStringList& rnais, bool hideNotUsed,
                   QWidget* parent = nullptr);
    // Waits for a layout still running.
    ~ModelGraphView() override;

    Model* model;
    QStringList drugs;
    QStringList rnais;
    // The current picture, or null when `dot` is missing or failed.
    QGraphicsSvgItem* svgItem = nullptr;
    QProcess* dotProcess;
    // Relative to the scratch directory, which is dot's working directory.
    QStringList dotArguments;
    // The dot text of the model as last read; the picture follows it.
    QString dotText;
    // The dot text the shown picture was laid out from.
    QString pictureText;
    // Layouts started by followModel().
    int backgroundLayouts = 0;

    // The pause after the last change before followModel() lays it out.
    static constexpr int followDelayMs = 150;

public slots:
    // Deletes the picture, builds it again from the model and fits the view.
    void updateModel(bool hideNotUsed);
    // Reads the model's dot text at once and lays it out off the GUI thread
    // once the changes pause: only the latest text is laid out, the current
    // picture stays until its successor is ready.
    void followModel(bool hideNotUsed);

signals:
    // A picture laid out by followModel() is shown.
    void pictureFollowed();

private:
    void buildPicture(bool hideNotUsed);
    void showPicture(const QByteArray& svg, const QString& text);
    void startBackgroundLayout();
    void backgroundLayoutDone();

    QTimer followTimer;
    QFutureWatcher<QByteArray> layoutWatcher;
    // The text the running background layout works on.
    QString layingOut;
    // Counts requests, so that a layout overtaken by updateModel() is dropped.
    int generation = 0;
    int layoutGeneration = 0;
};

} // namespace Vermalia
