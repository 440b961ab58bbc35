#include "gui/model/ModelGraphView.h"

#include "model/Model.h"
#include "model/ModelDot.h"

#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsSvgItem>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTextStream>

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
    , dotArguments({QStringLiteral("-Tsvg"), QStringLiteral("graph.gv"), QStringLiteral("-ograph.svg")})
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

    // A fresh private directory per picture: nothing outside can be
    // overwritten or followed, and it is removed with everything in it.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return;
    const QString gvPath = scratch.filePath(QStringLiteral("graph.gv"));
    const QString svgPath = scratch.filePath(QStringLiteral("graph.svg"));

    QFile gvFile(gvPath);
    if (!gvFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    {
        QTextStream out(&gvFile);
        out.setCodec("UTF-8");
        out << dotText;
        out.flush();
    }
    gvFile.close();

    const QString program = QStandardPaths::findExecutable(QStringLiteral("dot"));
    if (program.isEmpty())
        return; // no Graphviz: the view stays empty
    dotProcess->setWorkingDirectory(scratch.path());
    dotProcess->start(program, dotArguments);
    if (!dotProcess->waitForFinished(dotTimeoutMs) && dotProcess->state() != QProcess::NotRunning) {
        dotProcess->kill();
        dotProcess->waitForFinished();
    }

    if (QFile::exists(svgPath)) {
        auto* item = new QGraphicsSvgItem(svgPath);
        if (item->renderer()->isValid()) {
            svgItem = item;
            scene_->addItem(svgItem);
        } else {
            delete item;
        }
    }
    // scratch removes graph.gv and graph.svg with the directory.
}

} // namespace Vermalia
