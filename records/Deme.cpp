/*
 * Loads, stores and erases one deme together with the generations it owns. Loading builds a
 * generation from each child row, and submit() writes the deme's row first so that its id exists
 * when the generations are submitted. The search must already have its row.
 */
#include "records/Deme.h"

#include "records/Generation.h"
#include "records/Search.h"

namespace Vermalia {

Deme::Deme(Search* search) : search_(search), storage("Deme") {}

Deme::Deme(Search* search, const DBElementData& searchStorage,
           const QHash<int, Individual*>& individuals)
    : search_(search), storage("Deme", searchStorage)
{
    storage.selectChildren(QStringLiteral("Generation"));
    while (storage.nextChild())
        generations_.append(new Generation(this, storage, individuals));
    storage.releaseQueries();
}

Deme::~Deme()
{
    qDeleteAll(generations_);
}

int Deme::submit(DB* db)
{
    if (!db)
        return 0;
    bool ok = storage.beginSubmit(db);
    ok = storage.storeRow(ParentLink(QStringLiteral("Search"), search_), ColumnValues()) && ok;
    ok = storage.submitAll(generations_) && ok;
    return storage.endSubmit(ok) ? storage.id : 0;
}

bool Deme::erase()
{
    return storage.eraseTree({}, generations_);
}

Generation* Deme::addGeneration()
{
    // Exists only in memory until the next submit().
    auto* generation = new Generation(this);
    generations_.append(generation);
    return generation;
}

} // namespace Vermalia
