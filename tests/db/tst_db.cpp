/*
 * Drives DB against SQLite files in the working directory and checks return codes, stored rows and
 * the exact SQL text sent. QtTest calls init() before each test function and each data row, so
 * every run starts on a newly made dataset opened in normal mode. A typical test prepares its
 * rows, turns the statement trace on, makes the call, compares the trace and then reads the table
 * back through column(). That order matters, because a statement sent between switching the trace
 * on and comparing it would have to appear in the expected list. Tests that need a second file or
 * an unopened object create their own DB.
 */
#include "db/DB.h"
#include "db/Schema.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QtTest>

#include <memory>

using namespace Vermalia;

namespace {

// A relative name, so the file lands in the current directory of the test process and is reused by
// each test.
const char* const datasetFile = "scratch.dat";

// Rows of a one-column query, for comparing table contents.
QStringList column(DB& db, const QString& sql)
{
    // The caller owns the query that exec() returns, so the unique_ptr has to delete it.
    std::unique_ptr<QSqlQuery> query(db.exec(sql));
    QStringList values;
    // A new query stands before its first row, so next() comes before value(). With no row the
    // loop is skipped and the list stays empty, which the isEmpty() checks below rely on. A NULL
    // comes out as an empty string.
    while (query->next())
        values.append(query->value(0).toString());
    return values;
}

} // namespace

// The class is declared in a .cpp file, so the moc output for Q_OBJECT has to be included at the
// end of it. QtTest runs the private slots in the order of declaration and takes a slot ending in
// _data as the row source of the slot it is named after.
class TestDB : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void openMissingFileCreatesNothing();
    void openRejectedFile_data();
    void openRejectedFile();
    void openSetsPragmas_data();
    void openSetsPragmas();
    void reopenSwitchesConnection();
    void severalDatabasesAtOnce();

    void nestedCommitRunsOneTransaction();
    void nestedRollbackUndoesEverything();
    void unbalancedCommitAndRollback();
    void writesAfterNestedRollbackAreRefused();

    void selectTexts();
    void insertDefaultValues();
    void insertColumnsText();
    void insertOrIgnoreReportsNothingInserted();
    void insertFailureReturnsZeroAndKeepsError();
    void updateText();
    void updateWithoutValuesTouchesNothing();
    void deleteById();
    void exists_data();
    void exists();

    void tableModelAndRowOfId();
    void refreshModelSeesNewRows();

    void closedDatabaseFailsQuietly();

private:
    // Replaced by init() before each test, so a test may reopen it or leave it closed without
    // affecting the next one.
    std::unique_ptr<DB> db;
};

void TestDB::init()
{
    // The DB of the previous test goes first, so that it no longer holds scratch.dat when the
    // dataset is created again under that name.
    db.reset();
    QVERIFY(test::createScratchDataset(QString::fromLatin1(datasetFile)));
    db = std::make_unique<DB>();
    QCOMPARE(db->open(QString::fromLatin1(datasetFile), false), 0);
}

void TestDB::openMissingFileCreatesNothing()
{
    DB other;
    const QString path = QDir::current().filePath(QStringLiteral("missing.dat"));
    // A file left by an earlier run would make the open succeed or fail for another reason.
    QFile::remove(path);
    // 2 is the code for a missing file, apart from 0 for success and 1 for a file that is
    // rejected. SQLite by default creates a database that does not exist, so DB has to find out
    // about the absence before a connection can leave an empty file behind.
    QCOMPARE(other.open(path, false), 2);
    QVERIFY(!QFile::exists(path));
    QVERIFY(!other.isOpen());
}

void TestDB::openRejectedFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("directory");
    // SQLite does not read a file until the first access, so opening a connection alone would not
    // notice that these 4096 bytes are no database. DB must touch the content to return 1.
    QTest::newRow("text file that is no database") << QByteArray(4096, 'x') << false;
    QTest::newRow("directory") << QByteArray() << true;
}

void TestDB::openRejectedFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, directory);
    const QString path = QStringLiteral("rejected.dat");
    if (directory) {
        QVERIFY(QDir().mkpath(path));
    } else {
        // The QFile lives in this block only. Its destructor flushes and closes the file before DB
        // opens it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    DB other;
    QCOMPARE(other.open(path, false), 1);
    // Both rows use the same path, so the text file must be gone before the directory row calls
    // mkpath(), which cannot make a directory where a file stands.
    if (directory)
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

void TestDB::openSetsPragmas_data()
{
    QTest::addColumn<bool>("bulkMode");
    QTest::addColumn<QStringList>("pragmas");
    QTest::newRow("normal mode enforces foreign keys")
        << false << QStringList{QStringLiteral("PRAGMA foreign_keys = true;")};
    QTest::newRow("bulk mode drops foreign keys and syncing")
        << true
        << QStringList{QStringLiteral("PRAGMA foreign_keys = false;"), QStringLiteral("PRAGMA temp_store = 2;"),
                       QStringLiteral("PRAGMA synchronous = 0;")};
}

void TestDB::openSetsPragmas()
{
    QFETCH(bool, bulkMode);
    QFETCH(QStringList, pragmas);
    DB other;
    other.setTraceStatements(true);
    QCOMPARE(other.open(QString::fromLatin1(datasetFile), bulkMode), 0);
    QCOMPARE(other.statementTrace(), pragmas);
    QCOMPARE(column(other, QStringLiteral("PRAGMA foreign_keys")), QStringList{bulkMode ? "0" : "1"});
    // A read during another connection's commit waits for it.
    QCOMPARE(column(other, QStringLiteral("PRAGMA busy_timeout")), QStringList{"10000"});
    DB reader;
    reader.setReadOnly(true);
    QCOMPARE(reader.open(QString::fromLatin1(datasetFile)), 0);
    QCOMPARE(column(reader, QStringLiteral("PRAGMA busy_timeout")), QStringList{"10000"});
}

void TestDB::reopenSwitchesConnection()
{
    QVERIFY(test::createScratchDataset(QStringLiteral("second.dat")));
    // This row goes into the first file. If the object still talked to the old connection after
    // the reopen, the query on Drug would find it.
    QVERIFY(db->insert(QStringLiteral("Drug"), {{QStringLiteral("Name"), QStringLiteral("first")}}) > 0);
    QCOMPARE(db->open(QStringLiteral("second.dat"), false), 0);
    QVERIFY(column(*db, QStringLiteral("SELECT Name FROM Drug")).isEmpty());
    // A failed reopen leaves the object closed rather than on the old file.
    QCOMPARE(db->open(QStringLiteral("nowhere.dat"), false), 2);
    QVERIFY(!db->isOpen());
}

void TestDB::severalDatabasesAtOnce()
{
    QVERIFY(test::createScratchDataset(QStringLiteral("second.dat")));
    // Qt finds connections by name, and adding one under a name in use replaces the earlier one.
    // Two DB objects that are open together therefore need different names, or one would read the
    // other's row here.
    DB other;
    QCOMPARE(other.open(QStringLiteral("second.dat"), false), 0);
    QVERIFY(db->insert(QStringLiteral("Drug"), {{QStringLiteral("Name"), QStringLiteral("one")}}) > 0);
    QVERIFY(other.insert(QStringLiteral("Drug"), {{QStringLiteral("Name"), QStringLiteral("two")}}) > 0);
    QCOMPARE(column(*db, QStringLiteral("SELECT Name FROM Drug")), QStringList{"one"});
    QCOMPARE(column(other, QStringLiteral("SELECT Name FROM Drug")), QStringList{"two"});
}

void TestDB::nestedCommitRunsOneTransaction()
{
    db->setTraceStatements(true);
    QVERIFY(db->beginTransaction());
    QVERIFY(db->beginTransaction());
    QCOMPARE(db->transactionDepth(), 2);
    // Takes the depth from 2 to 1 and sends nothing, so the trace still holds the single BEGIN.
    // The next commit() takes it to 0 and sends COMMIT.
    QVERIFY(db->commit());
    QCOMPARE(db->statementTrace(), QStringList{"BEGIN TRANSACTION;"});
    QVERIFY(db->commit());
    // The extra parentheses keep the comma in the braces from splitting the arguments of the
    // macro.
    QCOMPARE(db->statementTrace(), (QStringList{"BEGIN TRANSACTION;", "COMMIT;"}));
    QCOMPARE(db->transactionDepth(), 0);
}

void TestDB::nestedRollbackUndoesEverything()
{
    QVERIFY(db->beginTransaction());
    QVERIFY(db->insert(QStringLiteral("Drug"), {{QStringLiteral("Name"), QStringLiteral("outer")}}) > 0);
    QVERIFY(db->beginTransaction());
    QVERIFY(db->insert(QStringLiteral("Drug"), {{QStringLiteral("Name"), QStringLiteral("inner")}}) > 0);
    db->setTraceStatements(true);
    // An inner rollback undoes the outer level's row as well: it sends ROLLBACK at once and the
    // depth drops from 2 straight to 0.
    QVERIFY(db->rollback());
    QCOMPARE(db->transactionDepth(), 0);
    // The outer level still makes its closing call. It gets false, which tells it that its work is
    // lost, and no COMMIT follows the ROLLBACK.
    QVERIFY(!db->commit());
    QCOMPARE(db->statementTrace(), QStringList{"ROLLBACK;"});
    QCOMPARE(db->transactionDepth(), 0);
    QVERIFY(column(*db, QStringLiteral("SELECT Name FROM Drug")).isEmpty());
}

void TestDB::unbalancedCommitAndRollback()
{
    db->setTraceStatements(true);
    QVERIFY(!db->commit());
    QCOMPARE(db->transactionDepth(), 0);
    // Unlike commit(), a rollback without a transaction reports success, as there is nothing left
    // to undo. Neither call may push the depth below 0, or the next beginTransaction() would not
    // count as the outermost.
    QVERIFY(db->rollback());
    QCOMPARE(db->transactionDepth(), 0);
    QVERIFY(db->statementTrace().isEmpty());
    // The counter still works after the unbalanced calls.
    QVERIFY(db->beginTransaction());
    QVERIFY(db->commit());
    QCOMPARE(db->statementTrace(), (QStringList{"BEGIN TRANSACTION;", "COMMIT;"}));
}

// A sibling written after an inner level rolled back must not land in the
// file outside the undone transaction.
void TestDB::writesAfterNestedRollbackAreRefused()
{
    QVERIFY(db->beginTransaction());
    QVERIFY(db->beginTransaction());
    // Undoes both levels in the file, but the outer caller has yet to end its own level. Until it
    // does, DB refuses writes, because SQLite would commit each of them on its own.
    QVERIFY(db->rollback());
    db->setTraceStatements(true);
    QVERIFY(!db->beginTransaction());
    QCOMPARE(db->insert(QStringLiteral("Drug"), {{QStringLiteral("Name"), QStringLiteral("sibling")}}), 0);
    QVERIFY(!db->update(QStringLiteral("Drug"), 1, {{QStringLiteral("Name"), QStringLiteral("x")}}));
    QVERIFY(!db->deleteById(QStringLiteral("Drug"), 1));
    // Pairs with the refused beginTransaction() above, so a caller that closes its level
    // regardless of the result does not end the outer one.
    QVERIFY(!db->commit());
    // The writes were turned away before any SQL was sent, so the false results do not come from
    // SQLite.
    QVERIFY(db->statementTrace().isEmpty());
    QVERIFY(!db->commit()); // the outermost level ends here
    QVERIFY(column(*db, QStringLiteral("SELECT Name FROM Drug")).isEmpty());
    // Afterwards the database works normally again.
    QVERIFY(db->beginTransaction());
    QVERIFY(db->insert(QStringLiteral("Drug"), {{QStringLiteral("Name"), QStringLiteral("later")}}) > 0);
    QVERIFY(db->commit());
    QCOMPARE(column(*db, QStringLiteral("SELECT Name FROM Drug")), QStringList{"later"});
}

void TestDB::selectTexts()
{
    db->setTraceStatements(true);
    db->selectAll(QStringLiteral("Region"));
    db->selectById(QStringLiteral("Region"), 7);
    // The arguments are the child table, its column that refers to the parent, and the parent's
    // id: Region, Morphology and 3 give "WHERE Region.Morphology = 3". The ids need not exist,
    // since the text is what is compared.
    db->selectChildren(QStringLiteral("Region"), QStringLiteral("Morphology"), 3);
    db->selectChildrenOrdered(QStringLiteral("RegionParam"), QStringLiteral("Region"), 4,
                                     QStringLiteral("ParamInd"));
    QCOMPARE(db->statementTrace(),
             (QStringList{"SELECT * FROM Region", "SELECT * FROM Region WHERE Id = 7",
                          "SELECT * FROM Region WHERE Region.Morphology = 3",
                          "SELECT * FROM RegionParam WHERE RegionParam.Region = 4 ORDER BY ParamInd"}));
}

void TestDB::insertDefaultValues()
{
    db->setTraceStatements(true);
    // SQL has no form for an empty column list, so an insert without values has to switch to
    // DEFAULT VALUES. insert() returns the id of the new row, hence first + 1 for the second.
    const int first = db->insert(QStringLiteral("Morphology"), ColumnValues());
    const int second = db->insert(QStringLiteral("Morphology"), ColumnValues());
    QVERIFY(first > 0);
    QCOMPARE(second, first + 1);
    QCOMPARE(db->statementTrace().first(), QStringLiteral("INSERT INTO Morphology DEFAULT VALUES"));
}

void TestDB::insertColumnsText()
{
    db->setTraceStatements(true);
    const int id = db->insert(QStringLiteral("Drug"), {{QStringLiteral("Name"), QStringLiteral("Nocodazole")}});
    QVERIFY(id > 0);
    // Values are bound and appear as question marks. The space at the end belongs to the expected
    // text.
    QCOMPARE(db->statementTrace(), QStringList{"INSERT INTO Drug (Name) VALUES (?) "});

    // Two columns: names and values follow the same walk order of the hash.
    ColumnValues values{{QStringLiteral("Title"), QStringLiteral("On cuts")}, {QStringLiteral("Year"), 2015}};
    db->clearStatementTrace();
    const int pub = db->insert(QStringLiteral("Publication"), values);
    QVERIFY(pub > 0);
    // The order of a hash is not fixed, so the expected text is built from keys(), which walks the
    // unchanged hash in the same order as insert() does.
    const QStringList keys = values.keys();
    QCOMPARE(db->statementTrace(),
             QStringList{QStringLiteral("INSERT INTO Publication (%1, %2) VALUES (?, ?) ").arg(keys[0], keys[1])});
    std::unique_ptr<QSqlQuery> row(db->selectById(QStringLiteral("Publication"), pub));
    QVERIFY(row->next());
    // SELECT * returns the columns in table order, here 1 for Title and 3 for Year. Reading them
    // back catches values bound to the wrong names, which the question marks in the trace would
    // hide.
    QCOMPARE(row->value(1).toString(), QStringLiteral("On cuts"));
    QCOMPARE(row->value(3).toInt(), 2015);
}

void TestDB::insertOrIgnoreReportsNothingInserted()
{
    const int first = db->insert(QStringLiteral("Drug"), {{QStringLiteral("Id"), 5}, {QStringLiteral("Name"), "a"}});
    QCOMPARE(first, 5);
    db->setTraceStatements(true);
    ColumnValues clash{{QStringLiteral("Id"), 5}};
    // SQLite keeps the last inserted row id when a row is ignored. Passing that on would return 5
    // here, as if the clashing row had been stored, so insert() must tell the two cases apart and
    // return 0.
    QCOMPARE(db->insert(QStringLiteral("Drug"), clash, true), 0);
    QCOMPARE(db->statementTrace(), QStringList{"INSERT OR IGNORE INTO Drug (Id) VALUES (?) "});
    QCOMPARE(column(*db, QStringLiteral("SELECT Name FROM Drug")), QStringList{"a"});
}

void TestDB::insertFailureReturnsZeroAndKeepsError()
{
    QCOMPARE(db->insert(QStringLiteral("Drug"), {{QStringLiteral("NoSuchColumn"), 1}}), 0);
    QVERIFY(db->lastError().isValid());
    QVERIFY(db->lastError().text().contains(QStringLiteral("NoSuchColumn")));
    // Foreign keys are enforced: a region of a missing morphology is refused.
    QCOMPARE(db->insert(QStringLiteral("Region"), {{QStringLiteral("Morphology"), 99}}), 0);
    // This depends on init() opening the file with bulkMode false. In bulk mode the key is not
    // enforced.
    QVERIFY(db->lastError().text().contains(QStringLiteral("FOREIGN KEY"), Qt::CaseInsensitive));
}

void TestDB::updateText()
{
    QCOMPARE(db->insert(QStringLiteral("Drug"), {{QStringLiteral("Id"), 7}, {QStringLiteral("Name"), "old"}}), 7);
    db->setTraceStatements(true);
    QVERIFY(db->update(QStringLiteral("Drug"), 7, {{QStringLiteral("Name"), QStringLiteral("new")}}));
    QCOMPARE(db->statementTrace(), QStringList{"UPDATE Drug SET Name=? WHERE Id=7"});
    QCOMPARE(column(*db, QStringLiteral("SELECT Name FROM Drug")), QStringList{"new"});

    ColumnValues two{{QStringLiteral("Title"), "t"}, {QStringLiteral("Year"), 1}};
    db->clearStatementTrace();
    // The test adds no publication 3 itself. The statement text and its acceptance are what matter
    // here.
    QVERIFY(db->update(QStringLiteral("Publication"), 3, two));
    const QStringList keys = two.keys();
    QCOMPARE(db->statementTrace(),
             QStringList{QStringLiteral("UPDATE Publication SET %1=?, %2=? WHERE Id=3").arg(keys[0], keys[1])});
    QVERIFY(!db->update(QStringLiteral("Drug"), 7, {{QStringLiteral("NoSuchColumn"), 1}}));
}

void TestDB::updateWithoutValuesTouchesNothing()
{
    db->setTraceStatements(true);
    // With no values there would be nothing to put after SET, so update() returns true without
    // sending a statement. The unknown table would make any statement fail.
    QVERIFY(db->update(QStringLiteral("NoSuchTable"), 1, ColumnValues()));
    QVERIFY(db->statementTrace().isEmpty());
}

void TestDB::deleteById()
{
    QCOMPARE(db->insert(QStringLiteral("Drug"), {{QStringLiteral("Id"), 4}}), 4);
    db->setTraceStatements(true);
    QVERIFY(db->deleteById(QStringLiteral("Drug"), 4));
    QCOMPARE(db->statementTrace(), QStringList{"DELETE FROM Drug WHERE Id=4"});
    QVERIFY(column(*db, QStringLiteral("SELECT Id FROM Drug")).isEmpty());
    QVERIFY(!db->deleteById(QStringLiteral("NoSuchTable"), 4));
}

void TestDB::exists_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QString>("sql");
    const QString byValue = QStringLiteral("SELECT COUNT(Name) FROM Drug WHERE Name=?");
    QTest::newRow("stored name") << QVariant(QStringLiteral("Taxol")) << true << byValue;
    QTest::newRow("unknown name") << QVariant(QStringLiteral("Aspirin")) << false << byValue;
    // In SQL, Name=? is not true for a NULL, and COUNT(Name) skips NULLs, so a null value needs
    // both IS null and COUNT(*).
    QTest::newRow("null counts null columns")
        << QVariant() << true << QStringLiteral("SELECT COUNT(*) FROM Drug WHERE Name IS null");
}

void TestDB::exists()
{
    QFETCH(QVariant, value);
    QFETCH(bool, expected);
    QFETCH(QString, sql);
    QVERIFY(db->insert(QStringLiteral("Drug"), {{QStringLiteral("Name"), QStringLiteral("Taxol")}}) > 0);
    // A row without a name, which the null case has to find.
    QVERIFY(db->insert(QStringLiteral("Drug"), ColumnValues()) > 0);
    db->setTraceStatements(true);
    QCOMPARE(db->exists(QStringLiteral("Drug"), QStringLiteral("Name"), value), expected);
    QCOMPARE(db->statementTrace(), QStringList{sql});
}

void TestDB::tableModelAndRowOfId()
{
    for (const char* name : {"Zeta", "Alpha", "Mid"})
        QVERIFY(db->insert(QStringLiteral("Species"), {{QStringLiteral("Name"), QString::fromLatin1(name)}}) > 0);
    // Enough rows that the model has to fetch in several batches.
    QVERIFY(db->beginTransaction());
    // QSqlQueryModel loads 256 rows at a time when the driver cannot tell the size of a result, as
    // with SQLite. The zero padding makes the order by name match the order of insertion, so id
    // 600 is "d0599" at row 599.
    for (int i = 0; i < 600; ++i)
        QVERIFY(db->insert(QStringLiteral("Drug"), {{QStringLiteral("Name"), QStringLiteral("d%1").arg(i, 4, 10, QLatin1Char('0'))}}) > 0);
    QVERIFY(db->commit());

    db->setTraceStatements(true);
    std::unique_ptr<QSqlQueryModel> species(db->tableModel(QStringLiteral("Species"), QStringLiteral("Name")));
    QCOMPARE(db->statementTrace(), QStringList{"SELECT * FROM Species ORDER BY Name"});
    QCOMPARE(species->rowCount(), 3);
    // Without a parent the model belongs to the caller. The QObject:: is needed because the item
    // model's parent(index) hides the plain parent().
    QVERIFY(!species->QObject::parent());
    QCOMPARE(species->index(0, 1).data().toString(), QStringLiteral("Alpha"));
    // Ids follow insertion and rows follow the name: Zeta 1, Alpha 2 and Mid 3 are sorted as
    // Alpha, Mid, Zeta, at rows 0, 1 and 2.
    QCOMPARE(db->rowOfId(species.get(), 1), 2); // Zeta, inserted first, sorts last
    QCOMPARE(db->rowOfId(species.get(), 2), 0);
    QCOMPARE(db->rowOfId(species.get(), 42), -1);

    std::unique_ptr<QSqlQueryModel> drugs(db->tableModel(QStringLiteral("Drug"), QStringLiteral("Name")));
    QCOMPARE(drugs->rowCount(), 600);
    // Both the count and this lookup fail if only the first batch was loaded.
    QCOMPARE(db->rowOfId(drugs.get(), 600), 599);

    // A model without a query has no rows to search, which gives the same -1 as an unknown id.
    QSqlQueryModel empty;
    QCOMPARE(db->rowOfId(&empty, 1), -1);
}

void TestDB::refreshModelSeesNewRows()
{
    std::unique_ptr<QSqlQueryModel> model(db->tableModel(QStringLiteral("Drug"), QStringLiteral("Name")));
    QCOMPARE(model->rowCount(), 0);
    const int id = db->insert(QStringLiteral("Drug"), {{QStringLiteral("Name"), QStringLiteral("New")}});
    // The model keeps the result of its last run, so the new row is missing until the query is run
    // again.
    db->refreshModel(model.get());
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(db->rowOfId(model.get(), id), 0);
}

void TestDB::closedDatabaseFailsQuietly()
{
    DB closed;
    QCOMPARE(closed.insert(QStringLiteral("Drug"), ColumnValues()), 0);
    QVERIFY(!closed.update(QStringLiteral("Drug"), 1, {{QStringLiteral("Name"), "x"}}));
    QVERIFY(!closed.exists(QStringLiteral("Drug"), QStringLiteral("Name"), QVariant()));
    QVERIFY(!closed.deleteById(QStringLiteral("Drug"), 1));
    // Even without a connection the caller gets a query object it can call next() on, so a read
    // loop simply ends at once.
    std::unique_ptr<QSqlQuery> query(closed.selectAll(QStringLiteral("Drug")));
    QVERIFY(!query->next());
    QVERIFY(!closed.beginTransaction());
    QVERIFY(!closed.commit());
    QVERIFY(closed.lastError().isValid());
}

// Creates a QCoreApplication, which is enough to load the SQL driver plugin. No display is needed.
QTEST_GUILESS_MAIN(TestDB)
#include "tst_db.moc"
