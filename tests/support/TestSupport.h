// Fixture helpers shared by every test: scratch dataset files made from the
// schema and the paths of the checkout. Tests run in their own scratch
// working directory, so relative paths stay inside it.
#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <QStringList>

class QGraphicsItem;

namespace Vermalia {

class DB;

namespace test {

// The repository root (env VERMALIA_SOURCE_DIR); empty when unset.
QString sourceDir();
// A path below the repository root, e.g. sourcePath("datasets/m1.dat").
QString sourcePath(const QString& relative);

// Replaces any file at path by a fresh SQLite file holding the whole dataset
// schema and no rows; withDefaultTypes also fills the three type tables with
// the default catalogue (regions 1 Head, 2 Trunk, 3 Tail; spot organs 1 Eye,
// 2 Brain, 3 Phar.; line organ 1 VNC), which foreign keys on Type columns need.
// False when the file or a table could not be made.
bool createScratchDataset(const QString& path, bool withDefaultTypes = false);

// The text of a model of products used products: the anchors 0 to 3 and a
// chain products-1 -> ... -> 5 -> 4 -> 0 of links, so every product is used.
QString chainModelText(int products);

// The lines of "out.log" in the working directory (empty when there is none).
QStringList logLines();

// Column 0 of the first row of sql, or an invalid value when there is no row.
QVariant scalar(DB* db, const QString& sql);
// Rows of table (matching where, an SQL condition, when given); -1 when the
// query fails.
int count(DB* db, const QString& table, const QString& where = QString());
// The row count of each of tables.
QHash<QString, int> rowCounts(DB* db, const QStringList& tables);
// Every row of tables (its first columns columns, in Id order) as text, to
// prove that a file did not change.
QString dumpRows(DB* db, const QStringList& tables, int columns);

// Marks a graphics item, so that a test can tell it from an item made later
// at the same address (the memory of a deleted item is often reused at once,
// so comparing pointers cannot prove that an item was replaced).
void markItem(QGraphicsItem* item);
// Whether item carries the mark of markItem(); false for null.
bool isMarked(const QGraphicsItem* item);

// The records of a CSV text by RFC 4180: fields between commas; a quoted
// field may hold commas, line breaks and doubled quotes; a record ends with
// a line feed, with or without a carriage return before it. False when a
// quote is misplaced or the text does not end a record.
bool readCsv(const QString& text, QList<QStringList>* records);

} // namespace test
} // namespace Vermalia
