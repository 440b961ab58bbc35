/*
 * Specialises AreaDesigner for irradiation: the area itself is tinted with the translucent yellow
 * that ManipulationItem::irradiationColour() also returns, and areaChanged is passed on as
 * irradiationChanged.
 */
#include "gui/manipulation/IrradiationDesigner.h"

namespace Vermalia {

IrradiationDesigner::IrradiationDesigner(QWidget* parent)
    : AreaDesigner(designerStyle(), parent)
{
    connect(this, &AreaDesigner::areaChanged, this, &IrradiationDesigner::irradiationChanged);
}

IrradiationDesigner::~IrradiationDesigner() = default;

AreaDesigner::Style IrradiationDesigner::designerStyle()
{
    return {tr("Create &square irradiation"), ShadedPart::InsideArea, QColor(255, 254, 2, 150), true};
}

} // namespace Vermalia
