// The actions of a manipulation tree. Every action belongs to its Manipulation,
// which deletes it; an action never owns its inputs or its consumer (plain
// pointers). A morphology action owns its Morphology, an area action its points.
#pragma once

#include "records/DBElement.h"
#include "records/DBElementData.h"

#include <QList>
#include <QPointF>
#include <QVector>

namespace Vermalia {

class ActionAreaPoint;
class CropAction;
class IrradiationAction;
class JoinAction;
class Manipulation;
class Morphology;
class MorphologyAction;
class RemoveAction;

// One node of a manipulation tree, stored as a "ManipulationAction" row plus a
// row in its kind's table. id() is the kind row's id; baseId() and submit()
// give the "ManipulationAction" row's id, which is what other rows refer to.
class ManipulationAction : public DBElement
{
public:
    // One operation per kind; the visitor evaluates inputs itself.
    class Visitor
    {
    public:
        virtual ~Visitor() = default;
        virtual void visit(MorphologyAction* action) = 0;
        virtual void visit(IrradiationAction* action) = 0;
        virtual void visit(JoinAction* action) = 0;
        virtual void visit(CropAction* action) = 0;
        virtual void visit(RemoveAction* action) = 0;
    };

    // The kind code is the position of the kind's column in "ManipulationAction".
    enum Kind { KindMorphology = 1, KindRemove = 2, KindCrop = 3, KindJoin = 4, KindIrradiation = 5 };

    ~ManipulationAction() override = default;
    ManipulationAction(const ManipulationAction&) = delete;
    ManipulationAction& operator=(const ManipulationAction&) = delete;

    int id() const override { return base.id; }
    // Writes the inputs, the kind row and the base row; the base row's id.
    int submit(DB* db) override = 0;
    bool erase() override { return base.erase(); }
    // Structural equality of the two subtrees.
    virtual bool equals(const ManipulationAction* other) const = 0;
    // Calls the visitor's operation for this kind. An action whose subtree
    // misses an input (a tree loaded from damaged rows) is not visited, so a
    // visitor may follow every input without checking it.
    virtual void accept(Visitor& visitor) = 0;
    // A copy of the subtree rooted here, appended to manipulation.
    virtual ManipulationAction* clone(Manipulation* manipulation, ManipulationAction* consumer,
                                      bool keepId) const = 0;
    virtual void replaceInput(ManipulationAction* oldInput, ManipulationAction* newInput) = 0;
    // Takes the action out of the chain; returns the input that takes its place.
    virtual ManipulationAction* unlink() = 0;
    // Removes the action and its inputs from the manipulation (queued for erase).
    virtual void detach();
    // The leaves of the subtree, first input's before second input's.
    virtual QList<MorphologyAction*> morphologyActions() = 0;
    // The input slots in order (0, 1 or 2 entries; an entry may be null).
    virtual QList<ManipulationAction*> inputs() const = 0;

    Kind kind() const { return kind_; }
    int baseId() const { return base.id; }
    // True when every inner action of the subtree has all its inputs.
    bool isComplete() const;
    // Null once the action was detached or unlinked.
    Manipulation* manipulation() const { return manipulation_; }
    ManipulationAction* consumer() const { return consumer_; }
    void setConsumer(ManipulationAction* consumer) { consumer_ = consumer; }

protected:
    // New; the action appends itself to manipulation's actions.
    ManipulationAction(Kind kind, Manipulation* manipulation, ManipulationAction* consumer);
    // Loaded: the base row is baseId of db (nothing is read from it).
    ManipulationAction(Kind kind, Manipulation* manipulation, ManipulationAction* consumer,
                       int baseId, DB* db);
    // Copy of other's base storage.
    ManipulationAction(const ManipulationAction& other, Manipulation* manipulation,
                       ManipulationAction* consumer, bool keepId);

    // The base row: ownId under this kind's column, NULL under the others.
    int submitBase(DB* db, int ownId);
    // Detach on an input slot: detaches the input and clears the slot.
    static void detachInput(ManipulationAction*& input);
    static bool inputsEqual(const ManipulationAction* a, const ManipulationAction* b);
    ManipulationAction* loadInput(int baseId);

    const Kind kind_;
    Manipulation* manipulation_ = nullptr;
    ManipulationAction* consumer_ = nullptr;
    DBElementData base;
};

// A leaf: a starting piece with its morphology.
class MorphologyAction : public ManipulationAction
{
public:
    // Takes morphology over.
    MorphologyAction(Morphology* morphology, Manipulation* manipulation);
    // On the database's default morphology (stored first when db has none).
    MorphologyAction(Manipulation* manipulation, DB* db);
    MorphologyAction(ManipulationAction* consumer, Manipulation* manipulation, int ownId, int baseId,
                     DB* db);
    ~MorphologyAction() override;

    int id() const override { return own.id; }
    int submit(DB* db) override;
    // The base row, then (only if that worked) the own row; the morphology stays.
    bool erase() override;
    // Another morphology action whose morphology has the same name.
    bool equals(const ManipulationAction* other) const override;
    void accept(Visitor& visitor) override;
    ManipulationAction* clone(Manipulation* manipulation, ManipulationAction* consumer,
                              bool keepId) const override;
    void replaceInput(ManipulationAction*, ManipulationAction*) override {}
    ManipulationAction* unlink() override;
    QList<MorphologyAction*> morphologyActions() override { return {this}; }
    QList<ManipulationAction*> inputs() const override { return {}; }

    Morphology* morphology() const { return morphology_; }
    // Deletes the previous morphology and takes morphology.
    void setMorphology(Morphology* morphology);

private:
    MorphologyAction(const MorphologyAction& other, Manipulation* manipulation,
                     ManipulationAction* consumer, bool keepId);

    Morphology* morphology_ = nullptr;
    DBElementData own;
};

// Common part of the remove, crop and irradiation actions: one input and an
// area polygon. The three differ only in their tables and kind code.
class AreaAction : public ManipulationAction
{
public:
    ~AreaAction() override;

    int id() const override { return own.id; }
    int submit(DB* db) override;
    // The base row, then (only if that worked) in one transaction: the points,
    // the own row and the input's rows.
    bool erase() override;
    bool equals(const ManipulationAction* other) const override;
    void replaceInput(ManipulationAction* oldInput, ManipulationAction* newInput) override;
    ManipulationAction* unlink() override;
    void detach() override;
    QList<MorphologyAction*> morphologyActions() override;
    QList<ManipulationAction*> inputs() const override { return {fromAction_}; }

    ManipulationAction* fromAction() const { return fromAction_; }
    void setFromAction(ManipulationAction* input) { fromAction_ = input; }
    const QList<ActionAreaPoint*>& areaPoints() const { return areaPoints_; }
    // A negative index (or one past the end) appends; later points are renumbered.
    ActionAreaPoint* insertAreaPoint(const QPointF& point, int index = -1);
    // Queues the point's erase; later points are renumbered. False for a bad index.
    bool removeAreaPoint(int index);
    QVector<QPointF> areaPolygon() const;

    // The kind's tables.
    static const char* ownTableFor(Kind kind);
    static const char* pointTableFor(Kind kind);

protected:
    AreaAction(Kind kind, ManipulationAction* input, ManipulationAction* consumer,
               Manipulation* manipulation);
    AreaAction(Kind kind, ManipulationAction* consumer, Manipulation* manipulation, int ownId,
               int baseId, DB* db);
    AreaAction(const AreaAction& other, Manipulation* manipulation, ManipulationAction* consumer,
               bool keepId);

private:
    void renumberFrom(int index);

    ManipulationAction* fromAction_ = nullptr;
    QList<ActionAreaPoint*> areaPoints_;
    DBElementData own;
};

class RemoveAction : public AreaAction
{
public:
    RemoveAction(ManipulationAction* input, ManipulationAction* consumer, Manipulation* manipulation)
        : AreaAction(KindRemove, input, consumer, manipulation) {}
    RemoveAction(ManipulationAction* consumer, Manipulation* manipulation, int ownId, int baseId,
                 DB* db)
        : AreaAction(KindRemove, consumer, manipulation, ownId, baseId, db) {}
    void accept(Visitor& visitor) override;
    ManipulationAction* clone(Manipulation* manipulation, ManipulationAction* consumer,
                              bool keepId) const override;

private:
    RemoveAction(const RemoveAction& other, Manipulation* manipulation, ManipulationAction* consumer,
                 bool keepId)
        : AreaAction(other, manipulation, consumer, keepId) {}
};

class CropAction : public AreaAction
{
public:
    CropAction(ManipulationAction* input, ManipulationAction* consumer, Manipulation* manipulation)
        : AreaAction(KindCrop, input, consumer, manipulation) {}
    CropAction(ManipulationAction* consumer, Manipulation* manipulation, int ownId, int baseId,
               DB* db)
        : AreaAction(KindCrop, consumer, manipulation, ownId, baseId, db) {}
    void accept(Visitor& visitor) override;
    ManipulationAction* clone(Manipulation* manipulation, ManipulationAction* consumer,
                              bool keepId) const override;

private:
    CropAction(const CropAction& other, Manipulation* manipulation, ManipulationAction* consumer,
               bool keepId)
        : AreaAction(other, manipulation, consumer, keepId) {}
};

class IrradiationAction : public AreaAction
{
public:
    IrradiationAction(ManipulationAction* input, ManipulationAction* consumer,
                      Manipulation* manipulation)
        : AreaAction(KindIrradiation, input, consumer, manipulation) {}
    IrradiationAction(ManipulationAction* consumer, Manipulation* manipulation, int ownId,
                      int baseId, DB* db)
        : AreaAction(KindIrradiation, consumer, manipulation, ownId, baseId, db) {}
    void accept(Visitor& visitor) override;
    ManipulationAction* clone(Manipulation* manipulation, ManipulationAction* consumer,
                              bool keepId) const override;

private:
    IrradiationAction(const IrradiationAction& other, Manipulation* manipulation,
                      ManipulationAction* consumer, bool keepId)
        : AreaAction(other, manipulation, consumer, keepId) {}
};

// Grafts the second input's piece onto the first's, shifted by vect (scene
// units) and turned by rot (radians).
class JoinAction : public ManipulationAction
{
public:
    JoinAction(ManipulationAction* input1, ManipulationAction* input2, ManipulationAction* consumer,
               Manipulation* manipulation);
    JoinAction(ManipulationAction* consumer, Manipulation* manipulation, int ownId, int baseId,
               DB* db);

    int id() const override { return own.id; }
    int submit(DB* db) override;
    // The base row, then (only if that worked) the own row and both inputs' rows.
    bool erase() override;
    bool equals(const ManipulationAction* other) const override;
    void accept(Visitor& visitor) override;
    ManipulationAction* clone(Manipulation* manipulation, ManipulationAction* consumer,
                              bool keepId) const override;
    void replaceInput(ManipulationAction* oldInput, ManipulationAction* newInput) override;
    // Keeps the first input's chain; the second input's subtree is detached.
    ManipulationAction* unlink() override;
    void detach() override;
    QList<MorphologyAction*> morphologyActions() override;
    QList<ManipulationAction*> inputs() const override { return {fromAction1_, fromAction2_}; }

    ManipulationAction* fromAction1() const { return fromAction1_; }
    ManipulationAction* fromAction2() const { return fromAction2_; }
    const QPointF& vect() const { return vect_; }
    void setVect(const QPointF& vect) { vect_ = vect; }
    double rot() const { return rot_; }
    void setRot(double rot) { rot_ = rot; }

private:
    JoinAction(const JoinAction& other, Manipulation* manipulation, ManipulationAction* consumer,
               bool keepId);

    ManipulationAction* fromAction1_ = nullptr;
    ManipulationAction* fromAction2_ = nullptr;
    QPointF vect_;
    double rot_ = 0.0;
    DBElementData own;
};

} // namespace Vermalia
