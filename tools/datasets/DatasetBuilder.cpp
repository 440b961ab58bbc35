/*
 * Turns gallery models into SQLite dataset files and reads such files back. A build goes from a
 * model's text through writeDataset(), which stores schema, type tables, experiments and then the
 * two searches, to datasetDotText(), which reopens the finished file, and writeSvg(), which pipes
 * the result through Graphviz. Row ids tie the parts together: search 1 and Individual 1 are
 * looked up by number, so the writing order and an empty starting file both matter. importSearch()
 * goes the other way and undoes the renumbering that writeSearch() applies to individuals. Each
 * function that reads or writes a dataset opens its own connection.
 */
#include "tools/datasets/DatasetBuilder.h"

#include "db/DB.h"
#include "db/Schema.h"
#include "model/Model.h"
#include "model/ModelDot.h"
#include "records/Deme.h"
#include "records/Drug.h"
#include "records/Experiment.h"
#include "records/Generation.h"
#include "records/Individual.h"
#include "records/RNAi.h"
#include "records/Search.h"
#include "records/SearchParams.h"
#include "records/SimParams.h"
#include "records/TypeCatalogue.h"
#include "tools/datasets/ExperimentDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSaveFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVector>

#include <algorithm>
#include <memory>

namespace Vermalia {
namespace Datasets {

namespace {

// The result stays a failure because BuildResult starts with ok false; only success() sets it.
BuildResult failure(const QString& message)
{
    BuildResult result;
    result.message = message;
    return result;
}

BuildResult success()
{
    BuildResult result;
    result.ok = true;
    return result;
}

// The text carries no time zone, so Qt reads it as local time. Setting the spec afterwards
// relabels it as UTC without shifting the clock: 10:00 stays 10:00.
QDateTime parseDate(const QString& text)
{
    QDateTime time = QDateTime::fromString(text, Search::dateFormat());
    time.setTimeSpec(Qt::UTC);
    return time;
}

// Derives a generation's minimum, maximum and mean values from its members, so they must all have
// been added. bestComp is the complexity of the member with the lowest error, with ties going to
// the simpler one, and need not equal minComp. For (error, complexity) pairs (0.3, 4), (0.1, 7)
// and (0.1, 6), bestComp is 6 but minComp is 4.
void fillStatistics(Generation* generation)
{
    const QList<Individual*>& members = generation->individuals();
    // An empty generation keeps the statistics it was created with; going on would take the first
    // of no members and divide by zero.
    if (members.isEmpty())
        return;
    double errorSum = 0.0;
    double compSum = 0.0;
    const Individual* best = members.first();
    generation->minError = generation->maxError = best->error();
    generation->minComp = generation->maxComp = best->complexity();
    // Summed from the smallest, so the mean does not depend on the order in
    // which the members were listed.
    QVector<double> errors;
    for (const Individual* individual : members)
        errors.append(individual->error());
    std::sort(errors.begin(), errors.end());
    for (const double error : errors)
        errorSum += error;
    for (const Individual* individual : members) {
        compSum += individual->complexity();
        generation->minError = std::min(generation->minError, individual->error());
        generation->maxError = std::max(generation->maxError, individual->error());
        generation->minComp = std::min(generation->minComp, double(individual->complexity()));
        generation->maxComp = std::max(generation->maxComp, double(individual->complexity()));
        if (individual->error() < best->error()
            || (individual->error() == best->error() && individual->complexity() < best->complexity()))
            best = individual;
    }
    generation->meanError = errorSum / members.size();
    generation->meanComp = compSum / members.size();
    generation->bestComp = best->complexity();
}

// Search 1 of the dataset: settings, every experiment, the individuals in
// file order (so Individual 1 is the model shown) and the population.
bool writeSearch(DB* db, const GalleryModel& gallery, const QList<int>& experimentIds, QString* message)
{
    Search search;
    search.setName(gallery.searchName);
    search.setRandSeed(gallery.seed);
    search.setStartTime(parseDate(gallery.started));
    search.setEndTime(parseDate(gallery.ended));
    auto* searchParams = new SearchParams();
    searchParams->name = gallery.searchParamsName;
    searchParams->numDemes = gallery.numDemes;
    searchParams->demesSize = gallery.demesSize;
    searchParams->migrationPeriod = gallery.migrationPeriod;
    searchParams->saveIndividuals = gallery.saveIndividuals;
    search.setSearchParams(searchParams);
    // sharedSimParams() allocates a new object per call, so both searches store equal settings
    // without sharing a pointer.
    search.setSimParams(sharedSimParams());
    for (int id : experimentIds)
        search.addExperiment(new Experiment(id, db));

    // Stored in storing order (the shown model first), so a file position
    // maps to the row id that the individual gets.
    const QList<int> order = gallery.storingOrder();
    // Complete before any individual is built, because a parent may be stored after its child: the
    // shown model takes row 1 even though its parents come earlier in the file. A storing order of
    // 3, 1, 2 gives position 3 row 1, position 1 row 2 and position 2 row 3.
    QHash<int, int> rowOf;
    for (int i = 0; i < order.size(); ++i)
        rowOf.insert(order[i], i + 1);
    QHash<int, Individual*> individuals;
    // Positions count from 1, the list from 0.
    for (int position : order) {
        const GalleryIndividual& source = gallery.individuals[position - 1];
        auto* model = new Model();
        if (!model->fromString(source.model) || !model->checkInvariants(message)) {
            // No Individual holds the model yet, so it has to be freed here.
            delete model;
            *message = QStringLiteral("individual %1: bad model text %2").arg(position).arg(*message);
            return false;
        }
        auto* individual = new Individual(model);
        individual->setComplexity(model->complexity());
        individual->setError(source.error);
        individual->setSimTime(source.simTime);
        // The gallery writes 0 for "no parent", the record takes -1. Other values change from file
        // positions to row ids: with the storing order 3, 1, 2, parent 2 becomes row 3.
        individual->setParents(source.parent1 > 0 ? rowOf.value(source.parent1) : -1,
                               source.parent2 > 0 ? rowOf.value(source.parent2) : -1);
        individuals.insert(position, individual);
        search.addIndividual(individual);
    }

    QList<Deme*> demes;
    // source.deme below indexes this list from 0, so every deme that a generation names must exist
    // before the generations are added.
    for (int d = 0; d < gallery.numDemesUsed(); ++d)
        demes.append(search.addDeme());
    for (const GalleryGeneration& source : gallery.generations) {
        Generation* generation = demes[source.deme]->addGeneration();
        generation->ind = source.ind;
        generation->time = source.time;
        // Members name individuals by file position, not by row id, and the lookup yields the same
        // objects that were added to the search above.
        for (const GalleryMember& member : source.members)
            generation->addIndividual(individuals.value(member.individual), member.rank, member.crowdDist);
        fillStatistics(generation);
    }
    // The id must be 1 because datasetDotText() and importSearch() ask for search 1 by number.
    // That holds only when no search was stored before.
    if (search.submit(db) != 1) {
        *message = QStringLiteral("submitting search 1 failed: %1").arg(db->lastError().text());
        return false;
    }
    return true;
}

// Search 2: the validation experiments with the same simulation settings,
// and no population. No tool selects on it; every tool that scores scores it.
bool writeValidationSearch(DB* db, const QList<int>& experimentIds, QString* message)
{
    Search search;
    search.setName(QStringLiteral("Validation: published outcomes scored, never selected on"));
    auto* searchParams = new SearchParams();
    searchParams->name = QStringLiteral("Validation (no search)");
    search.setSearchParams(searchParams);
    search.setSimParams(sharedSimParams());
    for (int id : experimentIds)
        search.addExperiment(new Experiment(id, db));
    // Id 2 follows from being submitted straight after search 1, so the two calls in
    // writeDataset() cannot change places.
    if (search.submit(db) != 2) {
        *message = QStringLiteral("submitting search 2 failed: %1").arg(db->lastError().text());
        return false;
    }
    return true;
}

} // namespace

BuildResult writeDataset(const QString& datPath, const GalleryModel& model)
{
    // Starting without old rows lets the ids begin at 1, which both search writers check.
    QFile::remove(datPath);
    {
        // Creates an empty file, which SQLite accepts as a database without tables. The inner
        // scope closes this handle before the database opens the same path.
        QFile file(datPath);
        if (!file.open(QIODevice::WriteOnly))
            return failure(QStringLiteral("cannot create %1").arg(datPath));
    }
    DB db;
    if (db.open(datPath, false) != DB::Opened)
        return failure(QStringLiteral("cannot open %1").arg(datPath));
    if (!createDatasetSchema(&db))
        return failure(QStringLiteral("cannot create the schema in %1").arg(datPath));
    // Must come before the experiments: it also reloads the type catalogue, from which
    // writeExperiments() takes the region types of its morphologies.
    if (!writeTypeTables(&db))
        return failure(QStringLiteral("cannot write the type tables of %1").arg(datPath));
    QList<int> validationIds;
    // An empty list stands for a failure of any record, validation experiments included, so
    // validationIds needs no check of its own.
    const QList<int> experimentIds = writeExperiments(&db, &validationIds);
    if (experimentIds.isEmpty())
        return failure(QStringLiteral("cannot write the experiments of %1: %2")
                           .arg(datPath, db.lastError().text()));
    QString message;
    // The || stops at the first failure, so search 2 is attempted only once search 1 is stored,
    // and message keeps the text of the one that failed.
    if (!writeSearch(&db, model, experimentIds, &message) || !writeValidationSearch(&db, validationIds, &message))
        return failure(QStringLiteral("%1: %2").arg(datPath, message));
    db.exec(QStringLiteral("VACUUM"));
    db.close();
    return success();
}

QString datasetDotText(const QString& datPath)
{
    if (!QFileInfo::exists(datPath))
        return QString();
    DB db;
    if (db.open(datPath, false) != DB::Opened)
        return QString();
    // The catalogue is shared by the whole process and may still hold the types of another file,
    // so it is refreshed before the records are loaded.
    TypeCatalogue::reload(&db);
    QString text;
    {
        // The records were given a pointer to db, so this scope ends them before the connection is
        // closed; only the finished text outlives it.
        Individual individual(1, &db);
        Search search(1, &db, false);
        const QStringList drugNames = search.drugNames();
        const QStringList rnaiNames = search.rnaiNames();
        if (individual.model())
            text = modelDotText(*individual.model(), drugNames, rnaiNames, true);
    }
    db.close();
    return text;
}

BuildResult writeSvg(const QString& svgPath, const QString& dotText)
{
    QProcess dot;
    dot.start(QStringLiteral("dot"), {QStringLiteral("-Tsvg")});
    if (!dot.waitForStarted(30000))
        return failure(QStringLiteral("cannot start the Graphviz program dot"));
    dot.write(dotText.toUtf8());
    // Signals the end of the input. Without it dot would go on waiting for more text and the wait
    // below would run into its 30 second limit.
    dot.closeWriteChannel();
    // Three ways to fail, tested in this order: no end within the limit, a crash, and a normal
    // exit with an error code. The exit values mean something only once the process has finished.
    if (!dot.waitForFinished(30000) || dot.exitStatus() != QProcess::NormalExit || dot.exitCode() != 0)
        return failure(QStringLiteral("dot failed: %1").arg(QString::fromLocal8Bit(dot.readAllStandardError())));
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failure
    // leaves an earlier picture intact. A failed write also makes commit() return false, which is
    // why write() is not checked itself.
    QSaveFile file(svgPath);
    if (!file.open(QIODevice::WriteOnly))
        return failure(QStringLiteral("cannot write %1").arg(svgPath));
    file.write(dot.readAllStandardOutput());
    if (!file.commit())
        return failure(QStringLiteral("cannot write %1").arg(svgPath));
    return success();
}

QStringList dumpTables(const QString& datPath)
{
    QStringList lines;
    DB db;
    if (db.open(datPath, false) != DB::Opened)
        return lines;
    // The names are collected first and their query ended before any table is read.
    QStringList tables;
    {
        std::unique_ptr<QSqlQuery> query(db.exec(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")));
        while (query && query->next())
            tables.append(query->value(0).toString());
    }
    for (const QString& table : tables) {
        // A table name cannot be bound as an SQL parameter, so it is put into the text.
        std::unique_ptr<QSqlQuery> query(db.exec(QStringLiteral("SELECT * FROM %1 ORDER BY Id").arg(table)));
        while (query && query->next()) {
            QString line = table;
            const int columns = query->record().count();
            for (int i = 0; i < columns; ++i) {
                const QVariant value = query->value(i);
                line += QLatin1Char('|');
                // Tested before the conversions, since a null value turns into an empty string and
                // would look like stored empty text.
                if (value.isNull())
                    line += QLatin1String("NULL");
                else if (value.type() == QVariant::Double)
                    line += QString::number(value.toDouble(), 'g', 17);
                else
                    line += value.toString();
            }
            lines.append(line);
        }
    }
    db.close();
    return lines;
}

// Leaves model untouched when the file cannot be opened; any later failure leaves it partly
// filled, so use it only after true is returned.
bool importSearch(const QString& datPath, GalleryModel* model, QString* message)
{
    DB db;
    if (db.open(datPath, false) != DB::Opened) {
        *message = QStringLiteral("cannot open %1").arg(datPath);
        return false;
    }
    // The queries end before db, which closes the file when it goes.
    const auto fail = [&](const QString& what) {
        *message = QStringLiteral("%1: %2").arg(datPath, what);
        return false;
    };
    // Hands the query to the caller as its owner; the scopes below then end each one before the
    // next group of reads.
    const auto rows = [&](const QString& sql) { return std::unique_ptr<QSqlQuery>(db.exec(sql)); };
    *model = GalleryModel();
    {
        const auto search = rows(QStringLiteral(
            "SELECT s.Name, s.RandSeed, s.StartDatetime, s.EndDatetime, p.Name, p.NumDemes, p.DemesSize, "
            "p.MigrationPeriod, p.SaveIndividuals FROM Search s JOIN SearchParams p ON p.Id = s.SearchParams "
            "WHERE s.Id = 1"));
        if (!search || !search->next())
            return fail(QStringLiteral("no search 1 with its parameters"));
        model->searchName = search->value(0).toString();
        model->seed = search->value(1).toUInt();
        // Dates stay as text here; parseDate() interprets them when the model is written again.
        model->started = search->value(2).toString();
        model->ended = search->value(3).toString();
        model->searchParamsName = search->value(4).toString();
        model->numDemes = search->value(5).toInt();
        model->demesSize = search->value(6).toInt();
        model->migrationPeriod = search->value(7).toInt();
        model->saveIndividuals = search->value(8).toInt();
    }
    // Row ids 2, 3, ... take list positions 1, 2, ...; Individual 1 comes last.
    QList<int> ids;
    QList<GalleryIndividual> individuals;
    {
        const auto individual = rows(QStringLiteral(
            "SELECT Id, Model, Error, SimTime, Parent1, Parent2 FROM Individual ORDER BY Id"));
        while (individual && individual->next()) {
            ids.append(individual->value(0).toInt());
            GalleryIndividual item;
            item.model = individual->value(1).toString();
            item.error = individual->value(2).toDouble();
            item.simTime = individual->value(3).toDouble();
            item.parent1 = individual->value(4).isNull() ? 0 : individual->value(4).toInt();
            item.parent2 = individual->value(5).isNull() ? 0 : individual->value(5).toInt();
            individuals.append(item);
        }
    }
    // The rows come in Id order, so looking at the first is enough to know whether Individual 1
    // exists.
    if (ids.isEmpty() || ids.first() != 1)
        return fail(QStringLiteral("no individual 1"));
    // Positions follow the place in the list, not the id, so gaps do no harm: ids 1, 2, 5 give 2
    // position 1, 5 position 2 and 1 position 3.
    QHash<int, int> positionOf;
    for (int i = 1; i < ids.size(); ++i)
        positionOf.insert(ids[i], i);
    positionOf.insert(1, ids.size());
    // Keeps two cases apart: 0 means no parent was recorded, -1 that the id belongs to no stored
    // individual.
    const auto position = [&](int id) { return id > 0 ? positionOf.value(id, -1) : 0; };
    for (int i = 1; i <= ids.size(); ++i) {
        // The remainder moves the first row to the end: with three rows, i = 1, 2, 3 reads indexes
        // 1, 2, 0. A single row gives index 0 at once.
        GalleryIndividual item = individuals[i % ids.size()];
        item.parent1 = position(item.parent1);
        item.parent2 = position(item.parent2);
        // Refuses unknown parents and those at a later position. Individual 1 sits last, so it
        // cannot be the parent of any other individual.
        if (item.parent1 < 0 || item.parent2 < 0 || item.parent1 > i || item.parent2 > i)
            return fail(QStringLiteral("individual %1 has a parent stored after it").arg(ids[i % ids.size()]));
        model->individuals.append(item);
    }
    model->shown = ids.size();
    {
        QHash<int, int> demeNumber;
        const auto deme = rows(QStringLiteral("SELECT Id FROM Deme WHERE Search = 1 ORDER BY Id"));
        // The size is taken before the insertion, so demes are numbered from 0 in Id order: ids 4
        // and 7 become 0 and 1.
        while (deme && deme->next())
            demeNumber.insert(deme->value(0).toInt(), demeNumber.size());
        QHash<int, int> generationIndex;
        // Deme by deme, as the builder stores them.
        const auto generation =
            rows(QStringLiteral("SELECT Id, Deme, Ind, Time FROM Generation ORDER BY Deme, Ind, Id"));
        while (generation && generation->next()) {
            // Generations whose deme belongs to another search are left out; their members find no
            // index below and are skipped too.
            if (!demeNumber.contains(generation->value(1).toInt()))
                continue;
            GalleryGeneration item;
            item.deme = demeNumber.value(generation->value(1).toInt());
            item.ind = generation->value(2).toInt();
            item.time = generation->value(3).toInt();
            // Recorded before the append, when the size is still the index that the new generation
            // will get.
            generationIndex.insert(generation->value(0).toInt(), model->generations.size());
            model->generations.append(item);
        }
        const auto member = rows(QStringLiteral(
            "SELECT Generation, Individual, Rank, CrowdDist FROM GenerationIndividual ORDER BY Id"));
        while (member && member->next()) {
            const int index = generationIndex.value(member->value(0).toInt(), -1);
            if (index < 0)
                continue;
            GalleryMember item;
            item.individual = position(member->value(1).toInt());
            item.rank = member->value(2).toInt();
            item.crowdDist = member->value(3).toDouble();
            // Catches both 0 and -1 from position(): unlike a parent, a member may not be absent.
            if (item.individual < 1)
                return fail(QStringLiteral("a generation holds an unknown individual"));
            model->generations[index].members.append(item);
        }
    }
    return true;
}

// Stops at the first failure and returns its message; files finished for earlier names stay in
// outDir.
BuildResult buildGallery(const QString& modelsDir, const QString& outDir, bool withSvg)
{
    if (!QDir().mkpath(outDir))
        return failure(QStringLiteral("cannot create %1").arg(outDir));
    const QStringList names = galleryNames();
    for (const QString& name : names) {
        GalleryModel model;
        QString message;
        if (!readGalleryModel(QDir(modelsDir).filePath(name + QStringLiteral(".txt")), &model, &message))
            return failure(message);
        // Set after reading, so the name from the list, which also names the output files, wins
        // over anything the reader stored.
        model.name = name;
        const QString datPath = QDir(outDir).filePath(name + QStringLiteral(".dat"));
        BuildResult result = writeDataset(datPath, model);
        if (!result.ok)
            return result;
        if (withSvg) {
            // Reads the model back from the file just written, so the picture shows what was
            // stored rather than what the text file said.
            const QString dotText = datasetDotText(datPath);
            if (dotText.isEmpty())
                return failure(QStringLiteral("no model in %1").arg(datPath));
            result = writeSvg(QDir(outDir).filePath(name + QStringLiteral(".svg")), dotText);
            if (!result.ok)
                return result;
        }
    }
    return success();
}

} // namespace Datasets
} // namespace Vermalia
