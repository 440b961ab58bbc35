// A Manipulation owns every action of its tree (the actions list), the actions
// removed from it until its next submit or erase, and through them their
// morphologies and area points. Actions point at each other with plain pointers.
#pragma once

#include "records/DBElement.h"
#include "records/DBElementData.h"

#include <QList>
#include <QSet>
#include <QString>

namespace Vermalia {

class JoinAction;
class ManipulationAction;
class Morphology;
class MorphologyAction;
class RemoveAction;
class CropAction;
class IrradiationAction;

// What was done to the worm: a tree of actions whose root yields the manipulated piece.
class Manipulation : public DBElement
{
public:
    // Empty name; the root is a morphology action on db's default morphology
    // (the built-in wild type, not stored, when db is null).
    explicit Manipulation(DB* db);
    // Loads the name and the whole action tree.
    Manipulation(int id, DB* db);
    // Deep copy; keepId false makes the copy and its actions new rows at the
    // next submit (the morphologies still name the same rows).
    Manipulation(const Manipulation& other, bool keepId);
    ~Manipulation() override;
    Manipulation(const Manipulation&) = delete;
    Manipulation& operator=(const Manipulation&) = delete;

    int id() const override { return storage.id; }
    // The tree (leaves up), the manipulation row, then the rows of removed actions.
    int submit(DB* db) override;
    // In one transaction: the manipulation row, the tree, then the removed
    // actions' rows.
    bool erase() override;

    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    ManipulationAction* root() const { return root_; }
    const QList<ManipulationAction*>& actions() const { return actions_; }
    QList<MorphologyAction*> morphologyActions() const;

    // Loads the action of "ManipulationAction" row id with its inputs. Null when
    // the row is missing or names no kind, and for a row already loaded into
    // this tree (a damaged file whose inputs form a cycle or share a subtree).
    ManipulationAction* loadAction(int id, ManipulationAction* consumer);

    // A new action of that kind downstream of action (action becomes its input
    // and it takes action's place); null when action is not in this tree.
    RemoveAction* insertRemoveAfter(ManipulationAction* action);
    CropAction* insertCropAfter(ManipulationAction* action);
    IrradiationAction* insertIrradiationAfter(ManipulationAction* action);
    // A join downstream of action whose second input is a new morphology action
    // on morphology (taken over).
    JoinAction* insertJoinAfter(ManipulationAction* action, Morphology* morphology);
    // Refused for a morphology action that feeds another action or is the root.
    bool removeAction(ManipulationAction* action);

    // Called by actions only: a new action enters the actions list; a detached
    // one leaves it and is queued for erase.
    void appendAction(ManipulationAction* action);
    void forgetAction(ManipulationAction* action);
    // The actions waiting for their rows to be deleted (owned).
    const QList<ManipulationAction*>& removedActions() const { return removed_; }

private:
    void placeAfter(ManipulationAction* action, ManipulationAction* inserted,
                    ManipulationAction* formerConsumer);
    // Removed actions' rows go after the tree is written, because the rows
    // still in the file may refer to them until then.
    bool eraseRemoved();

    QString name_;
    ManipulationAction* root_ = nullptr;
    QList<ManipulationAction*> actions_;
    QList<ManipulationAction*> removed_;
    // Base rows loaded so far by the loading constructor.
    QSet<int> loadedActionIds;
    DBElementData storage;
};

} // namespace Vermalia
