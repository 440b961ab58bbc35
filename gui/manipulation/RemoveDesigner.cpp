/*
 * Gives the area designer its look for cuts and passes areaChanged on as removeChanged.
 */
#include "gui/manipulation/RemoveDesigner.h"

namespace Vermalia {

RemoveDesigner::RemoveDesigner(QWidget* parent)
    : AreaDesigner(designerStyle(), parent)
{
    connect(this, &AreaDesigner::areaChanged, this, &RemoveDesigner::removeChanged);
}

RemoveDesigner::~RemoveDesigner() = default;

// Static, since the base constructor needs the style before this object exists.
AreaDesigner::Style RemoveDesigner::designerStyle()
{
    return {tr("Create &square cut"), ShadedPart::InsideArea, QColor(255, 255, 255, 200), true};
}

} // namespace Vermalia
