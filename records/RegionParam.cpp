/*
 * Loads, copies and stores one radius with its index; submit() links the row to the owning region.
 */
#include "records/RegionParam.h"

#include "records/Region.h"

namespace Vermalia {

RegionParam::RegionParam(Region* region, int paramInd_, double value_)
    : paramInd(paramInd_), value(value_), region_(region), storage("RegionParam")
{
}

RegionParam::RegionParam(Region* region, DBElementData& regionStorage)
    : region_(region), storage("RegionParam", regionStorage)
{
    // Taken as stored, gaps and repeats included; Region renumbers its list once all parameters
    // are loaded.
    paramInd = storage.value(2).toInt();
    value = storage.value(3).toDouble();
    storage.releaseQueries();
}

RegionParam::RegionParam(const RegionParam& other, Region* region, bool keepId)
    : DBElement(), paramInd(other.paramInd), value(other.value), region_(region),
      storage(other.storage, keepId)
{
}

int RegionParam::submit(DB* db)
{
    ColumnValues values;
    // Region sorts by this column when loading, so it must match the list position at submit.
    values.insert(QStringLiteral("ParamInd"), paramInd);
    values.insert(QStringLiteral("Value"), value);
    return storage.submit(db, ParentLink(QStringLiteral("Region"), region_), values);
}

} // namespace Vermalia
