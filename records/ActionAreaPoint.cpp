/*
 * Stores one corner point of an action's area, reading it from a child row and writing it back
 * through DBElementData. The action's kind picks both the table and the parent column during
 * construction, and neither changes afterwards. The action needs its own row before submit(),
 * which writes the action's id into the parent column.
 */
#include "records/ActionAreaPoint.h"

#include "records/ManipulationAction.h"

namespace Vermalia {

namespace {

const char* parentColumnOf(const ManipulationAction* action)
{
    return AreaAction::ownTableFor(action ? action->kind() : ManipulationAction::KindCrop);
}

const char* tableOf(const ManipulationAction* action)
{
    return AreaAction::pointTableFor(action ? action->kind() : ManipulationAction::KindCrop);
}

} // namespace

ActionAreaPoint::ActionAreaPoint(ManipulationAction* action, int index)
    : parentColumn_(parentColumnOf(action)), action_(action), pointInd_(index),
      storage(tableOf(action))
{
}

ActionAreaPoint::ActionAreaPoint(ManipulationAction* action, const DBElementData& actionStorage)
    : parentColumn_(parentColumnOf(action)), action_(action), storage(tableOf(action), actionStorage)
{
    // Without a row, value() gives null QVariants, which leave index 0 and point (0, 0).
    pointInd_ = storage.value(2).toInt();
    point_ = QPointF(storage.value(3).toDouble(), storage.value(4).toDouble());
    storage.releaseQueries();
}

// The table comes from other but the parent column from action, so both actions must be of the
// same kind.
ActionAreaPoint::ActionAreaPoint(const ActionAreaPoint& other, ManipulationAction* action,
                                 bool keepId)
    : DBElement(), parentColumn_(parentColumnOf(action)), action_(action),
      pointInd_(other.pointInd_), point_(other.point_), storage(other.storage, keepId)
{
}

int ActionAreaPoint::submit(DB* db)
{
    if (!db)
        return 0;
    const ColumnValues values{
        {QStringLiteral("PointInd"), pointInd_},
        {QStringLiteral("PointX"), point_.x()},
        {QStringLiteral("PointY"), point_.y()},
    };
    return storage.submit(db, ParentLink(QString::fromLatin1(parentColumn_), action_), values);
}

} // namespace Vermalia
