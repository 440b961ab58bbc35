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

#include <algorithm>
#include <memory>

namespace Vermalia {
namespace Datasets {

namespace {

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

QDateTime parseDate(const QString& text)
{
    QDateTime time = QDateTime::fromString(text, Search::dateFormat());
    time.setTimeSpec(Qt::UTC);
    return time;
}

void fillStatistics(Generation* generation)
{
    const QList<Individual*>& members = generation->individuals();
    if (members.isEmpty())
        return;
    double errorSum = 0.0;
    double compSum = 0.0;
    const Individual* best = members.first();
    generation->minError = generation->maxError = best->error();
    generation->minComp = generation->maxComp = best->complexity();
    for (const Individual* individual : members) {
        errorSum += individual->error();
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
    search.setSimParams(sharedSimParams());
    for (int id : experimentIds)
        search.addExperiment(new Experiment(id, db));

    // Stored in storing order (the shown model first), so a file position
    // maps to the row id that the individual gets.
    const QList<int> order = gallery.storingOrder();
    QHash<int, int> rowOf;
    for (int i = 0; i < order.size(); ++i)
        rowOf.insert(order[i], i + 1);
    QHash<int, Individual*> individuals;
    for (int position : order) {
        const GalleryIndividual& source = gallery.individuals[position - 1];
        auto* model = new Model();
        if (!model->fromString(source.model) || !model->checkInvariants(message)) {
            delete model;
            *message = QStringLiteral("individual %1: bad model text %2").arg(position).arg(*message);
            return false;
        }
        auto* individual = new Individual(model);
        individual->setComplexity(model->complexity());
        individual->setError(source.error);
        individual->setSimTime(source.simTime);
        individual->setParents(source.parent1 > 0 ? rowOf.value(source.parent1) : -1,
                               source.parent2 > 0 ? rowOf.value(source.parent2) : -1);
        individuals.insert(position, individual);
        search.addIndividual(individual);
    }

    QList<Deme*> demes;
    for (int d = 0; d < gallery.numDemesUsed(); ++d)
        demes.append(search.addDeme());
    for (const GalleryGeneration& source : gallery.generations) {
        Generation* generation = demes[source.deme]->addGeneration();
        generation->ind = source.ind;
        generation->time = source.time;
        for (const GalleryMember& member : source.members)
            generation->addIndividual(individuals.value(member.individual), member.rank, member.crowdDist);
        fillStatistics(generation);
    }
    if (search.submit(db) != 1) {
        *message = QStringLiteral("submitting search 1 failed: %1").arg(db->lastError().text());
        return false;
    }
    return true;
}

} // namespace

BuildResult writeDataset(const QString& datPath, const GalleryModel& model)
{
    QFile::remove(datPath);
    {
        QFile file(datPath);
        if (!file.open(QIODevice::WriteOnly))
            return failure(QStringLiteral("cannot create %1").arg(datPath));
    }
    DB db;
    if (db.open(datPath, false) != DB::Opened)
        return failure(QStringLiteral("cannot open %1").arg(datPath));
    if (!createDatasetSchema(&db))
        return failure(QStringLiteral("cannot create the schema in %1").arg(datPath));
    if (!writeTypeTables(&db))
        return failure(QStringLiteral("cannot write the type tables of %1").arg(datPath));
    const QList<int> experimentIds = writeExperiments(&db);
    if (experimentIds.isEmpty())
        return failure(QStringLiteral("cannot write the experiments of %1: %2")
                           .arg(datPath, db.lastError().text()));
    QString message;
    if (!writeSearch(&db, model, experimentIds, &message))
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
    TypeCatalogue::reload(&db);
    QString text;
    {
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
    dot.closeWriteChannel();
    if (!dot.waitForFinished(30000) || dot.exitStatus() != QProcess::NormalExit || dot.exitCode() != 0)
        return failure(QStringLiteral("dot failed: %1").arg(QString::fromLocal8Bit(dot.readAllStandardError())));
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
    QStringList tables;
    {
        std::unique_ptr<QSqlQuery> query(db.exec(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")));
        while (query && query->next())
            tables.append(query->value(0).toString());
    }
    for (const QString& table : tables) {
        std::unique_ptr<QSqlQuery> query(db.exec(QStringLiteral("SELECT * FROM %1 ORDER BY Id").arg(table)));
        while (query && query->next()) {
            QString line = table;
            const int columns = query->record().count();
            for (int i = 0; i < columns; ++i) {
                const QVariant value = query->value(i);
                line += QLatin1Char('|');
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
        model.name = name;
        const QString datPath = QDir(outDir).filePath(name + QStringLiteral(".dat"));
        BuildResult result = writeDataset(datPath, model);
        if (!result.ok)
            return result;
        if (withSvg) {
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
