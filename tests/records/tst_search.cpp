// Search records: parameters, experiments and population in a dataset file,
// the error/complexity front, drugs()/rnais() and damaged membership rows.
#include "db/DB.h"
#include "model/Model.h"
#include "records/Deme.h"
#include "records/Drug.h"
#include "records/Experiment.h"
#include "records/ExperimentDrug.h"
#include "records/Generation.h"
#include "records/GenerationIndividual.h"
#include "records/Individual.h"
#include "records/Manipulation.h"
#include "records/RNAi.h"
#include "records/Search.h"
#include "records/SearchExperiment.h"
#include "records/SearchParams.h"
#include "records/SimParams.h"
#include "records/TypeCatalogue.h"
#include "tests/support/TestSupport.h"

#include <QSqlQuery>
#include <QtTest>

#include <memory>

using namespace Vermalia;
using test::count;
using test::scalar;

namespace {

// Checks that a search with its settings, experiments and population survives a dataset file, and
// how its front of error against complexity is formed. openScratch() makes a file and loads the
// type catalogue from it, buildSearch() fills a search in memory, submit() stores it, and a second
// Search built from the returned id is compared with the first. The last constructor argument
// decides whether the population is loaded too. Further tests cover erasing, a damaged row and a
// null database. roundTrip() counts the tables listed here before and after writing a loaded
// search back.
const QStringList searchTables = {"Search",     "SearchParams", "SimParams",  "SearchExperiment",
                                  "Deme",       "Generation",   "Individual", "GenerationIndividual",
                                  "Experiment", "ExperimentDrug", "Drug",     "RNAi"};

// Gives a null pointer if the file cannot be made or opened, so callers check the result with
// QVERIFY before using it.
std::unique_ptr<DB> openScratch(const QString& path, bool bulk = false)
{
    if (!test::createScratchDataset(path, true))
        return nullptr;
    auto db = std::make_unique<DB>();
    if (db->open(path, bulk) != DB::Opened)
        return nullptr;
    TypeCatalogue::reload(db.get());
    return db;
}

// Opens a file that openScratch() has already made and leaves the type catalogue as it is. Passing
// true for bulk turns foreign key checks off, which membershipOfMissingIndividual() needs for its
// orphan row.
std::unique_ptr<DB> reopen(const QString& path, bool bulk = false)
{
    auto db = std::make_unique<DB>();
    return db->open(path, bulk) == DB::Opened ? std::move(db) : nullptr;
}

// A model of `complexity` non-diffusing products and no links.
Model* modelOf(int complexity)
{
    QStringList products;
    for (int i = 0; i < complexity; ++i)
        products << QStringLiteral("%1 0 0.5 0.25 0").arg(i);
    auto* model = new Model();
    // Products are joined by bars, and nothing follows the star because there are no links. A
    // complexity of 2 gives (0 0 0.5 0.25 0|1 0 0.5 0.25 0*).
    model->fromString(QLatin1Char('(') + products.join(QLatin1Char('|')) + QStringLiteral("*)"));
    return model;
}

// The complexity is not set but follows from the model, which has one product per unit:
// individual(0.3, 4) has error 0.3 and four products.
Individual* individual(double error, int complexity)
{
    auto* result = new Individual(modelOf(complexity));
    result->setError(error);
    return result;
}

// Makes new Drug and RNAi records for each name, even if another experiment has the same one;
// drugsAndRnaisUniqueByName() depends on such duplicates. db may be null, as in
// submitWithoutDatabase().
Experiment* experimentWith(DB* db, const QString& name, const QStringList& drugs, const QStringList& rnais)
{
    auto* experiment = new Experiment();
    experiment->setName(name);
    experiment->setManipulation(new Manipulation(db));
    for (const QString& drugName : drugs) {
        auto* drug = new Drug();
        drug->setName(drugName);
        experiment->addDrug(drug);
    }
    for (const QString& rnaiName : rnais) {
        auto* rnai = new RNAi();
        rnai->setName(rnaiName);
        experiment->addRNAi(rnai);
    }
    return experiment;
}

// Settings, two experiments, one deme with two generations and three individuals.
Search* buildSearch(DB* db)
{
    auto* search = new Search();
    search->setName(QStringLiteral("Polarity search"));
    // This is 3735928559, above the signed 32-bit maximum of 2147483647, so the round trip covers
    // seeds that need the full unsigned range.
    search->setRandSeed(0xDEADBEEFu);
    search->setStartTime(QDateTime(QDate(2015, 6, 4), QTime(9, 5, 3, 42), Qt::UTC));
    search->setEndTime(QDateTime(QDate(2015, 6, 9), QTime(23, 59, 58, 999), Qt::UTC));
    SearchParams* params = search->searchParams();
    params->name = QStringLiteral("Islands");
    params->numDemes = 4;
    params->demesSize = 250;
    params->numGenerations = 7; // read only: never written
    params->migrationPeriod = 10;
    params->saveIndividuals = 1;
    SimParams* sim = search->simParams();
    sim->name = QStringLiteral("Coarse grid");
    sim->dimX = 40;
    sim->dimY = 80;
    sim->dt = 0.05;
    sim->dx = 0.5;
    sim->frozenNumSteps = 100;
    sim->preManNumSteps = 2000;
    sim->postManNumSteps = 3000;
    sim->finalGrowthNumSteps = 4000;
    sim->numSims = 3;
    sim->numMorphogens = 6;

    search->addExperiment(experimentWith(db, QStringLiteral("Ouabain only"), {"Ouabain"}, {"notum", "beta"}));
    search->addExperiment(experimentWith(db, QStringLiteral("Two drugs"), {"Ouabain", "Octanol"}, {"notum"}));

    // Neither a (0.1/6) nor b (0.3/4) beats the other in both values, so both belong on the front.
    // c (0.2/7) is worse than a in both.
    Individual* a = individual(0.1, 6);
    Individual* b = individual(0.3, 4);
    Individual* c = individual(0.2, 7);
    a->setSimTime(12.5);
    b->setParents(1, 2);
    // The order matters to the tests, which take individuals().at(0) to be a, the one without
    // parents.
    for (Individual* i : {a, b, c})
        search->addIndividual(i);
    Deme* deme = search->addDeme();
    Generation* first = deme->addGeneration();
    first->ind = 0;
    first->time = 11;
    first->minError = 0.1;
    first->addIndividual(a, 0, 1.5);
    first->addIndividual(b, 1, 0.25);
    // a belongs to both generations, so three individuals give four membership rows. Its crowdDist
    // values, 1.5 and 2.0, show that the number is kept per membership and not per individual.
    Generation* second = deme->addGeneration();
    second->ind = 1;
    second->time = 22;
    second->addIndividual(a, 0, 2.0);
    second->addIndividual(c, 2, 0.0);
    return search;
}

QList<QPair<double, int>> pairs(const QList<Individual*>& list)
{
    QList<QPair<double, int>> result;
    for (const Individual* i : list)
        result << qMakePair(i->error(), i->complexity());
    return result;
}

} // namespace

using Pairs = QList<QPair<double, int>>;
// Lets the data table carry the list in a QVariant. The macro needs the alias because the comma in
// QPair<double, int> would split its argument.
Q_DECLARE_METATYPE(Pairs)

class TestSearch : public QObject
{
    Q_OBJECT

private slots:
    void frontOfLoadedPopulation_data();
    void frontOfLoadedPopulation();
    void candidatesEnterFront();
    void roundTrip();
    void loadWithoutPopulation();
    void storedComplexityIgnored();
    void drugsAndRnaisUniqueByName();
    void membershipOfMissingIndividual();
    void eraseKeepsExperiments();
    void submitWithoutDatabase();
};

// An individual is dominated if another is no worse in error and complexity and better in at least
// one; equal pairs do not dominate one another. The front is expected by rising error. In the
// first row 0.1/10 starts it, 0.15/12 loses to 0.1/10, 0.2/8 stays for its lower complexity,
// 0.25/9 loses to 0.2/8, and 0.3/5 stays.
void TestSearch::frontOfLoadedPopulation_data()
{
    QTest::addColumn<Pairs>("population");
    QTest::addColumn<Pairs>("front");
    QTest::addColumn<Pairs>("dominated");

    QTest::newRow("distinct: rising error, falling complexity")
        << Pairs{{0.3, 5}, {0.15, 12}, {0.1, 10}, {0.25, 9}, {0.2, 8}}
        << Pairs{{0.1, 10}, {0.2, 8}, {0.3, 5}} << Pairs{{0.15, 12}, {0.25, 9}};
    QTest::newRow("twins on the front both stay")
        << Pairs{{0.2, 8}, {0.1, 10}, {0.2, 8}} << Pairs{{0.1, 10}, {0.2, 8}, {0.2, 8}} << Pairs{};
    QTest::newRow("dominated twins both go")
        << Pairs{{0.2, 8}, {0.1, 5}, {0.2, 8}} << Pairs{{0.1, 5}} << Pairs{{0.2, 8}, {0.2, 8}};
    QTest::newRow("twins of the best error stay")
        << Pairs{{0.3, 2}, {0.1, 5}, {0.1, 5}} << Pairs{{0.1, 5}, {0.1, 5}, {0.3, 2}} << Pairs{};
    QTest::newRow("equal error: lower complexity wins")
        << Pairs{{0.2, 8}, {0.2, 6}} << Pairs{{0.2, 6}} << Pairs{{0.2, 8}};
    QTest::newRow("equal complexity: lower error wins")
        << Pairs{{0.4, 3}, {0.2, 3}} << Pairs{{0.2, 3}} << Pairs{{0.4, 3}};
    QTest::newRow("no population") << Pairs{} << Pairs{} << Pairs{};
}

void TestSearch::frontOfLoadedPopulation()
{
    QFETCH(Pairs, population);
    QFETCH(Pairs, front);
    QFETCH(Pairs, dominated);

    auto db = openScratch(QStringLiteral("front.dat"));
    QVERIFY(db);
    Search search;
    Generation* generation = search.addDeme()->addGeneration();
    for (const auto& p : population) {
        Individual* i = individual(p.first, p.second);
        search.addIndividual(i);
        generation->addIndividual(i);
    }
    const int id = search.submit(db.get());
    QVERIFY(id > 0);

    // Loading with the population has to work out the front without a call to computeFront() here,
    // and no candidate may be left waiting.
    Search loaded(id, db.get(), true);
    QCOMPARE(loaded.individuals().size(), population.size());
    QCOMPARE(pairs(loaded.front()), front);
    QCOMPARE(pairs(loaded.dominated()), dominated);
    QVERIFY(loaded.candidates().isEmpty());
}

void TestSearch::candidatesEnterFront()
{
    Search search;
    Individual* slow = individual(0.5, 9);
    Individual* simple = individual(0.6, 3);
    search.addIndividual(slow);
    search.addIndividual(simple);
    // Added individuals wait as candidates until this call sorts them in. 0.5/9 and 0.6/3 each win
    // in one value, so both enter the front.
    search.computeFront();
    QCOMPARE(search.front(), QList<Individual*>({slow, simple}));
    QVERIFY(search.candidates().isEmpty());

    // A new candidate that beats a front member pushes it into dominated; a
    // dominated candidate is dropped without being listed.
    Individual* better = individual(0.4, 8);
    Individual* worse = individual(0.7, 9);
    search.addIndividual(better);
    search.addIndividual(worse);
    // 0.4/8 beats 0.5/9 in both values but not 0.6/3, whose complexity is lower. 0.7/9 loses to
    // 0.4/8.
    search.computeFront();
    QCOMPARE(search.front(), QList<Individual*>({better, simple}));
    QCOMPARE(search.dominated(), QList<Individual*>({slow}));
    // The dropped candidate is in neither list but still belongs to the search.
    QCOMPARE(search.individuals().size(), 4);
}

void TestSearch::roundTrip()
{
    auto db = openScratch(QStringLiteral("roundtrip.dat"));
    QVERIFY(db);
    std::unique_ptr<Search> search(buildSearch(db.get()));
    const int id = search->submit(db.get());
    QVERIFY(id > 0);
    QCOMPARE(count(db.get(), "GenerationIndividual"), 4);
    QVERIFY(scalar(db.get(), QStringLiteral("SELECT Parent1 IS NULL AND Parent2 IS NULL FROM Individual "
                                            "WHERE Id = %1").arg(search->individuals().at(0)->id())).toBool());
    // numGenerations was 7 in memory, but submit() does not write it, so the column holds 0. The
    // expected parameters below are adjusted for the same reason.
    QCOMPARE(scalar(db.get(), QStringLiteral("SELECT NumGenerations FROM SearchParams")).toInt(), 0);
    QCOMPARE(scalar(db.get(), QStringLiteral("SELECT StartDatetime FROM Search")).toString(),
             QStringLiteral("2015-06-04T09:05:03.042Z"));

    auto db2 = reopen(QStringLiteral("roundtrip.dat"));
    Search loaded(id, db2.get(), true);
    QCOMPARE(loaded.name(), search->name());
    QCOMPARE(loaded.randSeed(), 0xDEADBEEFu);
    QCOMPARE(loaded.startTime(), search->startTime());
    QCOMPARE(loaded.endTime(), search->endTime());
    SearchParams expectedParams(*search->searchParams(), true);
    expectedParams.numGenerations = 0;
    QVERIFY(loaded.searchParams()->equals(expectedParams));
    QVERIFY(loaded.simParams()->equals(*search->simParams()));
    QCOMPARE(loaded.experiments().size(), 2);
    QCOMPARE(loaded.experiments().at(1)->experiment()->name(), QStringLiteral("Two drugs"));
    QCOMPARE(loaded.experiments().at(1)->experiment()->drugTreatments().size(), 2);
    QCOMPARE(loaded.experiments().at(0)->search(), &loaded);

    QCOMPARE(loaded.individuals().size(), 3);
    // Individuals are matched by id, so the test does not depend on the order in which they are
    // loaded.
    QHash<int, Individual*> byId;
    for (Individual* i : loaded.individuals())
        byId.insert(i->id(), i);
    for (const Individual* original : search->individuals()) {
        const Individual* i = byId.value(original->id());
        QVERIFY(i);
        QCOMPARE(i->model()->toString(), original->model()->toString());
        QCOMPARE(i->complexity(), original->complexity());
        QCOMPARE(i->error(), original->error());
        QCOMPARE(i->simTime(), original->simTime());
        QCOMPARE(i->parent1(), original->parent1());
        QCOMPARE(i->parent2(), original->parent2());
        QCOMPARE(i->memberships().size(), original->memberships().size());
    }
    // Front: 0.1/6 and 0.3/4; 0.2/7 is dominated by 0.1/6.
    QCOMPARE(pairs(loaded.front()), Pairs({{0.1, 6}, {0.3, 4}}));
    QCOMPARE(pairs(loaded.dominated()), Pairs({{0.2, 7}}));

    QCOMPARE(loaded.demes().size(), 1);
    const QList<Generation*>& generations = loaded.demes().first()->generations();
    QCOMPARE(generations.size(), 2);
    for (int g = 0; g < 2; ++g) {
        const Generation* original = search->demes().first()->generations().at(g);
        const Generation* generation = generations.at(g);
        QCOMPARE(generation->ind, original->ind);
        QCOMPARE(generation->time, original->time);
        QCOMPARE(generation->minError, 0.0); // statistics are not read back
        QCOMPARE(generation->individuals().size(), 2);
        for (int k = 0; k < 2; ++k)
            QCOMPARE(generation->individuals().at(k)->id(), original->individuals().at(k)->id());
    }
    const Individual* a = byId.value(search->individuals().at(0)->id());
    QCOMPARE(a->memberships().size(), 2);
    QCOMPARE(a->memberships().at(0)->generation(), generations.at(0));
    QCOMPARE(a->memberships().at(0)->crowdDist(), 1.5);
    QCOMPARE(a->memberships().at(1)->crowdDist(), 2.0);

    // Written back unchanged.
    QHash<QString, int> rows;
    for (const QString& table : searchTables)
        rows.insert(table, count(db2.get(), table));
    // The loaded records carry their ids, so this submit must update rows: the id stays the same
    // and no table gains or loses a row.
    QCOMPARE(loaded.submit(db2.get()), id);
    for (const QString& table : searchTables)
        QCOMPARE(count(db2.get(), table), rows.value(table));
}

void TestSearch::loadWithoutPopulation()
{
    auto db = openScratch(QStringLiteral("nopop.dat"));
    QVERIFY(db);
    std::unique_ptr<Search> search(buildSearch(db.get()));
    const int id = search->submit(db.get());

    // Tracing starts before the constructor because that is where loading happens. The statements
    // then show that the population was not queried at all, which empty lists alone would not
    // prove.
    db->setTraceStatements(true);
    Search loaded(id, db.get(), false);
    QCOMPARE(loaded.experiments().size(), 2);
    QVERIFY(loaded.demes().isEmpty());
    QVERIFY(loaded.individuals().isEmpty());
    QVERIFY(loaded.front().isEmpty());
    QVERIFY(loaded.dominated().isEmpty());
    for (const QString& sql : db->statementTrace())
        QVERIFY2(!sql.contains(QStringLiteral("GenerationIndividual")) && !sql.contains(QStringLiteral("Deme")),
                 qPrintable(sql));
    QCOMPARE(loaded.simParams()->dimY, 80);
}

void TestSearch::storedComplexityIgnored()
{
    auto db = openScratch(QStringLiteral("complexity.dat"));
    QVERIFY(db);
    Individual stored(modelOf(5));
    // Three different values tell the sources apart: the model gives 5, the setter makes submit()
    // write 2, and the column is then set to 99. Loading 5 shows that the complexity is worked out
    // from the model again.
    stored.setComplexity(2);
    const int id = stored.submit(db.get());
    QVERIFY(id > 0);
    QCOMPARE(scalar(db.get(), QStringLiteral("SELECT Complexity FROM Individual")).toInt(), 2);
    db->exec(QStringLiteral("UPDATE Individual SET Complexity = 99"));
    Individual loaded(id, db.get());
    QCOMPARE(loaded.complexity(), 5);
    QCOMPARE(loaded.parent1(), 0);
    QCOMPARE(loaded.parent2(), 0);
}

void TestSearch::drugsAndRnaisUniqueByName()
{
    auto db = openScratch(QStringLiteral("drugs.dat"));
    QVERIFY(db);
    std::unique_ptr<Search> search(buildSearch(db.get()));
    const int id = search->submit(db.get());
    Search loaded(id, db.get(), false);

    // Names keep the order of their first occurrence: Ouabain in the first experiment, then
    // Ouabain and Octanol in the second, give Ouabain, Octanol. Experiments are loaded even
    // without the population, so false is enough above.
    const QList<Drug*> drugs = loaded.drugs();
    const QList<RNAi*> rnais = loaded.rnais();
    QStringList drugNames;
    for (const Drug* d : drugs)
        drugNames << d->name();
    QStringList rnaiNames;
    for (const RNAi* r : rnais)
        rnaiNames << r->name();
    QCOMPARE(drugNames, QStringList({"Ouabain", "Octanol"}));
    QCOMPARE(rnaiNames, QStringList({"notum", "beta"}));
    // The names alone, without copies, in the same order.
    QCOMPARE(loaded.drugNames(), drugNames);
    QCOMPARE(loaded.rnaiNames(), rnaiNames);
    // Copies that keep the first occurrence's row, owned by the caller.
    QCOMPARE(drugs.first()->id(), loaded.experiments().first()->experiment()->drugTreatments().first()->drug()->id());
    // The same row id but a different object means a copy. The test therefore deletes both lists
    // itself, while loaded keeps its own records.
    QVERIFY(drugs.first() != loaded.experiments().first()->experiment()->drugTreatments().first()->drug());
    qDeleteAll(drugs);
    qDeleteAll(rnais);
}

void TestSearch::membershipOfMissingIndividual()
{
    auto db = openScratch(QStringLiteral("orphan.dat"));
    QVERIFY(db);
    std::unique_ptr<Search> search(buildSearch(db.get()));
    const int id = search->submit(db.get());
    const int generationId = search->demes().first()->generations().first()->id();
    // The normal connection is closed first. The insert goes through a bulk one, where foreign
    // keys are off and a row may name the missing individual 999.
    db.reset();

    auto bulk = reopen(QStringLiteral("orphan.dat"), true);
    bulk->exec(QStringLiteral("INSERT INTO GenerationIndividual (Generation, Individual, Rank, CrowdDist) "
                                     "VALUES (%1, 999, 0, 0)").arg(generationId));
    Search loaded(id, bulk.get(), true);
    QCOMPARE(loaded.individuals().size(), 3);
    const Generation* generation = loaded.demes().first()->generations().first();
    // The generation now has three membership rows but loads two members: the orphan is skipped
    // and leaves no null entry in the list.
    QCOMPARE(generation->individuals().size(), 2);
    for (const Individual* i : generation->individuals())
        QVERIFY(i);
    // The row is left as it is in the file.
    QCOMPARE(scalar(bulk.get(), QStringLiteral("SELECT COUNT(*) FROM GenerationIndividual WHERE Individual = 999")).toInt(), 1);
}

void TestSearch::eraseKeepsExperiments()
{
    auto db = openScratch(QStringLiteral("erase.dat"));
    QVERIFY(db);
    std::unique_ptr<Search> search(buildSearch(db.get()));
    const int id = search->submit(db.get());
    const int experiments = count(db.get(), "Experiment");

    Search loaded(id, db.get(), true);
    QVERIFY(loaded.erase());
    // The links in SearchExperiment go with the search, while the 2 experiments they named must
    // stay.
    for (const char* table : {"Search", "SearchExperiment", "Deme", "Generation", "GenerationIndividual",
                              "Individual"})
        QCOMPARE(count(db.get(), QString::fromLatin1(table)), 0);
    QCOMPARE(count(db.get(), "Experiment"), experiments);
}

void TestSearch::submitWithoutDatabase()
{
    // The records are built without a connection too. A null database must give 0 at each level
    // tried here: the search, a single individual and a generation with its members. The search
    // also keeps id 0, as a record that is not stored.
    std::unique_ptr<Search> search(buildSearch(nullptr));
    QCOMPARE(search->submit(nullptr), 0);
    QCOMPARE(search->id(), 0);
    QCOMPARE(search->individuals().first()->submit(nullptr), 0);
    QCOMPARE(search->demes().first()->generations().first()->submitWithMembers(nullptr), 0);
}

// No pixmaps or widgets are used in these tests, so a core application without a display is
// enough.
QTEST_GUILESS_MAIN(TestSearch)
#include "tst_search.moc"
