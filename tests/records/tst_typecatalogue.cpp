// The process-wide type catalogue: defaults, loading by position from a
// dataset, and the default morphology of a dataset.
#include "db/DB.h"
#include "records/ElementType.h"
#include "records/Morphology.h"
#include "records/Organ.h"
#include "records/Region.h"
#include "records/TypeCatalogue.h"
#include "tests/support/TestSupport.h"

#include <QSqlQuery>
#include <QtTest>

#include <memory>

using namespace Vermalia;

namespace {

// Renders each type as "id name", so that one QCOMPARE on the resulting list checks ids, names,
// order and count together; type id 2 named A becomes "2 A".
template <typename T>
QStringList describe(const QList<T*>& types)
{
    QStringList out;
    for (const T* t : types)
        out << QStringLiteral("%1 %2").arg(t->id()).arg(t->name());
    return out;
}

// Takes ownership of the query that exec returns. A failing QVERIFY2 returns from this helper
// only: the calling slot is marked as failed but runs on.
void run(DB& db, const QString& sql)
{
    std::unique_ptr<QSqlQuery> q(db.exec(sql));
    QVERIFY2(q->isActive(), qPrintable(sql));
}

// First column of the first row, or an invalid QVariant when there is no row. isNull is true for
// that as well as for an SQL NULL.
QVariant scalar(DB& db, const QString& sql)
{
    std::unique_ptr<QSqlQuery> q(db.exec(sql));
    return q->next() ? q->value(0) : QVariant();
}

} // namespace

// QtTest runs the slots in declaration order, with init before and cleanup after each of them.
// Every test therefore gets its own scratch dataset, while the catalogue is one object shared by
// all of them and has to be put back by hand.
class TestTypeCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstUseFillsFromItsArgumentOnly();
    void loadKeepsRowOrderAndLooksUpByPosition();
    void unreadableTableLeavesListEmpty();
    void unknownTypeIsKeptOnlyWhenItsRowExists();
    void defaultMorphologyPrefersMorphologyOne();
    void defaultMorphologyStoresWildTypeUnderNextId();
    void defaultMorphologyInEmptyTableBecomesOne();
    void buildWithShortCatalogue();

private:
    std::unique_ptr<DB> db;
};

void TestTypeCatalogue::init()
{
    QVERIFY(test::createScratchDataset(QStringLiteral("scratch.dat"), true));
    db.reset(new DB);
    QCOMPARE(db->open(QStringLiteral("scratch.dat")), 0);
}

void TestTypeCatalogue::cleanup()
{
    db.reset();
    // The catalogue outlives the database, so whatever a test loaded into it would otherwise still
    // be there in the next one.
    TypeCatalogue::instance()->loadDefaults();
}

// Must stay the first slot: it sees the catalogue's first use in this process.
void TestTypeCatalogue::firstUseFillsFromItsArgumentOnly()
{
    // The new name tells rows read from the dataset apart from the built-in defaults, which have
    // the same ids.
    run(*db, QStringLiteral("UPDATE RegionType SET Name = 'changed'"));
    TypeCatalogue* cat = TypeCatalogue::instance(db.get());
    QCOMPARE(describe(cat->regionTypes()), QStringList({"1 changed", "2 changed", "3 changed"}));
    cat->loadDefaults();
    QCOMPARE(describe(cat->regionTypes()), QStringList({"1 Head", "2 Trunk", "3 Tail"}));
    QCOMPARE(describe(cat->spotOrganTypes()), QStringList({"1 Eye", "2 Brain", "3 Phar."}));
    QCOMPARE(describe(cat->lineOrganTypes()), QStringList({"1 VNC"}));
    // Later calls ignore their argument; reload refills from it.
    QCOMPARE(TypeCatalogue::instance(db.get()), cat);
    // The dataset still says 'changed', so finding the defaults here shows that the call above did
    // not load from it.
    QCOMPARE(describe(cat->regionTypes()), QStringList({"1 Head", "2 Trunk", "3 Tail"}));
    TypeCatalogue::reload(db.get());
    QCOMPARE(describe(cat->regionTypes()), QStringList({"1 changed", "2 changed", "3 changed"}));
    // A null database brings back the built-in types.
    TypeCatalogue::reload(nullptr);
    QCOMPARE(describe(cat->regionTypes()), QStringList({"1 Head", "2 Trunk", "3 Tail"}));
}

void TestTypeCatalogue::loadKeepsRowOrderAndLooksUpByPosition()
{
    run(*db, QStringLiteral("DELETE FROM RegionType"));
    // Inserted out of order and with ids starting at 2, so that insertion order, id and position
    // all differ. The list comes out by ascending id.
    run(*db, QStringLiteral("INSERT INTO RegionType (Id, Name) VALUES (4, 'C'), (2, 'A'), (3, 'B')"));
    TypeCatalogue::reload(db.get());
    TypeCatalogue* cat = TypeCatalogue::instance();
    QCOMPARE(describe(cat->regionTypes()), QStringList({"2 A", "3 B", "4 C"}));
    // Stored Type values are list positions + 1, not ids.
    QCOMPARE(cat->regionTypeFor(1)->name(), QStringLiteral("A"));
    // Position 3 is C, whose id is 4; a lookup by id would have given B.
    QCOMPARE(cat->regionTypeFor(3)->name(), QStringLiteral("C"));
    // 4 is the id of C but lies past the end of a list of three, so the result is null. Zero, an
    // invalid variant and text that is no number give null too.
    QVERIFY(!cat->regionTypeFor(4));
    QVERIFY(!cat->regionTypeFor(0));
    QVERIFY(!cat->regionTypeFor(QVariant()));
    QVERIFY(!cat->regionTypeFor(QStringLiteral("x")));
    QCOMPARE(cat->spotOrganTypeFor(2)->name(), QStringLiteral("Brain"));
    QVERIFY(!cat->lineOrganTypeFor(2));
}

void TestTypeCatalogue::unreadableTableLeavesListEmpty()
{
    // Only the list of the missing table ends up empty; the region types still load.
    run(*db, QStringLiteral("DROP TABLE LineOrganType"));
    TypeCatalogue::reload(db.get());
    QCOMPARE(TypeCatalogue::instance()->regionTypes().size(), 3);
    QVERIFY(TypeCatalogue::instance()->lineOrganTypes().isEmpty());
}

void TestTypeCatalogue::unknownTypeIsKeptOnlyWhenItsRowExists()
{
    TypeCatalogue::reload(db.get());
    std::unique_ptr<Morphology> m(TypeCatalogue::instance()->buildDefaultMorphology());
    QVERIFY(m->submit(db.get()) > 0);
    const int head = m->regions().at(0)->id();
    const int trunk = m->regions().at(1)->id();
    // Added after the reload, so the dataset knows type 9 while the catalogue does not.
    run(*db, QStringLiteral("INSERT INTO RegionType (Id, Name) VALUES (9, 'Odd')"));
    {
        // A second connection to the same file writes the Type values directly. The block closes
        // it before the morphology is read back through db.
        DB bulk;
        QCOMPARE(bulk.open(QStringLiteral("scratch.dat"), true), 0);
        run(bulk, QStringLiteral("UPDATE Region SET Type = 9 WHERE Id = %1").arg(head));
        // Unlike 9, type 8 has no row in RegionType.
        run(bulk, QStringLiteral("UPDATE Region SET Type = 8 WHERE Id = %1").arg(trunk));
    }
    // The catalogue still holds three region types: 9 and 8 are no positions of it.
    std::unique_ptr<Morphology> loaded(new Morphology(m->id(), db.get()));
    QVERIFY(!loaded->regions().at(0)->type());
    QVERIFY(!loaded->regions().at(1)->type());
    QVERIFY(loaded->submit(db.get()) > 0);
    // Both regions loaded with a null type, yet submit writes 9 back because its row exists, and
    // turns 8 into NULL.
    QCOMPARE(scalar(*db, QStringLiteral("SELECT Type FROM Region WHERE Id = %1").arg(head)).toInt(), 9);
    QVERIFY(scalar(*db, QStringLiteral("SELECT Type FROM Region WHERE Id = %1").arg(trunk)).isNull());
    // A copy into new rows keeps the existing type row as well.
    std::unique_ptr<Morphology> copy(new Morphology(*loaded, false));
    QVERIFY(copy->submit(db.get()) > 0);
    QCOMPARE(scalar(*db, QStringLiteral("SELECT Type FROM Region WHERE Id = %1")
                             .arg(copy->regions().at(0)->id()))
                 .toInt(),
             9);
}

void TestTypeCatalogue::defaultMorphologyPrefersMorphologyOne()
{
    TypeCatalogue::reload(db.get());
    run(*db, QStringLiteral("INSERT INTO Morphology (Id, Name) VALUES (1, 'Stored')"));
    std::unique_ptr<Morphology> m(TypeCatalogue::instance()->defaultMorphology(db.get()));
    QCOMPARE(m->id(), 1);
    QCOMPARE(m->name(), QStringLiteral("Stored"));
    // The stored morphology was used as it is, and no second row was added.
    QCOMPARE(scalar(*db, QStringLiteral("SELECT COUNT(*) FROM Morphology")).toInt(), 1);
}

void TestTypeCatalogue::defaultMorphologyStoresWildTypeUnderNextId()
{
    TypeCatalogue::reload(db.get());
    // With no morphology 1 to prefer, the default is stored under the highest id plus one: 5 gives
    // 6.
    run(*db, QStringLiteral("INSERT INTO Morphology (Id, Name) VALUES (5, 'Other')"));
    TypeCatalogue* cat = TypeCatalogue::instance();
    std::unique_ptr<Morphology> first(cat->defaultMorphology(db.get()));
    QCOMPARE(first->id(), 6);
    QCOMPARE(first->name(), QStringLiteral("Wild type"));
    // Morphology 6 is not looked for, so a second call stores another copy as 7.
    std::unique_ptr<Morphology> second(cat->defaultMorphology(db.get()));
    QCOMPARE(second->id(), 7);
    // Read back from the dataset, so the counts below check what was stored and not the object
    // still in memory.
    std::unique_ptr<Morphology> loaded(new Morphology(6, db.get()));
    QCOMPARE(loaded->regions().size(), 3);
    QCOMPARE(loaded->links().size(), 2);
    int spots = 0, lines = 0;
    for (const Region* r : loaded->regions()) {
        for (const Organ* o : r->organs()) {
            spots += dynamic_cast<const SpotOrgan*>(o) ? 1 : 0;
            lines += dynamic_cast<const LineOrgan*>(o) ? 1 : 0;
        }
    }
    QCOMPARE(spots, 5);
    QCOMPARE(lines, 2);
}

void TestTypeCatalogue::defaultMorphologyInEmptyTableBecomesOne()
{
    TypeCatalogue::reload(db.get());
    TypeCatalogue* cat = TypeCatalogue::instance();
    std::unique_ptr<Morphology> first(cat->defaultMorphology(db.get()));
    QCOMPARE(first->id(), 1);
    std::unique_ptr<Morphology> second(cat->defaultMorphology(db.get()));
    // The first call created morphology 1, so the second finds it and adds nothing, unlike the
    // case above where the ids began at 5.
    QCOMPARE(second->id(), 1);
    QCOMPARE(scalar(*db, QStringLiteral("SELECT COUNT(*) FROM Morphology")).toInt(), 1);
}

void TestTypeCatalogue::buildWithShortCatalogue()
{
    // Leaves two region types and no line organ types, fewer than the default morphology uses.
    run(*db, QStringLiteral("DELETE FROM RegionType WHERE Id = 3"));
    run(*db, QStringLiteral("DELETE FROM LineOrganType"));
    TypeCatalogue::reload(db.get());
    std::unique_ptr<Morphology> m(TypeCatalogue::instance()->buildDefaultMorphology());
    // The third region is still built, only without a type; likewise the trunk's second organ has
    // an empty type name.
    QVERIFY(!m->regions().at(2)->type());
    QVERIFY(m->regions().at(1)->organs().at(1)->typeName().isEmpty());
    // Missing types do not keep the morphology from being stored.
    QVERIFY(m->submit(db.get()) > 0);
}

QTEST_MAIN(TestTypeCatalogue)
#include "tst_typecatalogue.moc"
