/*
 * Asks the database for the id before it constructs the Search, and hands the object over only
 * when it names at least one experiment.
 */
#include "sim/ValidationSearch.h"

#include "db/DB.h"
#include "records/Search.h"

namespace Vermalia {

namespace ValidationSearch {

std::unique_ptr<Search> load(DB* db)
{
    if (!db || !db->exists(QStringLiteral("Search"), QStringLiteral("Id"), searchId))
        return nullptr;
    auto search = std::make_unique<Search>(searchId, db, false);
    if (search->experiments().isEmpty())
        return nullptr;
    return search;
}

} // namespace ValidationSearch

} // namespace Vermalia
