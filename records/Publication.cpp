/*
 * Fills a publication from row columns 1 to 3 (title, URL, year) or with defaults, copies it, and
 * writes the same three values back by column name.
 */
#include "records/Publication.h"

#include <QDate>

namespace Vermalia {

Publication::Publication() : year_(QDate::currentDate().year()), storage("Publication") {}

Publication::Publication(int id, DB* db) : storage("Publication", id, db)
{
    title_ = storage.value(1).toString();
    url_ = storage.value(2).toString();
    // A NULL year loads as 0, not as the current year that a new publication gets.
    year_ = storage.value(3).toInt();
    storage.releaseQueries();
}

Publication::Publication(const Publication& other, bool keepId)
    : DBElement(), title_(other.title_), url_(other.url_), year_(other.year_),
      storage(other.storage, keepId)
{
}

int Publication::submit(DB* db)
{
    if (!db)
        return 0;
    return storage.submit(db, ColumnValues{{QStringLiteral("Title"), title_},
                                           {QStringLiteral("URL"), url_},
                                           {QStringLiteral("Year"), year_}});
}

} // namespace Vermalia
