/*
 * Wraps one SQLite connection and builds the SQL for reading, writing and showing its tables.
 * Direct statements go through run(), bound ones through prepare() and then runPrepared(); each of
 * these stores a failure in lastFailure, which lastError() reports. transactionDepth_ counts the
 * open nested levels, and abandonedLevels counts the levels still to be ended after a rollback.
 * insert(), update() and deleteById() ask refuseWrite() first and do nothing while abandoned
 * levels remain. open() has to succeed before any statement can run.
 */
#include "db/DB.h"

#include <QAbstractItemModel>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QUuid>

namespace Vermalia {

namespace {

// Statements on a closed DB never reach Qt, which would fall back to the
// default connection.
QSqlError notOpenError()
{
    return QSqlError(QString(), QStringLiteral("database not open"), QSqlError::ConnectionError);
}

} // namespace

DB::DB() = default;

DB::~DB()
{
    close();
}

DB::OpenResult DB::open(const QString& path, bool bulkMode)
{
    // An earlier connection is given up even when the new path then turns out not to exist.
    if (database.isValid())
        close();
    // Checking first keeps the driver from creating an empty file.
    if (!QFileInfo::exists(path))
        return NoSuchFile;

    // Qt keeps connections in a process-wide registry by name; a fresh UUID lets several DB
    // objects be open at once without replacing each other's entry.
    const QString name = QUuid::createUuid().toString();
    database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    database.setDatabaseName(path);
    // A reader waits out a writer's commit (the search writes a generation while
    // others read the same file) instead of failing at once.
    database.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000")
                                        : QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!database.open())
        return DriverFailed;

    {
        QSqlQuery query(database);
        // Bulk mode trades durability for speed: no foreign key checks, temporary tables in
        // memory, and no waiting for the disk, so a power loss during a bulk run can damage the
        // file. These settings belong to the connection, so they are made on every open.
        if (bulkMode) {
            run(query, QStringLiteral("PRAGMA foreign_keys = false;"));
            run(query, QStringLiteral("PRAGMA temp_store = 2;"));
            run(query, QStringLiteral("PRAGMA synchronous = 0;"));
        } else {
            run(query, QStringLiteral("PRAGMA foreign_keys = true;"));
        }
        // SQLite opens any file lazily; reading the catalogue is what rejects
        // a file that is not a database.
        QSqlQuery probe(database);
        if (!probe.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"))) {
            noteFailure(probe.lastError());
            return DriverFailed;
        }
    }
    // Forgets failures from an earlier file or from the settings above, so lastError() starts
    // empty for this connection.
    lastFailure = QSqlError();
    return Opened;
}

void DB::close()
{
    // The name must be read before the handle is replaced, and the handle must be released before
    // removeDatabase(), because Qt warns about a connection that is still in use. An empty name
    // means nothing was ever opened.
    const QString name = database.connectionName();
    database = QSqlDatabase();
    transactionDepth_ = 0;
    abandonedLevels = 0;
    if (!name.isEmpty())
        QSqlDatabase::removeDatabase(name);
}

bool DB::isOpen() const
{
    return database.isOpen();
}

QSqlError DB::lastError() const
{
    // A stored failure stays through later successful statements, until another failure replaces
    // it or open() succeeds.
    if (lastFailure.isValid())
        return lastFailure;
    return database.lastError();
}

bool DB::beginTransaction()
{
    // A refused begin still counts as a level, so the commit or rollback that the caller pairs
    // with it does not use up an outer level. With 2 abandoned levels, begin makes 3 and its
    // commit brings back 2.
    if (abandonedLevels > 0) {
        ++abandonedLevels;
        return false;
    }
    bool ok = true;
    if (transactionDepth_ == 0) {
        QSqlQuery query(database);
        ok = run(query, QStringLiteral("BEGIN TRANSACTION;"));
    }
    ++transactionDepth_;
    return ok;
}

bool DB::commit()
{
    if (abandonedLevels > 0) {
        --abandonedLevels;
        return false;
    }
    // Going from 2 to 1 only closes an inner level and sends nothing to SQLite; going from 1 to 0
    // sends COMMIT. A commit without a begin reaches -1, which is reset to 0 below and reported as
    // false.
    --transactionDepth_;
    if (transactionDepth_ == 0) {
        QSqlQuery query(database);
        return run(query, QStringLiteral("COMMIT;"));
    }
    if (transactionDepth_ < 0) {
        transactionDepth_ = 0;
        return false;
    }
    return true;
}

bool DB::rollback()
{
    if (transactionDepth_ > 0) {
        QSqlQuery query(database);
        const bool ok = run(query, QStringLiteral("ROLLBACK;"));
        // The level calling rollback ends here, so only those around it remain to be ended. At
        // depth 3, one rollback undoes everything and leaves 2 abandoned levels; writes are
        // accepted again after two more commits or rollbacks.
        abandonedLevels = transactionDepth_ - 1;
        transactionDepth_ = 0;
        return ok;
    }
    if (abandonedLevels > 0) {
        --abandonedLevels;
        return true;
    }
    if (transactionDepth_ < 0) {
        transactionDepth_ = 0;
        return false;
    }
    return true;
}

std::unique_ptr<QSqlQuery> DB::exec(const QString& sql)
{
    // The query is returned even when the statement failed; the caller learns of it from the query
    // itself or from lastError().
    auto query = std::make_unique<QSqlQuery>(database);
    run(*query, sql);
    return query;
}

std::unique_ptr<QSqlQuery> DB::selectAll(const QString& table)
{
    return exec(QStringLiteral("SELECT * FROM ") + table);
}

std::unique_ptr<QSqlQuery> DB::selectById(const QString& table, int id)
{
    return exec(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE Id = %1").arg(id));
}

std::unique_ptr<QSqlQuery> DB::selectChildren(const QString& table, const QString& column, int value)
{
    return exec(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + table
                + QStringLiteral(".") + column + QStringLiteral(" = %1").arg(value));
}

std::unique_ptr<QSqlQuery> DB::selectChildrenOrdered(const QString& table, const QString& column, int value,
                                                     const QString& orderColumn)
{
    return exec(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + table
                + QStringLiteral(".") + column
                + QStringLiteral(" = %1 ORDER BY ").arg(value) + orderColumn);
}

bool DB::deleteById(const QString& table, int id)
{
    if (refuseWrite())
        return false;
    QSqlQuery query(database);
    return run(query, QStringLiteral("DELETE FROM %1 WHERE Id=%2").arg(table).arg(id));
}

int DB::insert(const QString& table, const ColumnValues& values, bool orIgnore)
{
    if (refuseWrite())
        return 0;
    QSqlQuery query(database);
    bool ok;
    if (values.isEmpty()) {
        ok = run(query, QStringLiteral("INSERT INTO ") + table + QStringLiteral(" DEFAULT VALUES"));
    } else {
        QString columns = QStringLiteral(" (");
        QString markers = QStringLiteral(" (");
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            columns += it.key() + QStringLiteral(", ");
            markers += QStringLiteral("?, ");
        }
        // Overwrites the last comma with the closing bracket and keeps the space after it: " (A,
        // B, " becomes " (A, B) ", so VALUES can follow directly.
        columns[columns.size() - 2] = QLatin1Char(')');
        markers[markers.size() - 2] = QLatin1Char(')');
        const QString sql = (orIgnore ? QStringLiteral("INSERT OR IGNORE INTO ")
                                      : QStringLiteral("INSERT INTO "))
                            + table + columns + QStringLiteral("VALUES") + markers;
        ok = prepare(query, sql);
        // Positional markers need the values in the order of the column names; both loops walk the
        // same unchanged hash, which keeps its iteration order.
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            query.addBindValue(it.value());
        ok = ok && runPrepared(query);
    }
    // An ignored insert leaves SQLite's last insert id at an older row.
    if (!ok || query.numRowsAffected() <= 0)
        return 0;
    return query.lastInsertId().toInt();
}

bool DB::update(const QString& table, int id, const ColumnValues& values)
{
    // An update without columns would be invalid SQL, so it counts as done, even while other
    // writes are refused.
    if (values.isEmpty())
        return true;
    if (refuseWrite())
        return false;
    QString sets;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        sets += it.key() + QStringLiteral("=?, ");
    // Drops the trailing comma and space: "A=?, B=?, " becomes "A=?, B=?".
    sets.chop(2);
    QSqlQuery query(database);
    const QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets
                        + QStringLiteral(" WHERE Id=%1").arg(id);
    bool ok = prepare(query, sql);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        query.addBindValue(it.value());
    return ok && runPrepared(query);
}

bool DB::exists(const QString& table, const QString& column, const QVariant& value)
{
    QSqlQuery query(database);
    // In SQL a comparison with null is never true, and COUNT of a column skips nulls, so null
    // needs IS null and COUNT(*).
    if (value.isNull()) {
        run(query, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IS null").arg(table, column));
    } else {
        if (prepare(query, QStringLiteral("SELECT COUNT(%2) FROM %1 WHERE %2=?").arg(table, column))) {
            query.addBindValue(value);
            runPrepared(query);
        }
    }
    // After a failed statement there is no first row, so a failure reads as "does not exist".
    return query.first() && query.value(0).toInt() > 0;
}

QSqlQueryModel* DB::tableModel(const QString& table, const QString& orderColumn)
{
    const QString sql = QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY ") + orderColumn;
    noteStatement(sql);
    auto* model = new QSqlQueryModel();
    if (!database.isOpen()) {
        noteFailure(notOpenError());
        return model;
    }
    model->setQuery(sql, database);
    if (model->lastError().isValid())
        noteFailure(model->lastError());
    // Rows are loaded in batches, since SQLite does not report a result's size; without this,
    // rowCount() and rowOfId() would cover only the first batch.
    fetchAll(model);
    return model;
}

void DB::refreshModel(QSqlQueryModel* model)
{
    if (!model)
        return;
    // The model's own last query text is run again, so the model object, and any view attached to
    // it, stays in place.
    const QString sql = model->query().lastQuery();
    noteStatement(sql);
    if (!database.isOpen()) {
        noteFailure(notOpenError());
        return;
    }
    model->setQuery(sql, database);
    if (model->lastError().isValid())
        noteFailure(model->lastError());
    fetchAll(model);
}

void DB::fetchAll(QSqlQueryModel* model)
{
    if (!model)
        return;
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
}

int DB::rowOfId(const QAbstractItemModel* model, int id) const
{
    if (!model || model->rowCount() == 0)
        return -1;
    // Starts at the first row and stops after one hit; the id is compared as a number, not as
    // text, so 1 does not match 12.
    const QModelIndexList hits = model->match(model->index(0, 0), Qt::DisplayRole, QVariant(id), 1,
                                              Qt::MatchExactly | Qt::MatchWrap);
    return hits.isEmpty() ? -1 : hits.first().row();
}

bool DB::run(QSqlQuery& query, const QString& sql)
{
    // Recorded before the open check, so the trace also holds statements refused on a closed
    // database.
    noteStatement(sql);
    if (!database.isOpen()) {
        noteFailure(notOpenError());
        return false;
    }
    if (query.exec(sql))
        return true;
    noteFailure(query.lastError());
    return false;
}

bool DB::prepare(QSqlQuery& query, const QString& sql)
{
    noteStatement(sql);
    if (!database.isOpen()) {
        noteFailure(notOpenError());
        return false;
    }
    if (query.prepare(sql))
        return true;
    noteFailure(query.lastError());
    return false;
}

bool DB::runPrepared(QSqlQuery& query)
{
    // Adds nothing to the trace, because prepare() has already recorded the text; callers come
    // here only after prepare() succeeded.
    if (query.exec())
        return true;
    noteFailure(query.lastError());
    return false;
}

// Writes after a rollback inside a nested transaction would run in autocommit
// mode and keep part of a tree whose transaction was undone. lastError() keeps
// the failure that caused the rollback, so every level logs the real cause.
bool DB::refuseWrite()
{
    return abandonedLevels > 0;
}

void DB::noteFailure(const QSqlError& error)
{
    lastFailure = error;
}

void DB::noteStatement(const QString& sql)
{
    if (traceStatements)
        trace.append(sql);
}

} // namespace Vermalia
