/*
 * Builds scratch SQLite datasets, reads their rows back as values, counts or text, and parses the
 * log and CSV text that tests compare. createScratchDataset() makes an empty file, lays the schema
 * over it and, if asked, hands the open DB to insertDefaultTypes(). The query helpers borrow an
 * open DB and own the query they get from it until they return. rowCounts() goes through count(),
 * so a failed query shows there as -1 as well.
 */
#include "tests/support/TestSupport.h"

#include "db/DB.h"
#include "db/Schema.h"

#include <QSqlQuery>
#include <memory>

#include <QDir>
#include <QFile>
#ifdef QT_WIDGETS_LIB
#include <QGraphicsItem>
#endif
#include <QTextStream>

namespace Vermalia {
namespace test {

QString chainModelText(int products)
{
    QStringList prods;
    for (int id = 0; id < products; ++id)
        prods.append(QStringLiteral("%1 0 1 1 0").arg(id));
    QStringList links;
    // Product 4 links to anchor 0 and each later one to its predecessor: six products give "4 0
    // 0.5 2 0" and "5 4 0.5 2 0". With four or fewer the link part stays empty.
    for (int id = 4; id < products; ++id)
        links.append(QStringLiteral("%1 %2 0.5 2 0").arg(id).arg(id == 4 ? 0 : id - 1));
    return QStringLiteral("(%1*%2)").arg(prods.join(QLatin1Char('|')), links.join(QLatin1Char('|')));
}

QString sourceDir()
{
    return qEnvironmentVariable("VERMALIA_SOURCE_DIR");
}

QString sourcePath(const QString& relative)
{
    return QDir(sourceDir()).filePath(relative);
}

namespace {

bool insertDefaultTypes(DB& db)
{
    const struct {
        const char* table;
        int id;
        const char* name;
    } types[] = {{"RegionType", 1, "Head"},    {"RegionType", 2, "Trunk"},   {"RegionType", 3, "Tail"},
                 {"SpotOrganType", 1, "Eye"},  {"SpotOrganType", 2, "Brain"}, {"SpotOrganType", 3, "Phar."},
                 {"LineOrganType", 1, "VNC"}};
    bool ok = true;
    for (const auto& type : types) {
        ColumnValues values;
        values.insert(QStringLiteral("Id"), type.id);
        values.insert(QStringLiteral("Name"), QString::fromUtf8(type.name));
        // insert() stands left of &&, so the remaining rows are still tried after one has failed.
        // The returned id must equal the wanted one, since tests refer to the types by number.
        ok = db.insert(QString::fromLatin1(type.table), values) == type.id && ok;
    }
    return ok;
}

} // namespace

bool createScratchDataset(const QString& path, bool withDefaultTypes)
{
    if (QFile::exists(path) && !QFile::remove(path))
        return false;
    {
        // DB::open never creates a file, so an empty one is made first; SQLite
        // treats an empty file as an empty database.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
    }
    DB db;
    if (db.open(path, false) != DB::Opened)
        return false;
    if (!createDatasetSchema(&db))
        return false;
    return !withDefaultTypes || insertDefaultTypes(db);
}

QStringList logLines()
{
    QFile file(QStringLiteral("out.log"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines;
    QTextStream in(&file);
    while (!in.atEnd())
        lines.append(in.readLine());
    return lines;
}

QVariant scalar(DB* db, const QString& sql)
{
    std::unique_ptr<QSqlQuery> query(db->exec(sql));
    return query->next() ? query->value(0) : QVariant();
}

int count(DB* db, const QString& table, const QString& where)
{
    std::unique_ptr<QSqlQuery> query(db->exec(QStringLiteral("SELECT COUNT(*) FROM ") + table
                                              + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where)));
    // COUNT(*) gives one row even for an empty table, so a missing row means that the query
    // failed, and -1 keeps that apart from a count of 0.
    return query->next() ? query->value(0).toInt() : -1;
}

QHash<QString, int> rowCounts(DB* db, const QStringList& tables)
{
    QHash<QString, int> counts;
    for (const QString& table : tables)
        counts.insert(table, count(db, table));
    return counts;
}

QString dumpRows(DB* db, const QStringList& tables, int columns)
{
    QString text;
    for (const QString& table : tables) {
        // Without ORDER BY, SQL promises no row order, and two dumps of the same rows could
        // differ.
        std::unique_ptr<QSqlQuery> q(db->exec(QStringLiteral("SELECT * FROM %1 ORDER BY Id").arg(table)));
        while (q->next()) {
            text += table;
            // A row reads like "RegionType|1|Head". NULL becomes empty text, so it looks the same
            // as an empty string here.
            for (int i = 0; i < columns; ++i)
                text += QLatin1Char('|') + q->value(i).toString();
            text += QLatin1Char('\n');
        }
    }
    return text;
}

// Graphics items exist only where Qt Widgets is built (not headless).
#ifdef QT_WIDGETS_LIB
namespace {
// A data key of QGraphicsItem that the program itself does not use.
constexpr int markKey = 0x7e57;
} // namespace

void markItem(QGraphicsItem* item)
{
    item->setData(markKey, true);
}

bool isMarked(const QGraphicsItem* item)
{
    return item && item->data(markKey).toBool();
}
#endif

bool readCsv(const QString& text, QList<QStringList>* records)
{
    records->clear();
    QStringList record;
    QString field;
    bool quoted = false;
    // Remembers that the current field began with a quote after that quote has closed, so that
    // text or a second quoted part behind it is refused: "a"b fails.
    bool wasQuoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c != QLatin1Char('"')) {
                field += c;
            } else if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                // A doubled quote inside a quoted field stands for one quote: "a""b" gives a"b.
                field += c;
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == QLatin1Char('"')) {
            if (!field.isEmpty() || wasQuoted)
                return false; // a quote inside an unquoted field
            quoted = wasQuoted = true;
        } else if (c == QLatin1Char(',')) {
            record.append(field);
            field.clear();
            wasQuoted = false;
        } else if (c == QLatin1Char('\n') || (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))) {
            // Steps over the line feed of the pair. A carriage return without one falls through to
            // the last branch.
            if (c == QLatin1Char('\r'))
                ++i;
            record.append(field);
            records->append(record);
            record.clear();
            field.clear();
            wasQuoted = false;
        } else {
            if (wasQuoted)
                return false; // text after a closing quote
            field += c;
        }
    }
    // Text left over from an unended record is refused, while an empty text passes with no
    // records.
    return !quoted && field.isEmpty() && record.isEmpty();
}

} // namespace test
} // namespace Vermalia
