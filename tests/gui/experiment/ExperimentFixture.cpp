/*
 * Builds a small scratch database for experiment tests and offers short queries on its contents.
 * The constructor creates and opens the dataset, loads the type catalogue from it, then stores the
 * independent records and finally an experiment that refers to them by id. That order matters,
 * because the experiment loads its parts from the ids saved just before. Tests should look at ok
 * before relying on the ids. Scratch settings are set up separately and must be in place before
 * code reads QSettings.
 */
#include "tests/gui/experiment/ExperimentFixture.h"

#include "tests/support/TestSupport.h"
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
#include "records/Region.h"
#include "records/ResultSet.h"
#include "records/ResultantMorphology.h"
#include "records/Species.h"
#include "records/TypeCatalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QSqlQuery>

namespace Vermalia {
namespace test {

namespace {

// Takes ownership of record and deletes it after submitting, so the caller's pointer is dead
// afterwards. The value from submit() is kept as the record's id, with 0 treated as failure by the
// constructor.
template <typename Record>
int store(DB* db, Record* record)
{
    std::unique_ptr<Record> owned(record);
    return owned->submit(db);
}

// Returns a record that the caller owns, normally by passing it straight to store(); publication()
// works the same way.
template <typename Record>
Record* named(const QString& name)
{
    auto* record = new Record;
    record->setName(name);
    return record;
}

Publication* publication(const QString& title, const QString& url, int year)
{
    auto* record = new Publication;
    record->setTitle(title);
    record->setUrl(url);
    record->setYear(year);
    return record;
}

} // namespace

void useScratchSettings()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmark"));
    QCoreApplication::setApplicationName(QStringLiteral("VermalianModels"));
    // Both this and the path must precede the clear() below, so that the default QSettings opened
    // there is the scratch file and not a user's settings.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QDir::currentPath() + QStringLiteral("/settings"));
    QSettings().clear();
}

ExperimentFixture::ExperimentFixture(const QString& path)
{
    // ok is assigned only on the last line of the constructor, so after this or the next early
    // return it keeps its initial value.
    if (!createScratchDataset(path, true))
        return;
    db = std::make_unique<DB>();
    if (db->open(path, false) != DB::Opened)
        return;
    // Comes before the first use of the catalogue, so the default morphologies are built from this
    // database's types.
    TypeCatalogue::reload(db.get());
    TypeCatalogue* catalogue = TypeCatalogue::instance();

    std::unique_ptr<Morphology> wild(catalogue->defaultMorphology(db.get()));
    wildTypeId = wild->id();
    Morphology* shortWorm = catalogue->buildDefaultMorphology();
    shortWorm->setName(QStringLiteral("Short"));
    // Changes one parameter of the first region so that "Short" differs from the default shape in
    // more than its name.
    shortWorm->regions().first()->setParam(0, 40.0);
    shortId = store(db.get(), shortWorm);

    auto* cut = new Manipulation(db.get());
    cut->setName(QStringLiteral("Cut"));
    // "Cut" has one removal after its root, whereas "Intact" below is stored without any action.
    cut->insertRemoveAfter(cut->root());
    cutId = store(db.get(), cut);
    auto* intact = new Manipulation(db.get());
    intact->setName(QStringLiteral("Intact"));
    intactId = store(db.get(), intact);

    paperId = store(db.get(), publication(QStringLiteral("Head regeneration"),
                                          QStringLiteral("https://example.org/head"), 2001));
    // Stored without a URL, so tests have a publication of each sort.
    bookId = store(db.get(), publication(QStringLiteral("Tail regeneration"), QString(), 1999));
    speciesId = store(db.get(), named<Species>(QStringLiteral("Schmidtea mediterranea")));
    otherSpeciesId = store(db.get(), named<Species>(QStringLiteral("Dugesia japonica")));
    alphaId = store(db.get(), named<Drug>(QStringLiteral("Alpha")));
    betaId = store(db.get(), named<Drug>(QStringLiteral("Beta")));
    rnaiId = store(db.get(), named<RNAi>(QStringLiteral("smedwi-1")));

    auto* experiment = new Experiment;
    experiment->setName(QStringLiteral("Stored"));
    // Loads a new object by id, as store() has already deleted the original; the other parts below
    // do the same.
    experiment->setManipulation(new Manipulation(cutId, db.get()));
    experiment->setPublication(new Publication(paperId, db.get()));
    experiment->setSpecies(new Species(speciesId, db.get()));
    // The start and end times belong to the returned link between experiment and drug, not to the
    // drug itself.
    ExperimentDrug* treatment = experiment->addDrug(new Drug(alphaId, db.get()));
    treatment->setStartTime(1.0);
    treatment->setEndTime(3.0);
    experiment->addRNAi(new RNAi(rnaiId, db.get()));
    ResultSet* set = experiment->addResultSet();
    set->setNum(10);
    set->setRegenPeriod(7.0);
    set->addResultantMorphology(new Morphology(wildTypeId, db.get()))->setFrequency(1.0);
    // Only the experiment is submitted here; its treatments and result set have no store() call of
    // their own.
    experimentId = store(db.get(), experiment);

    // The wild type must have id 1 exactly, while for the other records a non-zero id is enough.
    ok = wildTypeId == 1 && shortId && cutId && intactId && paperId && bookId && speciesId && otherSpeciesId
         && alphaId && betaId && rnaiId && experimentId;
}

ExperimentFixture::~ExperimentFixture() = default;

int ExperimentFixture::count(const QString& table) const
{
    // The table name is joined into the SQL unchanged, so it must be a plain identifier. An empty
    // result from scalar() turns into 0.
    return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

// Gives the first column of the first row as text. A missing query object, a result without rows
// and an SQL NULL all come back as an empty string.
QString ExperimentFixture::scalar(const QString& sql) const
{
    std::unique_ptr<QSqlQuery> query(db->exec(sql));
    return query && query->next() ? query->value(0).toString() : QString();
}

} // namespace test
} // namespace Vermalia
