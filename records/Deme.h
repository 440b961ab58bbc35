// A Deme owns its generations; its search is a plain parent pointer.
#pragma once

#include "records/DBElement.h"
#include "records/DBElementData.h"

#include <QHash>
#include <QList>

namespace Vermalia {

class Generation;
class Individual;
class Search;

// One sub-population of a search.
class Deme : public DBElement
{
public:
    explicit Deme(Search* search);
    // As child of a search; individuals maps ids to the search's loaded individuals.
    Deme(Search* search, const DBElementData& searchStorage,
         const QHash<int, Individual*>& individuals);
    ~Deme() override;
    Deme(const Deme&) = delete;
    Deme& operator=(const Deme&) = delete;

    int id() const override { return storage.id; }
    // The row, then the generations (rows only).
    int submit(DB* db) override;
    // The generations, then the row.
    bool erase() override;

    Search* search() const { return search_; }
    const QList<Generation*>& generations() const { return generations_; }
    Generation* addGeneration();

private:
    Search* search_;
    QList<Generation*> generations_;
    DBElementData storage;
};

} // namespace Vermalia
