/*
 * Sends each morphology the chooser loads or stores to the action being edited, or to orphan while
 * there is none, so that it has an owner either way.
 */
#include "gui/manipulation/MorphologyActionDesigner.h"

#include "records/ManipulationAction.h"
#include "records/Morphology.h"

#include <QPushButton>

namespace Vermalia {

MorphologyActionDesigner::MorphologyActionDesigner(DB* database_, QWidget* parent)
    : MorphologyChooser(database_, parent)
{
    // The lambda reads action at call time, so one adopter serves whichever action is set later.
    setAdopter([this](Morphology* morphology) {
        if (action)
            action->setMorphology(morphology);
        else
            orphan.reset(morphology);
    });
    setEnabled(false);
}

MorphologyActionDesigner::~MorphologyActionDesigner() = default;

void MorphologyActionDesigner::setMorphologyAction(MorphologyAction* action_)
{
    action = action_;
    setEnabled(action != nullptr);
    setMorphology(action ? action->morphology() : nullptr);
}

void MorphologyActionDesigner::clear()
{
    action = nullptr;
    setEnabled(false);
    MorphologyChooser::clear();
}

} // namespace Vermalia
