/*
 * Carries the simulation settings as plain public fields next to a DBElementData, which supplies
 * the row's id and handles its deletion.
 */
#pragma once

#include "records/DBElement.h"
#include "records/DBElementData.h"

#include <QString>

namespace Vermalia {

// Simulation settings of a search: grid size, time step and phase lengths.
class SimParams : public DBElement
{
public:
    SimParams();
    SimParams(int id, DB* db);
    SimParams(const SimParams& other, bool keepId);
    // Assignment is disabled; the constructor above copies instead and makes the caller decide
    // through keepId.
    SimParams& operator=(const SimParams&) = delete;

    int id() const override { return storage.id; }
    int submit(DB* db) override;
    bool erase() override { return storage.erase(); }

    bool equals(const SimParams& other) const;

    QString name;
    int dimX = 0;
    int dimY = 0;
    double dt = 0.0;
    double dx = 0.0;
    int frozenNumSteps = 0;
    int preManNumSteps = 0;
    int postManNumSteps = 0;
    int finalGrowthNumSteps = 0;
    int numSims = 0;
    int numMorphogens = 0;

private:
    DBElementData storage;
};

} // namespace Vermalia
