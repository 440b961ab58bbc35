/*
 * Builds, edits, loads and stores a tree of actions in which each action feeds at most one
 * consumer and the root gives the result. Actions enter actions_ from their own constructors;
 * removing one moves it to removed_, where it stays alive until eraseRemoved deals with its rows
 * or the tree is destroyed. Loading recurses through loadAction, since actions with inputs call
 * back for them. The insert methods rewire consumer and input pointers through placeAfter, and
 * both directions must agree.
 */
#include "records/Manipulation.h"

#include "records/ManipulationAction.h"
#include "records/Morphology.h"

namespace Vermalia {

namespace {

// Deeper or larger trees than these come only from damaged files; the
// actions beyond them load as missing inputs instead of exhausting the stack.
constexpr int maxLoadDepth = 1000;
constexpr int maxLoadActions = 10000;

} // namespace

Manipulation::Manipulation(DB* db) : storage("Manipulation")
{
    root_ = new MorphologyAction(this, db);
}

Manipulation::Manipulation(int id, DB* db) : storage("Manipulation", id, db)
{
    name_ = storage.value(1).toString();
    const int rootId = storage.value(2).toInt();
    // Loads the entire tree, as the constructors of actions with inputs call loadAction again. The
    // id set matters just during this recursion.
    root_ = loadAction(rootId, nullptr);
    loadedActionIds.clear();
    storage.releaseQueries();
}

Manipulation::Manipulation(const Manipulation& other, bool keepId)
    : DBElement(), name_(other.name_), storage(other.storage, keepId)
{
    // Cloned actions register with this object while they are built. Actions waiting in the
    // other's removed_ are not copied.
    if (other.root_)
        root_ = other.root_->clone(this, nullptr, keepId);
}

Manipulation::~Manipulation()
{
    // The flat lists free the actions without walking the tree; an action is in one list at a
    // time.
    qDeleteAll(actions_);
    qDeleteAll(removed_);
}

ManipulationAction* Manipulation::loadAction(int id, ManipulationAction* consumer)
{
    if (id <= 0 || loadedActionIds.contains(id) || loadedActionIds.size() >= maxLoadActions)
        return nullptr;
    // Depth of the current chain of inputs: the consumers above this action.
    int depth = 0;
    // A root has no consumer above it and depth 0. An action with 999 consumers above still loads,
    // one with 1000 does not.
    for (const ManipulationAction* above = consumer; above && depth <= maxLoadDepth;
         above = above->consumer())
        ++depth;
    if (depth >= maxLoadDepth)
        return nullptr;

    storage.selectAux(QStringLiteral("ManipulationAction"), id);
    int kind = 0;
    int ownId = 0;
    // Column numbers equal the kind codes. The first non-zero column decides: an 8 in the KindCrop
    // column loads a CropAction from its own row 8.
    for (int column = ManipulationAction::KindMorphology; column <= ManipulationAction::KindIrradiation;
         ++column) {
        const int value = storage.auxValue(column).toInt();
        if (value != 0) {
            kind = column;
            ownId = value;
            break;
        }
    }
    if (kind == 0)
        return nullptr;
    // Recorded before the constructor recurses, so a chain that leads back to this id ends in
    // null.
    loadedActionIds.insert(id);

    DB* db = storage.db;
    switch (kind) {
    case ManipulationAction::KindMorphology:
        return new MorphologyAction(consumer, this, ownId, id, db);
    case ManipulationAction::KindRemove:
        return new RemoveAction(consumer, this, ownId, id, db);
    case ManipulationAction::KindCrop:
        return new CropAction(consumer, this, ownId, id, db);
    case ManipulationAction::KindJoin:
        return new JoinAction(consumer, this, ownId, id, db);
    default:
        return new IrradiationAction(consumer, this, ownId, id, db);
    }
}

QList<MorphologyAction*> Manipulation::morphologyActions() const
{
    return root_ ? root_->morphologyActions() : QList<MorphologyAction*>();
}

// With A feeding C, inserting R gives A, R, C: A's consumer becomes R and C's input A becomes R.
// When A was the root, R becomes the root. R's own pointers were set by its constructor.
void Manipulation::placeAfter(ManipulationAction* action, ManipulationAction* inserted,
                              ManipulationAction* formerConsumer)
{
    action->setConsumer(inserted);
    if (formerConsumer)
        formerConsumer->replaceInput(action, inserted);
    else if (root_ == action)
        root_ = inserted;
}

RemoveAction* Manipulation::insertRemoveAfter(ManipulationAction* action)
{
    if (!action || !actions_.contains(action))
        return nullptr;
    ManipulationAction* former = action->consumer();
    auto* inserted = new RemoveAction(action, former, this);
    placeAfter(action, inserted, former);
    return inserted;
}

CropAction* Manipulation::insertCropAfter(ManipulationAction* action)
{
    if (!action || !actions_.contains(action))
        return nullptr;
    ManipulationAction* former = action->consumer();
    auto* inserted = new CropAction(action, former, this);
    placeAfter(action, inserted, former);
    return inserted;
}

IrradiationAction* Manipulation::insertIrradiationAfter(ManipulationAction* action)
{
    if (!action || !actions_.contains(action))
        return nullptr;
    ManipulationAction* former = action->consumer();
    auto* inserted = new IrradiationAction(action, former, this);
    placeAfter(action, inserted, former);
    return inserted;
}

JoinAction* Manipulation::insertJoinAfter(ManipulationAction* action, Morphology* morphology)
{
    if (!action || !actions_.contains(action)) {
        // The morphology was taken over, so a refusal must free it here.
        delete morphology;
        return nullptr;
    }
    ManipulationAction* former = action->consumer();
    auto* leaf = new MorphologyAction(morphology, this);
    auto* join = new JoinAction(action, leaf, former, this);
    // The join did not exist when the leaf was built, so the link is closed here.
    leaf->setConsumer(join);
    placeAfter(action, join, former);
    return join;
}

bool Manipulation::removeAction(ManipulationAction* action)
{
    if (!action)
        return false;
    if (action->kind() == ManipulationAction::KindMorphology
        && (action->consumer() || action == root_))
        return false;
    if (!actions_.removeOne(action))
        return false;
    // Queued before unlinking, so that a join's row goes before the rows of
    // the second input chain it refers to.
    removed_.append(action);
    // The input takes the removed action's place; for a join that is the first input, and the
    // second chain is queued through forgetAction.
    ManipulationAction* input = action->unlink();
    if (action == root_)
        root_ = input;
    return true;
}

void Manipulation::appendAction(ManipulationAction* action)
{
    // Each action calls this once, from its constructor.
    if (action)
        actions_.append(action);
}

void Manipulation::forgetAction(ManipulationAction* action)
{
    if (actions_.removeOne(action))
        removed_.append(action);
}

bool Manipulation::eraseRemoved()
{
    bool ok = true;
    // Iterates over a copy with removed_ already empty, so the member never holds a pointer
    // deleted here.
    const QList<ManipulationAction*> actions = removed_;
    removed_.clear();
    for (ManipulationAction* action : actions) {
        ok = action->erase() && ok;
        delete action;
    }
    return ok;
}

int Manipulation::submit(DB* db)
{
    if (!db)
        return 0;
    bool ok = storage.beginSubmit(db);
    ok = storage.storeRow(ColumnRefs{{QStringLiteral("RootAction"), root_}},
                          ColumnValues{{QStringLiteral("Name"), name_}})
         && ok;
    ok = eraseRemoved() && ok;
    return storage.endSubmit(ok) ? storage.id : 0;
}

bool Manipulation::erase()
{
    // One transaction: an action deletes its base row before its own rows,
    // and a failure further down must not leave the tree half deleted.
    storage.beginErase();
    bool ok = storage.eraseWith(QList<DBElement*>{root_});
    ok = eraseRemoved() && ok;
    storage.endErase(ok);
    return ok;
}

} // namespace Vermalia
