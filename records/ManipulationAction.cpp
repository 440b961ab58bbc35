/*
 * Implements the nodes of a manipulation tree: leaves that hold a morphology, area actions with
 * one input and a polygon, and joins with two inputs. A node is stored as two rows, an own row in
 * the table of its kind and a base row whose one filled column points to it, so submit writes the
 * own row first and erase deletes the base row first. Loading, cloning, comparing and listing
 * leaves recurse from consumer to inputs. Consumer and input pointers mirror each other, and
 * unlink, detach and replaceInput keep them in step.
 */
#include "records/ManipulationAction.h"

#include "records/ActionAreaPoint.h"
#include "records/Manipulation.h"
#include "records/Morphology.h"
#include "records/TypeCatalogue.h"

#include <QtGlobal>

#include <cmath>

namespace Vermalia {

namespace {

// Indexed by kind code, with slot 0 unused. The names are the base row's columns, so their order
// must match the Kind codes.
const char* const kindColumns[] = {nullptr, "MorphologyAction", "RemoveAction", "CropAction",
                                   "JoinAction", "IrradiationAction"};

// Absolute tolerance: 1.0 and 1.0 + 1e-13 match, 1.0 and 1.0 + 1e-11 do not. NaN matches nothing,
// not even itself.
bool near(double a, double b)
{
    return std::fabs(a - b) <= 1e-12;
}

Morphology* defaultMorphologyOf(DB* db)
{
    TypeCatalogue* catalogue = TypeCatalogue::instance(db);
    return db ? catalogue->defaultMorphology(db) : catalogue->buildDefaultMorphology();
}

} // namespace

// ---------------------------------------------------------------------------
// ManipulationAction

ManipulationAction::ManipulationAction(Kind kind, Manipulation* manipulation,
                                       ManipulationAction* consumer)
    : kind_(kind), manipulation_(manipulation), consumer_(consumer), base("ManipulationAction")
{
    // Runs before the derived part exists, so appendAction may store the pointer but must not call
    // virtual methods on it.
    if (manipulation_)
        manipulation_->appendAction(this);
}

ManipulationAction::ManipulationAction(Kind kind, Manipulation* manipulation,
                                       ManipulationAction* consumer, int baseId, DB* db)
    : kind_(kind), manipulation_(manipulation), consumer_(consumer),
      base("ManipulationAction", baseId, db)
{
    if (manipulation_)
        manipulation_->appendAction(this);
}

ManipulationAction::ManipulationAction(const ManipulationAction& other, Manipulation* manipulation,
                                       ManipulationAction* consumer, bool keepId)
    : DBElement(), kind_(other.kind_), manipulation_(manipulation), consumer_(consumer),
      base(other.base, keepId)
{
    // Registering precedes the cloning of inputs in the derived constructors, so a consumer stands
    // before its inputs in the list.
    if (manipulation_)
        manipulation_->appendAction(this);
}

void ManipulationAction::detach()
{
    if (!manipulation_)
        return;
    Manipulation* manipulation = manipulation_;
    // Cleared first so that a second detach returns early. The object itself stays alive, owned by
    // the manipulation's removed list.
    manipulation_ = nullptr;
    manipulation->forgetAction(this);
}

bool ManipulationAction::isComplete() const
{
    // An empty input list counts as complete; one null input anywhere below makes the entire
    // branch incomplete.
    for (const ManipulationAction* input : inputs()) {
        if (!input || !input->isComplete())
            return false;
    }
    return true;
}

int ManipulationAction::submitBase(DB* db, int ownId)
{
    ColumnValues values;
    // Writes all kind columns, so that one alone is filled: a crop with own row 8 stores 8 under
    // CropAction and null under the other four.
    for (int code = KindMorphology; code <= KindIrradiation; ++code) {
        values.insert(QString::fromLatin1(kindColumns[code]),
                      code == kind_ ? QVariant(ownId) : QVariant(QVariant::Int));
    }
    return base.submit(db, values);
}

// Takes the pointer by reference to null the caller's field. Area and join actions pass the detach
// on to their own inputs, so the whole chain ends up in the removed list.
void ManipulationAction::detachInput(ManipulationAction*& input)
{
    if (!input)
        return;
    input->setConsumer(nullptr);
    input->detach();
    input = nullptr;
}

bool ManipulationAction::inputsEqual(const ManipulationAction* a, const ManipulationAction* b)
{
    if (!a || !b)
        return a == b;
    return a->equals(b);
}

ManipulationAction* ManipulationAction::loadInput(int baseId)
{
    // Works in derived constructors because the base constructor has already set manipulation_ and
    // consumer_, and loadAction counts depth along the consumers.
    return manipulation_ ? manipulation_->loadAction(baseId, this) : nullptr;
}

// ---------------------------------------------------------------------------
// MorphologyAction

MorphologyAction::MorphologyAction(Morphology* morphology, Manipulation* manipulation)
    : ManipulationAction(KindMorphology, manipulation, nullptr), morphology_(morphology),
      own("MorphologyAction")
{
}

MorphologyAction::MorphologyAction(Manipulation* manipulation, DB* db)
    : MorphologyAction(defaultMorphologyOf(db), manipulation)
{
}

MorphologyAction::MorphologyAction(ManipulationAction* consumer, Manipulation* manipulation,
                                   int ownId, int baseId, DB* db)
    : ManipulationAction(KindMorphology, manipulation, consumer, baseId, db),
      own("MorphologyAction", ownId, db)
{
    morphology_ = new Morphology(own.value(1).toInt(), db, false);
    own.releaseQueries();
}

// keepId decides about the two action rows, while the morphology copy keeps its id either way.
MorphologyAction::MorphologyAction(const MorphologyAction& other, Manipulation* manipulation,
                                   ManipulationAction* consumer, bool keepId)
    : ManipulationAction(other, manipulation, consumer, keepId),
      morphology_(other.morphology_ ? new Morphology(*other.morphology_, true) : nullptr),
      own(other.own, keepId)
{
}

MorphologyAction::~MorphologyAction()
{
    delete morphology_;
}

void MorphologyAction::setMorphology(Morphology* morphology)
{
    if (morphology == morphology_)
        return;
    delete morphology_;
    morphology_ = morphology;
}

int MorphologyAction::submit(DB* db)
{
    if (!db)
        return 0;
    // A row that could not be stored is not pointed to by a base row.
    if (own.submit(db, ColumnRefs{{QStringLiteral("Morphology"), morphology_}}, ColumnValues()) == 0)
        return 0;
    return submitBase(db, own.id);
}

bool MorphologyAction::erase()
{
    // The base row points to the own row and goes first; if that fails, the own row stays so the
    // reference still holds.
    if (!base.erase())
        return false;
    return own.erase();
}

bool MorphologyAction::equals(const ManipulationAction* other) const
{
    if (!other || other->kind() != KindMorphology)
        return false;
    const Morphology* otherMorphology = static_cast<const MorphologyAction*>(other)->morphology_;
    if (!morphology_ || !otherMorphology)
        return morphology_ == otherMorphology;
    // Names decide, not row ids, so separate rows with one name are equal.
    return morphology_->name() == otherMorphology->name();
}

void MorphologyAction::accept(Visitor& visitor)
{
    visitor.visit(this);
}

ManipulationAction* MorphologyAction::clone(Manipulation* manipulation, ManipulationAction* consumer,
                                            bool keepId) const
{
    return new MorphologyAction(*this, manipulation, consumer, keepId);
}

ManipulationAction* MorphologyAction::unlink()
{
    if (!manipulation_)
        return nullptr;
    manipulation_ = nullptr;
    if (consumer_)
        consumer_->replaceInput(this, nullptr);
    consumer_ = nullptr;
    return nullptr;
}

// ---------------------------------------------------------------------------
// AreaAction

const char* AreaAction::ownTableFor(Kind kind)
{
    switch (kind) {
    case KindRemove:
        return "RemoveAction";
    case KindIrradiation:
        return "IrradiationAction";
    default:
        return "CropAction";
    }
}

const char* AreaAction::pointTableFor(Kind kind)
{
    switch (kind) {
    case KindRemove:
        return "RemoveActionAreaPoint";
    case KindIrradiation:
        return "IrradiationActionAreaPoint";
    default:
        return "CropActionAreaPoint";
    }
}

AreaAction::AreaAction(Kind kind, ManipulationAction* input, ManipulationAction* consumer,
                       Manipulation* manipulation)
    : ManipulationAction(kind, manipulation, consumer), fromAction_(input), own(ownTableFor(kind))
{
}

AreaAction::AreaAction(Kind kind, ManipulationAction* consumer, Manipulation* manipulation,
                       int ownId, int baseId, DB* db)
    : ManipulationAction(kind, manipulation, consumer, baseId, db), own(ownTableFor(kind), ownId, db)
{
    // Recurses, so the chain below is built in full before the points of this action are read.
    fromAction_ = loadInput(own.value(1).toInt());
    // PointInd order makes list positions follow the stored numbering, which equals and
    // areaPolygon depend on.
    own.selectChildrenOrdered(QString::fromLatin1(pointTableFor(kind)), QStringLiteral("PointInd"));
    while (own.nextChild())
        areaPoints_.append(new ActionAreaPoint(this, own));
    own.releaseQueries();
}

AreaAction::AreaAction(const AreaAction& other, Manipulation* manipulation,
                       ManipulationAction* consumer, bool keepId)
    : ManipulationAction(other, manipulation, consumer, keepId), own(other.own, keepId)
{
    // The copy becomes the consumer of the cloned input, so no pointer leads back into the source
    // tree.
    if (other.fromAction_)
        fromAction_ = other.fromAction_->clone(manipulation, this, keepId);
    for (const ActionAreaPoint* point : other.areaPoints_)
        areaPoints_.append(new ActionAreaPoint(*point, this, keepId));
}

AreaAction::~AreaAction()
{
    qDeleteAll(areaPoints_);
}

int AreaAction::submit(DB* db)
{
    if (!db)
        return 0;
    bool ok = own.beginSubmit(db);
    ok = own.storeRow(ColumnRefs{{QStringLiteral("FromAction"), fromAction_}}, ColumnValues()) && ok;
    ok = own.submitAll(areaPoints_) && ok;
    // The base row is written just when own row and points succeeded, so it never refers to an
    // unsaved own row.
    if (!own.endSubmit(ok))
        return 0;
    return submitBase(db, own.id);
}

bool AreaAction::erase()
{
    if (!base.erase())
        return false;
    // An unlinked or detached action has a null fromAction_, so erasing it leaves alone the input
    // that moved on.
    return own.eraseTree(QList<DBElement*>{fromAction_}, areaPoints_);
}

bool AreaAction::equals(const ManipulationAction* other) const
{
    if (!other || other->kind() != kind_)
        return false;
    const auto* area = static_cast<const AreaAction*>(other);
    if (!inputsEqual(fromAction_, area->fromAction_))
        return false;
    if (areaPoints_.size() != area->areaPoints_.size())
        return false;
    // Compared by position: the same polygon begun at another corner is unequal.
    for (int i = 0; i < areaPoints_.size(); ++i) {
        const ActionAreaPoint* a = areaPoints_.at(i);
        const ActionAreaPoint* b = area->areaPoints_.at(i);
        if (a->pointInd() != b->pointInd() || !near(a->point().x(), b->point().x())
            || !near(a->point().y(), b->point().y()))
            return false;
    }
    return true;
}

void AreaAction::replaceInput(ManipulationAction* oldInput, ManipulationAction* newInput)
{
    if (fromAction_ == oldInput)
        fromAction_ = newInput;
}

// With A feeding this and this feeding C, A and C are joined directly before the own links are
// cleared. With no input, C is left with a null slot. A second call finds manipulation_ null and
// changes nothing.
ManipulationAction* AreaAction::unlink()
{
    if (!manipulation_)
        return fromAction_;
    manipulation_ = nullptr;
    ManipulationAction* input = fromAction_;
    if (input)
        input->setConsumer(consumer_);
    if (consumer_)
        consumer_->replaceInput(this, input);
    consumer_ = nullptr;
    fromAction_ = nullptr;
    return input;
}

void AreaAction::detach()
{
    // This action is queued before its input, so eraseRemoved deletes the referring rows first.
    ManipulationAction::detach();
    detachInput(fromAction_);
}

QList<MorphologyAction*> AreaAction::morphologyActions()
{
    return fromAction_ ? fromAction_->morphologyActions() : QList<MorphologyAction*>();
}

ActionAreaPoint* AreaAction::insertAreaPoint(const QPointF& point, int index)
{
    // An index outside 0 to size appends. In a list of three, inserting at 1 gives the new point 1
    // and renumbers the old 1 and 2 to 2 and 3.
    if (index < 0 || index > areaPoints_.size())
        index = areaPoints_.size();
    auto* areaPoint = new ActionAreaPoint(this, index);
    areaPoint->setPoint(point);
    areaPoints_.insert(index, areaPoint);
    renumberFrom(index + 1);
    return areaPoint;
}

bool AreaAction::removeAreaPoint(int index)
{
    if (index < 0 || index >= areaPoints_.size())
        return false;
    // The point leaves the list now and goes to own for erasing. Taking index 1 of four renumbers
    // the old 2 and 3 to 1 and 2.
    own.addPendingErase(areaPoints_.takeAt(index));
    renumberFrom(index);
    return true;
}

// The outline is left open: the first point is not repeated at the end.
QVector<QPointF> AreaAction::areaPolygon() const
{
    QVector<QPointF> polygon;
    polygon.reserve(areaPoints_.size());
    for (const ActionAreaPoint* point : areaPoints_)
        polygon.append(point->point());
    return polygon;
}

void AreaAction::renumberFrom(int index)
{
    // Does nothing when index equals the size, as after appending or taking the last point.
    for (int i = qMax(0, index); i < areaPoints_.size(); ++i)
        areaPoints_.at(i)->setPointInd(i);
}

// ---------------------------------------------------------------------------
// The three area kinds

void RemoveAction::accept(Visitor& visitor)
{
    // The visitor is called just for a complete branch, so it can follow inputs without null
    // checks.
    if (isComplete())
        visitor.visit(this);
}

ManipulationAction* RemoveAction::clone(Manipulation* manipulation, ManipulationAction* consumer,
                                        bool keepId) const
{
    return new RemoveAction(*this, manipulation, consumer, keepId);
}

void CropAction::accept(Visitor& visitor)
{
    if (isComplete())
        visitor.visit(this);
}

ManipulationAction* CropAction::clone(Manipulation* manipulation, ManipulationAction* consumer,
                                      bool keepId) const
{
    return new CropAction(*this, manipulation, consumer, keepId);
}

void IrradiationAction::accept(Visitor& visitor)
{
    if (isComplete())
        visitor.visit(this);
}

ManipulationAction* IrradiationAction::clone(Manipulation* manipulation,
                                             ManipulationAction* consumer, bool keepId) const
{
    return new IrradiationAction(*this, manipulation, consumer, keepId);
}

// ---------------------------------------------------------------------------
// JoinAction

JoinAction::JoinAction(ManipulationAction* input1, ManipulationAction* input2,
                       ManipulationAction* consumer, Manipulation* manipulation)
    : ManipulationAction(KindJoin, manipulation, consumer), fromAction1_(input1),
      fromAction2_(input2), own("JoinAction")
{
}

JoinAction::JoinAction(ManipulationAction* consumer, Manipulation* manipulation, int ownId,
                       int baseId, DB* db)
    : ManipulationAction(KindJoin, manipulation, consumer, baseId, db), own("JoinAction", ownId, db)
{
    const int input1 = own.value(1).toInt();
    const int input2 = own.value(2).toInt();
    // If both columns name one row, the first input gets it and the second is null, as loadAction
    // refuses a loaded id.
    fromAction1_ = loadInput(input1);
    fromAction2_ = loadInput(input2);
    vect_ = QPointF(own.value(3).toDouble(), own.value(4).toDouble());
    rot_ = own.value(5).toDouble();
    own.releaseQueries();
}

JoinAction::JoinAction(const JoinAction& other, Manipulation* manipulation,
                       ManipulationAction* consumer, bool keepId)
    : ManipulationAction(other, manipulation, consumer, keepId), vect_(other.vect_),
      rot_(other.rot_), own(other.own, keepId)
{
    if (other.fromAction1_)
        fromAction1_ = other.fromAction1_->clone(manipulation, this, keepId);
    if (other.fromAction2_)
        fromAction2_ = other.fromAction2_->clone(manipulation, this, keepId);
}

int JoinAction::submit(DB* db)
{
    if (!db)
        return 0;
    const ColumnRefs refs{
        {QStringLiteral("FromAction1"), fromAction1_},
        {QStringLiteral("FromAction2"), fromAction2_},
    };
    const ColumnValues values{
        {QStringLiteral("VectX"), vect_.x()},
        {QStringLiteral("VectY"), vect_.y()},
        {QStringLiteral("Rot"), rot_},
    };
    if (own.submit(db, refs, values) == 0)
        return 0;
    return submitBase(db, own.id);
}

bool JoinAction::erase()
{
    if (!base.erase())
        return false;
    // Both input chains go with the join; after unlink both pointers are null, so a removed join
    // takes neither.
    return own.eraseWith(QList<DBElement*>{fromAction1_, fromAction2_});
}

bool JoinAction::equals(const ManipulationAction* other) const
{
    if (!other || other->kind() != KindJoin)
        return false;
    const auto* join = static_cast<const JoinAction*>(other);
    // Input order counts: with A and B unequal, a join of A and B differs from one of B and A. The
    // vector is compared with tolerance, the rotation exactly.
    return inputsEqual(fromAction1_, join->fromAction1_) && inputsEqual(fromAction2_, join->fromAction2_)
           && near(vect_.x(), join->vect_.x()) && near(vect_.y(), join->vect_.y())
           && rot_ == join->rot_;
}

void JoinAction::accept(Visitor& visitor)
{
    if (isComplete())
        visitor.visit(this);
}

ManipulationAction* JoinAction::clone(Manipulation* manipulation, ManipulationAction* consumer,
                                      bool keepId) const
{
    return new JoinAction(*this, manipulation, consumer, keepId);
}

// Changes at most one slot per call, and none when oldInput is in neither.
void JoinAction::replaceInput(ManipulationAction* oldInput, ManipulationAction* newInput)
{
    if (fromAction1_ == oldInput)
        fromAction1_ = newInput;
    else if (fromAction2_ == oldInput)
        fromAction2_ = newInput;
}

ManipulationAction* JoinAction::unlink()
{
    if (!manipulation_)
        return fromAction1_;
    manipulation_ = nullptr;
    ManipulationAction* input = fromAction1_;
    if (input)
        input->setConsumer(consumer_);
    if (consumer_)
        consumer_->replaceInput(this, input);
    consumer_ = nullptr;
    // Only the first input lives on in the join's place. The second chain is detached and queued
    // behind the join, which removeAction has queued already.
    detachInput(fromAction2_);
    fromAction1_ = nullptr;
    return input;
}

void JoinAction::detach()
{
    // The join enters the queue before both chains, since its row refers to them.
    ManipulationAction::detach();
    detachInput(fromAction1_);
    detachInput(fromAction2_);
}

QList<MorphologyAction*> JoinAction::morphologyActions()
{
    // The first input's leaves come first: a join of leaf A with a crop of leaf B lists A, then B.
    QList<MorphologyAction*> leaves;
    if (fromAction1_)
        leaves = fromAction1_->morphologyActions();
    if (fromAction2_)
        leaves += fromAction2_->morphologyActions();
    return leaves;
}

} // namespace Vermalia
