/*
 * Loads, copies, saves and erases a result set together with the outcomes it owns. Loading and
 * copying build the child objects in turn, and submitting writes the row before the children that
 * refer to it. Removal can start at either end: removeResultantMorphology() and the child's
 * detach() call each other, and the cleared parent pointer and the shortened list stop the
 * recursion.
 */
#include "records/ResultSet.h"

#include "records/Experiment.h"
#include "records/ResultantMorphology.h"

namespace Vermalia {

ResultSet::ResultSet(Experiment* experiment) : experiment_(experiment), storage("ResultSet") {}

ResultSet::ResultSet(Experiment* experiment, const DBElementData& experimentStorage)
    : experiment_(experiment), storage("ResultSet", experimentStorage)
{
    num_ = storage.value(2).toInt();
    regenPeriod_ = storage.value(3).toDouble();
    storage.selectChildren(QStringLiteral("ResultantMorphology"));
    // Each child is built from the row that storage stands on, so the queries are released only
    // after this loop.
    while (storage.nextChild())
        resultantMorphologies_.append(new ResultantMorphology(this, storage));
    storage.releaseQueries();
}

ResultSet::ResultSet(const ResultSet& other, Experiment* experiment, bool keepId)
    : DBElement(), experiment_(experiment), num_(other.num_), regenPeriod_(other.regenPeriod_),
      storage(other.storage, keepId)
{
    for (const ResultantMorphology* resultant : other.resultantMorphologies_)
        resultantMorphologies_.append(new ResultantMorphology(*resultant, this, keepId));
}

ResultSet::~ResultSet()
{
    qDeleteAll(resultantMorphologies_);
}

int ResultSet::submit(DB* db)
{
    if (!db)
        return 0;
    const ColumnValues values{
        {QStringLiteral("Num"), num_},
        {QStringLiteral("RegenPeriod"), regenPeriod_},
    };
    bool ok = storage.beginSubmit(db);
    // The call stands left of && so that the step runs even after a failure, and endSubmit() gets
    // the combined result.
    ok = storage.storeRow(ParentLink(QStringLiteral("Experiment"), experiment_), values) && ok;
    ok = storage.submitAll(resultantMorphologies_) && ok;
    return storage.endSubmit(ok) ? storage.id : 0;
}

bool ResultSet::erase()
{
    return storage.eraseTree({}, resultantMorphologies_);
}

ResultantMorphology* ResultSet::addResultantMorphology(Morphology* morphology)
{
    auto* resultant = new ResultantMorphology(morphology, this);
    resultantMorphologies_.append(resultant);
    return resultant;
}

bool ResultSet::removeResultantMorphology(ResultantMorphology* resultant)
{
    // When detach() calls back from the line below, the entry is already gone and this returns
    // false, so the row is queued once.
    if (!resultantMorphologies_.removeOne(resultant))
        return false;
    resultant->detach();
    storage.addPendingErase(resultant);
    return true;
}

void ResultSet::detach()
{
    if (!experiment_)
        return;
    Experiment* experiment = experiment_;
    experiment_ = nullptr;
    experiment->removeResultSet(this);
}

} // namespace Vermalia
