/*
 * Turns the model into MathML for the base widget to draw; a null model gives an empty text.
 */
#include "gui/model/ModelFormulaWidget.h"

#include "model/ModelMathML.h"

namespace Vermalia {

ModelFormulaWidget::ModelFormulaWidget(Model* model_, const QStringList& drugs_, const QStringList& rnais_,
                                       QWidget* parent)
    : FormulaWidget(parent)
    , model(model_)
    , drugs(drugs_)
    , rnais(rnais_)
{
    rebuild();
}

void ModelFormulaWidget::rebuild()
{
    setMathML(model ? modelMathML(*model, drugs, rnais) : QString());
}

// The MathML is still generated at once, from the model as it is now; only the drawing waits.
void ModelFormulaWidget::rebuildWhenIdle()
{
    setMathMLWhenIdle(model ? modelMathML(*model, drugs, rnais) : QString());
}

} // namespace Vermalia
