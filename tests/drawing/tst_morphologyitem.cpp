/*
 * Checks how a morphology is laid out and painted: region positions, outlines, gradients, the
 * clipping of organs and exact pixels. The tests take the default morphology or build one by hand,
 * then either query the region items of a MorphologyItem or render one through a QGraphicsScene
 * into an image. That scene rendering is also the reference for MorphologyDrawing, whose flat
 * painter and bounds must agree with it exactly. Region pointers serve as keys into the item's
 * maps, so a region must come from the morphology the item was built on.
 */
#include "drawing/Geometry.h"
#include "drawing/MorphologyDrawing.h"
#include "drawing/MorphologyItem.h"
#include "records/ElementType.h"
#include "records/Morphology.h"
#include "records/Organ.h"
#include "records/Region.h"
#include "records/RegionParam.h"
#include "records/RegionsLink.h"
#include "records/TypeCatalogue.h"
#include "tests/support/TestSupport.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QRadialGradient>
#include <QSet>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace Vermalia;
using namespace Vermalia::Geometry;

namespace {

// initTestCase makes sure there are at least three region types before other tests index them.
TypeCatalogue* catalogue()
{
    return TypeCatalogue::instance();
}

// Each call builds a new morphology, which the caller owns.
std::unique_ptr<Morphology> wildType()
{
    return std::unique_ptr<Morphology>(catalogue()->buildDefaultMorphology());
}

// A region with the given radii and no links.
Region* addBlob(Morphology& m, int typeIndex, double r0, double r1, double r2, double r3)
{
    Region* r = m.addRegion(catalogue()->regionTypes().at(typeIndex));
    // The four radii point towards +x, +y, -x and -y in this order, as loneRegionIsCentredEllipse
    // shows.
    r->setParam(0, r0);
    r->setParam(1, r1);
    r->setParam(2, r2);
    r->setParam(3, r3);
    return r;
}

// Two linked regions, a lone one of an unknown type, rotated organs reaching
// beyond their regions and a nerve cord reaching beyond the body.
std::unique_ptr<Morphology> crowded()
{
    std::unique_ptr<Morphology> m(new Morphology);
    TypeCatalogue* c = catalogue();
    Region* head = m->addRegion(c->regionTypes().at(0));
    Region* tail = m->addRegion(c->regionTypes().at(2));
    // Distance 150 at angle 0.3 with ratio 0.4: neither along an axis nor split evenly, unlike the
    // links made in the other tests.
    m->addLink(head, tail, 150, 0.3, 0.4);
    for (int i = 0; i < 3; ++i) {
        // Gives head 50, 60, 70 and tail 70, 65, 60. Parameter 3 keeps the value it got from
        // addRegion.
        head->setParam(i, 50 + 10 * i);
        tail->setParam(i, 70 - 5 * i);
    }
    head->addSpotOrgan(c->spotOrganTypes().at(0), QPointF(40, 10), 0.7);
    head->addSpotOrgan(c->spotOrganTypes().at(1), QPointF(-10, 5), 2.1);
    tail->addSpotOrgan(c->spotOrganTypes().at(2), QPointF(5, -8), 4.0);
    // The ends lie about 92 and 143 from the tail's centre, well past its largest radius set here,
    // 70.
    tail->addLineOrgan(c->lineOrganTypes().at(0), QPointF(0, 0), QPointF(-20, 90), QPointF(30, -140));
    Region* odd = addBlob(*m, 0, 30, 40, 50, 20);
    // addBlob needs a type index, so the type is taken away afterwards. This covers drawing a
    // region that has none.
    odd->setType(nullptr);
    odd->addSpotOrgan(c->spotOrganTypes().at(0), QPointF(0, 0), 0.0);
    return m;
}

// Compares exactly. QRectF's own operator== is fuzzy and would let small rounding differences
// pass.
bool sameRect(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

// The scene rendering of a flat item that the flat painter must reproduce.
QImage sceneFlatImage(const Morphology& m, int width, int height, QRectF* itemsRect = nullptr)
{
    QGraphicsScene scene;
    // The scene owns the item, but the item only gets a pointer to m, which must live until the
    // rendering is done.
    scene.addItem(new MorphologyItem(&m, nullptr, true));
    const QRectF source = scene.itemsBoundingRect();
    if (itemsRect)
        *itemsRect = source;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    // An empty target means the whole image. The scene keeps the aspect ratio, so whatever the
    // drawing does not cover stays black.
    scene.render(&painter, QRectF(), source);
    return image;
}

// A picture of the drawing as a view shows it (y up), one pixel per unit.
QImage viewImage(const Morphology& m, bool flat, bool antialias)
{
    QGraphicsScene scene;
    scene.addItem(new MorphologyItem(&m, nullptr, flat));
    const QRectF source = scene.itemsBoundingRect();
    // Rounded up so that a fraction of a unit at the edge still gets a pixel.
    QImage image(int(std::ceil(source.width())), int(std::ceil(source.height())), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Smoothing would blend neighbouring colours, so tests that compare exact colours pass false.
    painter.setRenderHint(QPainter::Antialiasing, antialias);
    // Together with the scale below this maps y to height - y. Image rows grow downwards, so
    // without the flip the head at y = 200 would appear below the tail at y = -200.
    painter.translate(0, image.height());
    painter.scale(1, -1);
    scene.render(&painter, QRectF(0, 0, image.width(), image.height()), source);
    return image;
}

QSet<QRgb> colours(const QImage& image)
{
    QSet<QRgb> set;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            set.insert(image.pixel(x, y));
    return set;
}

// r must be a region of this item's morphology; for another one the lookup gives a null pointer.
QPointF regionPos(const MorphologyItem& item, const Region* r)
{
    return item.regionItems().value(r)->pos();
}

// The item's rectangle is relative to the region's centre. Shifting it by the position allows
// rectangles of different regions to be compared or united.
QRectF regionRect(const MorphologyItem& item, const Region* r)
{
    QGraphicsPathItem* region = item.regionItems().value(r);
    return region->boundingRect().translated(region->pos());
}

} // namespace

class TestMorphologyItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loneRegionIsCentredEllipse();
    void wildTypeIsColumnOfTouchingShapes();
    void unconnectedGroupsLieTwentyFiveApart();
    void cycleOfLinksPlacesEachRegionOnce();
    void gradientCentres_data();
    void gradientCentres();
    void flatStyleUsesOnlyTableColours();
    void organsAreCutAtOutlines();
    void flatPainterMatchesScene_data();
    void flatPainterMatchesScene();
    void regionBoundsMatchItems();
    void goldenImages_data();
    void goldenImages();
};

// QtTest runs this before the other tests and skips them if it fails, so the fixed indices 0 to 2
// are valid later.
void TestMorphologyItem::initTestCase()
{
    QVERIFY(catalogue()->regionTypes().size() >= 3);
}

void TestMorphologyItem::loneRegionIsCentredEllipse()
{
    Morphology m;
    Region* r = addBlob(m, 1, 10, 20, 30, 40);
    MorphologyItem item(&m, nullptr, true);
    QCOMPARE(regionPos(item, r), QPointF(0, 0));
    const QRectF extents = item.regionItems().value(r)->path().boundingRect();
    // Radii 10, 20, 30 and 40 give a box from (-30, -40) to (10, 20). The region's centre is on
    // the origin, although the middle of the box is not.
    QVERIFY(sameRect(extents, QRectF(QPointF(-30, -40), QPointF(10, 20))));
    QVERIFY(sameRect(item.boundingRect(), extents));
}

void TestMorphologyItem::wildTypeIsColumnOfTouchingShapes()
{
    std::unique_ptr<Morphology> m = wildType();
    const QList<Region*>& regions = m->regions();
    // Guards the indices 0 to 2 used below.
    QCOMPARE(regions.size(), 3);
    MorphologyItem item(m.get(), nullptr, false);

    // Head above trunk above tail once the view turns +y up, 200 apart.
    const QPointF head = regionPos(item, regions[0]);
    const QPointF trunk = regionPos(item, regions[1]);
    const QPointF tail = regionPos(item, regions[2]);
    QVERIFY(std::abs(head.x()) < 1e-9 && std::abs(trunk.x()) < 1e-9 && std::abs(tail.x()) < 1e-9);
    QVERIFY(std::abs(head.y() - 200) < 1e-9);
    QVERIFY(std::abs(trunk.y()) < 1e-9);
    QVERIFY(std::abs(tail.y() + 200) < 1e-9);

    // Every radius reaches the outline in its own direction.
    struct Radius { int region; double angle; double value; };
    // Directions in which a link leaves the region are missing, because the border cuts the shape
    // there: 3pi/2 for the head, pi/2 for the tail and both for the trunk.
    const Radius radii[] = {
        {0, 0, 60}, {0, pi / 2, 80}, {0, pi, 60},
        {1, pi, 60}, {1, 0, 60},
        {2, pi, 50}, {2, 3 * pi / 2, 80}, {2, 0, 50},
    };
    // k is a copy, so its angle can be changed although the table is const.
    for (Radius k : radii) {
        const QPainterPath outline = item.regionItems().value(regions[k.region])->path();
        // Just off the axis: a probe level with an outline vertex is ambiguous.
        k.angle += 0.002;
        // Probing half a unit either way pins the radius: for the head at angle 0, the point at
        // 59.5 must be inside and the one at 60.5 outside.
        QVERIFY2(outline.contains((k.value - 0.5) * dir(k.angle)), qPrintable(QStringLiteral("%1 %2").arg(k.region).arg(k.angle)));
        QVERIFY2(!outline.contains((k.value + 0.5) * dir(k.angle)), qPrintable(QString::number(k.region)));
    }

    // Neighbours meet on the border half way between their centres: no gap
    // and no overlap across it.
    const QPainterPath headShape = item.regionItems().value(regions[0])->path().translated(head);
    const QPainterPath trunkShape = item.regionItems().value(regions[1])->path().translated(trunk);
    const QPainterPath tailShape = item.regionItems().value(regions[2])->path().translated(tail);
    // The centres are 200 apart, so the borders run at y = 100 and y = -100. Points half a unit to
    // each side must belong to exactly one of the two neighbours.
    for (double x : {-30.0, 0.0, 30.0}) {
        QVERIFY(headShape.contains(QPointF(x, 100.5)) && !trunkShape.contains(QPointF(x, 100.5)));
        QVERIFY(trunkShape.contains(QPointF(x, 99.5)) && !headShape.contains(QPointF(x, 99.5)));
        QVERIFY(trunkShape.contains(QPointF(x, -99.5)) && !tailShape.contains(QPointF(x, -99.5)));
        QVERIFY(tailShape.contains(QPointF(x, -100.5)) && !trunkShape.contains(QPointF(x, -100.5)));
    }
    QCOMPARE(item.lineOrganItems().size(), 2);
}

void TestMorphologyItem::unconnectedGroupsLieTwentyFiveApart()
{
    Morphology m;
    Region* a = addBlob(m, 0, 40, 40, 40, 40);
    Region* lone = addBlob(m, 1, 10, 70, 30, 20);
    Region* b = addBlob(m, 2, 40, 40, 40, 40);
    // b lies 100 from a towards +y, so these two form one group, and lone, though added between
    // them, forms the second.
    m.addLink(a, b, 100, pi / 2, 0.5);
    MorphologyItem item(&m, nullptr, true);

    // The gap is measured between the groups' outer rectangles, not between region centres, so the
    // first group needs the union of both its regions.
    const QRectF first = regionRect(item, a) | regionRect(item, b);
    const QRectF second = regionRect(item, lone);
    QVERIFY2(std::abs(second.left() - first.right() - 25) < 1e-9,
             qPrintable(QString::number(second.left() - first.right(), 'g', 17)));
    // Both groups were centred on the same line before the final shift.
    QVERIFY(std::abs(first.center().y() - second.center().y()) < 1e-9);
    // The final shift puts the mean of the region positions on the origin.
    const QPointF mean = (regionPos(item, a) + regionPos(item, b) + regionPos(item, lone)) / 3;
    // Each region counts once, whatever its size, so a group of two weighs twice as much as a lone
    // region.
    QVERIFY(std::abs(mean.x()) < 1e-9 && std::abs(mean.y()) < 1e-9);
}

void TestMorphologyItem::cycleOfLinksPlacesEachRegionOnce()
{
    Morphology m;
    Region* a = m.addRegion(catalogue()->regionTypes().at(0));
    Region* b = m.addRegion(catalogue()->regionTypes().at(1));
    Region* c = m.addRegion(catalogue()->regionTypes().at(2));
    m.addLink(a, b, 100, 0, 0.5);
    // From a through b, c ends up at (100, 0) + (0, 100).
    m.addLink(b, c, 100, pi / 2, 0.5);
    // Disagrees with the way round through b; c keeps the first placement.
    m.addLink(a, c, 50, pi / 2, 0.5);
    MorphologyItem item(&m, nullptr, true);
    const QPointF ab = regionPos(item, b) - regionPos(item, a);
    const QPointF ac = regionPos(item, c) - regionPos(item, a);
    QVERIFY(std::abs(ab.x() - 100) < 1e-9 && std::abs(ab.y()) < 1e-9);
    // The direct link would have put c at (0, 50) from a; (100, 100) shows that it was placed
    // through b and not moved again.
    QVERIFY(std::abs(ac.x() - 100) < 1e-9 && std::abs(ac.y() - 100) < 1e-9);
}

// Centres are in each region's own coordinates. The head sits at y = 200 and its border at y =
// 100, which is (0, -100) seen from the head; for the tail it is the mirror image.
void TestMorphologyItem::gradientCentres_data()
{
    QTest::addColumn<int>("region");
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<double>("radius");
    QTest::newRow("head, one link: border point") << 0 << QPointF(0, -100) << 150.0;
    QTest::newRow("trunk, two links: own centre") << 1 << QPointF(0, 0) << 200.0;
    QTest::newRow("tail, one link: border point") << 2 << QPointF(0, 100) << 150.0;
}

void TestMorphologyItem::gradientCentres()
{
    QFETCH(int, region);
    QFETCH(QPointF, centre);
    QFETCH(double, radius);
    std::unique_ptr<Morphology> m = wildType();
    MorphologyItem item(m.get(), nullptr, false);
    const QGradient* g = item.regionItems().value(m->regions().at(region))->brush().gradient();
    // gradient() returns null for a plain brush, and the cast below is only valid for a radial
    // gradient, so both are checked first.
    QVERIFY(g && g->type() == QGradient::RadialGradient);
    const QRadialGradient* radial = static_cast<const QRadialGradient*>(g);
    QVERIFY(std::abs(radial->center().x() - centre.x()) < 1e-9);
    QVERIFY(std::abs(radial->center().y() - centre.y()) < 1e-9);
    // An equal focal point and centre make the colours spread evenly in all directions.
    QCOMPARE(radial->focalPoint(), radial->center());
    QVERIFY(std::abs(radial->radius() - radius) < 1e-9);
}

void TestMorphologyItem::flatStyleUsesOnlyTableColours()
{
    std::unique_ptr<Morphology> m = wildType();
    const QImage image = viewImage(*m, true, false);
    QSet<QRgb> allowed;
    for (QRgb c : MorphologyDrawing::flatColours)
        allowed.insert(c);
    // White is the background that viewImage fills in, so it is taken out before comparing with
    // the table.
    const QSet<QRgb> seen = colours(image) - QSet<QRgb>{qRgb(255, 255, 255)};
    // Checking colours one by one names a stray colour in the failure message; the comparison
    // after the loop then catches a colour that is missing.
    for (QRgb c : seen)
        QVERIFY2(allowed.contains(c), qPrintable(QString::number(c, 16)));
    // The wild type shows all seven: three regions, eyes, brain, nerve cords, pharynx.
    QCOMPARE(seen, allowed);
}

void TestMorphologyItem::organsAreCutAtOutlines()
{
    Morphology m;
    Region* a = m.addRegion(catalogue()->regionTypes().at(0));
    Region* b = m.addRegion(catalogue()->regionTypes().at(2));
    // The border lies half way, 100 from a's centre.
    m.addLink(a, b, 200, 0, 0.5);
    // An eye straddling the border, a nerve cord far beyond the body.
    a->addSpotOrgan(catalogue()->spotOrganTypes().at(0), QPointF(95, 0), 0);
    a->addLineOrgan(catalogue()->lineOrganTypes().at(0), QPointF(0, 0), QPointF(0, 300), QPointF(0, -300));
    // Used only to look up positions. The scene gets an item of its own, laid out from the same
    // morphology.
    MorphologyItem item(&m, nullptr, true);

    QGraphicsScene scene;
    scene.addItem(new MorphologyItem(&m, nullptr, true));
    const QRectF r = scene.itemsBoundingRect();
    // The cast drops a fraction of a unit, so one extra pixel covers the edge.
    QImage image(int(r.width()) + 1, int(r.height()) + 1, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(-r.topLeft());
    // Source and target are the same rectangle, so nothing is scaled, and with the translation a
    // scene point p lands on pixel p - r.topLeft().
    scene.render(&painter, QRectF(r.topLeft(), image.size()), QRectF(r.topLeft(), image.size()));
    painter.end();

    auto at = [&](const QPointF& p) { return image.pixel((p - r.topLeft()).toPoint()); };
    const QPointF pa = regionPos(item, a);
    // The eye's right part lies in b's shape: b's colour shows there.
    QCOMPARE(at(pa + QPointF(92, 0)), MorphologyDrawing::flatColours[3]);
    // Only 7 from the eye's centre at 95, but past the border at 100.
    QCOMPARE(at(pa + QPointF(102, 0)), MorphologyDrawing::flatColours[2]);
    // The nerve cord shows inside the body and stops at its edge.
    QCOMPARE(at(pa + QPointF(0, 50)), MorphologyDrawing::flatColours[5]);
    // The cord itself reaches 300 from a's centre, so background at 75 shows that it was cut.
    QCOMPARE(at(pa + QPointF(0, 75)), qRgb(255, 255, 255));
}

// In the first column 0 stands for the wild type and 1 for crowded.
void TestMorphologyItem::flatPainterMatchesScene_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QSize>("size");
    QTest::newRow("wild type at 0.07") << 0 << QSize(11, 39);
    QTest::newRow("wild type large") << 0 << QSize(160, 560);
    // An almost square picture of a tall drawing: the scene keeps the aspect ratio, so the flat
    // painter has to leave the same part black.
    QTest::newRow("wild type, other aspect") << 0 << QSize(97, 101);
    QTest::newRow("crowded at 0.07") << 1 << QSize(20, 12);
    QTest::newRow("crowded large") << 1 << QSize(333, 211);
}

void TestMorphologyItem::flatPainterMatchesScene()
{
    QFETCH(int, which);
    QFETCH(QSize, size);
    std::unique_ptr<Morphology> m = which == 0 ? wildType() : crowded();
    const MorphologyDrawing drawing(m.get(), true);
    QRectF itemsRect;
    const QImage expected = sceneFlatImage(*m, size.width(), size.height(), &itemsRect);
    // The scale and offset of the scene picture follow from this rectangle, so a mismatch is
    // reported here before it shows up as differing pixels.
    QVERIFY(sameRect(drawing.flatItemsRect(), itemsRect));
    const QImage actual = drawing.flatImage(size.width(), size.height());
    // Must hold before the loops read both images with the same coordinates.
    QCOMPARE(actual.size(), expected.size());
    int differing = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            differing += actual.pixel(x, y) != expected.pixel(x, y);
    QCOMPARE(differing, 0);
}

void TestMorphologyItem::regionBoundsMatchItems()
{
    // Covers both styles with both morphologies, including the region without a type in crowded.
    for (bool flat : {true, false}) {
        for (int which = 0; which < 2; ++which) {
            std::unique_ptr<Morphology> m = which == 0 ? wildType() : crowded();
            const MorphologyDrawing drawing(m.get(), flat);
            MorphologyItem item(m.get(), nullptr, flat);
            for (const MorphologyDrawing::RegionShape& shape : drawing.regions)
                QVERIFY(sameRect(item.regionItems().value(shape.region)->boundingRect(), shape.bounds));
            QVERIFY(sameRect(item.boundingRect(), drawing.bounds));
        }
    }
}

void TestMorphologyItem::goldenImages_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<QString>("file");
    QTest::newRow("normal style") << false << QStringLiteral("wildtype-normal.png");
    QTest::newRow("flat style") << true << QStringLiteral("wildtype-flat.png");
}

// Set VERMALIA_UPDATE_GOLDEN=1 to rewrite the pictures after a deliberate change.
void TestMorphologyItem::goldenImages()
{
    QFETCH(bool, flat);
    QFETCH(QString, file);
    std::unique_ptr<Morphology> m = wildType();
    const QImage image = viewImage(*m, flat, false);
    const QString path = test::sourcePath(QStringLiteral("tests/drawing/data/") + file);
    // Only the value 1 switches to writing. The test then ends as skipped, so a run that replaced
    // its own reference does not count as a pass.
    if (qEnvironmentVariableIntValue("VERMALIA_UPDATE_GOLDEN") == 1) {
        QVERIFY(image.save(path));
        QSKIP("golden image written");
    }
    QImage golden(path);
    // A missing or unreadable picture loads as a null image; the message gives the path that was
    // tried.
    QVERIFY2(!golden.isNull(), qPrintable(path));
    // The loaded file may come in another pixel format, so it is brought to the one viewImage
    // uses.
    golden = golden.convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.size(), golden.size());
    // Flat pixels are a contract and must match exactly; the normal style
    // may differ slightly where gradients are interpolated differently.
    int differing = 0;
    int worst = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb a = image.pixel(x, y);
            const QRgb b = golden.pixel(x, y);
            // The largest difference among the three colour channels, so a shift in one of them is
            // not averaged away.
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            worst = std::max(worst, d);
            // A difference of up to 8 in a channel is tolerated; only the normal style uses this
            // count.
            differing += d > 8;
        }
    }
    if (flat) {
        QCOMPARE(worst, 0);
    } else {
        // Allows one pixel in 200 to be off: a picture of 200 by 500 pixels may have 500 such
        // pixels.
        QVERIFY2(differing <= image.width() * image.height() / 200,
                 qPrintable(QStringLiteral("%1 pixels differ").arg(differing)));
    }
}

// Creates a full application object, which the graphics scene and its items need.
QTEST_MAIN(TestMorphologyItem)
#include "tst_morphologyitem.moc"
