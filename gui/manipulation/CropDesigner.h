#pragma once

// GUI thread only. The designer does not own the action it edits (it may be null).

#include "gui/manipulation/AreaDesigner.h"
#include "records/ManipulationAction.h"

namespace Vermalia {

// Edits a crop action's area; the shading marks the part cropped away.
class CropDesigner : public AreaDesigner
{
    Q_OBJECT

public:
    explicit CropDesigner(QWidget* parent = nullptr);
    ~CropDesigner() override;

    static Style designerStyle();

signals:
    void cropChanged();

public slots:
    void setCropAction(CropAction* edited) { setAreaAction(edited); }
    void createSquareCrop() { createSquare(); }
    void cropAreaPointChanged() { areaPointChanged(); }
};

} // namespace Vermalia
