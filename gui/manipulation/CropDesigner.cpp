/*
 * Specialises AreaDesigner for crops: everything outside the area is shaded in translucent white,
 * and areaChanged is passed on as cropChanged.
 */
#include "gui/manipulation/CropDesigner.h"

namespace Vermalia {

CropDesigner::CropDesigner(QWidget* parent)
    : AreaDesigner(designerStyle(), parent)
{
    connect(this, &AreaDesigner::areaChanged, this, &CropDesigner::cropChanged);
}

CropDesigner::~CropDesigner() = default;

AreaDesigner::Style CropDesigner::designerStyle()
{
    return {tr("Create &square crop"), ShadedPart::OutsideArea, QColor(255, 255, 255, 200), false};
}

} // namespace Vermalia
