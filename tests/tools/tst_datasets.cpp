// The bundled datasets: the committed files under datasets/ are what the
// builder writes from the model texts, and their content holds together
// (types, experiments with publications, result frequencies, stable
// simulation settings, search 1 with its model and population).

#include "db/DB.h"
#include "model/Model.h"
#include "model/ModelProd.h"
#include "records/Drug.h"
#include "records/Experiment.h"
#include "records/ExperimentDrug.h"
#include "records/ExperimentRNAi.h"
#include "records/Individual.h"
#include "records/Manipulation.h"
#include "records/Morphology.h"
#include "records/ManipulationAction.h"
#include "records/Publication.h"
#include "records/RNAi.h"
#include "records/ResultSet.h"
#include "records/ResultantMorphology.h"
#include "records/Search.h"
#include "records/SearchExperiment.h"
#include "records/SimParams.h"
#include "records/Species.h"
#include "records/TypeCatalogue.h"
#include "sim/Evaluator.h"
#include "sim/MorphologyTranslator.h"
#include "sim/Simulator.h"
#include "sim/Worm.h"
#include "tests/support/TestSupport.h"
#include "tools/datasets/DatasetBuilder.h"

#include <QFile>
#include <QRegularExpression>
#ifdef QT_SVG_LIB
#include <QSvgRenderer>
#endif
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace Vermalia;

// Builds every bundled dataset once into a temporary directory and then checks those fresh files
// from several sides: against the committed copies, for sound content, by evaluating models on
// them, and by importing and rewriting them. initTestCase fills the directory that the other tests
// read, so nothing else runs if the build fails. Most tests run once per dataset name, supplied by
// their _data function. Tests that open a database first reload the shared TypeCatalogue from it,
// then keep their record objects in an inner block so that these are gone before the database
// closes.
class TestDatasets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void committedFilesMatchTheBuilder_data();
    void committedFilesMatchTheBuilder();
    void datasetContentHoldsTogether_data();
    void datasetContentHoldsTogether();
    void everyExperimentTestsSomething_data();
    void everyExperimentTestsSomething();
    void joinedPiecesTouch();
    void validationExperimentsTestSomething_data();
    void validationExperimentsTestSomething();
    void shownModelsReproduce_data();
    void shownModelsReproduce();
    void importedSearchRebuildsTheFile_data();
    void importedSearchRebuildsTheFile();
    void pictureShowsTheModel_data();
    void pictureShowsTheModel();
    void modelFileErrorsNameTheLine();

private:
    // Holds the built files and the extra files some tests write. QTemporaryDir deletes the
    // directory with the test object, so the source tree stays untouched.
    QTemporaryDir scratch;
};

// Gives a test one row per gallery dataset. The column must stay called "name", because the tests
// fetch it by that text.
static void addNameRows()
{
    QTest::addColumn<QString>("name");
    const QStringList names = Datasets::galleryNames();
    for (const QString& name : names)
        QTest::newRow(qPrintable(name)) << name;
}

void TestDatasets::initTestCase()
{
    QVERIFY(!test::sourceDir().isEmpty());
    QVERIFY(scratch.isValid());
    const Datasets::BuildResult result =
        Datasets::buildGallery(test::sourcePath(QStringLiteral("tools/datasets/models")), scratch.path(), false);
    QVERIFY2(result.ok, qPrintable(result.message));
}

void TestDatasets::committedFilesMatchTheBuilder_data()
{
    addNameRows();
}

// Row by row, so a difference names the table and the row.
void TestDatasets::committedFilesMatchTheBuilder()
{
    QFETCH(QString, name);
    const QStringList built = Datasets::dumpTables(scratch.filePath(name + QStringLiteral(".dat")));
    const QStringList committed =
        Datasets::dumpTables(test::sourcePath(QStringLiteral("datasets/%1.dat").arg(name)));
    // Two empty dumps would compare as equal, so a dump that read nothing has to fail here.
    QVERIFY(!built.isEmpty());
    // The common rows are compared before the sizes, so that a missing row shows up as the first
    // differing line and not just as a wrong count. With 100 committed and 101 built rows, an
    // extra row in the middle fails at its own index; an extra last row passes the loop and is
    // caught by the size check.
    for (int i = 0; i < std::min(built.size(), committed.size()); ++i)
        QCOMPARE(committed[i], built[i]);
    QCOMPARE(committed.size(), built.size());
}

void TestDatasets::datasetContentHoldsTogether_data()
{
    addNameRows();
}

void TestDatasets::datasetContentHoldsTogether()
{
    QFETCH(QString, name);
    DB db;
    QCOMPARE(db.open(scratch.filePath(name + QStringLiteral(".dat")), false), 0);
    // The catalogue is one instance for the whole process, so without the reload it could still
    // hold the types of the file an earlier row opened.
    TypeCatalogue::reload(&db);
    QCOMPARE(TypeCatalogue::instance()->regionTypes().size(), 3);
    {
        // The records in this block are built on db, so the block must end before db.close().
        Morphology first(1, &db);
        QCOMPARE(first.name(), QStringLiteral("Wild type"));
        QCOMPARE(first.regions().size(), 3);

        std::unique_ptr<Search> search(new Search(1, &db, true));
        const SimParams* sim = search->simParams();
        QCOMPARE(sim->numMorphogens, 3);
        QVERIFY(sim->dimX > 0 && sim->dimY > 0 && sim->dt > 0);
        QVERIFY(search->experiments().size() >= 12);

        // Collected over all experiments of the search: one join and one irradiation anywhere in
        // it are enough.
        bool join = false;
        bool irradiation = false;
        for (const SearchExperiment* searchExperiment : search->experiments()) {
            const Experiment* experiment = searchExperiment->experiment();
            const QString what = experiment->name();
            QVERIFY2(experiment->publication()->url().startsWith(QLatin1String("https://")), qPrintable(what));
            QVERIFY2(!experiment->publication()->title().isEmpty(), qPrintable(what));
            QVERIFY2(!experiment->species()->name().isEmpty(), qPrintable(what));
            QVERIFY2(!experiment->resultSets().isEmpty(), qPrintable(what));
            for (const ResultSet* set : experiment->resultSets()) {
                // The frequencies of one result set are shares of a whole. The sum is compared
                // with a tolerance because decimal fractions are inexact in binary: ten times 0.1
                // adds up to slightly less than 1. A set without any morphology sums to 0 and
                // fails too.
                double sum = 0.0;
                for (const ResultantMorphology* result : set->resultantMorphologies())
                    sum += result->frequency();
                QVERIFY2(qAbs(sum - 1.0) < 1e-9, qPrintable(what));
            }
            for (const ManipulationAction* action : experiment->manipulation()->actions()) {
                join = join || action->kind() == ManipulationAction::KindJoin;
                irradiation = irradiation || action->kind() == ManipulationAction::KindIrradiation;
            }
        }
        QVERIFY(join);
        QVERIFY(irradiation);

        // Individual 1 is the model shown; its fastest diffusion keeps the
        // explicit scheme stable at the dataset's time step.
        Individual shown(1, &db);
        // The check for products matters as much as the one for the model: with an empty list the
        // stability loop below would pass without testing anything.
        QVERIFY(shown.model() && !shown.model()->products.isEmpty());
        QString message;
        QVERIFY2(shown.model()->checkInvariants(&message), qPrintable(message));
        // In an explicit step a cell passes dt * dif to each of its four neighbours and keeps 1 -
        // 4 * dt * dif, which must stay positive or the values can oscillate and grow. With dt =
        // 0.5, a dif of 0.4 gives 0.8 and passes, while 0.5 gives 1.0 and fails.
        for (const ModelProd* product : shown.model()->products)
            QVERIFY(sim->dt * 4.0 * product->dif < 1.0);
        QVERIFY(!search->individuals().isEmpty());
        QVERIFY(!search->demes().isEmpty());
    }
    db.close();
}

void TestDatasets::everyExperimentTestsSomething_data()
{
    addNameRows();
}

// The network that does nothing keeps every piece as it was cut: it must
// fail every experiment, and no two experiments may start from the same
// piece with the same treatments and target (irradiation is passed through,
// so it does not tell experiments apart).
void TestDatasets::everyExperimentTestsSomething()
{
    QFETCH(QString, name);
    DB db;
    QCOMPARE(db.open(scratch.filePath(name + QStringLiteral(".dat")), false), 0);
    TypeCatalogue::reload(&db);
    {
        std::unique_ptr<Search> search(new Search(1, &db, true));
        Model nothing;
        QVERIFY(nothing.fromString(QStringLiteral("(0 -1 0 0 0|1 -2 0 0 0|2 -3 0 0 0|3 0 0 0 0*)")));
        Evaluator evaluator(search.get());
        evaluator.setThreadCount(2);
        QList<EvaluationTerm> terms;
        // The total error is ignored; the test needs the separate terms that calcError puts into
        // the list.
        evaluator.calcError(nothing, Evaluator::defaultMaxError, &terms);
        int experiments = 0;
        QStringList signatures;
        for (const EvaluationTerm& term : terms) {
            // The list also holds a term that belongs to no experiment, the wild type, which a
            // network that does nothing may well satisfy.
            if (!term.isExperiment)
                continue;
            ++experiments;
            QVERIFY2(term.distance + term.penalty > 0.1, qPrintable(term.name));
            // term.index is the position in the search's own experiment list, which leads from a
            // score back to its treatments and target.
            const Experiment* experiment = search->experiments().at(term.index)->experiment();
            QStringList treatments;
            for (const ExperimentRNAi* rnai : experiment->rnaiTreatments())
                treatments << rnai->rnai()->name();
            for (const ExperimentDrug* drug : experiment->drugTreatments())
                treatments << drug->drug()->name();
            // The distance stands in for the starting piece: an unchanged piece scores the same
            // against the same target. Seventeen significant digits tell any two different doubles
            // apart, so equal text means an equal distance. A distance of 0.25 to a target T under
            // treatments a and b gives "0.25/T/a,b".
            const QString signature = QString::number(term.distance, 'g', 17) + QLatin1Char('/')
                                      + experiment->resultSets().first()->resultantMorphologies().first()->morphology()->name()
                                      + QLatin1Char('/') + treatments.join(QLatin1Char(','));
            // Checked before the signature is added, or each experiment would find itself.
            QVERIFY2(!signatures.contains(signature), qPrintable(term.name));
            signatures << signature;
        }
        // Without this count, an experiment that produced no term would go unnoticed and the loop
        // would still pass.
        QCOMPARE(experiments, search->experiments().size());
    }
    db.close();
}

void TestDatasets::validationExperimentsTestSomething_data()
{
    addNameRows();
}

// Search 2 holds at least twelve validation experiments, none of them also a
// training experiment; they name the treatments in search 1's order (so each
// blocks the same product), and the do-nothing network fails every one.
void TestDatasets::validationExperimentsTestSomething()
{
    QFETCH(QString, name);
    DB db;
    QCOMPARE(db.open(scratch.filePath(name + QStringLiteral(".dat")), false), 0);
    TypeCatalogue::reload(&db);
    {
        std::unique_ptr<Search> training(new Search(1, &db, false));
        std::unique_ptr<Search> validation(new Search(2, &db, false));
        QVERIFY(validation->experiments().size() >= 12);
        // Search 2 only supplies experiments to score against; it carries no population of its
        // own.
        QVERIFY(validation->individuals().isEmpty());
        // List equality includes the order, so the same names in another order fail. That is
        // intended, since the position of a name decides which product its treatment blocks.
        QCOMPARE(validation->drugNames(), training->drugNames());
        QCOMPARE(validation->rnaiNames(), training->rnaiNames());
        QStringList trainingNames;
        for (const SearchExperiment* entry : training->experiments())
            trainingNames << entry->experiment()->name();
        Model nothing;
        QVERIFY(nothing.fromString(Evaluator::doNothingModelText()));
        Evaluator evaluator(validation.get());
        evaluator.setThreadCount(2);
        QList<EvaluationTerm> terms;
        evaluator.calcError(nothing, Evaluator::defaultMaxError, &terms);
        int experiments = 0;
        for (const EvaluationTerm& term : terms) {
            if (!term.isExperiment)
                continue;
            ++experiments;
            // Overlap is detected by name alone, so the experiment names must stay distinct
            // between the two searches.
            QVERIFY2(!trainingNames.contains(term.name), qPrintable(term.name));
            // The comparison is strict: a term exactly at the bound does not count as failed by
            // the do-nothing network.
            QVERIFY2(term.value() > EvaluationTerm::reproducedBound, qPrintable(term.name));
        }
        QCOMPARE(experiments, validation->experiments().size());
    }
    db.close();
}

// A joined head and tail piece that do not touch would regenerate as two
// separate fragments: the joined worm must be one piece, its head region
// linked to its tail region.
void TestDatasets::joinedPiecesTouch()
{
    DB db;
    QCOMPARE(db.open(scratch.filePath(QStringLiteral("8.dat")), false), 0);
    TypeCatalogue::reload(&db);
    {
        std::unique_ptr<Search> search(new Search(1, &db, true));
        Experiment* joined = nullptr;
        for (SearchExperiment* entry : search->experiments()) {
            // The experiment is found by its exact name in the dataset. Renaming it there leaves
            // joined null and fails the check after the loop.
            if (entry->experiment()->name() == QLatin1String("Head joined to a tail piece"))
                joined = entry->experiment();
        }
        QVERIFY(joined);
        Simulator simulator(joined, *search);
        Model nothing;
        QVERIFY(nothing.fromString(Evaluator::doNothingModelText()));
        // The model has to be loaded before manipulate() is called. No simulation step follows, so
        // the worm read below is the one the cut and join produced, before any regrowth.
        QVERIFY(simulator.loadModel(nothing).ok);
        simulator.manipulate();
        std::unique_ptr<Morphology> pieces(MorphologyTranslator::wormToMorphology(*simulator.resultWorm()));
        // Both counts are needed: two pieces lying apart would also give two regions, but no link
        // between them.
        QCOMPARE(pieces->regions().size(), 2);
        QCOMPARE(pieces->links().size(), 1);
    }
    db.close();
}

void TestDatasets::shownModelsReproduce_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("reproduced");
    // The ladder and model 8 as the README's table counts them (experiments
    // only; the wild-type term is not among them).
    const QList<QPair<const char*, int>> rows = {{"3A", 4}, {"3B", 0}, {"3C", 0}, {"3D", 3},
                                                  {"3E", 4}, {"3F", 4}, {"8", 12}};
    for (const auto& row : rows)
        QTest::newRow(row.first) << QString::fromLatin1(row.first) << row.second;
}

// Individual 1 of each file reproduces the experiments the table claims; for
// model 8 that is every one, the wild type kept as well.
void TestDatasets::shownModelsReproduce()
{
    QFETCH(QString, name);
    QFETCH(int, reproduced);
    DB db;
    QCOMPARE(db.open(scratch.filePath(name + QStringLiteral(".dat")), false), 0);
    TypeCatalogue::reload(&db);
    {
        std::unique_ptr<Search> search(new Search(1, &db, true));
        Individual shown(1, &db);
        QVERIFY(shown.model());
        Evaluator evaluator(search.get());
        // Uses the machine's threads, but at least two even where only one is reported.
        evaluator.setThreadCount(std::max(2, QThread::idealThreadCount()));
        evaluator.setFastMode(true);
        QList<EvaluationTerm> terms;
        evaluator.calcError(*shown.model(), Evaluator::defaultMaxError, &terms);
        int count = 0;
        QStringList failed;
        for (const EvaluationTerm& term : terms) {
            // Terms that are no experiment fall through both branches, so they neither raise the
            // count nor appear among the failures.
            if (term.isExperiment && term.isReproduced())
                ++count;
            else if (term.isExperiment)
                failed << term.name;
        }
        // On a mismatch the message lists the experiments that were not reproduced, which shows
        // where the count went wrong.
        QVERIFY2(count == reproduced, qPrintable(failed.join(QStringLiteral(", "))));
        // Runs only when the expected count covers the whole search, as 12 does for model 8. The
        // wild-type term is expected first in the list and must be reproduced as well; a row such
        // as 3D with 3 skips this.
        if (reproduced == search->experiments().size())
            QVERIFY(!terms.isEmpty() && !terms.first().isExperiment && terms.first().isReproduced());
    }
    db.close();
}

void TestDatasets::importedSearchRebuildsTheFile_data()
{
    addNameRows();
}

// A dataset read back as a search and written again is the same file, row by
// row: the import keeps every individual's row id, parents and population.
void TestDatasets::importedSearchRebuildsTheFile()
{
    QFETCH(QString, name);
    const QString built = scratch.filePath(name + QStringLiteral(".dat"));
    Datasets::GalleryModel imported;
    QString message;
    QVERIFY2(Datasets::importSearch(built, &imported, &message), qPrintable(message));
    QCOMPARE(imported.shown, imported.individuals.size());
    // Written under a second name, so the built file stays intact for the comparison and for the
    // other tests.
    const QString again = scratch.filePath(name + QStringLiteral("-again.dat"));
    const Datasets::BuildResult result = Datasets::writeDataset(again, imported);
    QVERIFY2(result.ok, qPrintable(result.message));
    const QStringList original = Datasets::dumpTables(built);
    const QStringList rebuilt = Datasets::dumpTables(again);
    QVERIFY(!original.isEmpty());
    for (int i = 0; i < std::min(original.size(), rebuilt.size()); ++i)
        QCOMPARE(rebuilt[i], original[i]);
    QCOMPARE(rebuilt.size(), original.size());
}

void TestDatasets::pictureShowsTheModel_data()
{
    addNameRows();
}

// The layout depends on the Graphviz version, so the picture is checked for
// what it must show: one node per product of the dot text.
void TestDatasets::pictureShowsTheModel()
{
    QFETCH(QString, name);
    const QString dotText = Datasets::datasetDotText(scratch.filePath(name + QStringLiteral(".dat")));
    QVERIFY(dotText.startsWith(QLatin1String("digraph G {")));
    // Counts node statements only: the number must follow a semicolon and stand directly before
    // the label. In an edge such as ";1 -> 2 [label=", the 1 is followed by an arrow and the 2 has
    // no semicolon before it, so neither counts.
    const int nodes = dotText.count(QRegularExpression(QStringLiteral("(^|;)\\d+ \\[label=")));
    // Keeps the final comparison from passing with zero nodes on both sides.
    QVERIFY(nodes >= 4);

    // The picture is the committed one, while the dot text comes from the freshly built file, so a
    // picture left behind after a model gained or lost a product fails.
    QFile svg(test::sourcePath(QStringLiteral("datasets/%1.svg").arg(name)));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    const QByteArray bytes = svg.readAll();
#ifdef QT_SVG_LIB
    // Qt SVG is optional in the build; without it only the node count is checked.
    QSvgRenderer renderer(bytes);
    QVERIFY(renderer.isValid());
#endif
    // Graphviz marks the group of each node with this class and edges with another, so the text
    // count equals the number of drawn nodes.
    QCOMPARE(QString::fromUtf8(bytes).count(QStringLiteral("class=\"node\"")), nodes);
}

void TestDatasets::modelFileErrorsNameTheLine()
{
    QFile file(scratch.filePath(QStringLiteral("bad.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The reader has to get through the first two lines and stop at the third, so a number that
    // merely counted from the start or the end would not match.
    file.write("search\tx\nindividual\t0.5\t1\t0\t0\t(0 -1 1 1 0*)\ngeneration\t0\t0\t0\t2:0:0\n");
    // Closing flushes the buffered text to disk before the reader opens the file by its name.
    file.close();
    Datasets::GalleryModel model;
    QString message;
    QVERIFY(!Datasets::readGalleryModel(file.fileName(), &model, &message));
    // Only the end is compared, because the text before it may hold the temporary path. The
    // leading colon makes the number exact: ":13: bad value" would not match.
    QVERIFY2(message.endsWith(QLatin1String(":3: bad value")), qPrintable(message));
}

QTEST_MAIN(TestDatasets)
#include "tst_datasets.moc"
