// The view does not own its model. Building a picture runs Graphviz `dot`
// synchronously on the GUI thread (at most 30 seconds) inside a private
// temporary directory, so several views never share scratch files.
#pragma once

#include "gui/common/ZoomGraphicsView.h"

#include <QString>
#include <QStringList>

class QGraphicsSvgItem;
class QProcess;

namespace Vermalia {

class Model;

// The model's regulatory network laid out by Graphviz and shown as SVG.
class ModelGraphView : public ZoomGraphicsView
{
    Q_OBJECT

public:
    // drugs and rnais are the names of the simulator window's treatments.
    ModelGraphView(Model* model, const QStringList& drugs, const QStringList& rnais, bool hideNotUsed,
                   QWidget* parent = nullptr);
    ~ModelGraphView() override;

    Model* model;
    QStringList drugs;
    QStringList rnais;
    // The current picture, or null when `dot` is missing or failed.
    QGraphicsSvgItem* svgItem = nullptr;
    QProcess* dotProcess;
    // Relative to the scratch directory, which is dot's working directory.
    QStringList dotArguments;
    // The dot text the current picture was laid out from.
    QString dotText;

public slots:
    // Deletes the picture, builds it again from the model and fits the view.
    void updateModel(bool hideNotUsed);

private:
    void buildPicture(bool hideNotUsed);
};

} // namespace Vermalia
