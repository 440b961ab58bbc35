// One open dataset file. A DB is owned by whoever opened it; records and forms
// hold plain, non-owning pointers to it. A DB may only be used by the thread
// that opened it; it has no lock of its own.
#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>

#include <memory>
#include <QString>
#include <QStringList>
#include <QVariant>

class QAbstractItemModel;
class QSqlQuery;
class QSqlQueryModel;

namespace Vermalia {

// Column name -> value for inserts and updates. Iteration order is the order
// of the columns in the generated SQL and of the bound values.
using ColumnValues = QHash<QString, QVariant>;

class DB
{
public:
    // Results of open().
    enum OpenResult { Opened = 0, DriverFailed = 1, NoSuchFile = 2 };

    DB();
    virtual ~DB();

    DB(const DB&) = delete;
    DB& operator=(const DB&) = delete;

    // Opened; DriverFailed when the driver could not open the file (or it is
    // not an SQLite database); NoSuchFile when there is no file at path
    // (nothing is created then).
    OpenResult open(const QString& path, bool bulkMode = false);
    void close();
    bool isOpen() const;
    // Set before open(): the connection is then opened read-only, so the
    // driver refuses every write to the file.
    void setReadOnly(bool on) { readOnly = on; }
    bool isReadOnly() const { return readOnly; }

    // The error of the most recent failed statement run through this object,
    // or the connection's own last error when no statement has failed.
    QSqlError lastError() const;

    // Nested transactions: only the outermost begin/commit pair reaches SQLite.
    // A rollback undoes the whole outermost transaction; until the levels that
    // were still open around it have ended (by commit or rollback, each then
    // returning false), begins are refused and inserts, updates and deletes
    // fail, so the rest of a record tree is never written outside it.
    bool beginTransaction();
    bool commit();
    bool rollback();
    int transactionDepth() const { return transactionDepth_; }
    bool transactionAbandoned() const { return abandonedLevels > 0; }

    // The caller owns every returned query and model.
    std::unique_ptr<QSqlQuery> exec(const QString& sql);
    std::unique_ptr<QSqlQuery> selectAll(const QString& table);
    std::unique_ptr<QSqlQuery> selectById(const QString& table, int id);
    std::unique_ptr<QSqlQuery> selectChildren(const QString& table, const QString& column, int value);
    std::unique_ptr<QSqlQuery> selectChildrenOrdered(const QString& table, const QString& column, int value,
                                                     const QString& orderColumn);

    bool deleteById(const QString& table, int id);
    // Returns the new row's Id, 0 when nothing was inserted.
    int insert(const QString& table, const ColumnValues& values, bool orIgnore = false);
    bool update(const QString& table, int id, const ColumnValues& values);
    bool exists(const QString& table, const QString& column, const QVariant& value);

    QSqlQueryModel* tableModel(const QString& table, const QString& orderColumn);
    void refreshModel(QSqlQueryModel* model);
    void fetchAll(QSqlQueryModel* model);
    // Row of the first item in column 0 whose display value equals id, or -1.
    int rowOfId(const QAbstractItemModel* model, int id) const;

    // Test support: while tracing is on, every SQL text this object runs is
    // appended to statementTrace().
    void setTraceStatements(bool on) { traceStatements = on; }
    const QStringList& statementTrace() const { return trace; }
    void clearStatementTrace() { trace.clear(); }

private:
    bool run(QSqlQuery& query, const QString& sql);
    bool prepare(QSqlQuery& query, const QString& sql);
    bool runPrepared(QSqlQuery& query);
    bool refuseWrite();
    void noteFailure(const QSqlError& error);
    void noteStatement(const QString& sql);

    QSqlDatabase database;
    int transactionDepth_ = 0;
    int abandonedLevels = 0; // open levels around a rollback that have not ended yet
    QSqlError lastFailure;
    bool traceStatements = false;
    bool readOnly = false;
    QStringList trace;
};

} // namespace Vermalia
