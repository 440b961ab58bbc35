/*
 * Saves and loads the link between a search and one experiment, and deletes that experiment when
 * it is replaced or the link is destroyed.
 */
#include "records/SearchExperiment.h"

#include "records/Experiment.h"
#include "records/Search.h"

namespace Vermalia {

SearchExperiment::SearchExperiment(Search* search, Experiment* experiment)
    : search_(search), experiment_(experiment), storage("SearchExperiment")
{
}

SearchExperiment::SearchExperiment(Search* search, const DBElementData& searchStorage)
    : search_(search), storage("SearchExperiment", searchStorage)
{
    experiment_ = new Experiment(storage.value(2).toInt(), storage.db);
    storage.releaseQueries();
}

SearchExperiment::~SearchExperiment()
{
    delete experiment_;
}

void SearchExperiment::setExperiment(Experiment* experiment)
{
    if (experiment == experiment_)
        return;
    delete experiment_;
    experiment_ = experiment;
}

void SearchExperiment::detach()
{
    if (!search_)
        return;
    Search* search = search_;
    // Cleared first, since Search::removeExperiment() calls detach() again and must find nothing
    // left to do.
    search_ = nullptr;
    search->removeExperiment(this);
}

int SearchExperiment::submit(DB* db)
{
    if (!db)
        return 0;
    // The row holds no values of its own, only the two references, hence the empty ColumnValues.
    return storage.submit(db, ParentLink(QStringLiteral("Search"), search_),
                          ColumnRefs{{QStringLiteral("Experiment"), experiment_}}, ColumnValues());
}

} // namespace Vermalia
