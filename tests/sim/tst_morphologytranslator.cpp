/*
 * Checks how morphologies are turned into grid worms and how a manipulation tree combines such
 * worms into one result, by comparing masks, fields and cell counts with values worked out
 * independently. The rasteriser tests repeat the image-to-grid mapping in plain loops or use a
 * blob of known size. The manipulation tests share one path: build a tree, map the morphology of
 * each starting piece to a source worm, call applyManipulation on a target, then inspect the
 * target and the reported problems. The map holds plain pointers, so the source worms have to
 * outlive the call.
 */
#include "drawing/MorphologyDrawing.h"
#include "records/ManipulationAction.h"
#include "records/Manipulation.h"
#include "records/Morphology.h"
#include "records/Region.h"
#include "records/TypeCatalogue.h"
#include "sim/MorphologyTranslator.h"
#include "sim/Worm.h"

#include <QPolygonF>
#include <QtTest>

#include <memory>
#include <thread>
#include <vector>

using namespace Vermalia;

namespace {

// Grid cells per designer unit. Dividing a number of cells by it gives designer units, so one cell
// is 1 / 0.07, about 14.3 units.
const double scale = MorphologyTranslator::scale;

// The catalogue hands back a raw pointer. Wrapping it at once frees the morphology even when a
// failing QVERIFY returns early from the test.
std::unique_ptr<Morphology> wildType()
{
    return std::unique_ptr<Morphology>(TypeCatalogue::instance()->buildDefaultMorphology());
}

// Builds a morphology of a single region whose first four parameters all equal the radius. At 200
// the image comes out 2 * 200 * 0.07 = 28 pixels wide.
std::unique_ptr<Morphology> blob(double radius)
{
    std::unique_ptr<Morphology> m(new Morphology);
    Region* r = m->addRegion(TypeCatalogue::instance()->regionTypes().at(1));
    for (int i = 0; i < 4; ++i)
        r->setParam(i, radius);
    return m;
}

// Exact equality, without tolerance. The dimensions are compared before the mask because Eigen
// asserts when matrices of different sizes are compared, and the field counts before the loop so
// that both lists can be read up to the same index. Fields beyond fieldCount are not looked at.
bool sameWorm(const Worm& a, const Worm& b)
{
    if (a.dimX != b.dimX || a.dimY != b.dimY || a.fieldCount != b.fieldCount || a.mask != b.mask)
        return false;
    for (int f = 0; f < a.fieldCount; ++f) {
        if (a.fields[f] != b.fields[f])
            return false;
    }
    return true;
}

// A dimX x dimY worm, every cell alive, field 0 = 1 (4 fields: field 3 exists).
Worm solidWorm(int dimX, int dimY)
{
    Worm w(dimX, dimY, 3);
    w.mask.setOnes();
    w.fields[0].setOnes();
    return w;
}

// Designer coordinates of grid point (gx, gy) on a 10 x 10 grid; exact at
// whole numbers because k / 0.07 * 0.07 == k there.
QPointF designerPoint(int gx, int gy)
{
    // The y axis flips between the two systems: grid point (2, 2) becomes (-3 / 0.07, 3 / 0.07).
    // The 5 is half the grid size, so the helper holds only for a dimension of 10.
    return QPointF((gx - 5) / scale, (5 - gy) / scale);
}

// The first starting piece of the tree.
MorphologyAction* rootLeaf(const Manipulation& m)
{
    // With a join in the tree this is the leaf behind the first input, which is how piece 1 gets
    // its key in the map.
    return m.morphologyActions().first();
}

} // namespace

// QtTest finds the slots through the meta-object and feeds each one from the slot of the same name
// ending in _data, if there is one. Renaming one of such a pair without the other breaks the link.
class TestMorphologyTranslator : public QObject
{
    Q_OBJECT

private slots:
    void rasteriserPlacesImageOnGrid_data();
    void rasteriserPlacesImageOnGrid();
    void leftmostImageColumnNeverYieldsCells();
    void wildTypeFields();
    void fieldsBeyondCountAreLeftOut();
    void constructorRasterises();
    void rasterisesOnWorkerThreads();
    void cropFollowsHalfOpenRule();
    void removeCuts_data();
    void removeCuts();
    void joinPastesSecondPiece_data();
    void joinPastesSecondPiece();
    void irradiationPassesInputThrough();
    void damagedTreesGiveEmptyPiece_data();
    void damagedTreesGiveEmptyPiece();
};

void TestMorphologyTranslator::rasteriserPlacesImageOnGrid_data()
{
    QTest::addColumn<int>("extraX");
    QTest::addColumn<int>("extraY");
    QTest::newRow("narrower and lower than the grid, odd margins") << 7 << 5;
    QTest::newRow("wider and taller than the grid, odd excess") << -5 << -3;
    QTest::newRow("exact fit") << 0 << 0;
    // Shows that the axes are handled separately: x is padded by 5 on each side while 4 image rows
    // are cut at the top and 4 at the bottom.
    QTest::newRow("narrow but taller, even margin") << 10 << -8;
}

// Cell (x, y) takes image column x - (dimX - W)/2 (or x + (W - dimX)/2 when the
// image is wider) and the row counted down from the top at y = dimY - f - 1.
void TestMorphologyTranslator::rasteriserPlacesImageOnGrid()
{
    QFETCH(int, extraX);
    QFETCH(int, extraY);
    std::unique_ptr<Morphology> m = wildType();
    const QImage image = MorphologyTranslator::rasterImage(*m);
    QVERIFY(!image.isNull());
    const int w = image.width(), h = image.height();
    const int dimX = w + extraX, dimY = h + extraY;
    Worm worm(dimX, dimY, 6);
    MorphologyTranslator::morphologyToWorm(*m, worm);

    // Halving truncates toward zero, so odd differences are split unevenly. Seven spare columns
    // give a shift of -3: three stay empty on the left and four on the right. Five excess columns
    // give 2: two image columns are lost on the left and three on the right.
    const int shiftX = w < dimX ? -(dimX - w) / 2 : (w - dimX) / 2;
    const int firstRow = h < dimY ? 0 : (h - dimY) / 2;
    // Number of spare rows at high y. Five spare rows give 2, so image row 0 lands on y = dimY - 3
    // and y = 0 to 2 stay empty. With three excess rows firstRow is 1 instead: the image loses one
    // row at its top and two at its bottom.
    const int f = h < dimY ? (dimY - h) / 2 : 0;
    int expectedCells = 0;
    for (int x = 0; x < dimX; ++x) {
        for (int y = 0; y < dimY; ++y) {
            const int column = x + shiftX;
            const int row = firstRow + (dimY - f - 1 - y);
            // Stays negative for a dead cell, whether the cell lies off the image or its pixel has
            // a colour that gives no field.
            int field = -1;
            if (column >= 0 && column < w && row >= firstRow && row < h && row - firstRow < dimY)
                field = MorphologyDrawing::flatColourField(image.pixel(column, row));
            QCOMPARE(int(worm.mask(x, y)), field >= 0 ? 1 : 0);
            for (int k = 0; k < worm.fieldCount; ++k)
                QCOMPARE(worm.fields[k](x, y), k == field ? 1.0 : 0.0);
            expectedCells += field >= 0;
        }
    }
    // Keeps a blank image from passing, since all comparisons above would then agree on dead
    // cells.
    QVERIFY(expectedCells > 100);
}

void TestMorphologyTranslator::leftmostImageColumnNeverYieldsCells()
{
    // An ellipse fills its image from edge to edge, so image column 1 has
    // cells and column 0 would have them too if it were not blacked out.
    std::unique_ptr<Morphology> m = blob(200);
    const QImage image = MorphologyTranslator::rasterImage(*m);
    QCOMPARE(image.width(), 28);
    Worm worm(40, 40, 6);
    MorphologyTranslator::morphologyToWorm(*m, worm);
    // Gives (40 - 28) / 2 = 6. The matrices are indexed (x, y), so Eigen's row(6) is the grid
    // column x = 6, fed by image column 0, and row(7) is fed by image column 1. The topRows(6)
    // block is the empty margin x = 0 to 5.
    const int offset = (40 - image.width()) / 2;
    QVERIFY(worm.mask.row(offset).sum() == 0);
    QVERIFY(worm.mask.row(offset + 1).cast<int>().sum() > 0);
    QVERIFY(worm.mask.topRows(offset).cast<int>().sum() == 0);
}

void TestMorphologyTranslator::wildTypeFields()
{
    std::unique_ptr<Morphology> m = wildType();
    Worm worm(60, 60, 6);
    MorphologyTranslator::morphologyToWorm(*m, worm);
    // Every living cell carries exactly one indicator.
    Eigen::MatrixXd sum = Eigen::MatrixXd::Zero(60, 60);
    for (int k = 0; k < worm.fieldCount; ++k)
        sum += worm.fields[k];
    QVERIFY(sum == worm.mask.cast<double>());
    // The drawing's +y (the head) comes out at low y: the image's top row,
    // the tail's end, lands on the highest y. Brain and pharynx show.
    auto meanY = [&](int k) {
        double total = 0, n = 0;
        for (int x = 0; x < 60; ++x)
            for (int y = 0; y < 60; ++y)
                if (worm.fields[k](x, y) > 0) {
                    total += y;
                    ++n;
                }
        // A field without cells yields -1. The first check below demands a positive mean and the
        // next two demand rising ones, so a missing field 0, 1 or 2 fails as well.
        return n > 0 ? total / n : -1.0;
    };
    QVERIFY(meanY(0) > 0);
    QVERIFY(meanY(0) < meanY(1));
    QVERIFY(meanY(1) < meanY(2));
    QVERIFY(worm.fields[4].sum() > 0);
    QVERIFY(worm.fields[6].sum() > 0);
}

void TestMorphologyTranslator::fieldsBeyondCountAreLeftOut()
{
    std::unique_ptr<Morphology> m = wildType();
    const QImage image = MorphologyTranslator::rasterImage(*m);
    // Counts the pixels of fields 0 to 2 in the whole image. The comparison with the living cells
    // also needs the image to fit into the 60 x 60 grid, because a pixel cut off at the border
    // would be counted here without having a cell.
    int regionPixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int field = MorphologyDrawing::flatColourField(image.pixel(x, y));
            regionPixels += field >= 0 && field < 3;
        }
    // Three fields: head, trunk and tail only; organ pixels are not cells.
    Worm worm(60, 60, 2);
    QCOMPARE(worm.fieldCount, 3);
    MorphologyTranslator::morphologyToWorm(*m, worm);
    QCOMPARE(worm.livingCellCount(), regionPixels);
}

void TestMorphologyTranslator::constructorRasterises()
{
    std::unique_ptr<Morphology> m = wildType();
    Worm expected(50, 50, 6);
    MorphologyTranslator::morphologyToWorm(*m, expected);
    const Worm built(50, 50, 6, *m);
    QVERIFY(sameWorm(built, expected));
    // Without this, two worms left empty would count as a match.
    QVERIFY(built.livingCellCount() > 0);
}

void TestMorphologyTranslator::rasterisesOnWorkerThreads()
{
    std::unique_ptr<Morphology> m = wildType();
    const Worm expected(50, 50, 6, *m);
    // All four worms exist before the first thread starts and the vector does not grow afterwards,
    // so the references held by the threads stay valid.
    std::vector<Worm> worms(4, Worm(50, 50, 6));
    std::vector<std::thread> threads;
    for (Worm& w : worms)
        threads.emplace_back([&m, &w] {
            // The threads share only the morphology, and each writes to its own worm. Repeating
            // the conversion makes it likelier that the threads overlap inside the rasteriser.
            for (int i = 0; i < 5; ++i) {
                Worm fresh(50, 50, 6);
                MorphologyTranslator::morphologyToWorm(*m, fresh);
                w = fresh;
            }
        });
    for (std::thread& t : threads)
        t.join();
    // Compared after the joins and on the test's own thread: a failing QVERIFY returns from the
    // function around it, which inside the lambda would merely end that thread's work.
    for (const Worm& w : worms)
        QVERIFY(sameWorm(w, expected));
}

void TestMorphologyTranslator::cropFollowsHalfOpenRule()
{
    Manipulation manipulation(nullptr);
    CropAction* crop = manipulation.insertCropAfter(manipulation.root());
    for (const QPoint& p : {QPoint(2, 2), QPoint(5, 2), QPoint(5, 5), QPoint(2, 5)})
        crop->insertAreaPoint(designerPoint(p.x(), p.y()));
    Worm piece = solidWorm(10, 10);
    MorphologyTranslator::WormsByMorphology worms;
    // Worms are looked up by the address of the leaf's morphology, so the key has to come from
    // this very tree.
    worms.insert(rootLeaf(manipulation)->morphology(), &piece);

    Worm target(10, 10, 3);
    const MorphologyTranslator::ApplyResult result =
        MorphologyTranslator::applyManipulation(target, manipulation, worms);
    QVERIFY(result.ok());
    // Cells on the lower and left edges are inside, on the upper and right not.
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 10; ++y)
            QCOMPARE(target.isAlive(x, y), x >= 2 && x < 5 && y >= 2 && y < 5);
    QVERIFY(target.isAlive(2, 2));
    QVERIFY(!target.isAlive(5, 5));
    // Every survivor next to a removed cell carries the wound; the centre not.
    QCOMPARE(target.fields[3](2, 2), 1.0);
    // The crop leaves a 3 x 3 block. Cell (4, 3) borders on the removed (5, 3), while (3, 3) has
    // four living neighbours. Cell (7, 7) was removed itself and must not keep a signal from the
    // cells removed around it.
    QCOMPARE(target.fields[3](4, 3), 1.0);
    QCOMPARE(target.fields[3](3, 3), 0.0);
    QCOMPARE(target.fields[3](7, 7), 0.0);
}

void TestMorphologyTranslator::removeCuts_data()
{
    QTest::addColumn<QPolygonF>("area");
    QTest::addColumn<int>("survivors");
    QTest::addColumn<int>("wounded");
    const QPolygonF missing({designerPoint(20, 20), designerPoint(30, 20), designerPoint(30, 30)});
    const QPolygonF all({designerPoint(-1, -1), designerPoint(11, -1), designerPoint(11, 11),
                         designerPoint(-1, 11)});
    const QPolygonF leftHalf({designerPoint(-1, -1), designerPoint(4, -1), designerPoint(4, 11),
                              designerPoint(-1, 11)});
    QTest::newRow("polygon missing the worm changes nothing") << missing << 100 << 0;
    // No cell is left to carry a wound, so field 3 has to sum to 0 here too.
    QTest::newRow("polygon covering the worm empties it") << all << 0 << 0;
    // x < 4 is inside (x = 4 lies on the right edge): column 4 is the new edge.
    QTest::newRow("left part: wound along the cut edge") << leftHalf << 60 << 10;
}

void TestMorphologyTranslator::removeCuts()
{
    QFETCH(QPolygonF, area);
    QFETCH(int, survivors);
    QFETCH(int, wounded);
    Manipulation manipulation(nullptr);
    RemoveAction* remove = manipulation.insertRemoveAfter(manipulation.root());
    for (const QPointF& p : area)
        remove->insertAreaPoint(p);
    // Reference copy for the final check. The map takes non-const pointers, so it gets the
    // separate worm below.
    const Worm piece = solidWorm(10, 10);
    Worm alive = piece;
    MorphologyTranslator::WormsByMorphology worms;
    worms.insert(rootLeaf(manipulation)->morphology(), &alive);

    Worm target(10, 10, 3);
    QVERIFY(MorphologyTranslator::applyManipulation(target, manipulation, worms).ok());
    QCOMPARE(target.livingCellCount(), survivors);
    QCOMPARE(int(target.fields[3].sum()), wounded);
    // Equal cell counts alone would not show a changed field value or a stray wound.
    if (survivors == 100)
        QVERIFY(sameWorm(target, piece));
    // Columns 0 to 3 go, which leaves 100 - 40 = 60 cells. The sum of 10 together with ten ones in
    // column 4 places the whole wound there.
    if (wounded > 0) {
        for (int y = 0; y < 10; ++y) {
            QCOMPARE(target.fields[3](4, y), 1.0);
            QCOMPARE(target.fields[3](5, y), 0.0);
        }
    }
    // The source worm is copied, never changed.
    QVERIFY(sameWorm(alive, piece));
}

void TestMorphologyTranslator::joinPastesSecondPiece_data()
{
    QTest::addColumn<QPointF>("vect");
    QTest::addColumn<QPoint>("shift");
    QTest::newRow("no offset lays piece 2 over piece 1") << QPointF(0, 0) << QPoint(0, 0);
    QTest::newRow("1/0.07 units shift one cell along x") << QPointF(1 / scale, 0) << QPoint(1, 0);
    // Unlike the polygon points, the join offset is not flipped: a negative y moves piece 2 toward
    // lower grid y, so (6, 7) lands on (6, 4).
    QTest::newRow("-3/0.07 units shift three cells down y") << QPointF(0, -3 / scale) << QPoint(0, -3);
}

void TestMorphologyTranslator::joinPastesSecondPiece()
{
    QFETCH(QPointF, vect);
    QFETCH(QPoint, shift);
    Manipulation manipulation(nullptr);
    JoinAction* join = manipulation.insertJoinAfter(manipulation.root(), new Morphology);
    join->setVect(vect);
    Worm piece1(10, 10, 3);
    piece1.mask(1, 1) = 1;
    piece1.fields[0](1, 1) = 1;
    piece1.mask(4, 4) = 1;
    piece1.fields[0](4, 4) = 1;
    Worm piece2(10, 10, 3);
    for (const QPoint& p : {QPoint(4, 4), QPoint(6, 7)}) {
        piece2.mask(p.x(), p.y()) = 1;
        piece2.fields[1](p.x(), p.y()) = 1;
        // A value other than 0 and 1 shows that the paste carries field values over unchanged.
        piece2.fields[2](p.x(), p.y()) = 0.5;
    }
    MorphologyTranslator::WormsByMorphology worms;
    worms.insert(rootLeaf(manipulation)->morphology(), &piece1);
    worms.insert(static_cast<MorphologyAction*>(join->fromAction2())->morphology(), &piece2);

    Worm target(10, 10, 3);
    QVERIFY(MorphologyTranslator::applyManipulation(target, manipulation, worms).ok());
    QVERIFY(target.isAlive(1, 1));
    QCOMPARE(target.fields[0](1, 1), 1.0);
    for (const QPoint& p : {QPoint(4, 4), QPoint(6, 7)}) {
        const QPoint q = p + shift;
        QVERIFY(target.isAlive(q.x(), q.y()));
        // Piece 2 overwrites what piece 1 had there.
        QCOMPARE(target.fields[0](q.x(), q.y()), 0.0);
        QCOMPARE(target.fields[1](q.x(), q.y()), 1.0);
        QCOMPARE(target.fields[2](q.x(), q.y()), 0.5);
    }
    // Both pieces have a cell at (4, 4). Without an offset they share it, leaving (1, 1), (4, 4)
    // and (6, 7); the other two offsets move piece 2 clear of piece 1, which gives 2 + 2 cells.
    const bool overlap = shift == QPoint(0, 0);
    QCOMPARE(target.livingCellCount(), overlap ? 3 : 4);
    // Joining removes no cell, so no wound signal appears, not even where piece 2 replaces a cell
    // of piece 1.
    QCOMPARE(target.fields[3].sum(), 0.0);
}

void TestMorphologyTranslator::irradiationPassesInputThrough()
{
    std::unique_ptr<Morphology> m = wildType();
    Manipulation manipulation(nullptr);
    manipulation.insertIrradiationAfter(manipulation.root());
    const Worm piece(40, 40, 6, *m);
    MorphologyTranslator::WormsByMorphology worms;
    // The cast only satisfies the map's type. The worm really is const, so the translator may read
    // it but must not write to it.
    worms.insert(rootLeaf(manipulation)->morphology(), const_cast<Worm*>(&piece));
    Worm target(40, 40, 6);
    QVERIFY(MorphologyTranslator::applyManipulation(target, manipulation, worms).ok());
    QVERIFY(sameWorm(target, piece));
}

void TestMorphologyTranslator::damagedTreesGiveEmptyPiece_data()
{
    QTest::addColumn<int>("damage");
    QTest::addColumn<int>("problems");
    QTest::newRow("crop without input") << 0 << 1;
    QTest::newRow("morphology not in the map") << 1 << 1;
    QTest::newRow("join without second input") << 2 << 1;
    // The remove receives the crop's empty piece, yet the expected count stays 1: a fault is not
    // reported again by the action above it.
    QTest::newRow("remove fed by a crop without input") << 3 << 1;
}

void TestMorphologyTranslator::damagedTreesGiveEmptyPiece()
{
    QFETCH(int, damage);
    QFETCH(int, problems);
    Manipulation manipulation(nullptr);
    // Fetched before the tree is altered, since the cases below detach inputs.
    MorphologyAction* leaf = rootLeaf(manipulation);
    Worm piece = solidWorm(10, 10);
    MorphologyTranslator::WormsByMorphology worms;
    if (damage != 1)
        worms.insert(leaf->morphology(), &piece);
    if (damage == 0 || damage == 3) {
        CropAction* crop = manipulation.insertCropAfter(leaf);
        crop->insertAreaPoint(designerPoint(0, 0));
        // The insertion connects the crop to the leaf, so the input has to be cut afterwards. The
        // leaf's worm is in the map but can no longer be reached from the crop.
        crop->setFromAction(nullptr);
        if (damage == 3)
            manipulation.insertRemoveAfter(crop);
    } else if (damage == 2) {
        JoinAction* join = manipulation.insertJoinAfter(leaf, new Morphology);
        // The first input is intact and its worm has 100 living cells, but the result is still
        // expected to be empty rather than piece 1 alone.
        join->replaceInput(join->fromAction2(), nullptr);
    }

    // Starts full, so that the zero counts below prove that the target was cleared and not just
    // left as it was.
    Worm target = solidWorm(10, 10);
    const MorphologyTranslator::ApplyResult result =
        MorphologyTranslator::applyManipulation(target, manipulation, worms);
    QVERIFY(!result.ok());
    QCOMPARE(result.problems.size(), problems);
    QCOMPARE(target.dimX, 10);
    QCOMPARE(target.dimY, 10);
    QCOMPARE(target.livingCellCount(), 0);
    QCOMPARE(target.fields[0].sum(), 0.0);
}

// The generated file included below holds the meta-object of the test class. It is needed because
// the Q_OBJECT class is defined in a .cpp file and not in a header.
QTEST_MAIN(TestMorphologyTranslator)
#include "tst_morphologytranslator.moc"
