// The widget does not own its model; the model form edits it in place and
// calls rebuild() after every change.
#pragma once

#include "gui/model/FormulaWidget.h"

#include <QStringList>

namespace Vermalia {

class Model;

// The model's differential equations, one per used product, as MathML.
class ModelFormulaWidget : public FormulaWidget
{
    Q_OBJECT

public:
    // drugs and rnais are the names of the simulator window's treatments; they
    // name products 4 onwards.
    ModelFormulaWidget(Model* model, const QStringList& drugs, const QStringList& rnais,
                       QWidget* parent = nullptr);

    // Regenerates the MathML from the current model and shows it.
    void rebuild();
    // The same, the picture drawn when the edits pause (typing).
    void rebuildWhenIdle();

    Model* model;
    QStringList drugs;
    QStringList rnais;

signals:
    // Declared for the form's wiring; never emitted.
    void modified();
};

} // namespace Vermalia
