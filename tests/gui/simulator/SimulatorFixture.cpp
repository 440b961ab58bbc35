/*
 * Builds a small dataset on disk and loads its records back for the simulator window's tests.
 * Small builders nest their results: a morphology goes into a manipulation, that into an
 * experiment, and experiments into a search, which submit() writes to the database. The type
 * catalogue is shared state: it is reloaded from the newly opened database before records are
 * built or loaded, as the morphologies take their region types from it. The order of the submit()
 * calls matters as well, since the records are expected to get the ids 1 and 2 that the tests open
 * them by.
 */
#include "tests/gui/simulator/SimulatorFixture.h"

#include "tests/support/TestSupport.h"
#include "db/DB.h"
#include "model/Model.h"
#include "records/Experiment.h"
#include "records/Individual.h"
#include "records/Manipulation.h"
#include "records/ManipulationAction.h"
#include "records/Morphology.h"
#include "records/Region.h"
#include "records/ResultSet.h"
#include "records/Search.h"
#include "records/SearchParams.h"
#include "records/SimParams.h"
#include "records/TypeCatalogue.h"

#include <QFile>
#include <QPointF>
#include <QVector>

#include <cmath>
#include <memory>

namespace Vermalia {
namespace test {

namespace {

// 270 degrees in radians. The y axis points up here, as decapitation() cuts at large y, so a link
// at this angle places the next region below.
constexpr double down = 3.0 * M_PI / 2.0;

// Head, trunk and tail in a column about 40 cells long and 10 wide at 0.07
// cells per unit. first/last choose the end regions' types (0 head, 2 tail).
Morphology* columnMorphology(const QString& name, int firstType, int lastType)
{
    TypeCatalogue* catalogue = TypeCatalogue::instance();
    auto* morphology = new Morphology();
    morphology->setName(name);
    Region* first = morphology->addRegion(catalogue->regionTypes().value(firstType));
    Region* middle = morphology->addRegion(catalogue->regionTypes().value(1));
    Region* last = morphology->addRegion(catalogue->regionTypes().value(lastType));
    // The two links put 180 + 220 = 400 units between the first and the last region, which is 28
    // of the roughly 40 cells at 0.07 cells per unit.
    morphology->addLink(first, middle, 180.0, down, 0.4);
    morphology->addLink(middle, last, 220.0, down, 0.55);
    first->setParam(0, 70.0);
    first->setParam(1, 75.0);
    first->setParam(2, 70.0);
    middle->setParam(0, 75.0);
    middle->setParam(1, 75.0);
    last->setParam(0, 60.0);
    last->setParam(1, 100.0);
    last->setParam(2, 60.0);
    return morphology;
}

// Builds a new object on each call, so no two records share a morphology.
Morphology* wildType()
{
    return columnMorphology(QStringLiteral("Wild type"), 0, 2);
}

// Removes everything above the head's lower border.
Manipulation* decapitation(DB* db)
{
    auto* manipulation = new Manipulation(db);
    manipulation->setName(QStringLiteral("Decapitation"));
    // The cast is unchecked and relies on the root of a new manipulation being a MorphologyAction.
    auto* root = static_cast<MorphologyAction*>(manipulation->root());
    root->setMorphology(wildType());
    RemoveAction* cut = manipulation->insertRemoveAfter(root);
    // The area spans x from -900 to 900, while a worm 10 cells wide covers only about 10 / 0.07 =
    // 143 units. Its sides therefore lie far outside the worm, and the lower edge at y = 120
    // decides where the cut falls.
    for (const QPointF& point : QVector<QPointF>{{-900.0, 120.0}, {900.0, 120.0}, {900.0, 900.0}, {-900.0, 900.0}})
        cut->insertAreaPoint(point, -1);
    return manipulation;
}

Manipulation* intact(DB* db)
{
    auto* manipulation = new Manipulation(db);
    manipulation->setName(QStringLiteral("None"));
    static_cast<MorphologyAction*>(manipulation->root())->setMorphology(wildType());
    return manipulation;
}

// A null result adds no result set at all, which is how the "No result" experiment is made.
Experiment* experiment(const QString& name, Manipulation* manipulation, Morphology* result)
{
    auto* record = new Experiment();
    record->setName(name);
    record->setManipulation(manipulation);
    if (result) {
        ResultSet* set = record->addResultSet();
        set->setNum(1);
        set->setRegenPeriod(14.0);
        set->addResultantMorphology(result);
    }
    return record;
}

Individual* individual(const QString& text)
{
    auto* model = new Model();
    model->fromString(text);
    return new Individual(model);
}

} // namespace

QString defaultSimulatorModel()
{
    // Products stand before the star and links after it. A link starts with the regulating product
    // and then the regulated one: "0 4 0.5 4 0" lets the head make product 4, and "4 0 0.6 -4 0"
    // lets product 4 repress the head.
    return QStringLiteral("(0 -1 1 1 0|1 -2 1 1 0|2 -3 1 1 0|3 0 0 1 0|4 0 1 0.5 0.2"
                          "*0 0 0.5 8 0|1 1 0.5 8 0|2 2 0.5 8 0|4 0 0.6 -4 0|0 4 0.5 4 0)");
}

bool writeSimulatorDataset(const QString& path, const SimulatorDatasetParams& params)
{
    if (!createScratchDataset(path, true))
        return false;
    DB db;
    if (db.open(path, false) != DB::Opened)
        return false;
    TypeCatalogue::reload(&db);

    bool ok = true;
    {
        Search search;
        search.setName(QStringLiteral("Simulator test search"));
        SimParams* sim = search.simParams();
        sim->name = QStringLiteral("Small grid");
        sim->dimX = params.dimX;
        sim->dimY = params.dimY;
        sim->dt = params.dt;
        sim->dx = 1.0;
        sim->frozenNumSteps = params.frozenNumSteps;
        sim->preManNumSteps = params.preManNumSteps;
        sim->postManNumSteps = params.postManNumSteps;
        sim->finalGrowthNumSteps = params.finalGrowthNumSteps;
        sim->numSims = 1;
        sim->numMorphogens = params.numMorphogens;
        search.searchParams()->name = QStringLiteral("Default");
        search.addExperiment(experiment(QStringLiteral("Cut"), decapitation(&db), wildType()));
        search.addExperiment(experiment(QStringLiteral("Intact"), intact(&db), wildType()));
        search.addExperiment(experiment(QStringLiteral("No result"), decapitation(&db), nullptr));
        // submit() stands left of &&, so it runs even after an earlier failure has cleared ok; the
        // same holds for the three calls below.
        ok = search.submit(&db) == 1 && ok;

        Search empty;
        empty.setName(QStringLiteral("Search without experiments"));
        // Copies the parameters of the first search, so both searches run on the same grid; that
        // search must still be alive here.
        empty.setSimParams(new SimParams(*sim, false));
        if (params.validation)
            empty.addExperiment(experiment(QStringLiteral("Held out"), decapitation(&db), wildType()));
        ok = empty.submit(&db) == 2 && ok;
    }
    {
        std::unique_ptr<Individual> shown(individual(params.model.isEmpty() ? defaultSimulatorModel() : params.model));
        ok = shown->submit(&db) == 1 && ok;
        // Product 3 is missing: the network refuses the model.
        std::unique_ptr<Individual> refused(individual(QStringLiteral("(0 -1 1 1 0|1 -2 1 1 0|2 -3 1 1 0*)")));
        ok = refused->submit(&db) == 2 && ok;
    }
    return ok;
}

OpenedModel::OpenedModel(const QString& path, int searchId, int individualId)
{
    db = new DB;
    // When the database cannot be opened, individual and search stay null, which is how a caller
    // can tell.
    if (db->open(path, false) != DB::Opened)
        return;
    TypeCatalogue::reload(db);
    individual = new Individual(individualId, db);
    search = new Search(searchId, db, false);
}

OpenedModel::~OpenedModel()
{
    // The records go before the database they were loaded from. After a failed open the first two
    // are null, and deleting null does nothing.
    delete individual;
    delete search;
    delete db;
}

} // namespace test
} // namespace Vermalia
