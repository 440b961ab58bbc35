#pragma once

// GUI thread only. The designer does not own the action it edits (it may be null).

#include "gui/manipulation/AreaDesigner.h"
#include "records/ManipulationAction.h"

namespace Vermalia {

// Edits an irradiation action's area; the shading marks the part irradiated.
class IrradiationDesigner : public AreaDesigner
{
    Q_OBJECT

public:
    explicit IrradiationDesigner(QWidget* parent = nullptr);
    ~IrradiationDesigner() override;

    static Style designerStyle();

signals:
    void irradiationChanged();

public slots:
    void setIrradiationAction(IrradiationAction* edited) { setAreaAction(edited); }
    void createSquareIrradiation() { createSquare(); }
    void irradiationAreaPointChanged() { areaPointChanged(); }
};

} // namespace Vermalia
