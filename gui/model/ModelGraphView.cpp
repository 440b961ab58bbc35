#include "gui/model/ModelGraphView.h"

#include "model/DotLayout.h"
#include "model/Model.h"
#include "model/ModelDot.h"

#include <QGraphicsScene>
#include <QGraphicsSvgItem>
#include <QProcess>
#include <QSvgRenderer>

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
    buildPicture(hideNotUsed);
}

ModelGraphView::~ModelGraphView() = default;

void ModelGraphView::updateModel(bool hideNotUsed)
{
    delete svgItem;
    svgItem = nullptr;
    buildPicture(hideNotUsed);
    fitView();
}

void ModelGraphView::buildPicture(bool hideNotUsed)
{
    dotText = model ? modelDotText(*model, drugs, rnais, hideNotUsed) : QString();
    if (!model)
        return;
    const QByteArray svg = layoutDotAsSvg(dotText, *dotProcess, dotArguments, dotTimeoutMs);
    if (svg.isEmpty())
        return; // no Graphviz, or it wrote nothing: the view stays empty

    auto* item = new QGraphicsSvgItem;
    auto* renderer = new QSvgRenderer(svg, item); // deleted with the item
    if (!renderer->isValid()) {
        delete item;
        return;
    }
    item->setSharedRenderer(renderer);
    svgItem = item;
    scene_->addItem(svgItem);
}

} // namespace Vermalia
