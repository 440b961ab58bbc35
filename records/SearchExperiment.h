// A SearchExperiment owns its private copy of the Experiment; the search is a
// plain parent pointer.
#pragma once

#include "records/DBElement.h"
#include "records/DBElementData.h"

namespace Vermalia {

class Experiment;
class Search;

// An experiment the search was evaluated on.
class SearchExperiment : public DBElement
{
public:
    // Takes experiment over.
    SearchExperiment(Search* search, Experiment* experiment);
    // As child of a search: loads the experiment in full.
    SearchExperiment(Search* search, const DBElementData& searchStorage);
    ~SearchExperiment() override;
    SearchExperiment(const SearchExperiment&) = delete;
    SearchExperiment& operator=(const SearchExperiment&) = delete;

    int id() const override { return storage.id; }
    // Re-writes the experiment, then the row.
    int submit(DB* db) override;
    // The row only: the experiment's rows stay.
    bool erase() override { return storage.erase(); }

    Search* search() const { return search_; }
    Experiment* experiment() const { return experiment_; }
    // Deletes the previous experiment, takes experiment.
    void setExperiment(Experiment* experiment);
    // Leaves the search (the row goes at the search's next submit or erase).
    void detach();

private:
    friend class Search;
    Search* search_;
    Experiment* experiment_ = nullptr;
    DBElementData storage;
};

} // namespace Vermalia
