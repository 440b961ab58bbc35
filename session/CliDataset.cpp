/*
 * Opens a dataset file in layers, each public step building on the one before, and turns the first
 * failure into a one-sentence message. openFile settles that the path is a readable SQLite file
 * with some dataset table and reloads the type catalogue; open adds the damage, schema and row
 * checks and loads the two records; openToSimulate adds the simulation limits. A failing step
 * returns false at once, but a DB it had already created stays in db_.
 */
#include "session/CliDataset.h"

#include "db/DB.h"
#include "records/Individual.h"
#include "records/Search.h"
#include "records/TypeCatalogue.h"
#include "sim/SimulationLimits.h"
#include "api/OneLine.h"
#include "session/DatasetChecker.h"

#include <QDir>
#include <QFileInfo>

namespace Vermalia {

CliDataset::CliDataset() = default;

CliDataset::~CliDataset()
{
    individual_.reset();
    search_.reset();
    db_.reset();
}

bool CliDataset::openFile(const QString& path, QString* error)
{
    // Set before any check, so path() names the requested file even when opening fails.
    path_ = path;
    const QString shown = oneLine(QDir::toNativeSeparators(path));
    const QFileInfo info(path);
    if (!info.isFile()) {
        // Another kind of file (a device such as /dev/null, a pipe) is no folder.
        *error = !info.exists() ? QStringLiteral("The file \"%1\" does not exist.").arg(shown)
                 : info.isDir() ? QStringLiteral("\"%1\" is a folder, not a dataset file.").arg(shown)
                                : QStringLiteral("\"%1\" is not a dataset file: it is not a regular file.").arg(shown);
        return false;
    }
    db_ = std::make_unique<DB>();
    db_->setReadOnly(true);
    if (db_->open(path) != DB::Opened) {
        *error = QStringLiteral("The file \"%1\" is not a dataset: it cannot be read as an SQLite database.").arg(shown);
        return false;
    }
    DatasetChecker checker(db_.get());
    if (checker.presentTableCount() == 0) {
        *error = QStringLiteral("The file \"%1\" is not a dataset: it has none of the dataset tables.").arg(shown);
        return false;
    }
    // DatasetChecker::checkTypes compares against this catalogue, so it must hold the file's own
    // types before warnings() runs.
    TypeCatalogue::reload(db_.get());
    return true;
}

bool CliDataset::openToSimulate(const QString& path, QString* error)
{
    if (!open(path, error))
        return false;
    *error = simulationRefusal(search_.get());
    // The refusal text is the verdict: an empty string means accepted, so error is overwritten
    // even on success.
    return error->isEmpty();
}

bool CliDataset::open(const QString& path, QString* error)
{
    if (!openFile(path, error))
        return false;
    const QString shown = oneLine(QDir::toNativeSeparators(path));
    DatasetChecker checker(db_.get());
    // A read that fails on a damaged page would leave records half loaded,
    // and a score made from them would look like a result.
    const QStringList damage = checker.integrityProblems();
    if (!damage.isEmpty()) {
        *error = QStringLiteral("The file \"%1\" is damaged: SQLite reports \"%2\"; \"vermalia-cli check\" lists every problem.")
                     .arg(shown, oneLine(damage.first()));
        return false;
    }
    const QStringList problems = checker.schemaProblems();
    // Each schema problem ends in a full stop, which chopped(1) takes off to fit it in the
    // brackets: "Region: the table is missing." becomes "(Region: the table is missing)".
    if (!problems.isEmpty()) {
        *error = QStringLiteral("The file \"%1\" is not a complete dataset (%2); \"vermalia-cli check\" lists every problem.")
                     .arg(shown, problems.first().chopped(1));
        return false;
    }
    if (!db_->exists(QStringLiteral("Search"), QStringLiteral("Id"), 1)) {
        *error = QStringLiteral("The dataset \"%1\" has no search with Id 1.").arg(shown);
        return false;
    }
    if (!db_->exists(QStringLiteral("Individual"), QStringLiteral("Id"), 1)) {
        *error = QStringLiteral("The dataset \"%1\" has no individual with Id 1.").arg(shown);
        return false;
    }
    search_ = std::make_unique<Search>(1, db_.get(), false);
    individual_ = std::make_unique<Individual>(1, db_.get());
    return true;
}

QStringList CliDataset::warnings() const
{
    if (!db_)
        return QStringList();
    DatasetChecker checker(db_.get());
    return checker.check();
}

} // namespace Vermalia
