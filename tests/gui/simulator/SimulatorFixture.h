// A small dataset for the simulator window's tests, written from the schema:
// a worm of a few hundred cells on a 20 x 50 grid, its two-headed variant,
// and three experiments ("Cut": decapitation regenerating the wild type;
// "Intact": nothing done; "No result": a decapitation without result set).
// Search 1 holds the three experiments, search 2 none; individual 1 holds the
// model text given, individual 2 a model the network refuses.
#pragma once

#include <QString>

namespace Vermalia {

class DB;
class Individual;
class Search;

namespace test {

struct SimulatorDatasetParams
{
    int dimX = 20;
    int dimY = 50;
    double dt = 0.1;
    int frozenNumSteps = 20;
    int preManNumSteps = 30;
    int postManNumSteps = 40;
    int finalGrowthNumSteps = 10;
    int numMorphogens = 3;
    QString model;
    // Search 2 holds one experiment, "Held out" (the validation experiments),
    // instead of none.
    bool validation = false;
};

// Head, trunk and tail keep themselves up from their morphology fields; a
// diffusing product 4 made by the head represses it, so the worms keep
// changing for a while before they settle.
QString defaultSimulatorModel();

// Replaces any file at path. False when a record could not be written.
bool writeSimulatorDataset(const QString& path, const SimulatorDatasetParams& params);

// The records the gallery hands to the window, loaded from an open dataset;
// deletes them and the database in the gallery's order.
struct OpenedModel
{
    explicit OpenedModel(const QString& path, int searchId = 1, int individualId = 1);
    ~OpenedModel();
    OpenedModel(const OpenedModel&) = delete;
    OpenedModel& operator=(const OpenedModel&) = delete;

    DB* db = nullptr;
    Individual* individual = nullptr;
    Search* search = nullptr;
};

} // namespace test
} // namespace Vermalia
