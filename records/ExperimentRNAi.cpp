/*
 * Ties an RNAi to an experiment as one stored row that has no values beyond those two links. The
 * row is read in the loading constructor and written by submit; replacing the RNAi or destroying
 * the object frees the RNAi, never the experiment.
 */
#include "records/ExperimentRNAi.h"

#include "records/Experiment.h"
#include "records/RNAi.h"

namespace Vermalia {

ExperimentRNAi::ExperimentRNAi(Experiment* experiment, RNAi* rnai)
    : experiment_(experiment), rnai_(rnai), storage("ExperimentRNAi")
{
}

ExperimentRNAi::ExperimentRNAi(Experiment* experiment, const DBElementData& experimentStorage)
    : experiment_(experiment), storage("ExperimentRNAi", experimentStorage)
{
    rnai_ = new RNAi(storage.value(2).toInt(), storage.db);
    storage.releaseQueries();
}

ExperimentRNAi::ExperimentRNAi(const ExperimentRNAi& other, Experiment* experiment, bool keepId)
    : DBElement(), experiment_(experiment), rnai_(other.rnai_ ? new RNAi(*other.rnai_, true) : nullptr),
      storage(other.storage, keepId)
{
}

ExperimentRNAi::~ExperimentRNAi()
{
    delete rnai_;
}

void ExperimentRNAi::setRNAi(RNAi* rnai)
{
    // Keeps the current RNAi from being deleted when it is set again.
    if (rnai == rnai_)
        return;
    delete rnai_;
    rnai_ = rnai;
}

void ExperimentRNAi::detach()
{
    if (!experiment_)
        return;
    Experiment* experiment = experiment_;
    // removeRNAi gets an object already cut off, so a nested detach does nothing.
    experiment_ = nullptr;
    experiment->removeRNAi(this);
}

int ExperimentRNAi::submit(DB* db)
{
    if (!db)
        return 0;
    return storage.submit(db, ParentLink(QStringLiteral("Experiment"), experiment_),
                          ColumnRefs{{QStringLiteral("RNAi"), rnai_}}, ColumnValues());
}

} // namespace Vermalia
