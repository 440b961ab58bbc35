// The persistence machinery, driven by a three-level test record family over
// tables of its own: TestParent -> TestChild (owning a TestRef copy) -> TestLeaf.
#include "db/DB.h"
#include "records/DBElementData.h"
#include "tests/support/TestSupport.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

using namespace Vermalia;

namespace {

// Foreign keys link each level to the one above, and the CHECK on Label gives the failure tests a
// row the database refuses: a child or leaf labelled "bad". A NULL label passes the check, which
// matters when rows are inserted with default values only. The load constructors read columns by
// position, so the column order here must match the indexes used there.
const char* const testTables[] = {
    "CREATE TABLE TestRef (Id INTEGER PRIMARY KEY, Name TEXT)",
    "CREATE TABLE TestParent (Id INTEGER PRIMARY KEY, Name TEXT)",
    "CREATE TABLE TestChild (Id INTEGER PRIMARY KEY, TestParent INTEGER, Ref INTEGER, "
    "Label TEXT CHECK (Label IS NOT 'bad'), "
    "FOREIGN KEY (TestParent) REFERENCES TestParent (Id), FOREIGN KEY (Ref) REFERENCES TestRef (Id))",
    "CREATE TABLE TestLeaf (Id INTEGER PRIMARY KEY, TestChild INTEGER, Value REAL, "
    "Label TEXT CHECK (Label IS NOT 'bad'), FOREIGN KEY (TestChild) REFERENCES TestChild (Id))",
    // A row here keeps its leaf from being deleted.
    "CREATE TABLE TestPin (Id INTEGER PRIMARY KEY, TestLeaf INTEGER, "
    "FOREIGN KEY (TestLeaf) REFERENCES TestLeaf (Id))",
};

// Declared ahead because the records point both ways: a child lists its leaves and a leaf points
// back to its child. The submit bodies of leaf and child therefore follow after all the classes
// are complete.
class TestChild;
class TestParent;

// The simplest record of the family: one row with no parent and no children. It is written when a
// child that refers to it is submitted, but erasing that child leaves its row in place.
class TestRef : public DBElement
{
public:
    explicit TestRef(const QString& name_) : storage("TestRef"), name(name_) {}
    // Column 0 is Id, so Name is column 1. The value is copied into the field before the queries
    // are released.
    TestRef(int id_, DB* db) : storage("TestRef", id_, db)
    {
        name = storage.value(1).toString();
        storage.releaseQueries();
    }
    // With keepId the copy stands for the same row, so submitting it updates that row. Without it
    // the copy starts with id 0 and gets a row of its own.
    TestRef(const TestRef& other, bool keepId) : storage(other.storage, keepId), name(other.name) {}

    int id() const override { return storage.id; }
    int submit(DB* db) override { return storage.submit(db, ColumnValues{{QStringLiteral("Name"), name}}); }
    bool erase() override { return storage.erase(); }

    DBElementData storage;
    QString name;
};

// The lowest level. It does not own its child pointer; the TestChild owns the leaf and deletes it.
class TestLeaf : public DBElement
{
public:
    TestLeaf(TestChild* child_, double value_, const QString& label_)
        : storage("TestLeaf"), child(child_), value(value_), label(label_)
    {
    }
    // Takes the storage of the child being loaded, which must be positioned on a leaf row by
    // nextChild(). Columns 0 and 1 are Id and the link to the child, so the data starts at column
    // 2.
    TestLeaf(TestChild* child_, const DBElementData& parentStorage)
        : storage("TestLeaf", parentStorage), child(child_)
    {
        value = storage.value(2).toDouble();
        label = storage.value(3).toString();
        storage.releaseQueries();
    }
    TestLeaf(const TestLeaf& other, TestChild* child_, bool keepId)
        : storage(other.storage, keepId), child(child_), value(other.value), label(other.label)
    {
    }

    int id() const override { return storage.id; }
    int submit(DB* db) override;
    bool erase() override { return storage.erase(); }

    DBElementData storage;
    TestChild* child;
    double value = 0;
    QString label;
};

// The middle level, which uses every kind of column: a link up to its parent, a reference to a
// TestRef, and a plain value. It owns both the reference and the leaves, so one TestRef object
// must not be given to two children.
class TestChild : public DBElement
{
public:
    TestChild(TestParent* parent_, const QString& label_, TestRef* ref_)
        : storage("TestChild"), parent(parent_), label(label_), ref(ref_)
    {
    }
    // Loads one child from the parent's current row, then its own leaves in the same way, which is
    // how loading a TestParent brings in the whole tree. The columns are Id, TestParent, Ref and
    // Label, in positions 0 to 3.
    TestChild(TestParent* parent_, const DBElementData& parentStorage)
        : storage("TestChild", parentStorage), parent(parent_)
    {
        label = storage.value(3).toString();
        ref = new TestRef(storage.value(2).toInt(), storage.db);
        storage.selectChildren(QStringLiteral("TestLeaf"));
        // Each step moves storage to the next leaf row, and the leaf constructor reads that row
        // through the storage it is given. The leaf must therefore be built before the next call
        // to nextChild().
        while (storage.nextChild())
            leaves.append(new TestLeaf(this, storage));
        storage.releaseQueries();
    }
    // The leaves follow keepId, but the reference is copied with its id in either case. A copy
    // without ids thus gets new child and leaf rows while pointing at the same TestRef row as its
    // source.
    TestChild(const TestChild& other, TestParent* parent_, bool keepId)
        : storage(other.storage, keepId), parent(parent_), label(other.label),
          ref(other.ref ? new TestRef(*other.ref, true) : nullptr)
    {
        for (const TestLeaf* leaf : other.leaves)
            leaves.append(new TestLeaf(*leaf, this, keepId));
    }
    ~TestChild() override
    {
        qDeleteAll(leaves);
        delete ref;
    }

    TestLeaf* addLeaf(double value, const QString& leafLabel)
    {
        leaves.append(new TestLeaf(this, value, leafLabel));
        return leaves.last();
    }

    int id() const override { return storage.id; }
    int submit(DB* db) override;
    // Only the leaves are handed over as children to delete. The reference is left out, so its row
    // outlives the child.
    bool erase() override { return storage.eraseTree({}, leaves); }

    DBElementData storage;
    TestParent* parent;
    QString label;
    TestRef* ref = nullptr;
    QList<TestLeaf*> leaves;
};

// The top level, and the entry point for loading, submitting and erasing a tree. It owns its
// children, except those taken out by removeChild().
class TestParent : public DBElement
{
public:
    explicit TestParent(const QString& name_) : storage("TestParent"), name(name_) {}
    // Reads its own row and then builds a TestChild for each child row; each of those loads its
    // own reference and leaves before the next row is taken.
    TestParent(int id_, DB* db) : storage("TestParent", id_, db)
    {
        name = storage.value(1).toString();
        storage.selectChildren(QStringLiteral("TestChild"));
        while (storage.nextChild())
            children.append(new TestChild(this, storage));
        storage.releaseQueries();
    }
    TestParent(const TestParent& other, bool keepId) : storage(other.storage, keepId), name(other.name)
    {
        for (const TestChild* child : other.children)
            children.append(new TestChild(*child, this, keepId));
    }
    ~TestParent() override { qDeleteAll(children); }

    TestChild* addChild(const QString& label, TestRef* ref)
    {
        children.append(new TestChild(this, label, ref));
        return children.last();
    }
    // Takes the child out of the list without touching the database; its row is deleted when this
    // parent is next submitted. Returns false for a child that is not in the list, so a second
    // call with the same child queues nothing more.
    bool removeChild(TestChild* child)
    {
        if (!children.removeOne(child))
            return false;
        // The child is no longer among this parent's children, so it must not keep a pointer that
        // would dangle once the parent is destroyed.
        child->parent = nullptr;
        storage.addPendingErase(child);
        return true;
    }

    int id() const override { return storage.id; }
    int submit(DB* db) override
    {
        // Each level brackets its work with beginSubmit and endSubmit. The calls nest, yet a whole
        // tree is written in one transaction.
        bool ok = storage.beginSubmit(db);
        // The row is stored before the children because they save its id in their link column.
        // Writing the call ahead of "&& ok" makes it run even after an earlier failure, so every
        // level is tried and can log its own error.
        ok = storage.storeRow(ColumnValues{{QStringLiteral("Name"), name}}) && ok;
        ok = storage.submitAll(children) && ok;
        // endSubmit must be reached on failure as well, since it closes what beginSubmit opened.
        // Callers see the row id on success and 0 on failure.
        return storage.endSubmit(ok) ? storage.id : 0;
    }
    bool erase() override { return storage.eraseTree({}, children); }

    DBElementData storage;
    QString name;
    QList<TestChild*> children;
};

// A leaf has nothing below it, so one submit call does the work of the begin, store and end steps
// that the upper levels spell out.
int TestLeaf::submit(DB* db)
{
    return storage.submit(db, ParentLink(QStringLiteral("TestChild"), child),
                          ColumnValues{{QStringLiteral("Value"), value}, {QStringLiteral("Label"), label}});
}

int TestChild::submit(DB* db)
{
    bool ok = storage.beginSubmit(db);
    // Passing ref as a column reference saves the TestRef too, so its id is there for the Ref
    // column and a changed name reaches the database through the child. A null ref is stored as
    // NULL.
    ok = storage.storeRow(ParentLink(QStringLiteral("TestParent"), parent), ColumnRefs{{QStringLiteral("Ref"), ref}},
                          ColumnValues{{QStringLiteral("Label"), label}})
         && ok;
    ok = storage.submitAll(leaves) && ok;
    return storage.endSubmit(ok) ? storage.id : 0;
}

// Uses a connection of its own to add the test tables, and the caller opens the file again
// afterwards. The CREATE statements have no IF NOT EXISTS, so a file that already holds these
// tables makes this return false.
bool makeDataset(const QString& path)
{
    if (!test::createScratchDataset(path))
        return false;
    DB db;
    if (db.open(path, false) != 0)
        return false;
    for (const char* sql : testTables) {
        std::unique_ptr<QSqlQuery> query(db.exec(QString::fromLatin1(sql)));
        if (!query->isActive())
            return false;
    }
    return true;
}

// Returns -1 if the query yields no row, so a failed count cannot pass for an empty table.
int count(DB& db, const QString& table)
{
    std::unique_ptr<QSqlQuery> query(db.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table));
    return query->next() ? query->value(0).toInt() : -1;
}

// Gives the first column of the first row as text. No row and a NULL value both come back as an
// empty string, so this cannot tell them apart.
QString textOf(DB& db, const QString& sql)
{
    std::unique_ptr<QSqlQuery> query(db.exec(sql));
    return query->next() ? query->value(0).toString() : QString();
}

// A parent with two children (each with its own ref and two leaves).
std::unique_ptr<TestParent> makeTree()
{
    // The leaf values are halves, which a binary double holds exactly, so they survive the trip
    // through a REAL column unchanged.
    auto parent = std::make_unique<TestParent>(QStringLiteral("root"));
    TestChild* a = parent->addChild(QStringLiteral("a"), new TestRef(QStringLiteral("ref a")));
    a->addLeaf(1.5, QStringLiteral("a1"));
    a->addLeaf(2.5, QStringLiteral("a2"));
    TestChild* b = parent->addChild(QStringLiteral("b"), new TestRef(QStringLiteral("ref b")));
    b->addLeaf(3.5, QStringLiteral("b1"));
    b->addLeaf(4.5, QStringLiteral("b2"));
    return parent;
}

// The log messages (time stamps stripped) written since `from` lines.
QStringList logMessagesSince(int from)
{
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}Z : "));
    QStringList messages;
    // The caller notes the number of lines before the step under test; with 5 lines then and 7
    // now, mid(5) yields the 2 new ones.
    const QStringList lines = test::logLines().mid(from);
    for (QString line : lines) {
        line.remove(stamp);
        if (!line.contains(QStringLiteral("LOG START")))
            messages.append(line);
    }
    return messages;
}

} // namespace

// Qt Test runs each private slot as a test, apart from init() and the slot ending in _data, which
// supplies the rows for the test of the same name.
class TestDBElementData : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test and every data row, so each begins with empty test
    // tables and can check exact row counts.
    void init();

    void readingByIdAndMissingRows();
    void joinedSelectTexts();
    void joinedSelectsFindRowsOnce();
    void emptyValuesInsertDefaultThenLeaveRow();
    void submitInsertsThenUpdatesInOneTransaction();
    void loadRestoresTree();
    void pendingEraseRunsInsideParentSubmit();
    void removedChildKeptWhenParentDestroyedFirst();
    void failedSubmitRollsBackAndLogsEachLevel_data();
    void failedSubmitRollsBackAndLogsEachLevel();
    void copyWithoutIdsMakesNewRowsAndUpdatesReferences();
    void copyKeepingIdsUpdatesSameRows();
    void submitToSecondDatabaseInsertsWholeTree();
    void eraseTreeDeletesChildrenFirst();
    void failedEraseRollsBackAndLogsEachLevel();
    void submitWithoutDatabaseOrReference();

private:
    // Records keep a plain pointer to this connection. They are locals of the test functions, so
    // they are gone before init() replaces it.
    std::unique_ptr<DB> db;
};

void TestDBElementData::init()
{
    // Drops the connection of the previous test before the file of the same name is prepared
    // again.
    db.reset();
    QVERIFY(makeDataset(QStringLiteral("elements.dat")));
    db = std::make_unique<DB>();
    QCOMPARE(db->open(QStringLiteral("elements.dat"), false), 0);
}

void TestDBElementData::readingByIdAndMissingRows()
{
    const int id = db->insert(QStringLiteral("TestRef"), {{QStringLiteral("Name"), QStringLiteral("stored")}});
    // Switched on after the insert, so that only the reading shows up in the trace.
    db->setTraceStatements(true);
    DBElementData stored("TestRef", id, db.get());
    QCOMPARE(stored.value(1).toString(), QStringLiteral("stored"));
    QCOMPARE(stored.value(0).toInt(), id);
    // The row is selected once, on the first read.
    QCOMPARE(db->statementTrace(), QStringList{QStringLiteral("SELECT * FROM TestRef WHERE Id = %1").arg(id)});

    DBElementData missing("TestRef", 999, db.get());
    QVERIFY(!missing.value(1).isValid());
    QCOMPARE(missing.value(1).toString(), QString());
    // A record with neither id nor database has no row to read; its accessors must give invalid
    // values, and nextChild() false, rather than fail.
    DBElementData fresh("TestRef");
    QVERIFY(!fresh.value(0).isValid());
    QVERIFY(!fresh.nextChild());
    QVERIFY(!fresh.childValue(0).isValid());
    QVERIFY(!fresh.auxValue(0).isValid());

    stored.selectAux(QStringLiteral("TestRef"), id);
    QCOMPARE(stored.auxValue(1).toString(), QStringLiteral("stored"));
}

void TestDBElementData::joinedSelectTexts()
{
    // Only the statement texts matter here, so the ids 3 and 1 need no matching rows.
    db->setTraceStatements(true);
    DBElementData morphology("Morphology", 3, db.get());
    morphology.selectJoined(QStringLiteral("RegionsLink"), QStringLiteral("FromRegion"), QStringLiteral("Region"));
    DBElementData search("Search", 1, db.get());
    search.selectJoinedChain(QStringLiteral("Individual"), QStringLiteral("GenerationIndividual"),
                             QStringLiteral("Generation"), QStringLiteral("Deme"));
    QCOMPARE(db->statementTrace(),
             (QStringList{QStringLiteral("SELECT DISTINCT RegionsLink.* FROM RegionsLink INNER JOIN Region ON "
                                         "RegionsLink.FromRegion = Region.Id WHERE Region.Morphology = 3;"),
                          QStringLiteral("SELECT DISTINCT Individual.* FROM Individual INNER JOIN "
                                         "GenerationIndividual ON GenerationIndividual.Individual = Individual.Id "
                                         "INNER JOIN Generation ON Generation.Id = GenerationIndividual.Generation "
                                         "INNER JOIN Deme ON Deme.Id = Generation.Deme WHERE Deme.Search = 1;")}));
}

void TestDBElementData::joinedSelectsFindRowsOnce()
{
    // Two searches; individual 1 is in two generations of search 1, individual 2 only in search 2.
    const char* rows[] = {
        "INSERT INTO Search (Id) VALUES (1), (2)",
        "INSERT INTO Deme (Id, Search) VALUES (1, 1), (2, 1), (3, 2)",
        "INSERT INTO Generation (Id, Deme) VALUES (1, 1), (2, 2), (3, 3)",
        "INSERT INTO Individual (Id, Model) VALUES (1, 'one'), (2, 'two'), (3, 'three')",
        "INSERT INTO GenerationIndividual (Generation, Individual) VALUES (1, 1), (2, 1), (2, 3), (3, 2)",
    };
    for (const char* sql : rows)
        db->exec(QString::fromLatin1(sql));
    DBElementData search("Search", 1, db.get());
    // Search 1 has demes 1 and 2, which lead to generations 1 and 2 and so to individuals 1, 1 and
    // 3. DISTINCT drops the repeat, leaving "one" and "three"; "two" belongs to search 2.
    search.selectJoinedChain(QStringLiteral("Individual"), QStringLiteral("GenerationIndividual"),
                             QStringLiteral("Generation"), QStringLiteral("Deme"));
    QStringList models;
    while (search.nextChild())
        models.append(search.childValue(1).toString());
    // The select has no ORDER BY, so the rows may come in any order and are sorted before
    // comparing.
    models.sort();
    QCOMPARE(models, (QStringList{"one", "three"}));
}

void TestDBElementData::emptyValuesInsertDefaultThenLeaveRow()
{
    db->setTraceStatements(true);
    DBElementData record("TestRef");
    const int id = record.submit(db.get(), ColumnValues());
    QVERIFY(id > 0);
    QCOMPARE(db->statementTrace(),
             (QStringList{"BEGIN TRANSACTION;", "INSERT INTO TestRef DEFAULT VALUES", "COMMIT;"}));
    db->clearStatementTrace();
    // The record now has an id but no columns to set, so the second submit issues no UPDATE and
    // returns the same id.
    QCOMPARE(record.submit(db.get(), ColumnValues()), id);
    QCOMPARE(db->statementTrace(), (QStringList{"BEGIN TRANSACTION;", "COMMIT;"}));
    QCOMPARE(count(*db, QStringLiteral("TestRef")), 1);
}

void TestDBElementData::submitInsertsThenUpdatesInOneTransaction()
{
    auto tree = makeTree();
    db->setTraceStatements(true);
    QVERIFY(tree->submit(db.get()) > 0);
    QCOMPARE(db->statementTrace().filter(QStringLiteral("BEGIN TRANSACTION;")).size(), 1);
    QCOMPARE(db->statementTrace().filter(QStringLiteral("COMMIT;")).size(), 1);
    QCOMPARE(db->statementTrace().first(), QStringLiteral("BEGIN TRANSACTION;"));
    QCOMPARE(db->statementTrace().last(), QStringLiteral("COMMIT;"));
    QCOMPARE(db->transactionDepth(), 0);
    QCOMPARE(count(*db, QStringLiteral("TestParent")), 1);
    QCOMPARE(count(*db, QStringLiteral("TestChild")), 2);
    QCOMPARE(count(*db, QStringLiteral("TestRef")), 2);
    QCOMPARE(count(*db, QStringLiteral("TestLeaf")), 4);
    for (const TestChild* child : tree->children) {
        QVERIFY(child->id() > 0);
        QVERIFY(child->ref->id() > 0);
        for (const TestLeaf* leaf : child->leaves)
            QVERIFY(leaf->id() > 0);
    }
    const TestChild* b = tree->children[1];
    // The second child is used because its id differs from the parent's: in fresh tables the
    // parent gets 1 and this child 2, so a mixed-up link would show.
    QCOMPARE(textOf(*db, QStringLiteral("SELECT TestParent FROM TestChild WHERE Id = %1").arg(b->id())),
             QString::number(tree->id()));
    QCOMPARE(textOf(*db, QStringLiteral("SELECT Ref FROM TestChild WHERE Id = %1").arg(b->id())),
             QString::number(b->ref->id()));

    const int parentId = tree->id();
    tree->name = QStringLiteral("renamed");
    // The reference is never submitted directly; its new name must reach the database through the
    // submit of the root.
    tree->children[0]->ref->name = QStringLiteral("ref renamed");
    db->clearStatementTrace();
    QCOMPARE(tree->submit(db.get()), parentId);
    QVERIFY(db->statementTrace().filter(QStringLiteral("INSERT")).isEmpty());
    QCOMPARE(count(*db, QStringLiteral("TestChild")), 2);
    QCOMPARE(count(*db, QStringLiteral("TestLeaf")), 4);
    QCOMPARE(textOf(*db, QStringLiteral("SELECT Name FROM TestParent")), QStringLiteral("renamed"));
    QCOMPARE(textOf(*db, QStringLiteral("SELECT Name FROM TestRef WHERE Id = %1").arg(tree->children[0]->ref->id())),
             QStringLiteral("ref renamed"));
}

void TestDBElementData::loadRestoresTree()
{
    auto tree = makeTree();
    QVERIFY(tree->submit(db.get()) > 0);
    TestParent loaded(tree->id(), db.get());
    QCOMPARE(loaded.name, QStringLiteral("root"));
    QCOMPARE(loaded.children.size(), 2);
    // Records are paired by position, so this also checks that children and leaves load in the
    // order they were added.
    for (int i = 0; i < 2; ++i) {
        const TestChild* source = tree->children[i];
        const TestChild* child = loaded.children[i];
        QCOMPARE(child->id(), source->id());
        QCOMPARE(child->parent, &loaded);
        QCOMPARE(child->label, source->label);
        QCOMPARE(child->ref->id(), source->ref->id());
        QCOMPARE(child->ref->name, source->ref->name);
        QCOMPARE(child->leaves.size(), 2);
        for (int j = 0; j < 2; ++j) {
            QCOMPARE(child->leaves[j]->id(), source->leaves[j]->id());
            QCOMPARE(child->leaves[j]->value, source->leaves[j]->value);
            QCOMPARE(child->leaves[j]->label, source->leaves[j]->label);
        }
    }
}

void TestDBElementData::pendingEraseRunsInsideParentSubmit()
{
    auto tree = makeTree();
    QVERIFY(tree->submit(db.get()) > 0);
    TestParent loaded(tree->id(), db.get());
    TestChild* removed = loaded.children[0];
    // Noted before the submit, because erasing a record resets its id to 0.
    const int removedId = removed->id();
    QVERIFY(loaded.removeChild(removed));
    QVERIFY(!loaded.removeChild(removed));
    QCOMPARE(loaded.storage.pendingErases().size(), 1);
    // Both rows are still there, since removal only queues the delete.
    QCOMPARE(count(*db, QStringLiteral("TestChild")), 2);

    db->setTraceStatements(true);
    QVERIFY(loaded.submit(db.get()) > 0);
    const QStringList trace = db->statementTrace();
    const int deleteAt = trace.indexOf(QStringLiteral("DELETE FROM TestChild WHERE Id=%1").arg(removedId));
    const int updateAt = trace.indexOf(
        QRegularExpression(QStringLiteral("^UPDATE TestParent SET Name=\\? WHERE Id=%1$").arg(loaded.id())));
    // Index 0 is the BEGIN and a missing entry gives -1, so the two conditions prove that both
    // statements ran, with the delete ahead of the parent's update.
    QVERIFY2(deleteAt > 0 && updateAt > deleteAt, qPrintable(trace.join(QLatin1Char('\n'))));
    QCOMPARE(trace.first(), QStringLiteral("BEGIN TRANSACTION;"));
    QCOMPARE(trace.last(), QStringLiteral("COMMIT;"));
    QCOMPARE(trace.filter(QStringLiteral("COMMIT;")).size(), 1);
    QVERIFY(loaded.storage.pendingErases().isEmpty());
    QCOMPARE(count(*db, QStringLiteral("TestChild")), 1);
    // The removed child took its leaves along; its ref row stays.
    QCOMPARE(count(*db, QStringLiteral("TestLeaf")), 2);
    QCOMPARE(count(*db, QStringLiteral("TestRef")), 2);
}

void TestDBElementData::removedChildKeptWhenParentDestroyedFirst()
{
    auto tree = makeTree();
    QVERIFY(tree->submit(db.get()) > 0);
    {
        TestParent loaded(tree->id(), db.get());
        // The parent goes out of scope without being submitted, so the queued erase must be
        // dropped with it and all rows must remain.
        QVERIFY(loaded.removeChild(loaded.children[1]));
    }
    QCOMPARE(count(*db, QStringLiteral("TestChild")), 2);
    QCOMPARE(count(*db, QStringLiteral("TestLeaf")), 4);
}

void TestDBElementData::failedSubmitRollsBackAndLogsEachLevel_data()
{
    QTest::addColumn<QString>("childLabel");
    QTest::addColumn<QString>("leafLabel"); // empty: no leaf
    QTest::addColumn<int>("failingLevels");
    // The last column counts the levels that log an error. A refused child makes its parent fail
    // too, which gives 2; a leaf adds a third message.
    QTest::newRow("bad child logs at child and parent") << "bad" << "" << 2;
    QTest::newRow("bad leaf logs at leaf, child and parent") << "good" << "bad" << 3;
    // The label "fine" passes the check, but the leaf is still tried after its child was refused,
    // and it must report a failure as well.
    QTest::newRow("leaf of a bad child fails as well") << "bad" << "fine" << 3;
}

void TestDBElementData::failedSubmitRollsBackAndLogsEachLevel()
{
    QFETCH(QString, childLabel);
    QFETCH(QString, leafLabel);
    QFETCH(int, failingLevels);
    TestParent parent(QStringLiteral("p"));
    TestChild* child = parent.addChild(childLabel, new TestRef(QStringLiteral("r")));
    if (!leafLabel.isEmpty())
        child->addLeaf(1.0, leafLabel);

    db->setTraceStatements(true);
    const int logStart = test::logLines().size();
    QCOMPARE(parent.submit(db.get()), 0);
    QCOMPARE(db->statementTrace().filter(QStringLiteral("ROLLBACK;")).size(), 1);
    QVERIFY(db->statementTrace().filter(QStringLiteral("COMMIT;")).isEmpty());
    QCOMPARE(db->transactionDepth(), 0);
    // The parent's own row breaks no constraint, so its absence shows that the rollback undid
    // statements that had succeeded.
    QCOMPARE(count(*db, QStringLiteral("TestParent")), 0);
    QCOMPARE(count(*db, QStringLiteral("TestChild")), 0);
    QCOMPARE(count(*db, QStringLiteral("TestRef")), 0);
    QCOMPARE(count(*db, QStringLiteral("TestLeaf")), 0);

    // Each failing level logs the database's error text of that moment.
    const QStringList messages = logMessagesSince(logStart);
    QCOMPARE(messages.size(), failingLevels);
    for (const QString& message : messages) {
        QVERIFY2(message.startsWith(QStringLiteral("DBElementData:endSubmit: error: ")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("constraint failed")), qPrintable(message));
    }
    // The root calls endSubmit last, so its message comes last. The comparison also requires
    // lastError() to keep its text through the rollback.
    QCOMPARE(messages.last(), QStringLiteral("DBElementData:endSubmit: error: ") + db->lastError().text());
}

void TestDBElementData::copyWithoutIdsMakesNewRowsAndUpdatesReferences()
{
    auto tree = makeTree();
    QVERIFY(tree->submit(db.get()) > 0);
    TestParent copy(*tree, false);
    QCOMPARE(copy.id(), 0);
    QCOMPARE(copy.children[0]->ref->id(), tree->children[0]->ref->id());
    // The copy has its own TestRef object but the same row id, so this name overwrites the row
    // shared with the source tree.
    copy.children[0]->ref->name = QStringLiteral("shared ref renamed");
    QVERIFY(copy.submit(db.get()) > 0);

    QVERIFY(copy.id() != tree->id());
    for (int i = 0; i < 2; ++i) {
        QVERIFY(copy.children[i]->id() != tree->children[i]->id());
        QCOMPARE(copy.children[i]->ref->id(), tree->children[i]->ref->id());
        for (int j = 0; j < 2; ++j)
            QVERIFY(copy.children[i]->leaves[j]->id() != tree->children[i]->leaves[j]->id());
    }
    // Parents, children and leaves double from 1, 2 and 4 to 2, 4 and 8, while the two references
    // stay shared.
    QCOMPARE(count(*db, QStringLiteral("TestParent")), 2);
    QCOMPARE(count(*db, QStringLiteral("TestChild")), 4);
    QCOMPARE(count(*db, QStringLiteral("TestLeaf")), 8);
    QCOMPARE(count(*db, QStringLiteral("TestRef")), 2);
    QCOMPARE(textOf(*db, QStringLiteral("SELECT Name FROM TestRef WHERE Id = %1").arg(tree->children[0]->ref->id())),
             QStringLiteral("shared ref renamed"));
    // The source rows are untouched.
    TestParent source(tree->id(), db.get());
    QCOMPARE(source.children.size(), 2);
    QCOMPARE(source.children[0]->leaves[0]->label, QStringLiteral("a1"));
}

void TestDBElementData::copyKeepingIdsUpdatesSameRows()
{
    auto tree = makeTree();
    QVERIFY(tree->submit(db.get()) > 0);
    TestParent twin(*tree, true);
    // Only the twin changes; the original object still holds 3.5, so the value read back must have
    // come from the twin's submit.
    twin.children[1]->leaves[0]->value = 9.25;
    QCOMPARE(twin.submit(db.get()), tree->id());
    QCOMPARE(count(*db, QStringLiteral("TestLeaf")), 4);
    QCOMPARE(textOf(*db, QStringLiteral("SELECT Value FROM TestLeaf WHERE Id = %1").arg(tree->children[1]->leaves[0]->id())),
             QStringLiteral("9.25"));
}

void TestDBElementData::submitToSecondDatabaseInsertsWholeTree()
{
    auto tree = makeTree();
    QVERIFY(tree->submit(db.get()) > 0);
    TestParent loaded(tree->id(), db.get());

    QVERIFY(makeDataset(QStringLiteral("second.dat")));
    DB second;
    QCOMPARE(second.open(QStringLiteral("second.dat"), false), 0);
    // Shift the ids of the second file so that reused ids would show.
    for (const char* table : {"TestParent", "TestChild", "TestLeaf", "TestRef"})
        QVERIFY(second.insert(QString::fromLatin1(table), ColumnValues()) > 0);

    const int newId = loaded.submit(&second);
    QVERIFY(newId > 0);
    QVERIFY(newId != tree->id());
    QCOMPARE(loaded.storage.db, &second);
    // Each table of the second file already held one default row, so the tree's 1 parent, 2
    // children, 4 leaves and 2 references bring the counts to 2, 3, 5 and 3.
    QCOMPARE(count(second, QStringLiteral("TestParent")), 2);
    QCOMPARE(count(second, QStringLiteral("TestChild")), 3);
    QCOMPARE(count(second, QStringLiteral("TestLeaf")), 5);
    QCOMPARE(count(second, QStringLiteral("TestRef")), 3);
    QCOMPARE(count(*db, QStringLiteral("TestChild")), 2);

    TestParent reread(newId, &second);
    QCOMPARE(reread.children.size(), 2);
    QCOMPARE(reread.children[1]->ref->name, QStringLiteral("ref b"));
    QCOMPARE(reread.children[1]->leaves[1]->value, 4.5);
    // The original file is unchanged.
    TestParent original(tree->id(), db.get());
    QCOMPARE(original.children[0]->id(), tree->children[0]->id());
}

void TestDBElementData::eraseTreeDeletesChildrenFirst()
{
    auto tree = makeTree();
    QVERIFY(tree->submit(db.get()) > 0);
    TestParent loaded(tree->id(), db.get());
    db->setTraceStatements(true);
    QVERIFY(loaded.erase());
    const QStringList trace = db->statementTrace();
    QCOMPARE(trace.first(), QStringLiteral("BEGIN TRANSACTION;"));
    QCOMPARE(trace.last(), QStringLiteral("COMMIT;"));
    // The parent's delete comes last before the commit, because the foreign keys forbid deleting a
    // row that children still point to.
    QCOMPARE(trace[trace.size() - 2], QStringLiteral("DELETE FROM TestParent WHERE Id=%1").arg(tree->id()));
    QCOMPARE(loaded.id(), 0);
    QCOMPARE(count(*db, QStringLiteral("TestParent")), 0);
    QCOMPARE(count(*db, QStringLiteral("TestChild")), 0);
    QCOMPARE(count(*db, QStringLiteral("TestLeaf")), 0);
    QCOMPARE(count(*db, QStringLiteral("TestRef")), 2);
}

void TestDBElementData::failedEraseRollsBackAndLogsEachLevel()
{
    auto tree = makeTree();
    QVERIFY(tree->submit(db.get()) > 0);
    // Pin a leaf of the last child: its delete fails after the first child is gone.
    QVERIFY(db->insert(QStringLiteral("TestPin"), {{QStringLiteral("TestLeaf"), tree->children[1]->leaves[1]->id()}}) > 0);
    TestParent loaded(tree->id(), db.get());

    const int logStart = test::logLines().size();
    QVERIFY(!loaded.erase());
    QCOMPARE(db->transactionDepth(), 0);
    // The first child and its leaves had been deleted before the pinned leaf failed, so full
    // counts show that the rollback restored them.
    QCOMPARE(count(*db, QStringLiteral("TestParent")), 1);
    QCOMPARE(count(*db, QStringLiteral("TestChild")), 2);
    QCOMPARE(count(*db, QStringLiteral("TestLeaf")), 4);

    const QString error = db->lastError().text();
    QVERIFY(error.contains(QStringLiteral("FOREIGN KEY constraint failed")));
    QStringList messages = logMessagesSince(logStart);
    // One message comes from the child that holds the pinned leaf and one from the parent; the
    // leaf's plain erase adds none.
    QCOMPARE(messages.size(), 2);
    for (const QString& message : messages)
        QVERIFY2(message.startsWith(QStringLiteral("DBElementData:endErase: errorFOREIGN KEY")), qPrintable(message));
}

void TestDBElementData::submitWithoutDatabaseOrReference()
{
    // Submitting without a database writes nothing and reports no row.
    auto tree = makeTree();
    const int logStart = test::logLines().size();
    QCOMPARE(tree->submit(nullptr), 0);
    QCOMPARE(tree->children[0]->id(), 0);
    QVERIFY(logMessagesSince(logStart).isEmpty());

    // A loaded record submitted without a database reports failure too.
    QVERIFY(tree->submit(db.get()) > 0);
    TestParent loaded(tree->id(), db.get());
    QCOMPARE(loaded.submit(nullptr), 0);
    QCOMPARE(count(*db, QStringLiteral("TestParent")), 1);

    // A missing reference is stored as NULL.
    TestParent parent(QStringLiteral("no ref"));
    TestChild* child = parent.addChild(QStringLiteral("orphan"), nullptr);
    QVERIFY(parent.submit(db.get()) > 0);
    QVERIFY(child->id() > 0);
    // Queried directly instead of through textOf(), which would return an empty string for NULL
    // and for empty text alike.
    std::unique_ptr<QSqlQuery> query(db->exec(QStringLiteral("SELECT Ref FROM TestChild WHERE Id = %1").arg(child->id())));
    QVERIFY(query->next());
    QVERIFY(query->value(0).isNull());
}

// Supplies main() with an application object that needs no display. The moc file is included after
// it because a Q_OBJECT class defined in a .cpp file needs its generated code in the same
// translation unit.
QTEST_GUILESS_MAIN(TestDBElementData)
#include "tst_dbelementdata.moc"
