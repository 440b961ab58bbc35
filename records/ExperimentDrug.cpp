/*
 * Ties a drug with a start and end time to an experiment as one stored row. The object frees its
 * drug but only points back to the experiment; submit writes that pointer as the parent link and
 * the drug as a column reference.
 */
#include "records/ExperimentDrug.h"

#include "records/Drug.h"
#include "records/Experiment.h"

namespace Vermalia {

ExperimentDrug::ExperimentDrug(Experiment* experiment, Drug* drug)
    : experiment_(experiment), drug_(drug), storage("ExperimentDrug")
{
}

ExperimentDrug::ExperimentDrug(Experiment* experiment, const DBElementData& experimentStorage)
    : experiment_(experiment), storage("ExperimentDrug", experimentStorage)
{
    drug_ = new Drug(storage.value(2).toInt(), storage.db);
    startTime_ = storage.value(3).toDouble();
    endTime_ = storage.value(4).toDouble();
    storage.releaseQueries();
}

// keepId governs this row alone; the drug copy keeps its id, so both objects name one drug row.
ExperimentDrug::ExperimentDrug(const ExperimentDrug& other, Experiment* experiment, bool keepId)
    : DBElement(), experiment_(experiment), drug_(other.drug_ ? new Drug(*other.drug_, true) : nullptr),
      startTime_(other.startTime_), endTime_(other.endTime_), storage(other.storage, keepId)
{
}

ExperimentDrug::~ExperimentDrug()
{
    delete drug_;
}

void ExperimentDrug::setDrug(Drug* drug)
{
    // Without this check, passing the drug already held would delete it and then store the
    // dangling pointer.
    if (drug == drug_)
        return;
    delete drug_;
    drug_ = drug;
}

void ExperimentDrug::detach()
{
    if (!experiment_)
        return;
    Experiment* experiment = experiment_;
    // Cleared first, so a detach reached again through removeDrug returns at once.
    experiment_ = nullptr;
    experiment->removeDrug(this);
}

int ExperimentDrug::submit(DB* db)
{
    if (!db)
        return 0;
    const ColumnValues values{
        {QStringLiteral("StartTime"), startTime_},
        {QStringLiteral("EndTime"), endTime_},
    };
    return storage.submit(db, ParentLink(QStringLiteral("Experiment"), experiment_),
                          ColumnRefs{{QStringLiteral("Drug"), drug_}}, values);
}

} // namespace Vermalia
