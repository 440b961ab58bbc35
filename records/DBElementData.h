// Storage of one record: its table, row id and database. The storage owns its
// queries and the records in pendingErase; it never owns db. Every submit and
// erase step runs even after an earlier failure; results combine with and.
#pragma once

#include "db/DB.h"
#include "records/DBElement.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class QSqlQuery;

namespace Vermalia {

// Column name -> referenced record whose id goes into that column.
using ColumnRefs = QHash<QString, DBElement*>;

// The column holding the parent's id; an empty column means no parent link.
struct ParentLink
{
    ParentLink() = default;
    ParentLink(const QString& column_, DBElement* parent_) : column(column_), parent(parent_) {}

    QString column;
    DBElement* parent = nullptr;
};

class DBElementData
{
public:
    // new: no row yet, no database.
    explicit DBElementData(const char* table);
    // by id: the record is read from row id of db on the first value().
    DBElementData(const char* table, int id, DB* db);
    // as child: shares the parent's current child row.
    DBElementData(const char* table, const DBElementData& parent);
    // copy: same table and db; keeps other's id only when keepId.
    DBElementData(const DBElementData& other, bool keepId);

    DBElementData(const DBElementData&) = delete;
    DBElementData& operator=(const DBElementData&) = delete;

    // Deletes the queries and the pending records (their rows stay).
    virtual ~DBElementData();
    // Takes over other's id and db; keeps this table and pendingErase.
    virtual void assign(const DBElementData& other);
    // Pending erases, then the row; no transaction of its own.
    virtual bool erase();

    // Reading.
    QVariant value(int i);
    void selectChildren(const QString& childTable);
    void selectChildrenOrdered(const QString& childTable, const QString& orderColumn);
    void selectJoined(const QString& target, const QString& targetColumn, const QString& link);
    void selectJoinedChain(const QString& t1, const QString& t2, const QString& t3,
                           const QString& t4);
    bool nextChild();
    QVariant childValue(int i) const;
    void selectAux(const QString& auxTable, int auxId);
    QVariant auxValue(int i) const;
    void releaseQueries();

    // Writing.
    bool storeRow(const ColumnValues& values);
    bool storeRow(const ColumnRefs& refs, const ColumnValues& values);
    bool storeRow(const ParentLink& link, const ColumnValues& values);
    bool storeRow(const ParentLink& link, const ColumnRefs& refs, const ColumnValues& values);
    // Switching to another database makes the record new there (id 0).
    bool beginSubmit(DB* target);
    // Commits when ok, else logs and rolls back. False when ok was false or the
    // commit failed (an inner level already rolled the transaction back), so a
    // record's submit can report the failure:
    //     return storage.endSubmit(ok) ? storage.id : 0;
    bool endSubmit(bool ok);
    // One-transaction submits; the row id, or 0 when any step failed.
    int submit(DB* target, const ColumnValues& values);
    int submit(DB* target, const ColumnRefs& refs, const ColumnValues& values);
    int submit(DB* target, const ParentLink& link, const ColumnValues& values);
    int submit(DB* target, const ParentLink& link, const ColumnRefs& refs,
               const ColumnValues& values);

    // Submits every element (null entries skipped) to this storage's db. Stops
    // once a failure below has rolled the tree's transaction back: the rest
    // could only fail too, each logging again.
    template <typename T>
    bool submitAll(const QList<T*>& list)
    {
        bool ok = true;
        for (T* element : list) {
            if (db && db->transactionAbandoned())
                return false;
            if (element)
                ok = (element->submit(db) > 0) && ok;
        }
        return ok;
    }

    // Erasing.
    // The storage takes ownership of record; its row goes at the next submit or erase.
    void addPendingErase(DBElement* record);
    // Moves other's pending erases (records of the same rows) to this one.
    void takePendingErases(DBElementData& other);
    bool erasePending();
    bool eraseRow();

    template <typename T>
    bool eraseAll(const QList<T*>& list)
    {
        bool ok = true;
        for (T* element : list) {
            if (element)
                ok = element->erase() && ok;
        }
        return ok;
    }

    // Pending erases, the row, then the records the row refers to.
    bool eraseWith(const QList<DBElement*>& after);

    // In one transaction: pending erases, every child list in order, the row,
    // then after. Takes one or more child lists of any record type.
    template <typename... ChildLists>
    bool eraseTree(const QList<DBElement*>& after, const ChildLists&... children)
    {
        beginErase();
        bool ok = erasePending();
        ((ok = eraseAll(children) && ok), ...);
        ok = eraseRow() && ok;
        ok = eraseAll(after) && ok;
        return endErase(ok);
    }

    void beginErase();
    // Commits when ok, else logs and rolls back; false when ok was false or the
    // commit failed. Without a database it returns ok and does nothing.
    bool endErase(bool ok);

    const QList<DBElement*>& pendingErases() const { return pendingErase; }

    const char* table;
    int id = 0;
    DB* db = nullptr;

private:
    std::unique_ptr<QSqlQuery> rowQuery;
    std::unique_ptr<QSqlQuery> childQuery;
    std::unique_ptr<QSqlQuery> auxQuery;
    QList<DBElement*> pendingErase;
};

} // namespace Vermalia
