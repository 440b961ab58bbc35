#include "records/DBElementData.h"

#include "db/LogFile.h"

#include <QSqlQuery>

namespace Vermalia {

namespace {

QVariant columnOf(const QSqlQuery* query, int i)
{
    // A query is not valid before its first row or past its last; the null QVariant returned then
    // converts to 0 or an empty string.
    if (!query || !query->isValid())
        return QVariant();
    return query->value(i);
}

} // namespace

DBElementData::DBElementData(const char* table_) : table(table_) {}

DBElementData::DBElementData(const char* table_, int id_, DB* db_) : table(table_), id(id_), db(db_) {}

DBElementData::DBElementData(const char* table_, const DBElementData& parent)
    : table(table_), db(parent.db)
{
    if (parent.childQuery) {
        // Copies share the parent's result and current row: no second SELECT.
        rowQuery = std::make_unique<QSqlQuery>(*parent.childQuery);
        // With rowQuery already set, value() reads the shared row and runs no select. The position
        // is shared too, so a child must read its columns before the parent calls nextChild()
        // again.
        id = columnOf(rowQuery.get(), 0).toInt();
    }
}

// Queries and pending erases are not copied. Without keepId the id is 0 and value() returns nulls,
// so a copying record must copy its own fields.
DBElementData::DBElementData(const DBElementData& other, bool keepId)
    : table(other.table), id(keepId ? other.id : 0), db(other.db)
{
}

DBElementData::~DBElementData()
{
    releaseQueries();
    // Removed records whose rows were never deleted: the rows stay.
    qDeleteAll(pendingErase);
}

void DBElementData::assign(const DBElementData& other)
{
    // Cached queries would still show the row of the old id.
    releaseQueries();
    id = other.id;
    db = other.db;
}

QVariant DBElementData::value(int i)
{
    if (id == 0 || !db)
        return QVariant();
    // The select runs once and is kept until releaseQueries(). If the row is missing, first()
    // fails and columnOf() returns a null QVariant.
    if (!rowQuery) {
        rowQuery = db->selectById(QString::fromLatin1(table), id);
        rowQuery->first();
    }
    return columnOf(rowQuery.get(), i);
}

void DBElementData::selectChildren(const QString& childTable)
{
    childQuery = db ? db->selectChildren(childTable, QString::fromLatin1(table), id) : nullptr;
}

void DBElementData::selectChildrenOrdered(const QString& childTable, const QString& orderColumn)
{
    childQuery = db ? db->selectChildrenOrdered(childTable, QString::fromLatin1(table), id, orderColumn)
                    : nullptr;
}

void DBElementData::selectJoined(const QString& target, const QString& targetColumn, const QString& link)
{
    childQuery.reset();
    if (!db)
        return;
    // For table T with id 7, target A, targetColumn B and link C, this selects A joined to C on
    // A.B = C.Id where C.T = 7. The first arg() fills %1 to %4, which leaves %5 for the id.
    childQuery = db->exec(QStringLiteral("SELECT DISTINCT %1.* FROM %1 INNER JOIN %3 ON %1.%2 = %3.Id "
                                         "WHERE %3.%4 = %5;")
                              .arg(target, targetColumn, link, QString::fromLatin1(table))
                              .arg(id));
}

void DBElementData::selectJoinedChain(const QString& t1, const QString& t2, const QString& t3,
                                      const QString& t4)
{
    childQuery.reset();
    if (!db)
        return;
    // With t1 to t4 as A, B, C, D and table T with id 7, B ties A to C through B.A and B.C, C.D
    // points to D, and D.T = 7 filters. DISTINCT returns an A row once even when several B rows
    // lead to it.
    childQuery = db->exec(QStringLiteral("SELECT DISTINCT %1.* FROM %1 INNER JOIN %2 ON %2.%1 = %1.Id "
                                         "INNER JOIN %3 ON %3.Id = %2.%3 INNER JOIN %4 ON %4.Id = %3.%4 "
                                         "WHERE %4.%5 = %6;")
                              .arg(t1, t2, t3, t4, QString::fromLatin1(table))
                              .arg(id));
}

bool DBElementData::nextChild()
{
    return childQuery && childQuery->next();
}

QVariant DBElementData::childValue(int i) const
{
    return columnOf(childQuery.get(), i);
}

void DBElementData::selectAux(const QString& auxTable, int auxId)
{
    auxQuery.reset();
    if (!db)
        return;
    auxQuery = db->selectById(auxTable, auxId);
    auxQuery->first();
}

QVariant DBElementData::auxValue(int i) const
{
    return columnOf(auxQuery.get(), i);
}

void DBElementData::releaseQueries()
{
    rowQuery.reset();
    childQuery.reset();
    auxQuery.reset();
}

bool DBElementData::storeRow(const ColumnValues& values)
{
    if (!db)
        return false;
    if (id <= 0) {
        id = db->insert(QString::fromLatin1(table), values, false);
        return id > 0;
    }
    return db->update(QString::fromLatin1(table), id, values);
}

bool DBElementData::storeRow(const ColumnRefs& refs, const ColumnValues& values)
{
    ColumnValues all = values;
    bool ok = true;
    // Referenced records are written in column-name order rather than in the
    // hash's per-process order, so the ids a tree receives are reproducible.
    QStringList columns = refs.keys();
    columns.sort();
    for (const QString& column : columns) {
        DBElement* referenced = refs.value(column);
        if (!referenced) {
            // A missing reference is stored as NULL.
            all.insert(column, QVariant(QVariant::Int));
            continue;
        }
        // A failed reference gives 0 or less and the row is still written with that value, but ok
        // turns false, so endSubmit() rolls back.
        const int refId = referenced->submit(db);
        ok = refId > 0 && ok;
        all.insert(column, refId);
    }
    return storeRow(all) && ok;
}

bool DBElementData::storeRow(const ParentLink& link, const ColumnValues& values)
{
    // An empty column or null parent leaves the link column out rather than setting it to NULL.
    // The parent's id is read here, so the parent must be stored before its children.
    ColumnValues all = values;
    if (!link.column.isEmpty() && link.parent)
        all.insert(link.column, link.parent->id());
    return storeRow(all);
}

bool DBElementData::storeRow(const ParentLink& link, const ColumnRefs& refs, const ColumnValues& values)
{
    ColumnValues all = values;
    if (!link.column.isEmpty() && link.parent)
        all.insert(link.column, link.parent->id());
    return storeRow(refs, all);
}

bool DBElementData::beginSubmit(DB* target)
{
    // A record with id 12 in one DB that is submitted to another gets id 0, so storeRow() inserts
    // it there instead of updating row 12.
    if (target != db) {
        db = target;
        id = 0;
    }
    bool ok = db && db->beginTransaction();
    ok = erasePending() && ok;
    return ok;
}

bool DBElementData::endSubmit(bool ok)
{
    if (!db)
        return false;
    // A commit fails when a nested level has rolled the transaction back
    // already; this level has then failed as well.
    if (ok && db->commit())
        return true;
    log() << "DBElementData:endSubmit: error: " << db->lastError().text() << Qt::endl;
    db->rollback();
    return false;
}

int DBElementData::submit(DB* target, const ColumnValues& values)
{
    bool ok = beginSubmit(target);
    // The call stands left of && so that a failed begin cannot short-circuit it.
    ok = storeRow(values) && ok;
    return endSubmit(ok) ? id : 0;
}

int DBElementData::submit(DB* target, const ColumnRefs& refs, const ColumnValues& values)
{
    bool ok = beginSubmit(target);
    ok = storeRow(refs, values) && ok;
    return endSubmit(ok) ? id : 0;
}

int DBElementData::submit(DB* target, const ParentLink& link, const ColumnValues& values)
{
    bool ok = beginSubmit(target);
    ok = storeRow(link, values) && ok;
    return endSubmit(ok) ? id : 0;
}

int DBElementData::submit(DB* target, const ParentLink& link, const ColumnRefs& refs,
                          const ColumnValues& values)
{
    bool ok = beginSubmit(target);
    ok = storeRow(link, refs, values) && ok;
    return endSubmit(ok) ? id : 0;
}

void DBElementData::addPendingErase(DBElement* record)
{
    // The caller must first take the record out of its own list, since erasePending() or the
    // destructor deletes the object.
    if (record)
        pendingErase.append(record);
}

void DBElementData::takePendingErases(DBElementData& other)
{
    if (&other == this)
        return;
    pendingErase += other.pendingErase;
    other.pendingErase.clear();
}

bool DBElementData::erasePending()
{
    bool ok = true;
    // Taken out first: an erase may not add to the list it is walking.
    const QList<DBElement*> records = pendingErase;
    pendingErase.clear();
    for (DBElement* record : records) {
        // The object is deleted on the next line even when its erase fails.
        ok = record->erase() && ok;
        delete record;
    }
    return ok;
}

bool DBElementData::eraseRow()
{
    // A record that was never stored counts as erased, so new children do not make eraseTree()
    // fail.
    if (id <= 0)
        return true;
    if (!db)
        return false;
    const bool ok = db->deleteById(QString::fromLatin1(table), id);
    id = 0;
    return ok;
}

bool DBElementData::erase()
{
    bool ok = erasePending();
    ok = eraseRow() && ok;
    return ok;
}

bool DBElementData::eraseWith(const QList<DBElement*>& after)
{
    bool ok = erasePending();
    // The row goes before the records in after because it still holds their ids.
    ok = eraseRow() && ok;
    ok = eraseAll(after) && ok;
    return ok;
}

void DBElementData::beginErase()
{
    if (db)
        db->beginTransaction();
}

bool DBElementData::endErase(bool ok)
{
    if (!db)
        return ok;
    if (ok && db->commit())
        return true;
    log() << "DBElementData:endErase: error" << db->lastError().text() << Qt::endl;
    db->rollback();
    return false;
}

} // namespace Vermalia
