/*
 * Loads, copies, compares and saves one row of search settings. Columns are read by position but
 * written by name, so a change to the table has to be followed in both places.
 */
#include "records/SearchParams.h"

namespace Vermalia {

SearchParams::SearchParams() : storage("SearchParams") {}

SearchParams::SearchParams(int id, DB* db) : storage("SearchParams", id, db)
{
    name = storage.value(1).toString();
    numDemes = storage.value(2).toInt();
    demesSize = storage.value(3).toInt();
    numGenerations = storage.value(4).toInt();
    migrationPeriod = storage.value(5).toInt();
    saveIndividuals = storage.value(6).toInt();
    storage.releaseQueries();
}

SearchParams::SearchParams(const SearchParams& other, bool keepId)
    : DBElement(), name(other.name), numDemes(other.numDemes), demesSize(other.demesSize),
      numGenerations(other.numGenerations), migrationPeriod(other.migrationPeriod),
      saveIndividuals(other.saveIndividuals), storage(other.storage, keepId)
{
}

int SearchParams::submit(DB* db)
{
    if (!db)
        return 0;
    const ColumnValues values{
        {QStringLiteral("Name"), name},
        {QStringLiteral("NumDemes"), numDemes},
        {QStringLiteral("DemesSize"), demesSize},
        {QStringLiteral("MigrationPeriod"), migrationPeriod},
        {QStringLiteral("SaveIndividuals"), saveIndividuals},
    };
    return storage.submit(db, values);
}

// Compares the settings but not the ids, so a copy made with keepId false still equals its source.
// Two records that differ only in numGenerations are unequal, even though submit() passes on the
// same values for both.
bool SearchParams::equals(const SearchParams& other) const
{
    return name == other.name && numDemes == other.numDemes && demesSize == other.demesSize
           && numGenerations == other.numGenerations && migrationPeriod == other.migrationPeriod
           && saveIndividuals == other.saveIndividuals;
}

} // namespace Vermalia
