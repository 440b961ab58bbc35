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
    struct TableSpec
    {
        QString name;
        QStringList columns;
        QList<QPair<QString, QString>> references; // column -> referenced table
    };

    // The tables of the dataset schema, in creation order.
    static const QList<TableSpec>& schema();

    explicit DatasetChecker(DB* db);

    // How many tables of the schema the file has (0: it is no dataset at all).
    int presentTableCount();
    // The tables and columns the file lacks or holds at another position.
    QStringList schemaProblems();
    // Every problem of the file, one line each naming the table and, for a
    // row, its Id: the schema, references and parent links, action kinds and
    // trees, type values, link ends, Search 1 and its SimParams, Individual 1's
    // model, and result-set frequencies. The type catalogue must have been
    // reloaded from the same file.
    QStringList check();

private:
    struct FileTable
    {
        bool present = false;
        QStringList columns;
    };

    void readFileTables();
    bool usable(const QString& table) const;
    void checkReferences();
    void checkRequiredReferences();
    void checkTypes();
    void checkKinds();
    void checkLinks();
    void checkActionTrees();
    void checkSearch();
    void checkIndividual();
    void checkFrequencies();
    void add(const QString& table, int id, const QString& text);
    void add(const QString& table, const QString& text);

    DB* db;
    bool tablesRead = false;
    QList<QPair<QString, FileTable>> fileTables; // schema order
    QStringList problems;
    // Rows whose Type value was reported as outside the catalogue, so the
    // reference check does not report them a second time ("Table:Id").
    QStringList reportedTypeRows;
};

} // namespace Vermalia
