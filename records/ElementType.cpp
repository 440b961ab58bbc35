/*
 * Holds the id and name of a type record, either given directly or read once from its table, and
 * hands out the id without writing anything.
 */
#include "records/ElementType.h"

namespace Vermalia {

ElementType::ElementType(const char* table, int id, const QString& name)
    : name_(name), storage(table)
{
    storage.id = id;
}

ElementType::ElementType(const char* table, int id, DB* db)
    : storage(table, id, db)
{
    name_ = storage.value(1).toString();
    storage.releaseQueries();
}

ElementType::ElementType(const ElementType& other)
    : DBElement(), name_(other.name_), storage(other.storage, true)
{
}

// A loaded 5 is kept only if table has a row with Id 5; text such as "abc" fails toInt() and
// becomes NULL.
QVariant ElementType::storedUnknownType(DB* db, const char* table, const QVariant& loaded)
{
    const QVariant null(QVariant::Int);
    bool isNumber = false;
    const int value = loaded.toInt(&isNumber);
    if (!db || loaded.isNull() || !isNumber)
        return null;
    return db->exists(QString::fromLatin1(table), QStringLiteral("Id"), value) ? QVariant(value) : null;
}

int ElementType::submit(DB*)
{
    return storage.id;
}

} // namespace Vermalia
