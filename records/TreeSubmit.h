// Helpers for records that submit child lists inside their own transaction.
// A failure below rolls the whole outermost transaction back at once (the
// depth drops to 0); writing on would commit the rest of the tree outside it.
#pragma once

#include "db/DB.h"
#include "records/DBElementData.h"

#include <QList>

namespace Vermalia {
namespace internal {

// Whether a transaction is still open on db.
inline bool transactionOpen(const DB* db)
{
    return db && db->transactionDepth() > 0;
}

// Submits the elements in order, as DBElementData::submitAll does, but stops
// (false) as soon as the transaction begun by the caller has been rolled back.
template <typename T>
bool submitWhileOpen(DBElementData& storage, const QList<T*>& list)
{
    bool ok = transactionOpen(storage.db);
    for (T* element : list) {
        if (!ok)
            break;
        if (element)
            ok = element->submit(storage.db) > 0;
        ok = ok && transactionOpen(storage.db);
    }
    return ok;
}

} // namespace internal
} // namespace Vermalia
