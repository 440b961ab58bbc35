/*
 * Lays out a model's network with Graphviz and swaps the resulting picture into the scene.
 * updateModel() does this in one blocking pass, while followModel() stores the text, restarts a
 * timer and leaves the rest to startBackgroundLayout() and backgroundLayoutDone(). Both paths
 * share dotText, pictureText and the generation counter, which decides whether a finished
 * background layout may still be shown.
 */
#include "gui/model/ModelGraphView.h"

#include "model/DotLayout.h"
#include "model/Model.h"
#include "gui/model/NetworkPicture.h"

#include <QGraphicsScene>
#include <QGraphicsSvgItem>
#include <QProcess>
#include <QtConcurrent/QtConcurrentRun>

namespace Vermalia {

namespace {

constexpr int dotTimeoutMs = 30000;

} // namespace

ModelGraphView::ModelGraphView(Model* model_, const QStringList& drugs_, const QStringList& rnais_,
                               bool hideNotUsed, QWidget* parent)
    : ZoomGraphicsView(parent, true, false)
    , model(model_)
    , drugs(drugs_)
    , rnais(rnais_)
    , dotProcess(new QProcess(this))
    , dotArguments(dotSvgArguments())
{
    // Each followModel() call restarts the timer, so changes at 0, 100 and 200 ms give one layout
    // at about 350 ms.
    followTimer.setSingleShot(true);
    followTimer.setInterval(followDelayMs);
    connect(&followTimer, &QTimer::timeout, this, &ModelGraphView::startBackgroundLayout);
    connect(&layoutWatcher, &QFutureWatcher<QByteArray>::finished, this, &ModelGraphView::backgroundLayoutDone);
    buildPicture(hideNotUsed);
}

ModelGraphView::~ModelGraphView()
{
    layoutWatcher.waitForFinished();
}

void ModelGraphView::updateModel(bool hideNotUsed)
{
    followTimer.stop();
    // Makes a layout that is still running stale, so its result cannot replace the picture built
    // here.
    ++generation;
    delete svgItem;
    svgItem = nullptr;
    pictureText.clear();
    buildPicture(hideNotUsed);
    fitView();
}

void ModelGraphView::followModel(bool hideNotUsed)
{
    ++generation;
    dotText = model ? networkDotText(*model, drugs, rnais, hideNotUsed) : QString();
    followTimer.start();
}

void ModelGraphView::startBackgroundLayout()
{
    if (layoutWatcher.isRunning())
        return; // its end starts the latest text
    if (!model || dotText == pictureText)
        return;
    layingOut = dotText;
    layoutGeneration = generation;
    ++backgroundLayouts;
    const QStringList arguments = dotArguments;
    const QString text = layingOut;
    // The task works on copies and creates its own QProcess, because dotProcess belongs to the GUI
    // thread.
    layoutWatcher.setFuture(QtConcurrent::run([text, arguments] {
        QProcess process;
        return layoutDotAsSvg(text, process, arguments, dotTimeoutMs);
    }));
}

void ModelGraphView::backgroundLayoutDone()
{
    const QByteArray svg = layoutWatcher.result();
    // A stale result is dropped. If updateModel() overtook it and drew its picture, the restarted
    // timer finds dotText equal to pictureText and starts nothing.
    if (layoutGeneration == generation) {
        delete svgItem;
        svgItem = nullptr;
        pictureText.clear();
        showPicture(svg, layingOut);
        fitView();
        emit pictureFollowed();
        return;
    }
    // The text changed meanwhile: lay out the latest once the changes pause.
    if (!followTimer.isActive() && dotText != layingOut)
        followTimer.start();
}

void ModelGraphView::buildPicture(bool hideNotUsed)
{
    dotText = model ? networkDotText(*model, drugs, rnais, hideNotUsed) : QString();
    if (!model)
        return;
    showPicture(layoutDotAsSvg(dotText, *dotProcess, dotArguments, dotTimeoutMs), dotText);
}

void ModelGraphView::showPicture(const QByteArray& svg, const QString& text)
{
    if (svg.isEmpty())
        return; // no Graphviz, or it wrote nothing: the view stays empty

    // The tooltips are written now: the picture needs no model afterwards.
    auto* item = new NetworkPicture(svg, model, drugs, rnais);
    if (!item->isValid()) {
        delete item;
        return;
    }
    // Both are set only for a picture that renders, so after a failure pictureText stays empty and
    // the same text can be tried again.
    svgItem = item;
    pictureText = text;
    scene_->addItem(svgItem);
}

} // namespace Vermalia
