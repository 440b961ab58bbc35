// Manipulation trees: the tree operations, the two-table action storage, round
// trips, copies, a second database, erasing and damaged action rows.
#include "db/DB.h"
#include "records/ActionAreaPoint.h"
#include "records/Manipulation.h"
#include "records/ManipulationAction.h"
#include "records/Morphology.h"
#include "records/TypeCatalogue.h"
#include "tests/support/RecordSupport.h"
#include "tests/support/TestSupport.h"

#include <QSqlQuery>
#include <QtTest>

#include <memory>

using namespace Vermalia;
using test::count;
using test::scalar;

namespace {

// Besides feeding rowCounts and dump, this list drives the loops in copyWithNewIds and
// eraseKeepsMorphologies. Any table added here is expected to double when a tree is copied and to
// be empty after an erase, unless it is excepted there as Morphology and Region are.
const QStringList actionTables = {"Manipulation",         "ManipulationAction",
                                  "MorphologyAction",     "RemoveAction",
                                  "CropAction",           "JoinAction",
                                  "IrradiationAction",    "RemoveActionAreaPoint",
                                  "CropActionAreaPoint",  "IrradiationActionAreaPoint",
                                  "Morphology",           "Region"};

// A fresh file with the default types. Reloading the type catalogue is only
// allowed while no record of another file is alive.
std::unique_ptr<DB> openScratch(const QString& path, bool bulk = false, bool reloadTypes = true)
{
    if (!test::createScratchDataset(path, true))
        return nullptr;
    auto db = std::make_unique<DB>();
    // With bulk set, damagedRows can insert rows that name missing rows.
    if (db->open(path, bulk) != DB::Opened)
        return nullptr;
    if (reloadTypes)
        TypeCatalogue::reload(db.get());
    return db;
}

// Leaves the type catalogue as it is, because the tests call this while their first records are
// still alive.
std::unique_ptr<DB> reopen(const QString& path, bool bulk = false)
{
    auto db = std::make_unique<DB>();
    if (db->open(path, bulk) != DB::Opened)
        return nullptr;
    return db;
}

QHash<QString, int> rowCounts(DB* db)
{
    return test::rowCounts(db, actionTables);
}

// Every row of the action tables as text, to prove a file did not change.
QString dump(DB* db)
{
    return test::dumpRows(db, actionTables, 6);
}

using test::namedMorphology;

// Without an index, insertAreaPoint appends, so the polygon keeps the order of the list.
void addPoints(AreaAction* action, const QVector<QPointF>& points)
{
    for (const QPointF& point : points)
        action->insertAreaPoint(point);
}

// Evaluates inputs first, as the simulator's visitor does, and records the
// order of the visits.
class TraceVisitor : public ManipulationAction::Visitor
{
public:
    void visit(MorphologyAction* action) override
    {
        // An action without a morphology leaves the bare prefix in the trace instead of being
        // skipped.
        trace << QStringLiteral("Morph:") + (action->morphology() ? action->morphology()->name() : QString());
    }
    void visit(IrradiationAction* action) override
    {
        // The input is used without a null check. That holds because accept on a tree with a
        // missing input visits nothing, which damagedRows checks.
        action->fromAction()->accept(*this);
        trace << QStringLiteral("Irradiation");
    }
    void visit(JoinAction* action) override
    {
        // The first input is walked completely before the second, which fixes the order of the two
        // branches in the trace.
        action->fromAction1()->accept(*this);
        action->fromAction2()->accept(*this);
        trace << QStringLiteral("Join");
    }
    void visit(CropAction* action) override
    {
        action->fromAction()->accept(*this);
        trace << QStringLiteral("Crop");
    }
    void visit(RemoveAction* action) override
    {
        action->fromAction()->accept(*this);
        trace << QStringLiteral("Remove");
    }

    // Gets one entry per visit, added after the inputs were walked, so the root comes last.
    QStringList trace;
};

// irradiation <- crop <- join(remove <- morph "Piece A", morph "Piece B"): every kind once.
Manipulation* everyKind(DB* db)
{
    // The tree grows from the leaf upwards: each insert after the current root makes the new
    // action the root. The result has six actions, two of them morphology actions, and belongs to
    // the caller.
    auto* manipulation = new Manipulation(db);
    manipulation->setName(QStringLiteral("Graft"));
    // The cast holds because a new manipulation has a single morphology action as its root.
    auto* first = static_cast<MorphologyAction*>(manipulation->root());
    // Replaces the wild type the manipulation started with. With a database the wild type may
    // already have a row, which then stays in the file without being part of this tree.
    first->setMorphology(namedMorphology(QStringLiteral("Piece A")));
    RemoveAction* remove = manipulation->insertRemoveAfter(first);
    addPoints(remove, {{10, 10}, {-10, 10}, {0, -20}});
    JoinAction* join = manipulation->insertJoinAfter(remove, namedMorphology(QStringLiteral("Piece B")));
    // Offset and rotation differ from their default of 0, so losing either would be noticed after
    // a round trip.
    join->setVect(QPointF(12.5, -3.25));
    join->setRot(0.75);
    CropAction* crop = manipulation->insertCropAfter(join);
    addPoints(crop, {{50, 50}, {-50, 50}, {-50, -50}, {50, -50}});
    IrradiationAction* irradiation = manipulation->insertIrradiationAfter(crop);
    addPoints(irradiation, {{1.25, 2.5}, {3, 4}, {5.5, -6}});
    return manipulation;
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which Qt Test then runs
// once for each row.
class TestManipulation : public QObject
{
    Q_OBJECT

private slots:
    void newManipulationHasMorphologyRoot();
    void insertAfterRootAndInnerAction();
    void insertJoinAddsMorphologyAction();
    void removeRootCropKeepsItsInput();
    void removeJoinDropsSecondChain();
    void morphologyActionFeedingAnotherIsKept();
    void areaPointsRenumbered();
    void submitWritesKindRows();
    void roundTripEveryKind();
    void equalsComparesStructure();
    void visitorWalksEveryKind();
    void copyWithNewIds_data();
    void copyWithNewIds();
    void submitToSecondDatabase();
    void eraseKeepsMorphologies();
    void failedEraseRollsBack();
    void failedActionRowFailsTheSubmit_data();
    void failedActionRowFailsTheSubmit();
    void submitWithoutDatabase();
    void damagedRows_data();
    void damagedRows();
};

void TestManipulation::newManipulationHasMorphologyRoot()
{
    auto db = openScratch(QStringLiteral("new.dat"));
    QVERIFY(db);
    Manipulation manipulation(db.get());
    QCOMPARE(manipulation.actions().size(), 1);
    QVERIFY(manipulation.root());
    QCOMPARE(manipulation.root()->kind(), ManipulationAction::KindMorphology);
    auto* root = static_cast<MorphologyAction*>(manipulation.root());
    QVERIFY(root->morphology());
    QCOMPARE(root->morphology()->name(), QStringLiteral("Wild type"));
    // The default morphology is stored as soon as a dataset has none.
    QCOMPARE(root->morphology()->id(), 1);
}

void TestManipulation::insertAfterRootAndInnerAction()
{
    // The tree operations work without a database, so the tests of pure structure pass null.
    Manipulation manipulation(nullptr);
    ManipulationAction* leaf = manipulation.root();
    // Inserting after the root puts the new action on top: the leaf becomes its input and the crop
    // has no consumer.
    CropAction* crop = manipulation.insertCropAfter(leaf);
    QCOMPARE(manipulation.root(), crop);
    QCOMPARE(crop->fromAction(), leaf);
    QCOMPARE(leaf->consumer(), crop);
    QVERIFY(!crop->consumer());

    // Inserted after an inner action: it becomes the former consumer's input.
    RemoveAction* remove = manipulation.insertRemoveAfter(leaf);
    // The root stays the same because the leaf already had a consumer. Reading from the root, the
    // chain is now crop, remove, leaf.
    QCOMPARE(manipulation.root(), crop);
    QCOMPARE(crop->fromAction(), remove);
    QCOMPARE(remove->consumer(), crop);
    QCOMPARE(remove->fromAction(), leaf);
    QCOMPARE(leaf->consumer(), remove);

    // The same rule one step higher gives crop, irradiation, remove, leaf: four actions in all.
    IrradiationAction* irradiation = manipulation.insertIrradiationAfter(remove);
    QCOMPARE(crop->fromAction(), irradiation);
    QCOMPARE(irradiation->fromAction(), remove);
    QCOMPARE(manipulation.actions().size(), 4);

    // An action of another tree is refused.
    Manipulation other(nullptr);
    // A refused insert returns null and must leave the tree as it was, so the count is checked
    // again.
    QVERIFY(!manipulation.insertCropAfter(other.root()));
    QCOMPARE(manipulation.actions().size(), 4);
}

void TestManipulation::insertJoinAddsMorphologyAction()
{
    Manipulation manipulation(nullptr);
    auto* first = static_cast<MorphologyAction*>(manipulation.root());
    first->setMorphology(namedMorphology(QStringLiteral("A")));
    // With the crop in place first, the join goes between two actions, so its link to a consumer
    // is tested as well as its two inputs.
    CropAction* crop = manipulation.insertCropAfter(first);
    JoinAction* join = manipulation.insertJoinAfter(first, namedMorphology(QStringLiteral("B")));
    QVERIFY(join);
    // The action named in the call becomes the first input. The second is a new morphology action
    // made for the morphology passed in, which has the join as its consumer.
    QCOMPARE(join->fromAction1(), first);
    QCOMPARE(join->fromAction2()->kind(), ManipulationAction::KindMorphology);
    QCOMPARE(join->fromAction2()->consumer(), join);
    QCOMPARE(first->consumer(), join);
    QCOMPARE(join->consumer(), crop);
    QCOMPARE(crop->fromAction(), join);
    QCOMPARE(join->vect(), QPointF(0, 0));
    QCOMPARE(join->rot(), 0.0);

    // Leaves come in input order, those below the first input before those below the second.
    const QList<MorphologyAction*> leaves = manipulation.morphologyActions();
    QCOMPARE(leaves.size(), 2);
    QCOMPARE(leaves.at(0)->morphology()->name(), QStringLiteral("A"));
    QCOMPARE(leaves.at(1)->morphology()->name(), QStringLiteral("B"));
}

void TestManipulation::removeRootCropKeepsItsInput()
{
    auto db = openScratch(QStringLiteral("removeroot.dat"));
    QVERIFY(db);
    Manipulation manipulation(db.get());
    ManipulationAction* leaf = manipulation.root();
    CropAction* crop = manipulation.insertCropAfter(leaf);
    addPoints(crop, {{1, 1}, {2, 2}, {3, 1}});
    QVERIFY(manipulation.submit(db.get()) > 0);
    // baseId is the row in ManipulationAction, while id is the row in the table of the action's
    // own kind. Other rows refer to an action by its base row, so that is the number to keep.
    const int leafBase = leaf->baseId();

    QVERIFY(manipulation.removeAction(crop));
    // The input of the removed crop moves up to become the root, and its consumer link is cleared.
    QCOMPARE(manipulation.root(), leaf);
    QVERIFY(!leaf->consumer());
    QCOMPARE(manipulation.actions().size(), 1);
    // Nothing is deleted before the next submit.
    QCOMPARE(count(db.get(), "CropAction"), 1);

    QVERIFY(manipulation.submit(db.get()) > 0);
    // The submit deletes the crop from its kind table together with its area points and its base
    // row, leaving one base row and one morphology action.
    QCOMPARE(count(db.get(), "CropAction"), 0);
    QCOMPARE(count(db.get(), "CropActionAreaPoint"), 0);
    QCOMPARE(count(db.get(), "ManipulationAction"), 1);
    QCOMPARE(count(db.get(), "MorphologyAction"), 1);
    // The manipulation has to name the leaf's base row from now on, since the row it named before
    // is gone.
    QCOMPARE(scalar(db.get(), QStringLiteral("SELECT RootAction FROM Manipulation")).toInt(), leafBase);
    // A successful submit empties the list of pending removals, so a later submit has nothing left
    // to delete.
    QVERIFY(manipulation.removedActions().isEmpty());
}

void TestManipulation::removeJoinDropsSecondChain()
{
    auto db = openScratch(QStringLiteral("removejoin.dat"));
    QVERIFY(db);
    Manipulation manipulation(db.get());
    ManipulationAction* leaf = manipulation.root();
    CropAction* crop = manipulation.insertCropAfter(leaf);
    JoinAction* join = manipulation.insertJoinAfter(crop, namedMorphology(QStringLiteral("B")));
    // Placed between the join and its second input, so the second chain has two actions. The tree
    // is leaf, crop, join, remove and the leaf for B: five.
    RemoveAction* remove = manipulation.insertRemoveAfter(join->fromAction2());
    addPoints(remove, {{0, 0}, {5, 0}, {0, 5}});
    QCOMPARE(manipulation.root(), join);
    QVERIFY(manipulation.submit(db.get()) > 0);
    QCOMPARE(count(db.get(), "ManipulationAction"), 5);
    const int morphologies = count(db.get(), "Morphology");

    // Removing a join keeps the chain of its first input and drops the whole second one. The join,
    // the remove action and the leaf for B wait for deletion, so 5 - 3 = 2 actions are left.
    QVERIFY(manipulation.removeAction(join));
    QCOMPARE(manipulation.root(), crop);
    QCOMPARE(crop->fromAction(), leaf);
    QCOMPARE(manipulation.actions().size(), 2);
    QCOMPARE(manipulation.removedActions().size(), 3);
    // A dropped action no longer points to the manipulation, though the object still exists and
    // can be asked.
    QVERIFY(!remove->manipulation());

    QVERIFY(manipulation.submit(db.get()) > 0);
    QCOMPARE(count(db.get(), "ManipulationAction"), 2);
    QCOMPARE(count(db.get(), "JoinAction"), 0);
    QCOMPARE(count(db.get(), "RemoveAction"), 0);
    QCOMPARE(count(db.get(), "RemoveActionAreaPoint"), 0);
    QCOMPARE(count(db.get(), "MorphologyAction"), 1);
    QCOMPARE(count(db.get(), "CropAction"), 1);
    // Morphologies are never erased with the actions that use them.
    QCOMPARE(count(db.get(), "Morphology"), morphologies);

    auto db2 = reopen(QStringLiteral("removejoin.dat"));
    Manipulation loaded(manipulation.id(), db2.get());
    // Reading the file again shows that the stored tree is the shortened one and not just the tree
    // in memory.
    QVERIFY(loaded.root()->equals(manipulation.root()));
    QCOMPARE(loaded.actions().size(), 2);
}

void TestManipulation::morphologyActionFeedingAnotherIsKept()
{
    Manipulation manipulation(nullptr);
    ManipulationAction* leaf = manipulation.root();
    // A morphology action has no input that could take its place, so removing it is refused both
    // as the root and as the input of another action. The refusal leaves the tree unchanged.
    QVERIFY(!manipulation.removeAction(leaf)); // the root
    CropAction* crop = manipulation.insertCropAfter(leaf);
    QVERIFY(!manipulation.removeAction(leaf)); // feeds the crop
    QCOMPARE(manipulation.actions().size(), 2);
    QCOMPARE(crop->fromAction(), leaf);
    QVERIFY(!manipulation.removeAction(nullptr));
}

void TestManipulation::areaPointsRenumbered()
{
    auto db = openScratch(QStringLiteral("points.dat"));
    QVERIFY(db);
    Manipulation manipulation(db.get());
    CropAction* crop = manipulation.insertCropAfter(manipulation.root());
    // An index of -1 appends and any other index used here inserts before the point at that
    // position. The x values go from 1 to 1, 2, then 0, 1, 2 and finally 0, 1, 1.5, 2.
    crop->insertAreaPoint({1, 1}, -1);
    crop->insertAreaPoint({2, 2}, -1);
    crop->insertAreaPoint({0, 0}, 0);
    crop->insertAreaPoint({1.5, 1.5}, 2);
    QCOMPARE(crop->areaPolygon(), QVector<QPointF>({{0, 0}, {1, 1}, {1.5, 1.5}, {2, 2}}));
    // pointInd has to equal the position in the list after every insert or removal, because it
    // records the order of the corners.
    for (int i = 0; i < crop->areaPoints().size(); ++i)
        QCOMPARE(crop->areaPoints().at(i)->pointInd(), i);
    QVERIFY(manipulation.submit(db.get()) > 0);
    QCOMPARE(count(db.get(), "CropActionAreaPoint"), 4);

    // Index 1 is the point (1, 1). The points behind it move down by one, and index 7 lies outside
    // the list, so the second call returns false.
    QVERIFY(crop->removeAreaPoint(1));
    QVERIFY(!crop->removeAreaPoint(7));
    for (int i = 0; i < crop->areaPoints().size(); ++i)
        QCOMPARE(crop->areaPoints().at(i)->pointInd(), i);
    QVERIFY(manipulation.submit(db.get()) > 0);
    // The removed point's row is deleted by this submit, which takes the stored points from 4 to
    // 3.
    QCOMPARE(count(db.get(), "CropActionAreaPoint"), 3);

    auto db2 = reopen(QStringLiteral("points.dat"));
    Manipulation loaded(manipulation.id(), db2.get());
    auto* loadedCrop = static_cast<CropAction*>(loaded.root());
    // The polygon comes back in corner order with the gap closed.
    QCOMPARE(loadedCrop->areaPolygon(), QVector<QPointF>({{0, 0}, {1.5, 1.5}, {2, 2}}));
}

void TestManipulation::submitWritesKindRows()
{
    auto db = openScratch(QStringLiteral("kindrows.dat"));
    QVERIFY(db);
    Manipulation manipulation(db.get());
    CropAction* crop = manipulation.insertCropAfter(manipulation.root());
    addPoints(crop, {{1, 2}, {3, 4}, {5, 6}});
    QVERIFY(manipulation.submit(db.get()) > 0);

    QCOMPARE(count(db.get(), "CropAction"), 1);
    // A stored action has two ids: one for its row in CropAction and one for its base row in
    // ManipulationAction.
    QVERIFY(crop->id() > 0);
    QVERIFY(crop->baseId() > 0);
    // exec hands back a query that the caller owns. next must be called before values can be read.
    std::unique_ptr<QSqlQuery> base(db->exec(
        QStringLiteral("SELECT MorphologyAction, RemoveAction, CropAction, JoinAction, IrradiationAction "
                       "FROM ManipulationAction WHERE Id = %1").arg(crop->baseId())));
    QVERIFY(base->next());
    // A base row names exactly one kind row and leaves the other columns NULL, which is how
    // loading knows the kind. The index follows the SELECT, so 2 is CropAction.
    QVERIFY(base->isNull(0));
    QVERIFY(base->isNull(1));
    QCOMPARE(base->value(2).toInt(), crop->id());
    QVERIFY(base->isNull(3));
    QVERIFY(base->isNull(4));
    QCOMPARE(scalar(db.get(), QStringLiteral("SELECT COUNT(*) FROM CropActionAreaPoint WHERE CropAction = %1")
                                  .arg(crop->id())).toInt(), 3);
    // Inputs are stored as base row ids, not kind row ids, so an input can be of any kind.
    // RootAction in the manipulation follows the same rule.
    QCOMPARE(scalar(db.get(), QStringLiteral("SELECT FromAction FROM CropAction")).toInt(),
             crop->fromAction()->baseId());
    QCOMPARE(scalar(db.get(), QStringLiteral("SELECT RootAction FROM Manipulation")).toInt(), crop->baseId());
}

void TestManipulation::roundTripEveryKind()
{
    auto db = openScratch(QStringLiteral("roundtrip.dat"));
    QVERIFY(db);
    std::unique_ptr<Manipulation> manipulation(everyKind(db.get()));
    const int id = manipulation->submit(db.get());
    QVERIFY(id > 0);
    // One base row for each of the six actions, two of them with a row in MorphologyAction.
    QCOMPARE(count(db.get(), "ManipulationAction"), 6);
    QCOMPARE(count(db.get(), "MorphologyAction"), 2);
    QCOMPARE(count(db.get(), "IrradiationActionAreaPoint"), 3);

    auto db2 = reopen(QStringLiteral("roundtrip.dat"));
    Manipulation loaded(id, db2.get());
    QCOMPARE(loaded.name(), QStringLiteral("Graft"));
    QCOMPARE(loaded.actions().size(), 6);
    QVERIFY(loaded.root()->equals(manipulation->root()));
    QVERIFY(loaded.root()->isComplete());
    // Goes down from the irradiation through the crop to the join. The casts are not checked at
    // run time, so the kind is compared before the join's values are.
    auto* join = static_cast<JoinAction*>(
        static_cast<AreaAction*>(static_cast<AreaAction*>(loaded.root())->fromAction())->fromAction());
    QCOMPARE(join->kind(), ManipulationAction::KindJoin);
    QCOMPARE(join->vect(), QPointF(12.5, -3.25));
    QCOMPARE(join->rot(), 0.75);
    const QList<MorphologyAction*> leaves = loaded.morphologyActions();
    QCOMPARE(leaves.size(), 2);
    QCOMPARE(leaves.at(0)->morphology()->name(), QStringLiteral("Piece A"));
    QCOMPARE(leaves.at(1)->morphology()->name(), QStringLiteral("Piece B"));
    // namedMorphology builds three regions and two links; both must survive below the second leaf
    // too.
    QCOMPARE(leaves.at(1)->morphology()->regions().size(), 3);
    QCOMPARE(leaves.at(1)->morphology()->links().size(), 2);
    // Consumers are restored along with the inputs.
    QCOMPARE(leaves.at(1)->consumer(), join);
    // Going up from the join leads through the crop to the irradiation, which is the root.
    QCOMPARE(join->consumer()->consumer(), loaded.root());

    // Submitting the loaded tree again updates the same rows.
    const QHash<QString, int> before = rowCounts(db2.get());
    QCOMPARE(loaded.submit(db2.get()), id);
    QCOMPARE(rowCounts(db2.get()), before);
}

void TestManipulation::equalsComparesStructure()
{
    // Two trees built separately and not stored are equal, so identity and ids play no part in the
    // comparison.
    std::unique_ptr<Manipulation> a(everyKind(nullptr));
    std::unique_ptr<Manipulation> b(everyKind(nullptr));
    QVERIFY(a->root()->equals(b->root()));

    auto* crop = static_cast<CropAction*>(static_cast<AreaAction*>(b->root())->fromAction());
    ActionAreaPoint* point = crop->areaPoints().at(2);
    // The third corner is at (-50, -50). Moving it by 1e-13 changes the stored double but stays
    // within the tolerance for points, while a further 1e-9 goes beyond it.
    point->setPoint(point->point() + QPointF(1e-13, 0));
    QVERIFY(a->root()->equals(b->root()));
    point->setPoint(point->point() + QPointF(1e-9, 0));
    QVERIFY(!a->root()->equals(b->root()));
    // Putting the old value back and checking for equality makes sure that the next difference is
    // the only one.
    point->setPoint(QPointF(-50, -50));
    QVERIFY(a->root()->equals(b->root()));

    auto* join = static_cast<JoinAction*>(crop->fromAction());
    // The rotation is compared more strictly than the points: a difference of 1e-15, which a
    // double near 0.75 can hold, already makes the trees unequal.
    join->setRot(0.75 + 1e-15);
    QVERIFY(!a->root()->equals(b->root()));
    join->setRot(0.75);
    // Leaves are compared by what their morphology contains, here its name.
    static_cast<MorphologyAction*>(join->fromAction2())->morphology()->setName(QStringLiteral("Other"));
    QVERIFY(!a->root()->equals(b->root()));
    // Null is unequal and causes no failure. The last check compares an irradiation with a crop,
    // two actions of different kinds.
    QVERIFY(!a->root()->equals(nullptr));
    QVERIFY(!a->root()->equals(crop));
}

void TestManipulation::visitorWalksEveryKind()
{
    std::unique_ptr<Manipulation> manipulation(everyKind(nullptr));
    TraceVisitor visitor;
    manipulation->root()->accept(visitor);
    // Inputs come before the action that uses them: the first branch of the join, then the second,
    // then the join and the two actions above it.
    QCOMPARE(visitor.trace, QStringList({"Morph:Piece A", "Remove", "Morph:Piece B", "Join", "Crop",
                                         "Irradiation"}));
}

void TestManipulation::copyWithNewIds_data()
{
    // With keepId the copy takes over the source's ids and writes to its rows; without it the copy
    // starts unstored.
    QTest::addColumn<bool>("keepId");
    QTest::newRow("copy makes new rows") << false;
    QTest::newRow("twin updates the same rows") << true;
}

void TestManipulation::copyWithNewIds()
{
    QFETCH(bool, keepId);
    auto db = openScratch(QStringLiteral("copy.dat"));
    QVERIFY(db);
    std::unique_ptr<Manipulation> source(everyKind(db.get()));
    QVERIFY(source->submit(db.get()) > 0);
    const QString sourceRows = dump(db.get());
    const QHash<QString, int> before = rowCounts(db.get());

    // Made after the source was submitted, so there are ids for the twin to take over.
    Manipulation copy(*source, keepId);
    QCOMPARE(copy.actions().size(), source->actions().size());
    QVERIFY(copy.root()->equals(source->root()));
    // The copied actions have to point to the copy. A link still naming the source would tie the
    // two trees together.
    QCOMPARE(copy.root()->manipulation(), &copy);
    // The twin keeps its name because its submit must leave the dump exactly as it was.
    if (!keepId)
        copy.setName(QStringLiteral("Graft - copy"));
    const int copyId = copy.submit(db.get());
    QVERIFY(copyId > 0);

    const QHash<QString, int> after = rowCounts(db.get());
    for (const QString& table : actionTables) {
        const bool morphologyTable = table == QLatin1String("Morphology") || table == QLatin1String("Region");
        // A new copy doubles the manipulation, its actions and their points, for example from 6
        // base rows to 12. Morphologies and regions are shared, so their numbers stay, as do all
        // numbers for the twin.
        const int expected = (keepId || morphologyTable) ? before.value(table) : 2 * before.value(table);
        QCOMPARE(after.value(table), expected);
    }
    if (keepId) {
        QCOMPARE(copyId, source->id());
        QCOMPARE(dump(db.get()), sourceRows);
    } else {
        QVERIFY(copyId != source->id());
        // The copy's leaves still name the source's morphology rows.
        QCOMPARE(copy.morphologyActions().at(1)->morphology()->id(),
                 source->morphologyActions().at(1)->morphology()->id());
        auto db2 = reopen(QStringLiteral("copy.dat"));
        // Loading both shows that storing the copy added a second tree and left the source's rows,
        // including its name, as they were.
        Manipulation reloadedSource(source->id(), db2.get());
        QCOMPARE(reloadedSource.name(), QStringLiteral("Graft"));
        QVERIFY(reloadedSource.root()->equals(source->root()));
        Manipulation reloadedCopy(copyId, db2.get());
        QVERIFY(reloadedCopy.root()->equals(source->root()));
    }
}

void TestManipulation::submitToSecondDatabase()
{
    auto db = openScratch(QStringLiteral("first.dat"));
    QVERIFY(db);
    std::unique_ptr<Manipulation> manipulation(everyKind(db.get()));
    QVERIFY(manipulation->submit(db.get()) > 0);
    const QHash<QString, int> firstRows = rowCounts(db.get());

    Manipulation loaded(manipulation->id(), db.get());
    // The first file's records are still alive, so the type catalogue stays as it is; the first
    // false asks for a normal, not a bulk, connection.
    auto second = openScratch(QStringLiteral("second.dat"), false, false);
    QVERIFY(second);
    const int secondId = loaded.submit(second.get());
    QVERIFY(secondId > 0);
    // The first file also holds the wild type that the new manipulation
    // started from; the tree itself has two morphologies.
    QHash<QString, int> expected = firstRows;
    // Only what the tree refers to is written: Piece A and Piece B, with three regions each, which
    // makes six.
    expected.insert(QStringLiteral("Morphology"), 2);
    expected.insert(QStringLiteral("Region"), 6);
    QCOMPARE(rowCounts(second.get()), expected);
    // Writing to the second file must leave the first one alone, even though the tree was loaded
    // from there.
    QCOMPARE(rowCounts(db.get()), firstRows);

    auto reread = reopen(QStringLiteral("second.dat"));
    Manipulation fromSecond(secondId, reread.get());
    QVERIFY(fromSecond.root()->equals(manipulation->root()));
}

void TestManipulation::eraseKeepsMorphologies()
{
    auto db = openScratch(QStringLiteral("erase.dat"));
    QVERIFY(db);
    std::unique_ptr<Manipulation> manipulation(everyKind(db.get()));
    QVERIFY(manipulation->submit(db.get()) > 0);
    const int morphologies = count(db.get(), "Morphology");

    Manipulation loaded(manipulation->id(), db.get());
    // The erase goes through a separately loaded object, so it has to find the rows from what was
    // read and not from what was built.
    QVERIFY(loaded.erase());
    for (const QString& table : actionTables) {
        if (table != QLatin1String("Morphology") && table != QLatin1String("Region"))
            QCOMPARE(count(db.get(), table), 0);
    }
    QCOMPARE(count(db.get(), "Morphology"), morphologies);
    // A successful erase resets the id to 0, the value of a record without a row.
    QCOMPARE(loaded.id(), 0);
}

void TestManipulation::failedEraseRollsBack()
{
    auto db = openScratch(QStringLiteral("failerase.dat"));
    QVERIFY(db);
    std::unique_ptr<Manipulation> manipulation(everyKind(db.get()));
    QVERIFY(manipulation->submit(db.get()) > 0);
    // A deep failure: the crop's area points cannot be deleted.
    db->exec(QStringLiteral("CREATE TRIGGER keepPoints BEFORE DELETE ON CropActionAreaPoint "
                                   "BEGIN SELECT RAISE(ABORT, 'points are kept'); END;"));
    // Taken with the trigger in place, so the dump shows the full tree that must still be there
    // after the failed erase.
    const QString before = dump(db.get());
    const int logged = test::logLines().size();

    Manipulation loaded(manipulation->id(), db.get());
    QVERIFY(!loaded.erase());
    QCOMPARE(db->transactionDepth(), 0);
    QCOMPARE(dump(db.get()), before);
    QCOMPARE(scalar(db.get(), QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // Every level with a transaction of its own failed: the crop, the
    // irradiation that erases it as its input, and the manipulation.
    const QStringList errors =
        test::logLines().mid(logged).filter(QStringLiteral("DBElementData:endErase: error"));
    // The deepest failure travels up the chain and each of these levels logs once.
    QCOMPARE(errors.size(), 3);
    // Each carries the database's text of the last failed statement.
    for (const QString& line : errors)
        QVERIFY(!line.section(QStringLiteral("DBElementData:endErase: error"), 1).trimmed().isEmpty());
}

void TestManipulation::failedActionRowFailsTheSubmit_data()
{
    QTest::addColumn<QString>("table");
    // The kind is passed as an int, so the enum needs no metatype declaration to be used as a test
    // column.
    QTest::addColumn<int>("kind");
    QTest::newRow("a morphology action's row")
        << QStringLiteral("MorphologyAction") << int(ManipulationAction::KindMorphology);
    QTest::newRow("a join's row") << QStringLiteral("JoinAction") << int(ManipulationAction::KindJoin);
}

void TestManipulation::failedActionRowFailsTheSubmit()
{
    QFETCH(QString, table);
    QFETCH(int, kind);
    auto db = openScratch(QStringLiteral("failsubmit.dat"));
    QVERIFY(db);
    // The trigger lets the base table accept rows but refuses the kind row. That is the case where
    // a base row could be left pointing to nothing.
    db->exec(QStringLiteral("CREATE TRIGGER refuseRow BEFORE INSERT ON %1 "
                                   "BEGIN SELECT RAISE(ABORT, 'row refused'); END;")
                        .arg(table));
    std::unique_ptr<Manipulation> manipulation(everyKind(db.get()));
    // Taken after the tree was built, because making a manipulation can already store the wild
    // type morphology.
    const QString before = dump(db.get());
    // Neither the action nor the tree is stored, and no base row points to a
    // row that is missing.
    ManipulationAction* failing = nullptr;
    // Searches level by level from the root and skips null inputs. The join is found as the third
    // action; for a morphology action the search stops at Piece B, which is one level nearer the
    // root than Piece A.
    QList<ManipulationAction*> open{manipulation->root()};
    while (!failing && !open.isEmpty()) {
        ManipulationAction* action = open.takeFirst();
        if (action && int(action->kind()) == kind)
            failing = action;
        else if (action)
            open.append(action->inputs());
    }
    QVERIFY(failing);
    // Submitting the action by itself has to roll back its own transaction. The whole tree is
    // tried next, where the same refusal comes up from deep inside.
    QCOMPARE(failing->submit(db.get()), 0);
    QCOMPARE(db->transactionDepth(), 0);
    QCOMPARE(dump(db.get()), before);
    QCOMPARE(manipulation->submit(db.get()), 0);
    QCOMPARE(db->transactionDepth(), 0);
    QCOMPARE(dump(db.get()), before);
}

void TestManipulation::submitWithoutDatabase()
{
    auto db = openScratch(QStringLiteral("nodb.dat"));
    QVERIFY(db);
    std::unique_ptr<Manipulation> manipulation(everyKind(db.get()));
    QVERIFY(manipulation->submit(db.get()) > 0);
    const int id = manipulation->id();
    const QString before = dump(db.get());
    // A submit without a database returns 0 but keeps the ids already given. The next one with a
    // database therefore updates the same rows, and the dump stays equal.
    QCOMPARE(manipulation->submit(nullptr), 0);
    QCOMPARE(manipulation->id(), id);
    QCOMPARE(manipulation->submit(db.get()), id);
    QCOMPARE(dump(db.get()), before);

    Manipulation fresh(nullptr);
    QCOMPARE(fresh.submit(nullptr), 0);
    // An action can also be submitted by itself and refuses a null database in the same way.
    QCOMPARE(fresh.root()->submit(nullptr), 0);
}

void TestManipulation::damagedRows_data()
{
    // Rows written with foreign keys off. Kind rows: crops 1 and 2, join 1,
    // morphology action 1; base rows name them. Root is base row 1.
    QTest::addColumn<QStringList>("rows");
    // The number of actions expected after loading. An input that can't be used is left empty,
    // while the action that names it is kept and counted.
    QTest::addColumn<int>("actions");
    QTest::addColumn<bool>("hasRoot");

    const QString leaf = "INSERT INTO MorphologyAction (Id, Morphology) VALUES (1, 1)";
    // A base row with no kind column set gives no action, so the tree has no root.
    QTest::newRow("root names no kind")
        << QStringList{"INSERT INTO ManipulationAction (Id) VALUES (1)"} << 0 << false;
    QTest::newRow("missing root row") << QStringList{} << 0 << false;
    // The root crop loads, but its input is a base row without a kind, so the crop stays with an
    // empty input.
    QTest::newRow("input names no kind")
        << QStringList{"INSERT INTO ManipulationAction (Id, CropAction) VALUES (1, 1)",
                       "INSERT INTO CropAction (Id, FromAction) VALUES (1, 2)",
                       "INSERT INTO ManipulationAction (Id) VALUES (2)"}
        << 1 << true;
    // No base row has id 99, so the result is the same as for an input without a kind.
    QTest::newRow("input row missing")
        << QStringList{"INSERT INTO ManipulationAction (Id, CropAction) VALUES (1, 1)",
                       "INSERT INTO CropAction (Id, FromAction) VALUES (1, 99)"}
        << 1 << true;
    // Base row 1 is already loaded when the crop asks for it as input. The link is left out, which
    // ends the loading after one action.
    QTest::newRow("action is its own input")
        << QStringList{"INSERT INTO ManipulationAction (Id, CropAction) VALUES (1, 1)",
                       "INSERT INTO CropAction (Id, FromAction) VALUES (1, 1)"}
        << 1 << true;
    // Row 1 leads to row 2, which leads back to row 1. Both crops are loaded and the link that
    // would close the circle is dropped.
    QTest::newRow("two actions feed each other")
        << QStringList{"INSERT INTO ManipulationAction (Id, CropAction) VALUES (1, 1)",
                       "INSERT INTO CropAction (Id, FromAction) VALUES (1, 2)",
                       "INSERT INTO ManipulationAction (Id, CropAction) VALUES (2, 2)",
                       "INSERT INTO CropAction (Id, FromAction) VALUES (2, 1)"}
        << 2 << true;
    // An action has a single consumer, so it can't fill both inputs of the join. One input stays
    // empty, which leaves the join and one morphology action.
    QTest::newRow("join uses one input twice")
        << QStringList{"INSERT INTO ManipulationAction (Id, JoinAction) VALUES (1, 1)",
                       "INSERT INTO JoinAction (Id, FromAction1, FromAction2, VectX, VectY, Rot) "
                       "VALUES (1, 2, 2, 0, 0, 0)",
                       "INSERT INTO ManipulationAction (Id, MorphologyAction) VALUES (2, 1)", leaf}
        << 2 << true;
}

void TestManipulation::damagedRows()
{
    QFETCH(QStringList, rows);
    QFETCH(int, actions);
    QFETCH(bool, hasRoot);

    // A bulk connection is needed because the manipulation names base row 1 before that row
    // exists, and in one case it is not added at all.
    auto db = openScratch(QStringLiteral("damaged.dat"), true);
    QVERIFY(db);
    db->exec(QStringLiteral("INSERT INTO Morphology (Id, Name) VALUES (1, 'M')"));
    db->exec(QStringLiteral("INSERT INTO Manipulation (Id, Name, RootAction) VALUES (1, 'Bad', 1)"));
    for (const QString& row : rows)
        db->exec(row);

    Manipulation loaded(1, db.get());
    // The manipulation itself loads in all cases; the damage affects only its tree.
    QCOMPARE(loaded.name(), QStringLiteral("Bad"));
    QCOMPARE(loaded.actions().size(), actions);
    QCOMPARE(loaded.root() != nullptr, hasRoot);
    if (!hasRoot)
        return;
    // All remaining cases have an input missing somewhere, so the tree must report itself as
    // incomplete.
    QVERIFY(!loaded.root()->isComplete());
    // A tree with a missing input anywhere is not visited at all.
    TraceVisitor visitor;
    loaded.root()->accept(visitor);
    QVERIFY(visitor.trace.isEmpty());
    // The result isn't used. The call is here to show that collecting the leaves ends normally on
    // a tree with gaps.
    loaded.morphologyActions();

    // The loaded part can still be copied and written back.
    Manipulation copy(loaded, false);
    // Copying keeps the gaps: the same number of actions, and two trees with the same input
    // missing count as equal.
    QCOMPARE(copy.actions().size(), actions);
    QVERIFY(copy.root()->equals(loaded.root()));
}

// Creates the main function around a core application without a GUI, since these tests use only
// records and files.
QTEST_GUILESS_MAIN(TestManipulation)
#include "tst_manipulation.moc"
