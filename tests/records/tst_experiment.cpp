// Experiments with their treatments, publication, species and result sets:
// round trips, removal, erasing, copied result sets, one-transaction submits.
#include "db/DB.h"
#include "records/Drug.h"
#include "records/Experiment.h"
#include "records/ExperimentDrug.h"
#include "records/ExperimentRNAi.h"
#include "records/Manipulation.h"
#include "records/ManipulationAction.h"
#include "records/Morphology.h"
#include "records/Publication.h"
#include "records/RNAi.h"
#include "records/ResultSet.h"
#include "records/ResultantMorphology.h"
#include "records/Species.h"
#include "records/TypeCatalogue.h"
#include "tests/support/RecordSupport.h"
#include "tests/support/TestSupport.h"

#include <QDate>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

using namespace Vermalia;
using test::count;
using test::scalar;

namespace {

// Both rowCounts and dump read these tables, so the rollback and rewrite tests notice a change
// only in a table named here. CropAction is the one kind table listed, to match the crop that
// buildExperiment makes.
const QStringList experimentTables = {"Experiment",  "ExperimentRNAi", "ExperimentDrug",
                                      "ResultSet",   "ResultantMorphology", "Publication",
                                      "Species",     "Drug",           "RNAi",
                                      "Manipulation", "ManipulationAction", "CropAction",
                                      "Morphology"};

// Gives null when the file can't be created or opened, which is why the tests check the pointer
// before using it. Pass false for reloadTypes when records loaded from another file are still
// alive, as submitToSecondDatabase does.
std::unique_ptr<DB> openScratch(const QString& path, bool reloadTypes = true)
{
    if (!test::createScratchDataset(path, true))
        return nullptr;
    auto db = std::make_unique<DB>();
    if (db->open(path) != DB::Opened)
        return nullptr;
    if (reloadTypes)
        TypeCatalogue::reload(db.get());
    return db;
}

// Opens an existing file through a new connection without recreating it, so what a test loads from
// it comes from the stored rows and not from objects still in memory.
std::unique_ptr<DB> reopen(const QString& path)
{
    auto db = std::make_unique<DB>();
    // The move is needed because a unique_ptr can't be copied and the conditional expression is
    // not a plain return of a local variable.
    return db->open(path) == DB::Opened ? std::move(db) : nullptr;
}

// Counts show rows gained or lost but not changed values; use dump where the content must stay the
// same.
QHash<QString, int> rowCounts(DB* db)
{
    return test::rowCounts(db, experimentTables);
}

QString dump(DB* db)
{
    return test::dumpRows(db, experimentTables, 5);
}

using test::namedMorphology;

// The caller passes the new record straight to addRNAi and nothing here deletes it afterwards.
RNAi* rnai(const QString& name)
{
    auto* r = new RNAi();
    r->setName(name);
    return r;
}

Drug* drug(const QString& name)
{
    auto* d = new Drug();
    d->setName(name);
    return d;
}

// A cut worm treated with two RNAi and one drug, with two result sets.
Experiment* buildExperiment(DB* db)
{
    // The caller owns the result and the tests hold it in a unique_ptr. The database pointer goes
    // only to the Manipulation constructor and may be null, as in submitWithoutDatabase.
    auto* experiment = new Experiment();
    experiment->setName(QStringLiteral("Tail piece under Ouabain"));
    auto* manipulation = new Manipulation(db);
    manipulation->setName(QStringLiteral("Amputate head"));
    // The crop becomes the new root and the morphology action that a new manipulation starts with
    // becomes its input, so the tree has two actions.
    CropAction* crop = manipulation->insertCropAfter(manipulation->root());
    crop->insertAreaPoint({100, 0});
    crop->insertAreaPoint({-100, 0});
    crop->insertAreaPoint({-100, -400});
    experiment->setManipulation(manipulation);
    auto* publication = new Publication();
    publication->setTitle(QStringLiteral("Bioelectric control of polarity"));
    publication->setUrl(QStringLiteral("https://example.org/paper"));
    publication->setYear(2012);
    experiment->setPublication(publication);
    auto* species = new Species();
    species->setName(QStringLiteral("S. mediterranea"));
    experiment->setSpecies(species);

    // compareExperiments pairs treatments by position, so a loaded experiment has to give them
    // back in the order they are added here.
    experiment->addRNAi(rnai(QStringLiteral("beta-catenin")));
    experiment->addRNAi(rnai(QStringLiteral("notum")));
    ExperimentDrug* ouabain = experiment->addDrug(drug(QStringLiteral("Ouabain")));
    // Both times differ from the default of 0, so a column lost on the way to the file or back
    // would show up.
    ouabain->setStartTime(0.5);
    ouabain->setEndTime(2.25);

    ResultSet* first = experiment->addResultSet();
    first->setNum(12);
    first->setRegenPeriod(7.5);
    // addResultantMorphology returns the outcome record that links the set to the morphology, so
    // the frequency belongs to the link. The two sets hold 2 + 1 = 3 outcomes, the number the row
    // counts below rely on.
    first->addResultantMorphology(namedMorphology(QStringLiteral("Two heads")))->setFrequency(0.25);
    first->addResultantMorphology(namedMorphology(QStringLiteral("Normal")))->setFrequency(0.75);
    ResultSet* second = experiment->addResultSet();
    second->setNum(5);
    second->setRegenPeriod(14);
    second->addResultantMorphology(namedMorphology(QStringLiteral("Headless")))->setFrequency(1.0);
    return experiment;
}

// Here a holds the expected values and b the actual ones. A failed QCOMPARE marks the test as
// failed but returns from this helper only, so the caller carries on with its next statement.
void compareResultSets(const ResultSet* a, const ResultSet* b)
{
    QCOMPARE(b->num(), a->num());
    QCOMPARE(b->regenPeriod(), a->regenPeriod());
    // Comparing the sizes first keeps at(k) in range for b, since a mismatch returns before the
    // loop.
    QCOMPARE(b->resultantMorphologies().size(), a->resultantMorphologies().size());
    for (int k = 0; k < a->resultantMorphologies().size(); ++k) {
        const ResultantMorphology* ra = a->resultantMorphologies().at(k);
        const ResultantMorphology* rb = b->resultantMorphologies().at(k);
        QCOMPARE(rb->frequency(), ra->frequency());
        QCOMPARE(rb->morphology()->name(), ra->morphology()->name());
        // Regions are compared by number only; their content is not looked at.
        QCOMPARE(rb->morphology()->regions().size(), ra->morphology()->regions().size());
    }
}

// Compares by value and position and leaves ids out, so it also suits an experiment stored in
// another file under different ids.
void compareExperiments(const Experiment* a, const Experiment* b)
{
    QCOMPARE(b->name(), a->name());
    QCOMPARE(b->manipulation()->name(), a->manipulation()->name());
    // equals on the roots compares the whole trees below them, including area points and
    // morphology names.
    QVERIFY(b->manipulation()->root()->equals(a->manipulation()->root()));
    QCOMPARE(b->publication()->title(), a->publication()->title());
    QCOMPARE(b->publication()->url(), a->publication()->url());
    QCOMPARE(b->publication()->year(), a->publication()->year());
    QCOMPARE(b->species()->name(), a->species()->name());
    QCOMPARE(b->rnaiTreatments().size(), a->rnaiTreatments().size());
    for (int i = 0; i < a->rnaiTreatments().size(); ++i)
        QCOMPARE(b->rnaiTreatments().at(i)->rnai()->name(), a->rnaiTreatments().at(i)->rnai()->name());
    QCOMPARE(b->drugTreatments().size(), a->drugTreatments().size());
    for (int i = 0; i < a->drugTreatments().size(); ++i) {
        const ExperimentDrug* da = a->drugTreatments().at(i);
        // In this loop db is the drug treatment of b that pairs with da, not a database.
        const ExperimentDrug* db = b->drugTreatments().at(i);
        QCOMPARE(db->drug()->name(), da->drug()->name());
        QCOMPARE(db->startTime(), da->startTime());
        QCOMPARE(db->endTime(), da->endTime());
    }
    QCOMPARE(b->resultSets().size(), a->resultSets().size());
    for (int i = 0; i < a->resultSets().size(); ++i)
        compareResultSets(a->resultSets().at(i), b->resultSets().at(i));
}

} // namespace

// Qt Test runs the private slots one by one. Those that need a database create a file under a name
// of their own, so no test depends on rows left by another.
class TestExperiment : public QObject
{
    Q_OBJECT

private slots:
    void newRecordsDefaults();
    void roundTrip();
    void removedTreatmentDeletesOnlyItsRow();
    void eraseKeepsReferencedRows();
    void copiedResultSetNamesSameMorphologies();
    void editedSpeciesIsWritten();
    void submitToSecondDatabase();
    void deepFailureRollsBackWholeTree();
    void failedEraseRollsBack();
    void destroyingParentKeepsRemovedRow();
    void submitWithoutDatabase();
    void missingReferencesLoadEmpty();
};

void TestExperiment::newRecordsDefaults()
{
    Experiment experiment;
    ExperimentDrug* treatment = experiment.addDrug(new Drug());
    QCOMPARE(treatment->startTime(), 0.0);
    QCOMPARE(treatment->endTime(), 0.0);
    // A publication made in memory starts with the current year, while one loaded without a row
    // has year 0, as missingReferencesLoadEmpty shows.
    QCOMPARE(Publication().year(), QDate::currentDate().year());
    ResultSet* set = experiment.addResultSet();
    QCOMPARE(set->num(), 0);
    QCOMPARE(set->regenPeriod(), 0.0);
    // addResultSet sets the link back to the parent; roundTrip checks the same link on a loaded
    // set.
    QCOMPARE(set->experiment(), &experiment);
}

void TestExperiment::roundTrip()
{
    auto db = openScratch(QStringLiteral("roundtrip.dat"));
    QVERIFY(db);
    std::unique_ptr<Experiment> experiment(buildExperiment(db.get()));
    const int id = experiment->submit(db.get());
    QVERIFY(id > 0);
    QCOMPARE(count(db.get(), "ExperimentRNAi"), 2);
    QCOMPARE(count(db.get(), "ResultantMorphology"), 3);

    auto db2 = reopen(QStringLiteral("roundtrip.dat"));
    // Declared after its connection, the loaded experiment is destroyed before it.
    Experiment loaded(id, db2.get());
    compareExperiments(experiment.get(), &loaded);
    QCOMPARE(loaded.resultSets().at(1)->experiment(), &loaded);

    // Submitting an unchanged experiment has to update the rows in place: same id returned and the
    // same text in all listed tables, so no row is added and no value drifts.
    const QString rows = dump(db2.get());
    QCOMPARE(loaded.submit(db2.get()), id);
    QCOMPARE(dump(db2.get()), rows);
}

void TestExperiment::removedTreatmentDeletesOnlyItsRow()
{
    auto db = openScratch(QStringLiteral("remove.dat"));
    QVERIFY(db);
    std::unique_ptr<Experiment> experiment(buildExperiment(db.get()));
    QVERIFY(experiment->submit(db.get()) > 0);
    // These pointers are taken before the removal and used after it, which works because removing
    // a child takes it out of the list without destroying it.
    ExperimentDrug* treatment = experiment->drugTreatments().first();
    ExperimentRNAi* injection = experiment->rnaiTreatments().first();
    QVERIFY(experiment->removeDrug(treatment));
    // The second call finds the treatment no longer in the list and reports false instead of
    // removing anything.
    QVERIFY(!experiment->removeDrug(treatment));
    QVERIFY(!treatment->experiment());
    // detach removes the treatment from the child's side and has the same effect as a remove call
    // on the experiment: one of the two RNAi treatments is left.
    injection->detach();
    QCOMPARE(experiment->rnaiTreatments().size(), 1);
    ResultantMorphology* resultant = experiment->resultSets().first()->resultantMorphologies().first();
    QVERIFY(experiment->resultSets().first()->removeResultantMorphology(resultant));
    // Removal happens in memory; the row is still there until the next submit.
    QCOMPARE(count(db.get(), "ExperimentDrug"), 1);

    QVERIFY(experiment->submit(db.get()) > 0);
    QCOMPARE(count(db.get(), "ExperimentDrug"), 0);
    // The link row goes but the drug it named stays, and the same holds for the RNAi and the
    // morphology below. Outcomes drop from 3 to 2, while both RNAi rows remain.
    QCOMPARE(count(db.get(), "Drug"), 1);
    QCOMPARE(count(db.get(), "ExperimentRNAi"), 1);
    QCOMPARE(count(db.get(), "RNAi"), 2);
    QCOMPARE(count(db.get(), "ResultantMorphology"), 2);
    QCOMPARE(scalar(db.get(), QStringLiteral("SELECT COUNT(*) FROM Morphology WHERE Name = 'Two heads'")).toInt(), 1);
}

void TestExperiment::eraseKeepsReferencedRows()
{
    auto db = openScratch(QStringLiteral("erase.dat"));
    QVERIFY(db);
    std::unique_ptr<Experiment> experiment(buildExperiment(db.get()));
    const int id = experiment->submit(db.get());
    QVERIFY(id > 0);
    // Taken after the submit, so it holds the numbers that the referenced tables must still have
    // after the erase.
    const QHash<QString, int> before = rowCounts(db.get());

    Experiment loaded(id, db.get());
    QVERIFY(loaded.erase());
    // These rows belong to the experiment. As it is the only one in the file, their tables must
    // end up empty.
    for (const char* table : {"Experiment", "ExperimentRNAi", "ExperimentDrug", "ResultSet",
                              "ResultantMorphology"})
        QCOMPARE(count(db.get(), table), 0);
    // These records are named by the experiment but not owned by it, so erasing it leaves them for
    // others to use. That includes the manipulation and its actions.
    for (const char* table : {"Publication", "Species", "Drug", "RNAi", "Manipulation",
                              "ManipulationAction", "Morphology"})
        QCOMPARE(count(db.get(), table), before.value(QString::fromLatin1(table)));
}

void TestExperiment::copiedResultSetNamesSameMorphologies()
{
    auto db = openScratch(QStringLiteral("copyset.dat"));
    QVERIFY(db);
    std::unique_ptr<Experiment> experiment(buildExperiment(db.get()));
    const int id = experiment->submit(db.get());
    QVERIFY(id > 0);

    auto db2 = reopen(QStringLiteral("copyset.dat"));
    Experiment loaded(id, db2.get());
    const int morphologies = count(db2.get(), "Morphology");
    ResultSet* source = loaded.resultSets().first();
    // Renamed before the copy is made, so source and copy share an edited morphology and the
    // submit has to write that edit to one row.
    source->resultantMorphologies().first()->morphology()->setName(QStringLiteral("Two heads, edited"));
    ResultSet* copy = loaded.copyResultSet(source);
    // An id of 0 marks a record that has no row yet; the submit below gives the copy its own.
    QCOMPARE(copy->id(), 0);
    QCOMPARE(copy->experiment(), &loaded);
    compareResultSets(source, copy);
    QVERIFY(loaded.submit(db2.get()) > 0);

    // Two sets plus the copy make 3. The copied set has two outcomes, so those grow from 3 to 5.
    QCOMPARE(count(db2.get(), "ResultSet"), 3);
    QCOMPARE(count(db2.get(), "ResultantMorphology"), 5);
    // The morphology rows are updated in place, not duplicated.
    QCOMPARE(count(db2.get(), "Morphology"), morphologies);
    // Each copied outcome must have a row of its own that names the same morphology row as its
    // source. The ids can be compared only after the submit, which assigns them.
    for (int k = 0; k < source->resultantMorphologies().size(); ++k) {
        const int row = copy->resultantMorphologies().at(k)->id();
        QVERIFY(row != source->resultantMorphologies().at(k)->id());
        QCOMPARE(scalar(db2.get(), QStringLiteral("SELECT Morphology FROM ResultantMorphology WHERE Id = %1").arg(row)).toInt(),
                 source->resultantMorphologies().at(k)->morphology()->id());
    }
    QCOMPARE(scalar(db2.get(), QStringLiteral("SELECT COUNT(*) FROM Morphology WHERE Name = 'Two heads, edited'")).toInt(), 1);
}

void TestExperiment::editedSpeciesIsWritten()
{
    auto db = openScratch(QStringLiteral("species.dat"));
    QVERIFY(db);
    std::unique_ptr<Experiment> experiment(buildExperiment(db.get()));
    const int id = experiment->submit(db.get());
    Experiment loaded(id, db.get());
    loaded.species()->setName(QStringLiteral("D. japonica"));
    loaded.publication()->setYear(1999);
    // Returning the same id shows that the experiment was updated and not inserted again; the
    // single Species row shows the same for the record it refers to.
    QCOMPARE(loaded.submit(db.get()), id);
    QCOMPARE(count(db.get(), "Species"), 1);
    QCOMPARE(scalar(db.get(), QStringLiteral("SELECT Name FROM Species")).toString(), QStringLiteral("D. japonica"));
    QCOMPARE(scalar(db.get(), QStringLiteral("SELECT Year FROM Publication")).toInt(), 1999);
}

void TestExperiment::submitToSecondDatabase()
{
    auto db = openScratch(QStringLiteral("first.dat"));
    QVERIFY(db);
    std::unique_ptr<Experiment> experiment(buildExperiment(db.get()));
    const int id = experiment->submit(db.get());
    Experiment loaded(id, db.get());
    // The experiment loaded from the first file is still alive here, so the type catalogue must
    // not be reloaded.
    auto second = openScratch(QStringLiteral("second.dat"), false);
    QVERIFY(second);
    const int secondId = loaded.submit(second.get());
    QVERIFY(secondId > 0);
    // The ids of the first file mean nothing in the second, so the whole tree has to be inserted
    // there. The counts match because the wild type in the first file is used by the tree's leaf
    // and is written along with the three outcome morphologies.
    QCOMPARE(rowCounts(second.get()), rowCounts(db.get()));

    auto reread = reopen(QStringLiteral("second.dat"));
    Experiment fromSecond(secondId, reread.get());
    compareExperiments(experiment.get(), &fromSecond);
}

void TestExperiment::deepFailureRollsBackWholeTree()
{
    auto db = openScratch(QStringLiteral("fail.dat"));
    QVERIFY(db);
    std::unique_ptr<Experiment> experiment(buildExperiment(db.get()));
    QVERIFY(experiment->submit(db.get()) > 0);

    // A morphology whose row vanished: its update succeeds, the outcome row
    // that names it breaks the foreign key at the deepest level.
    auto* gone = new Morphology();
    gone->setName(QStringLiteral("Gone"));
    // The submit gives the object an id that it keeps when the row is deleted behind its back, so
    // it still looks stored.
    QVERIFY(gone->submit(db.get()) > 0);
    db->exec(QStringLiteral("DELETE FROM Morphology WHERE Id = %1").arg(gone->id()));

    // These edits would succeed on their own. They touch the experiment, its species and its
    // drugs, so a partial rollback would leave at least one of them in the dump.
    experiment->setName(QStringLiteral("Renamed"));
    experiment->species()->setName(QStringLiteral("Renamed species"));
    experiment->addDrug(drug(QStringLiteral("New drug")));
    experiment->resultSets().last()->addResultantMorphology(gone);
    // Taken after the morphology row was deleted, so that deletion doesn't count as a difference.
    const QString before = dump(db.get());
    const int logged = test::logLines().size();

    experiment->submit(db.get());
    // A depth of 0 shows that the nested transactions were all closed, not just the innermost one.
    QCOMPARE(db->transactionDepth(), 0);
    QCOMPARE(dump(db.get()), before);
    QCOMPARE(scalar(db.get(), QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // One entry per failed level: the outcome, its result set, the experiment.
    const QStringList errors =
        test::logLines().mid(logged).filter(QStringLiteral("DBElementData:endSubmit: error: "));
    QCOMPARE(errors.size(), 3);
    // The deepest level fails first, so the first entry carries the database's own text about the
    // foreign key.
    QVERIFY(errors.first().contains(QStringLiteral("FOREIGN KEY")));
}

void TestExperiment::failedEraseRollsBack()
{
    auto db = openScratch(QStringLiteral("failerase.dat"));
    QVERIFY(db);
    std::unique_ptr<Experiment> experiment(buildExperiment(db.get()));
    const int id = experiment->submit(db.get());
    // RAISE(ABORT) makes the delete statement fail. The condition limits it to the outcomes of the
    // last result set, and its id is known only after the submit.
    db->exec(QStringLiteral("CREATE TRIGGER keepOutcome BEFORE DELETE ON ResultantMorphology "
                                   "WHEN OLD.ResultSet = %1 BEGIN SELECT RAISE(ABORT, 'kept'); END;")
                        .arg(experiment->resultSets().last()->id()));
    const QString before = dump(db.get());
    const int logged = test::logLines().size();

    Experiment loaded(id, db.get());
    QVERIFY(!loaded.erase());
    QCOMPARE(db->transactionDepth(), 0);
    QCOMPARE(dump(db.get()), before);
    QCOMPARE(scalar(db.get(), QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // The result set and the experiment erase child lists; both log.
    QCOMPARE(test::logLines().mid(logged).filter(QStringLiteral("DBElementData:endErase: error")).size(), 2);
}

void TestExperiment::destroyingParentKeepsRemovedRow()
{
    auto db = openScratch(QStringLiteral("keep.dat"));
    QVERIFY(db);
    std::unique_ptr<Experiment> experiment(buildExperiment(db.get()));
    const int id = experiment->submit(db.get());
    {
        Experiment loaded(id, db.get());
        // Removing the set only takes it out of the list. The experiment then goes out of scope
        // without a submit, and its destructor must not delete the rows.
        QVERIFY(loaded.removeResultSet(loaded.resultSets().first()));
        QCOMPARE(loaded.resultSets().size(), 1);
    }
    // Both sets and all 2 + 1 outcomes are still stored.
    QCOMPARE(count(db.get(), "ResultSet"), 2);
    QCOMPARE(count(db.get(), "ResultantMorphology"), 3);
}

void TestExperiment::submitWithoutDatabase()
{
    std::unique_ptr<Experiment> experiment(buildExperiment(nullptr));
    // Without a database submit returns 0 and assigns no id. Child records can be submitted by
    // themselves and must refuse in the same way.
    QCOMPARE(experiment->submit(nullptr), 0);
    QCOMPARE(experiment->id(), 0);
    QCOMPARE(experiment->resultSets().first()->submit(nullptr), 0);
    QCOMPARE(experiment->species()->submit(nullptr), 0);
}

void TestExperiment::missingReferencesLoadEmpty()
{
    auto db = openScratch(QStringLiteral("missing.dat"));
    QVERIFY(db);
    // A new experiment without references writes NULL and loads empty records.
    Experiment bare;
    bare.setName(QStringLiteral("Bare"));
    const int id = bare.submit(db.get());
    QVERIFY(id > 0);
    Experiment loaded(id, db.get());
    QCOMPARE(loaded.name(), QStringLiteral("Bare"));
    // The reference is an object even when the column is NULL, so callers can use it without a
    // null check. Its root is null, however, unlike that of a newly made manipulation.
    QVERIFY(loaded.manipulation());
    QVERIFY(!loaded.manipulation()->root());
    QVERIFY(loaded.species()->name().isEmpty());
    QCOMPARE(loaded.publication()->year(), 0);
    // The one experiment in this file has another id, so no row matches. Loading still gives a
    // usable object with an empty name and no result sets.
    Experiment absent(999, db.get());
    QVERIFY(absent.name().isEmpty());
    QVERIFY(absent.resultSets().isEmpty());
}

// Generates a main function with a core application and no GUI. The moc include that follows is
// needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestExperiment)
#include "tst_experiment.moc"
