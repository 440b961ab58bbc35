// Morphologies, organs and types in a dataset file: round trips, copies,
// removal, erasing, the two-table organ storage and damaged rows.
#include "db/DB.h"
#include "records/ElementType.h"
#include "records/Morphology.h"
#include "records/MorphologyImage.h"
#include "records/Organ.h"
#include "records/Region.h"
#include "records/RegionParam.h"
#include "records/RegionsLink.h"
#include "records/TypeCatalogue.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

using namespace Vermalia;
using test::count;
using test::scalar;

namespace {

// Exercises how a morphology tree of regions, parameters, links, organs and images is stored in a
// SQLite dataset file and read back. init() gives a test its own connection and reloads the shared
// type catalogue from it, storedDefault() submits the built-in morphology, and tests then copy,
// edit, damage or erase it. Results are checked as objects, with compareMorphologies(), and as
// rows, by counting over the tables listed here or by reading the statement trace. Many expected
// numbers rest on that one built-in tree: 3 regions, 2 links and 7 organs, with 2 images added.
const QStringList treeTables = {"Morphology", "Region",   "RegionParam", "RegionsLink",
                                "Organ",      "SpotOrgan", "LineOrgan",  "MorphologyImage"};

// Width and height differ, so the size check in imagesDecodeOrShowPlaceholder() would notice a
// swap. PNG is lossless, so the exact blue can be compared after decoding.
QByteArray pngBytes()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QHash<QString, int> rowCounts(DB* db)
{
    return test::rowCounts(db, treeTables);
}

// Field by field; regions, links and organs are matched by list position.
void compareMorphologies(const Morphology& a, Morphology& b)
{
    // A failing QCOMPARE returns from this helper alone: the failure is recorded, but the calling
    // test goes on with its next line. Sizes are checked first because the loops index b with
    // positions taken from a.
    QCOMPARE(b.name(), a.name());
    QCOMPARE(b.regions().size(), a.regions().size());
    QCOMPARE(b.links().size(), a.links().size());
    for (int i = 0; i < a.regions().size(); ++i) {
        const Region* ra = a.regions().at(i);
        const Region* rb = b.regions().at(i);
        // Types are compared as pointers, since both trees refer to the records of the shared
        // catalogue. Two regions without a type compare equal as null.
        QCOMPARE(rb->type(), ra->type());
        QCOMPARE(rb->params().size(), ra->params().size());
        for (int k = 0; k < ra->params().size(); ++k) {
            QCOMPARE(rb->params().at(k)->value, ra->params().at(k)->value);
            QCOMPARE(rb->params().at(k)->paramInd, k);
        }
        QCOMPARE(rb->organs().size(), ra->organs().size());
        for (int k = 0; k < ra->organs().size(); ++k)
            QVERIFY2(rb->organs().at(k)->equals(ra->organs().at(k)), "organ differs");
        QCOMPARE(rb->links().size(), ra->links().size());
        // The trees hold different link objects, and ids differ after a copy without ids. Links,
        // and below their end regions, are therefore compared by position in their own
        // morphology's list.
        for (int k = 0; k < ra->links().size(); ++k)
            QCOMPARE(b.links().indexOf(rb->links().at(k)), a.links().indexOf(ra->links().at(k)));
    }
    for (int i = 0; i < a.links().size(); ++i) {
        const RegionsLink* la = a.links().at(i);
        const RegionsLink* lb = b.links().at(i);
        QCOMPARE(b.regions().indexOf(lb->from()), a.regions().indexOf(la->from()));
        QCOMPARE(b.regions().indexOf(lb->to()), a.regions().indexOf(la->to()));
        QCOMPARE(lb->dist(), la->dist());
        QCOMPARE(lb->ratio(), la->ratio());
        QCOMPARE(lb->ang(), la->ang());
    }
    // The image accessors can load images on first use, hence the cast on a. On b the same calls
    // trigger the loading that roundTrip() expects between its imagesLoaded() checks.
    Morphology& ma = const_cast<Morphology&>(a);
    QCOMPARE(b.imageCount(), ma.imageCount());
    for (int i = 0; i < ma.imageCount(); ++i)
        QCOMPARE(b.image(i)->data(), ma.image(i)->data());
}

} // namespace

// Qt Test runs the test slots in declaration order, with init() before and cleanup() after each
// test and each data row, so no test relies on rows left by another.
class TestMorphologyStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void roundTrip();
    void copyWithoutIdsMakesNewRows();
    void copyWithIdsUpdatesTheSameRows();
    void submitToSecondDatabase();
    void removedChildrenGoAtNextSubmit();
    void destroyingFirstKeepsRemovedRows();
    void eraseDeletesTheWholeTree();
    void spotOrganWritesOwnRowFirst();
    void organEraseStopsWhenOrganRowStays();
    void typeRecordsNeverWrite();
    void deepFailureRollsBackEverything();
    void damagedRows_data();
    void damagedRows();
    void missingMorphologyLoadsEmpty();
    void imagesDecodeOrShowPlaceholder();

private:
    Morphology* storedDefault();

    std::unique_ptr<DB> db;
};

// A failed check here makes Qt Test skip the test function, so the tests can use db without
// checking it. The catalogue is reloaded after opening because morphologies built or loaded later
// take their type records from it.
void TestMorphologyStore::init()
{
    QVERIFY(test::createScratchDataset(QStringLiteral("scratch.dat"), true));
    db.reset(new DB);
    QCOMPARE(db->open(QStringLiteral("scratch.dat")), 0);
    TypeCatalogue::reload(db.get());
}

void TestMorphologyStore::cleanup()
{
    db.reset();
    // The catalogue is shared by the whole process, so it goes back to its defaults; types read
    // from this test's file must not carry over.
    TypeCatalogue::instance()->loadDefaults();
}

// The built-in morphology with two images, stored; the caller owns it.
Morphology* TestMorphologyStore::storedDefault()
{
    Morphology* m = TypeCatalogue::instance()->buildDefaultMorphology();
    m->addImage(pngBytes());
    m->addImage(QByteArray("not a picture"));
    // QVERIFY cannot be used here: it returns without a value, and this function returns a
    // pointer. A failed submit therefore gives a warning and shows up in the caller's own checks.
    if (m->submit(db.get()) <= 0)
        qWarning("submit of the default morphology failed");
    return m;
}

void TestMorphologyStore::roundTrip()
{
    std::unique_ptr<Morphology> m(storedDefault());
    QVERIFY(m->id() > 0);
    // Parameters split 3, 2 and 3 over head, trunk and tail. The 7 organs are 5 spot and 2 line
    // organs, each with one row in Organ and one in the table of its kind.
    QCOMPARE(count(db.get(), "Region"), 3);
    QCOMPARE(count(db.get(), "RegionParam"), 8);
    QCOMPARE(count(db.get(), "RegionsLink"), 2);
    QCOMPARE(count(db.get(), "Organ"), 7);
    QCOMPARE(count(db.get(), "SpotOrgan"), 5);
    QCOMPARE(count(db.get(), "LineOrgan"), 2);
    QCOMPARE(count(db.get(), "MorphologyImage"), 2);

    // Loading through a second connection means the tree comes from what was committed to the
    // file, not from state held by the first connection.
    DB second;
    QCOMPARE(second.open(QStringLiteral("scratch.dat")), 0);
    std::unique_ptr<Morphology> loaded(new Morphology(m->id(), &second));
    QVERIFY(!loaded->imagesLoaded());
    compareMorphologies(*m, *loaded);
    QVERIFY(loaded->imagesLoaded());

    std::unique_ptr<Morphology> withImages(new Morphology(m->id(), &second, true));
    QVERIFY(withImages->imagesLoaded());
    QCOMPARE(withImages->imageCount(), 2);
}

void TestMorphologyStore::copyWithoutIdsMakesNewRows()
{
    std::unique_ptr<Morphology> source(storedDefault());
    const QHash<QString, int> before = rowCounts(db.get());
    std::unique_ptr<Morphology> loaded(new Morphology(source->id(), db.get()));
    // Passing false drops the ids, so submit() inserts new rows. The morphology copied here has
    // not loaded its images yet, and still the copy must store both: MorphologyImage goes from 2
    // to 4 rows.
    std::unique_ptr<Morphology> copy(new Morphology(*loaded, false));
    QCOMPARE(copy->id(), 0);
    const int copyId = copy->submit(db.get());
    QVERIFY(copyId > 0);
    QVERIFY(copyId != source->id());
    for (const QString& t : treeTables)
        QCOMPARE(count(db.get(), t), 2 * before.value(t));
    // The copy's links name the copy's regions.
    for (const RegionsLink* l : copy->links()) {
        QCOMPARE(scalar(db.get(), QStringLiteral("SELECT FromRegion FROM RegionsLink WHERE Id = %1").arg(l->id())).toInt(),
                 l->from()->id());
        QCOMPARE(scalar(db.get(), QStringLiteral("SELECT Morphology FROM Region WHERE Id = %1").arg(l->to()->id())).toInt(),
                 copyId);
    }
    // Types are referenced, never duplicated.
    QCOMPARE(count(db.get(), "RegionType"), 3);
    QCOMPARE(count(db.get(), "SpotOrganType"), 3);
    std::unique_ptr<Morphology> again(new Morphology(source->id(), db.get()));
    compareMorphologies(*source, *again);
    std::unique_ptr<Morphology> copyAgain(new Morphology(copyId, db.get()));
    compareMorphologies(*source, *copyAgain);
}

void TestMorphologyStore::copyWithIdsUpdatesTheSameRows()
{
    std::unique_ptr<Morphology> source(storedDefault());
    const QHash<QString, int> before = rowCounts(db.get());
    // Passing true keeps the ids, so submit() updates the source's rows and returns its id, with
    // no row added. The edits cover the morphology's own row, a parameter row and a spot organ's
    // row.
    std::unique_ptr<Morphology> twin(new Morphology(*source, true));
    twin->setName(QStringLiteral("Edited"));
    twin->regions().at(0)->setParam(1, 99.5);
    dynamic_cast<SpotOrgan*>(twin->regions().at(1)->organs().at(0))->rot = 1.25;
    QCOMPARE(twin->submit(db.get()), source->id());
    QCOMPARE(rowCounts(db.get()), before);
    std::unique_ptr<Morphology> loaded(new Morphology(source->id(), db.get()));
    QCOMPARE(loaded->name(), QStringLiteral("Edited"));
    compareMorphologies(*twin, *loaded);
}

void TestMorphologyStore::submitToSecondDatabase()
{
    std::unique_ptr<Morphology> source(storedDefault());
    // These records carry ids from the first file. Submitting them to another connection must
    // insert rows there, not update rows that happen to have the same ids.
    std::unique_ptr<Morphology> loaded(new Morphology(source->id(), db.get()));
    QVERIFY(test::createScratchDataset(QStringLiteral("second.dat"), true));
    DB second;
    QCOMPARE(second.open(QStringLiteral("second.dat")), 0);
    // The second file already holds a morphology, so ids differ between the files.
    ColumnValues name;
    name.insert(QStringLiteral("Name"), QStringLiteral("other"));
    QVERIFY(second.insert(QStringLiteral("Morphology"), name) > 0);
    const int secondId = loaded->submit(&second);
    QVERIFY(secondId > 0);
    QVERIFY(secondId != source->id());
    QCOMPARE(loaded->db(), &second);
    for (const QString& t : treeTables) {
        // Morphology is left out because the second file holds one more: 2 rows against 1.
        if (t != QLatin1String("Morphology"))
            QCOMPARE(count(&second, t), count(db.get(), t));
    }
    std::unique_ptr<Morphology> there(new Morphology(secondId, &second));
    compareMorphologies(*source, *there);
}

void TestMorphologyStore::removedChildrenGoAtNextSubmit()
{
    std::unique_ptr<Morphology> source(storedDefault());
    std::unique_ptr<Morphology> m(new Morphology(source->id(), db.get()));
    Region* head = m->regions().at(0);
    Region* tail = m->regions().at(2);
    // Ids are noted now because the rows are looked up after the objects have left the tree. An
    // organ has two: organRowId() is its row in Organ, id() its row in SpotOrgan or LineOrgan.
    const int tailId = tail->id();
    const int linkId = m->links().at(1)->id();
    const int organId = head->organs().at(0)->organRowId();
    const int spotId = head->organs().at(0)->id();
    // The objects change at once, but the rows wait for submit(). Removing the tail also takes out
    // the trunk-tail link and gives the trunk a third parameter.
    QVERIFY(m->removeRegion(tail));
    QVERIFY(head->removeOrgan(head->organs().at(0)));
    QVERIFY(m->removeImage(m->image(1)));

    db->setTraceStatements(true);
    QVERIFY(m->submit(db.get()) > 0);
    const QStringList trace = db->statementTrace();
    db->setTraceStatements(false);

    QCOMPARE(count(db.get(), "Region", QStringLiteral("Id = %1").arg(tailId)), 0);
    QCOMPARE(count(db.get(), "RegionsLink", QStringLiteral("Id = %1").arg(linkId)), 0);
    QCOMPARE(count(db.get(), "Organ", QStringLiteral("Id = %1").arg(organId)), 0);
    QCOMPARE(count(db.get(), "SpotOrgan", QStringLiteral("Id = %1").arg(spotId)), 0);
    QCOMPARE(count(db.get(), "MorphologyImage"), 1);
    // Head 3, trunk back to 3 parameters (one new row); the tail's 3 rows are gone.
    QCOMPARE(count(db.get(), "RegionParam"), 6);
    QCOMPARE(count(db.get(), "Organ"), 6);

    // One transaction; the removed rows go before the morphology row is written.
    QCOMPARE(trace.count(QStringLiteral("BEGIN TRANSACTION;")), 1);
    QCOMPARE(trace.first(), QStringLiteral("BEGIN TRANSACTION;"));
    QCOMPARE(trace.last(), QStringLiteral("COMMIT;"));
    int deleteLink = -1, deleteRegion = -1, updateMorphology = -1;
    for (int i = 0; i < trace.size(); ++i) {
        if (trace[i].startsWith(QLatin1String("DELETE FROM RegionsLink")))
            deleteLink = i;
        // The WHERE in the prefix keeps out RegionParam and RegionsLink, whose names also begin
        // with Region.
        if (trace[i].startsWith(QLatin1String("DELETE FROM Region WHERE")))
            deleteRegion = i;
        if (trace[i].startsWith(QLatin1String("UPDATE Morphology")))
            updateMorphology = i;
    }
    // A link names its regions as foreign keys, so it has to be deleted before them. Starting at
    // -1 makes a missing statement fail this check too.
    QVERIFY2(deleteLink >= 0 && deleteRegion > deleteLink && updateMorphology > deleteRegion,
             qPrintable(trace.join(QLatin1Char('\n'))));

    std::unique_ptr<Morphology> loaded(new Morphology(source->id(), db.get()));
    compareMorphologies(*m, *loaded);
}

// Removals that were not submitted are dropped with the object: destroying the morphology must not
// touch the file, so the counts equal those taken before.
void TestMorphologyStore::destroyingFirstKeepsRemovedRows()
{
    std::unique_ptr<Morphology> source(storedDefault());
    const QHash<QString, int> before = rowCounts(db.get());
    {
        std::unique_ptr<Morphology> m(new Morphology(source->id(), db.get()));
        QVERIFY(m->removeRegion(m->regions().at(1)));
        QVERIFY(m->removeImage(m->image(0)));
        Region* head = m->regions().at(0);
        QVERIFY(head->removeOrgan(head->organs().at(2)));
    }
    QCOMPARE(rowCounts(db.get()), before);
}

void TestMorphologyStore::eraseDeletesTheWholeTree()
{
    std::unique_ptr<Morphology> source(storedDefault());
    std::unique_ptr<Morphology> m(new Morphology(source->id(), db.get()));
    // The images have not been read at this point, so erase() has to reach their rows although the
    // test never asked for them.
    QVERIFY(!m->imagesLoaded());
    // Foreign keys are on: links must go before their regions, organ rows before their own rows.
    QVERIFY(m->erase());
    QCOMPARE(m->id(), 0);
    for (const QString& t : treeTables)
        QCOMPARE(count(db.get(), t), 0);
    QCOMPARE(count(db.get(), "RegionType"), 3);
    QCOMPARE(scalar(db.get(), "PRAGMA foreign_key_check").isValid(), false);
}

void TestMorphologyStore::spotOrganWritesOwnRowFirst()
{
    std::unique_ptr<Morphology> m(storedDefault());
    Region* trunk = m->regions().at(1);
    // The organ is submitted on its own. That works because the trunk is already stored and has an
    // id for the Organ row to name.
    SpotOrgan* spot = trunk->addSpotOrgan(TypeCatalogue::instance()->spotOrganTypes().at(0),
                                          QPointF(1.5, -2.5), 0.75);
    db->setTraceStatements(true);
    QVERIFY(spot->submit(db.get()) > 0);
    const QStringList trace = db->statementTrace();
    db->setTraceStatements(false);
    QVERIFY(spot->id() > 0);
    QVERIFY(spot->organRowId() > 0);
    int own = -1, organ = -1;
    for (int i = 0; i < trace.size(); ++i) {
        if (trace[i].startsWith(QLatin1String("INSERT INTO SpotOrgan")))
            own = i;
        if (trace[i].startsWith(QLatin1String("INSERT INTO Organ")))
            organ = i;
    }
    // The Organ row holds the id of the SpotOrgan row, which is not known until that row is
    // inserted.
    QVERIFY2(own >= 0 && organ > own, qPrintable(trace.join(QLatin1Char('\n'))));
    std::unique_ptr<QSqlQuery> q(
        db->exec(QStringLiteral("SELECT Region, VecX, VecY, SpotOrgan, LineOrgan FROM Organ WHERE Id = %1")
                     .arg(spot->organRowId())));
    QVERIFY(q->next());
    QCOMPARE(q->value(0).toInt(), trunk->id());
    QCOMPARE(q->value(1).toDouble(), 1.5);
    QCOMPARE(q->value(2).toDouble(), -2.5);
    // A spot organ fills SpotOrgan and leaves LineOrgan NULL. A row with both NULL names no kind,
    // and damagedRows() expects no organ from it.
    QCOMPARE(q->value(3).toInt(), spot->id());
    QVERIFY(q->value(4).isNull());
    // Catalogue lists start at 0 and type ids at 1, so position 0 is stored as type 1.
    QCOMPARE(scalar(db.get(), QStringLiteral("SELECT Type FROM SpotOrgan WHERE Id = %1").arg(spot->id())).toInt(), 1);
}

void TestMorphologyStore::organEraseStopsWhenOrganRowStays()
{
    std::unique_ptr<Morphology> m(storedDefault());
    Organ* organ = m->regions().at(1)->organs().at(2); // a nerve cord
    const int ownId = organ->id();
    const int organId = organ->organRowId();
    // The trigger makes SQLite refuse deletes from Organ, the first of the two deletes in erase().
    // The own row must then stay as well, or the Organ row would name a LineOrgan row that is
    // gone.
    std::unique_ptr<QSqlQuery> trigger(db->exec(QStringLiteral("CREATE TRIGGER keepOrgans BEFORE DELETE ON Organ "
                                                               "BEGIN SELECT RAISE(ABORT, 'kept'); END;")));
    QVERIFY(trigger->isActive());
    QVERIFY(!organ->erase());
    QCOMPARE(count(db.get(), "Organ", QStringLiteral("Id = %1").arg(organId)), 1);
    QCOMPARE(count(db.get(), "LineOrgan", QStringLiteral("Id = %1").arg(ownId)), 1);
}

void TestMorphologyStore::typeRecordsNeverWrite()
{
    TypeCatalogue* cat = TypeCatalogue::instance();
    db->setTraceStatements(true);
    // On a type record submit() returns the existing id without running a statement, and erase()
    // reports failure. The trace is checked before the counts, so their queries play no part in
    // it.
    QCOMPARE(cat->regionTypes().at(1)->submit(db.get()), 2);
    QVERIFY(!cat->spotOrganTypes().at(0)->erase());
    QVERIFY(!cat->lineOrganTypes().at(0)->erase());
    QVERIFY(db->statementTrace().isEmpty());
    QCOMPARE(count(db.get(), "RegionType"), 3);
    QCOMPARE(count(db.get(), "SpotOrganType"), 3);
    QCOMPARE(count(db.get(), "LineOrganType"), 1);
}

// A write failing deep in the tree undoes the whole submit, including the
// rows that the later parts of the tree would have written after the rollback.
void TestMorphologyStore::deepFailureRollsBackEverything()
{
    std::unique_ptr<Morphology> source(storedDefault());
    const QVariant before = scalar(db.get(), "SELECT group_concat(Value) FROM RegionParam");
    std::unique_ptr<Morphology> twin(new Morphology(*source, true));
    twin->setName(QStringLiteral("Edited"));
    // Head, trunk and tail all get a change, so a parameter kept on either side of the failing
    // trunk would show in the joined values compared below.
    for (Region* r : twin->regions())
        r->setParam(0, 1.0);
    // The twin kept its ids, so its line organs are written with UPDATE and meet this trigger. Its
    // message, no, is the text looked for in the log below.
    std::unique_ptr<QSqlQuery> trigger(db->exec(QStringLiteral(
        "CREATE TRIGGER failLines BEFORE UPDATE ON LineOrgan BEGIN SELECT RAISE(ABORT, 'no'); END;")));
    QVERIFY(trigger->isActive());
    const int logBefore = test::logLines().size();
    QCOMPARE(twin->submit(db.get()), 0);
    QCOMPARE(scalar(db.get(), "SELECT Name FROM Morphology").toString(), QStringLiteral("Wild type"));
    QCOMPARE(scalar(db.get(), "SELECT group_concat(Value) FROM RegionParam"), before);
    QCOMPARE(scalar(db.get(), "PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    // One entry per failing level: the nerve cord's own row, the trunk, the morphology.
    const QStringList log = test::logLines().mid(logBefore);
    QCOMPARE(log.filter(QStringLiteral(" : DBElementData:endSubmit: error: no")).size(), 3);
}

void TestMorphologyStore::damagedRows_data()
{
    // Each row damages the stored default morphology with foreign keys off
    // (%1 head, %2 trunk, %3 tail region ids, %4 the morphology id).
    QTest::addColumn<QStringList>("damage");
    QTest::addColumn<int>("links");
    QTest::addColumn<int>("organs");
    QTest::addColumn<int>("untyped");

    // The expected numbers start from 2 links, 7 organs and 0 untyped, where untyped counts
    // regions and organs together. Type 7 lies beyond the 3 region types, so the head loses its
    // type but is still loaded: 2, 7, 1.
    QTest::newRow("region type beyond the catalogue loads without type")
        << QStringList({"UPDATE Region SET Type = 7 WHERE Id = %1"}) << 2 << 7 << 1;
    QTest::newRow("region type zero, text or NULL loads without type")
        << QStringList({"UPDATE Region SET Type = 0 WHERE Id = %1", "UPDATE Region SET Type = 'x' WHERE Id = %2",
                        "UPDATE Region SET Type = NULL WHERE Id = %3"})
        << 2 << 7 << 3;
    // The 5 spot and 2 line organs lose their type, which gives 7; the regions keep theirs.
    QTest::newRow("spot and line organ types beyond the catalogue load without type")
        << QStringList({"UPDATE SpotOrgan SET Type = 4", "UPDATE LineOrgan SET Type = -1"}) << 2 << 7 << 7;
    QTest::newRow("link to a missing region is left out")
        << QStringList({"UPDATE RegionsLink SET ToRegion = 999 WHERE FromRegion = %2"}) << 1 << 7 << 0;
    QTest::newRow("link from a region to itself is left out")
        << QStringList({"UPDATE RegionsLink SET ToRegion = %1 WHERE FromRegion = %1"}) << 1 << 7 << 0;
    // Region 500 does exist, so a lookup in the Region table would find it. The link is left out
    // because the region belongs to morphology 50.
    QTest::newRow("link into another morphology is left out")
        << QStringList({"INSERT INTO Morphology (Id, Name) VALUES (50, 'other')",
                        "INSERT INTO Region (Id, Morphology, Type) VALUES (500, 50, 1)",
                        "UPDATE RegionsLink SET ToRegion = 500 WHERE FromRegion = %1"})
        << 1 << 7 << 0;
    QTest::newRow("organ row naming neither kind loads no organ")
        << QStringList({"UPDATE Organ SET SpotOrgan = NULL WHERE Id = (SELECT MIN(Id) FROM Organ)"}) << 2 << 6 << 0;
    // The Organ row still names a line organ, so the organ counts among the 7 but has no type.
    QTest::newRow("organ naming a missing own row loads with defaults")
        << QStringList({"DELETE FROM LineOrgan WHERE Id = (SELECT MIN(Id) FROM LineOrgan)"}) << 2 << 7 << 1;
    QTest::newRow("region without parameter rows")
        << QStringList({"DELETE FROM RegionParam WHERE Region = %2"}) << 2 << 7 << 0;
    // The head's 3 parameter rows all get index 7; after loading they must be numbered 0, 1, 2 by
    // position.
    QTest::newRow("parameter indices with gaps and repeats")
        << QStringList({"UPDATE RegionParam SET ParamInd = 7 WHERE Region = %1"}) << 2 << 7 << 0;
}

// Loading a damaged file never fails; the record can be edited, submitted and erased.
void TestMorphologyStore::damagedRows()
{
    QFETCH(QStringList, damage);
    std::unique_ptr<Morphology> source(storedDefault());
    const int id = source->id();
    {
        // Passing true opens the file with foreign keys off, without which SQLite would reject
        // statements such as the link to region 999. The inner scope closes this connection before
        // db loads the result.
        DB bulk;
        QCOMPARE(bulk.open(QStringLiteral("scratch.dat"), true), 0);
        for (const QString& sql : damage) {
            // replace() is used because arg() fills the lowest-numbered marker present: a
            // statement that names %2 alone would get the head's id.
            const QString text = QString(sql)
                                     .replace(QLatin1String("%1"), QString::number(source->regions().at(0)->id()))
                                     .replace(QLatin1String("%2"), QString::number(source->regions().at(1)->id()))
                                     .replace(QLatin1String("%3"), QString::number(source->regions().at(2)->id()))
                                     .replace(QLatin1String("%4"), QString::number(id));
            std::unique_ptr<QSqlQuery> q(bulk.exec(text));
            QVERIFY2(q->isActive(), qPrintable(text));
        }
    }
    source.reset();

    std::unique_ptr<Morphology> m(new Morphology(id, db.get()));
    QCOMPARE(m->regions().size(), 3);
    QTEST(int(m->links().size()), "links");
    int organs = 0, untyped = 0;
    for (const Region* r : m->regions()) {
        untyped += r->type() ? 0 : 1;
        for (const Organ* o : r->organs()) {
            ++organs;
            untyped += o->typeName().isEmpty() ? 1 : 0;
        }
        QCOMPARE(r->params().size(), r->params().size());
        for (int k = 0; k < r->params().size(); ++k)
            QCOMPARE(r->params().at(k)->paramInd, k);
    }
    QTEST(organs, "organs");
    QTEST(untyped, "untyped");

    // Graph edits stay safe whatever the parameter lists hold.
    for (RegionsLink* l : m->links())
        l->setAngleFrom(1.0, l->from());
    // detach() takes the link out of the list being read, so the loop asks for the first link
    // again until none is left.
    while (!m->links().isEmpty())
        m->links().first()->detach();
    // Index 5 is past the 3 parameters a built-in region has at most. The call must be tolerated,
    // and whatever it leaves must survive the round trip below.
    for (Region* r : m->regions())
        r->setParam(5, 1.0);
    QVERIFY(m->addLink(m->regions().at(0), m->regions().at(1), 100, 0, 0.5));

    const int before = test::logLines().size();
    // The submit must keep the id, log nothing and leave no broken reference, although the file
    // was loaded with some, such as an organ whose own row is gone.
    QCOMPARE(m->submit(db.get()), id);
    QCOMPARE(test::logLines().size(), before);
    QCOMPARE(scalar(db.get(), "PRAGMA foreign_key_check").isValid(), false);
    std::unique_ptr<Morphology> reloaded(new Morphology(id, db.get()));
    compareMorphologies(*m, *reloaded);
    QVERIFY(reloaded->erase());
    // Filtered by id because one data row adds morphology 50. RegionsLink is counted in full, so
    // link rows left out on loading must be gone as well.
    QCOMPARE(count(db.get(), "Morphology", QStringLiteral("Id = %1").arg(id)), 0);
    QCOMPARE(count(db.get(), "RegionsLink"), 0);
    QCOMPARE(scalar(db.get(), "PRAGMA integrity_check").toString(), QStringLiteral("ok"));
}

void TestMorphologyStore::missingMorphologyLoadsEmpty()
{
    // Orphan rows naming a morphology id that has no row are not loaded.
    ColumnValues region;
    region.insert(QStringLiteral("Type"), 1);
    region.insert(QStringLiteral("Morphology"), 77);
    // Foreign keys are off on this connection, so the region can name morphology 77 without such a
    // row.
    DB bulk;
    QCOMPARE(bulk.open(QStringLiteral("scratch.dat"), true), 0);
    QVERIFY(bulk.insert(QStringLiteral("Region"), region) > 0);
    std::unique_ptr<Morphology> m(new Morphology(77, db.get()));
    QVERIFY(m->name().isEmpty());
    QVERIFY(m->regions().isEmpty());
    QCOMPARE(m->imageCount(), 0);
}

void TestMorphologyStore::imagesDecodeOrShowPlaceholder()
{
    std::unique_ptr<Morphology> m(storedDefault());
    std::unique_ptr<Morphology> loaded(new Morphology(m->id(), db.get()));
    const QPixmap good = loaded->image(0)->pixmap();
    QCOMPARE(good.size(), QSize(8, 6));
    QCOMPARE(good.toImage().pixelColor(3, 3), QColor(Qt::blue));
    // The second image holds bytes that do not decode. pixmap() then gives a red square of 100 by
    // 100, sampled at its centre.
    const QPixmap bad = loaded->image(1)->pixmap();
    QCOMPARE(bad.size(), QSize(100, 100));
    QCOMPARE(bad.toImage().pixelColor(50, 50), QColor(Qt::red));
}

// QPixmap needs a QGuiApplication, which the guiless variant of this macro does not create.
QTEST_MAIN(TestMorphologyStore)
#include "tst_morphologystore.moc"
