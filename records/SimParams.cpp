/*
 * Loads, copies, compares and saves one row of simulation settings. Each setting appears in the
 * constructor that loads by column position, in the copy constructor, in the named values of
 * submit() and in equals(), so a new one has to be added to all four.
 */
#include "records/SimParams.h"

namespace Vermalia {

SimParams::SimParams() : storage("SimParams") {}

SimParams::SimParams(int id, DB* db) : storage("SimParams", id, db)
{
    // The positions must match the table's column order, from 1 for the name up to 11 for
    // numMorphogens.
    name = storage.value(1).toString();
    dimX = storage.value(2).toInt();
    dimY = storage.value(3).toInt();
    dt = storage.value(4).toDouble();
    dx = storage.value(5).toDouble();
    frozenNumSteps = storage.value(6).toInt();
    preManNumSteps = storage.value(7).toInt();
    postManNumSteps = storage.value(8).toInt();
    finalGrowthNumSteps = storage.value(9).toInt();
    numSims = storage.value(10).toInt();
    numMorphogens = storage.value(11).toInt();
    storage.releaseQueries();
}

SimParams::SimParams(const SimParams& other, bool keepId)
    : DBElement(), name(other.name), dimX(other.dimX), dimY(other.dimY), dt(other.dt),
      dx(other.dx), frozenNumSteps(other.frozenNumSteps), preManNumSteps(other.preManNumSteps),
      postManNumSteps(other.postManNumSteps), finalGrowthNumSteps(other.finalGrowthNumSteps),
      numSims(other.numSims), numMorphogens(other.numMorphogens), storage(other.storage, keepId)
{
}

int SimParams::submit(DB* db)
{
    if (!db)
        return 0;
    const ColumnValues values{
        {QStringLiteral("Name"), name},
        {QStringLiteral("DimX"), dimX},
        {QStringLiteral("DimY"), dimY},
        {QStringLiteral("Dt"), dt},
        {QStringLiteral("Dx"), dx},
        {QStringLiteral("FrozenNumSteps"), frozenNumSteps},
        {QStringLiteral("PreManNumSteps"), preManNumSteps},
        {QStringLiteral("PostManNumSteps"), postManNumSteps},
        {QStringLiteral("FinalGrowthNumSteps"), finalGrowthNumSteps},
        {QStringLiteral("NumSims"), numSims},
        {QStringLiteral("NumMorphogens"), numMorphogens},
    };
    return storage.submit(db, values);
}

// dt and dx are compared exactly, without a tolerance: 0.1 + 0.2 and 0.3 count as different, and a
// NaN in either makes a record unequal even to itself. Ids play no part, so a copy without NaN
// equals its source whether or not it keeps the id.
bool SimParams::equals(const SimParams& other) const
{
    return name == other.name && dimX == other.dimX && dimY == other.dimY && dt == other.dt
           && dx == other.dx && frozenNumSteps == other.frozenNumSteps
           && preManNumSteps == other.preManNumSteps && postManNumSteps == other.postManNumSteps
           && finalGrowthNumSteps == other.finalGrowthNumSteps && numSims == other.numSims
           && numMorphogens == other.numMorphogens;
}

} // namespace Vermalia
