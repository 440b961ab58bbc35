// Validates a dataset file on its raw rows. The checker only reads: it runs
// SELECTs and PRAGMAs on the caller's DB (which stays the caller's) and compares
// the file with the schema the program is built for.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace Vermalia {

class DB;

class DatasetChecker
{
public:
    // One table of the schema: its columns in position order and, for every
    // column that refers to another table's Id, that table.
    struct TableLayout
    {
        QString name;
        QStringList columns;
        QStringList types; // declared types ("INTEGER", "REAL", "TEXT", ...), by column
        QList<QPair<QString, QString>> references; // column -> referenced table
    };

    // The tables of the dataset schema, in creation order.
    static const QList<TableLayout>& schema();

    explicit DatasetChecker(DB* db);

    // How many tables of the schema the file has (0: it is no dataset at all).
    int presentTableCount();
    // SQLite's own integrity check of the file: empty when it reports "ok",
    // else its lines (at most 10), or the error that stopped it.
    QStringList integrityProblems();
    // What the loading code cannot read: a missing table, fewer columns than
    // it reads by position, a column found at another position, a column it
    // names in its queries (Id, parent links, order columns) under another
    // name. Other columns may have any name: rows are read by position.
    QStringList schemaProblems();
    // Every problem of the file, one line each naming the table and, for a
    // row, its Id: SQLite's integrity check (when it fails, nothing else is
    // checked), the schema, references and parent links, action kinds and
    // trees, type values, values that do not convert to the column's number,
    // link ends, Search 1 and its SimParams, Individual 1's model, experiments
    // without a result set, result-set frequencies, and treatments that
    // block another product than the bundled datasets' convention (or, in
    // search 2, than in search 1; TreatmentMapping). The type catalogue
    // must have been reloaded from the same file. The commands that simulate
    // print the same lines as warnings.
    QStringList check();

    // The time steps, grid sizes and morphogen counts beyond which check()
    // reports the simulation parameters (they still run when they fit in
    // memory).
    static constexpr double maxDt = 100.0;
    static constexpr qint64 maxUsualGridCells = qint64(1) << 20;
    static constexpr int maxUsualMorphogens = 16;

private:
    struct FileTable
    {
        bool present = false;
        QStringList columns;
        QStringList problems; // schema problems of this table
    };

    void readFileTables();
    bool usable(const QString& table) const;
    // The file's name of the column that the schema has as column at its
    // position, quoted for SQL (the schema's name when the file has none).
    QString column(const QString& table, const QString& name) const;
    void checkNumbers();
    void checkResultSets();
    void checkReferences();
    void checkRequiredReferences();
    void checkTypes();
    void checkKinds();
    void checkLinks();
    void checkActionTrees();
    void checkSearch();
    void checkIndividual();
    void checkFrequencies();
    // Treatments that block another product than the bundled datasets' or,
    // in search 2, than search 1's (TreatmentMapping::problems).
    void checkTreatments();
    // Search search's distinct drug (or RNAi) names in the order that
    // numbers them.
    QStringList treatmentNames(int search, bool drugs) const;
    void add(const QString& table, int id, const QString& text);
    void add(const QString& table, const QString& text);

    DB* db;
    bool tablesRead = false;
    QList<QPair<QString, FileTable>> fileTables; // schema order
    QStringList problems;
    // The grid of search 1's SimParams (0 until checkSearch read it).
    int gridX = 0;
    int gridY = 0;
    // Rows whose Type value was reported as outside the catalogue, so the
    // reference check does not report them a second time ("Table:Id").
    QStringList reportedTypeRows;
};

} // namespace Vermalia
