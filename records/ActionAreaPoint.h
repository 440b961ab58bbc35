// Owned by its area action; the action is a plain parent pointer.
#pragma once

#include "records/DBElement.h"
#include "records/DBElementData.h"

#include <QPointF>

namespace Vermalia {

class ManipulationAction;

// One vertex of an action's area polygon. Its table depends on the action's
// kind: "RemoveActionAreaPoint", "CropActionAreaPoint" or
// "IrradiationActionAreaPoint", with the parent column named after the kind's table.
class ActionAreaPoint : public DBElement
{
public:
    // New point at (0, 0) with pointInd index.
    ActionAreaPoint(ManipulationAction* action, int index);
    // As child: reads the current row of the action's child query.
    ActionAreaPoint(ManipulationAction* action, const DBElementData& actionStorage);
    ActionAreaPoint(const ActionAreaPoint& other, ManipulationAction* action, bool keepId);
    ActionAreaPoint(const ActionAreaPoint&) = delete;
    ActionAreaPoint& operator=(const ActionAreaPoint&) = delete;

    int id() const override { return storage.id; }
    int submit(DB* db) override;
    bool erase() override { return storage.erase(); }

    ManipulationAction* action() const { return action_; }
    const char* parentColumn() const { return parentColumn_; }
    int pointInd() const { return pointInd_; }
    void setPointInd(int index) { pointInd_ = index; }
    const QPointF& point() const { return point_; }
    void setPoint(const QPointF& point) { point_ = point; }

private:
    const char* parentColumn_;
    ManipulationAction* action_;
    int pointInd_ = 0;
    QPointF point_;
    DBElementData storage;
};

} // namespace Vermalia
