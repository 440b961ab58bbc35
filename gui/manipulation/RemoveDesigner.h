#pragma once

// GUI thread only. The designer does not own the action it edits (it may be null).

#include "gui/manipulation/AreaDesigner.h"
#include "records/ManipulationAction.h"

namespace Vermalia {

// Edits a remove action's area; the shading marks the part removed.
class RemoveDesigner : public AreaDesigner
{
    Q_OBJECT

public:
    explicit RemoveDesigner(QWidget* parent = nullptr);
    ~RemoveDesigner() override;

    static Style designerStyle();

signals:
    void removeChanged();

public slots:
    void setRemoveAction(RemoveAction* edited) { setAreaAction(edited); }
    void createSquareRemove() { createSquare(); }
    void removeAreaPointChanged() { areaPointChanged(); }
};

} // namespace Vermalia
