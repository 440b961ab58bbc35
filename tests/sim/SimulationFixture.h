// Small searches for the simulator and evaluator tests: a scratch dataset
// holds the morphologies (so that they have ids), the manipulations,
// experiments and the search are built in memory. The fixture owns the
// database; the caller owns every record it is handed.
#pragma once

#include "db/DB.h"
#include "records/Drug.h"
#include "records/Experiment.h"
#include "records/Manipulation.h"
#include "records/ManipulationAction.h"
#include "records/Morphology.h"
#include "records/RNAi.h"
#include "records/ResultSet.h"
#include "records/Search.h"
#include "records/SimParams.h"
#include "records/TypeCatalogue.h"
#include "tests/support/TestSupport.h"

#include <QPointF>
#include <QStringList>
#include <QVector>

#include <memory>

namespace Vermalia {
namespace test {

class SimulationFixture
{
public:
    // Region type positions of the default catalogue.
    enum Kind { Head = 0, Trunk = 1, Tail = 2 };

    bool open(const QString& path = QStringLiteral("sim.dat"))
    {
        if (!createScratchDataset(path, true))
            return false;
        db = std::make_unique<DB>();
        if (db->open(path) != DB::Opened)
            return false;
        TypeCatalogue::reload(db.get());
        return true;
    }

    // A stored morphology of one region of that kind (a round blob); its id.
    int storeBlob(Kind kind, const QString& name)
    {
        Morphology morphology;
        morphology.setName(name);
        morphology.addRegion(TypeCatalogue::instance()->regionTypes().at(kind));
        return morphology.submit(db.get());
    }

    // A stored head on a trunk on a tail; its id.
    int storeColumn(const QString& name)
    {
        const QList<RegionType*>& types = TypeCatalogue::instance()->regionTypes();
        Morphology morphology;
        morphology.setName(name);
        Region* head = morphology.addRegion(types.at(Head));
        Region* trunk = morphology.addRegion(types.at(Trunk));
        Region* tail = morphology.addRegion(types.at(Tail));
        morphology.addLink(head, trunk, 120, 4.71238898038469, 0.5);
        morphology.addLink(trunk, tail, 120, 4.71238898038469, 0.5);
        return morphology.submit(db.get());
    }

    // A fresh copy of stored morphology id (a new object on every call).
    Morphology* load(int id) { return new Morphology(id, db.get()); }

    // A manipulation whose root is a morphology action on morphology id.
    Manipulation* whole(int id)
    {
        auto* manipulation = new Manipulation(nullptr);
        static_cast<MorphologyAction*>(manipulation->root())->setMorphology(load(id));
        return manipulation;
    }

    // Morphology first joined with morphology second shifted by shift scene units.
    Manipulation* joined(int first, int second, const QPointF& shift)
    {
        Manipulation* manipulation = whole(first);
        JoinAction* join = manipulation->insertJoinAfter(manipulation->root(), load(second));
        join->setVect(shift);
        return manipulation;
    }

    // Morphology id cropped to polygon (scene units of the area designer).
    Manipulation* cropped(int id, const QVector<QPointF>& polygon)
    {
        Manipulation* manipulation = whole(id);
        CropAction* crop = manipulation->insertCropAfter(manipulation->root());
        for (const QPointF& point : polygon)
            crop->insertAreaPoint(point);
        return manipulation;
    }

    // An experiment with drugs and RNAi of those names and, when target is
    // not 0, one result set with that resultant morphology.
    Experiment* experiment(const QString& name, Manipulation* manipulation, int target,
                           const QStringList& drugs = {}, const QStringList& rnais = {})
    {
        auto* result = new Experiment();
        result->setName(name);
        result->setManipulation(manipulation);
        for (const QString& drugName : drugs) {
            auto* drug = new Drug();
            drug->setName(drugName);
            result->addDrug(drug);
        }
        for (const QString& rnaiName : rnais) {
            auto* rnai = new RNAi();
            rnai->setName(rnaiName);
            result->addRNAi(rnai);
        }
        if (target)
            result->addResultSet()->addResultantMorphology(load(target));
        return result;
    }

    // A search on a 30 x 40 grid with three compared morphogen fields.
    static Search* search(int frozen, int preMan, int postMan)
    {
        auto* result = new Search();
        SimParams* params = result->simParams();
        params->dimX = 30;
        params->dimY = 40;
        params->dt = 0.1;
        params->dx = 1;
        params->numMorphogens = 3;
        params->frozenNumSteps = frozen;
        params->preManNumSteps = preMan;
        params->postManNumSteps = postMan;
        params->finalGrowthNumSteps = 0;
        return result;
    }

    std::unique_ptr<DB> db;
};

} // namespace test
} // namespace Vermalia
