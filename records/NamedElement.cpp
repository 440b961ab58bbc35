/*
 * Loads, copies and stores a row whose one data column is Name, in the table that the constructor
 * was given.
 */
#include "records/NamedElement.h"

namespace Vermalia {

NamedElement::NamedElement(const char* table) : storage(table) {}

NamedElement::NamedElement(const char* table, int id, DB* db) : storage(table, id, db)
{
    // Column 1 holds Name; a NULL reads as an empty string.
    name_ = storage.value(1).toString();
    storage.releaseQueries();
}

NamedElement::NamedElement(const NamedElement& other, bool keepId)
    : DBElement(), name_(other.name_), storage(other.storage, keepId)
{
}

int NamedElement::submit(DB* db)
{
    if (!db)
        return 0;
    return storage.submit(db, ColumnValues{{QStringLiteral("Name"), name_}});
}

} // namespace Vermalia
