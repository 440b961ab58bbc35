// The morphology graph editor on real scenes: handle drags with the mouse,
// region moves, the context menu and its edits.
#include "drawing/Geometry.h"
#include "gui/morphology/MGLever.h"
#include "gui/morphology/MGLink.h"
#include "gui/morphology/MGNode.h"
#include "gui/morphology/MorphoGraphView.h"
#include "records/ElementType.h"
#include "records/Morphology.h"
#include "records/Organ.h"
#include "records/Region.h"
#include "records/RegionParam.h"
#include "records/RegionsLink.h"
#include "records/TypeCatalogue.h"

#include "SceneDrag.h"

#include <QAction>
#include <QGraphicsScene>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

using namespace Vermalia;
using namespace Vermalia::Geometry;

namespace {

// Hands out the shared catalogue. The tests index its lists directly, so list order matters:
// region type 1 must be the Trunk and region type 2 the Tail with id 3.
TypeCatalogue* catalogue()
{
    return TypeCatalogue::instance();
}

// Turns v by a radians about the origin, from +x towards +y: (1, 0) turned by pi/2 gives (0, 1).
// rotatingHeadTurnsItsOrgans uses it to work out expected organ positions independently of the
// records.
QPointF rotated(const QPointF& v, double a)
{
    return QPointF(v.x() * std::cos(a) - v.y() * std::sin(a), v.x() * std::sin(a) + v.y() * std::cos(a));
}

// Compares by the length of the difference, so the tolerance is one absolute radius for both
// coordinates together. It also works around zero, where a relative comparison would demand an
// exact match.
bool near(const QPointF& a, const QPointF& b, double tolerance = 1e-9)
{
    return length(a - b) <= tolerance;
}

// A view large enough to show the graph at scale 1, shown and exposed.
struct ShownView
{
    // The order matters. The visibility option is set before the morphology so that it already
    // holds while the nodes are built, and centring comes last, when the shown viewport has its
    // geometry. With 900 by 900 pixels at scale 1, about 450 scene units on each side of the
    // origin are within reach of the mouse.
    explicit ShownView(Morphology* morphology, bool showAll = false)
    {
        view.resize(900, 900);
        if (showAll)
            view.updateParamsVisibility(true);
        view.setMorphology(morphology);
        view.show();
        // Kept as a flag for the test to check: a QVERIFY in here would leave only the
        // constructor, and the test would go on with an unexposed window.
        ok = QTest::qWaitForWindowExposed(&view);
        view.centerOn(0, 0);
    }
    // Tests declare the morphology before the ShownView. Locals die in reverse order, so the view
    // goes first, while the records it shows still exist.
    MorphoGraphView view;
    bool ok = false;
};

// Flattens a menu to its texts in order, with "|" for a separator, so one list comparison checks
// the entries, their order and where the separator stands. Hidden actions would be listed too,
// because actions() does not filter by visibility.
QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return texts;
}

} // namespace

// Each test builds its own morphology and view, so the tests do not depend on each other's order.
// The slots ending in _data supply the rows for the slot of the same name.
class TestMorphoGraphView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void radiusHandleStopsAt25_data();
    void radiusHandleStopsAt25();
    void ratioHandleStaysOnLink_data();
    void ratioHandleStaysOnLink();
    void organNodeKeepsItsDistance_data();
    void organNodeKeepsItsDistance();
    void lineOrganNodeLeavesEndsInPlace();
    void spotOrganRotationHandle();
    void lineOrganEndHandle();
    void rotatingHeadTurnsItsOrgans();
    void movingRegionUpdatesDistanceAndAngle();
    void closeNodesHideLinkLineButNotRatioHandle();

    void connectRegions_data();
    void connectRegions();
    void deleteOrganWithItsRotationHandle();
    void deleteRegionTakesItsLinks();
    void addRegionBelowSelectedNode();
    void changeTypeRelabels();
    void addOrgans();
    void createFirstRegion();
    void contextMenuEntries_data();
    void contextMenuEntries();

    void buildingNeverSignals();
    void layoutMatchesLinks();
    void organsFadeAfterDeselection();
};

// Runs once before the other slots. If a check fails here, Qt Test skips the test functions, so
// their fixed indexes 0 to 2 into the region types never run past the end of the list.
void TestMorphoGraphView::initTestCase()
{
    test::useScratchSettings();
    QVERIFY(catalogue()->regionTypes().size() >= 3);
}

// The expected radius is the projected distance from the centre minus 25, but at least 0: 125
// gives 100, while 10 gives -15 and therefore 0.
void TestMorphoGraphView::radiusHandleStopsAt25_data()
{
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("radius");
    QTest::newRow("to the centre gives radius 0") << 0.0 << 0.0;
    QTest::newRow("past the centre stays at 0") << -60.0 << 0.0;
    QTest::newRow("inside the 25 limit stays at 0") << 10.0 << 0.0;
    QTest::newRow("outwards grows the radius") << 125.0 << 100.0;
}

void TestMorphoGraphView::radiusHandleStopsAt25()
{
    QFETCH(double, target);
    QFETCH(double, radius);
    Morphology m;
    Region* r = m.addRegion(catalogue()->regionTypes()[0]);
    ShownView shown(&m);
    QVERIFY(shown.ok);
    MGRegion* node = shown.view.nodeFor(r);
    QVERIFY(node);
    // A region without links has four radii and one handle for each. With one link it has three,
    // as addRegionBelowSelectedNode checks.
    QCOMPARE(node->levers().size(), 4);
    MGRegionLever* lever = node->levers()[0];
    // The handle sits 25 beyond the radius: 25 + 60 for a new region's radius of 60. Handle 0
    // points along +x here, which is why the drag target varies in x.
    QVERIFY(near(lever->pos(), QPointF(85, 0)));

    QSignalSpy changed(&shown.view, &MorphoGraphView::signMorphologyChanged);
    // Off the axis on purpose: only the projection onto the radius direction counts.
    QVERIFY(test::dragItem(&shown.view, lever, node->scenePos() + QPointF(target, 30)));
    // QCOMPARE on doubles is relative, so an expected 0 is met only by an exact 0. The clamped
    // rows therefore fail on even a tiny rounding remainder.
    QCOMPARE(r->params()[0]->value, radius);
    QVERIFY(r->params()[0]->value >= 0.0);
    QVERIFY(near(lever->pos(), QPointF(25 + radius, 0)));
    // Asks for at least one signal and leaves open how many a single drag sends.
    QVERIFY(changed.count() > 0);
    // The other radii are untouched.
    QCOMPARE(r->params()[1]->value, 60.0);
}

// The ratio is the projected distance along the link divided by its length of 200, clamped to
// 0..1: 150 gives 0.75, 450 gives 2.25 and stops at 1, -150 gives -0.75 and stops at 0.
void TestMorphoGraphView::ratioHandleStaysOnLink_data()
{
    QTest::addColumn<double>("along");
    QTest::addColumn<double>("ratio");
    QTest::newRow("past the to end stops at 1") << 450.0 << 1.0;
    QTest::newRow("past the from end stops at 0") << -150.0 << 0.0;
    QTest::newRow("in between follows the projection") << 150.0 << 0.75;
}

void TestMorphoGraphView::ratioHandleStaysOnLink()
{
    QFETCH(double, along);
    QFETCH(double, ratio);
    Morphology m;
    Region* a = m.addRegion(catalogue()->regionTypes()[0]);
    Region* b = m.addRegion(catalogue()->regionTypes()[1]);
    // An angle of 3pi/2 points along -y, so b lies 200 units straight below a, and the ratio of
    // 0.5 puts the handle halfway.
    RegionsLink* link = m.addLink(a, b, 200, 3 * pi / 2, 0.5);
    ShownView shown(&m);
    QVERIFY(shown.ok);
    MGRegion* from = shown.view.nodeFor(a);
    // Taking the first item is enough because the region has no organs. With organs the list also
    // holds their attachment lines, which have no record.
    MGLink* item = from->linkItems().first();
    QVERIFY(item->record() == link);
    MGLinkLever* lever = item->lever();
    QVERIFY(near(lever->scenePos(), from->scenePos() + QPointF(0, -100)));

    // The extra 40 in x is at right angles to the link, so it must add nothing to the projection.
    QVERIFY(test::dragItem(&shown.view, lever, from->scenePos() + along * dir(3 * pi / 2) + QPointF(40, 0)));
    QVERIFY(link->ratio() >= 0.0 && link->ratio() <= 1.0);
    QCOMPARE(link->ratio(), ratio);
    QVERIFY(near(lever->scenePos(), from->scenePos() + ratio * 200 * dir(3 * pi / 2)));
    // Dragging the ratio handle may change the ratio only; the length of the link belongs to the
    // region nodes.
    QCOMPARE(link->dist(), 200.0);
}

// An organ's node sits 35 farther out than the organ itself, so a drop at distance 100 puts the
// organ at 65. A drop closer than 35 would need a negative distance, and the organ stops on the
// centre instead.
void TestMorphoGraphView::organNodeKeepsItsDistance_data()
{
    QTest::addColumn<QPointF>("target");
    QTest::addColumn<QPointF>("position");
    QTest::newRow("within 35 holds the node at 35 and the organ on the centre")
        << QPointF(10, 0) << QPointF(0, 0);
    // A drop on the exact centre has no direction, yet the node must still end up 35 away from it.
    QTest::newRow("on the centre itself") << QPointF(0, 0) << QPointF(0, 0);
    QTest::newRow("farther out moves the organ") << QPointF(0, 100) << QPointF(0, 65);
}

void TestMorphoGraphView::organNodeKeepsItsDistance()
{
    QFETCH(QPointF, target);
    QFETCH(QPointF, position);
    Morphology m;
    Region* r = m.addRegion(catalogue()->regionTypes()[1]);
    SpotOrgan* organ = r->addSpotOrgan(catalogue()->spotOrganTypes()[0], QPointF(50, 0), 0.0);
    // Showing all parameters makes the organ node visible without selecting its region first, so
    // the mouse can grab it.
    ShownView shown(&m, true);
    QVERIFY(shown.ok);
    MGRegion* node = shown.view.nodeFor(r);
    QCOMPARE(node->organNodes().size(), 1);
    MGOrgan* organNode = node->organNodes().first();
    // The organ at distance 50 puts its node at 50 + 35 = 85.
    QVERIFY(near(organNode->pos(), QPointF(85, 0)));

    QVERIFY(test::dragItem(&shown.view, organNode, node->scenePos() + target));
    QVERIFY(length(organNode->pos()) >= 35.0 - 1e-9);
    // One unit of leeway for the organ's position after the drag; the failure message prints the
    // stored vector.
    QVERIFY2(near(organ->position(), position, 1.0),
             qPrintable(QStringLiteral("%1 %2").arg(organ->vecX).arg(organ->vecY)));
    // For the rows that end on the centre the leeway of one unit is too loose: a clamped organ has
    // to be at the origin itself.
    if (position.isNull())
        QCOMPARE(organ->position(), QPointF(0, 0));
    // The node always sits 35 beyond the organ's position.
    QVERIFY(near(organNode->pos(), MGOrgan::nodePosition(organ->position()), 1e-6)
            || (organ->position().isNull() && std::abs(length(organNode->pos()) - 35.0) < 1e-9));
}

// The end vectors are relative to the organ's position, so moving the organ must change them by
// the opposite amount to keep the end points fixed. The node goes from (55, 0) to (85, 40), a
// distance of about 93.9, which puts the organ at about (53.3, 25.1). The first end point stays at
// (20, 20), so end1 becomes about (-33.3, -5.1).
void TestMorphoGraphView::lineOrganNodeLeavesEndsInPlace()
{
    Morphology m;
    Region* r = m.addRegion(catalogue()->regionTypes()[1]);
    LineOrgan* organ =
        r->addLineOrgan(catalogue()->lineOrganTypes()[0], QPointF(20, 0), QPointF(0, 20), QPointF(0, -20));
    ShownView shown(&m, true);
    QVERIFY(shown.ok);
    MGRegion* node = shown.view.nodeFor(r);
    auto* organNode = dynamic_cast<MGLineOrgan*>(node->organNodes().first());
    QVERIFY(organNode);
    // The end points in the region's coordinates, taken before the drag as the values to come back
    // to.
    const QPointF end1 = organ->position() + organ->end1;
    const QPointF end2 = organ->position() + organ->end2;

    QVERIFY(test::dragItem(&shown.view, organNode, organNode->scenePos() + QPointF(30, 40)));
    // Makes sure the organ really moved. Without this, a drag with no effect would pass the two
    // end point checks.
    QVERIFY(length(organ->position() - QPointF(20, 0)) > 10.0);
    QVERIFY(near(organ->position() + organ->end1, end1));
    QVERIFY(near(organ->position() + organ->end2, end2));
    // The end handles follow the new end vectors.
    QVERIFY(near(organNode->endLever(1)->pos(), organ->end1 + 18.5 * unit(organ->end1)));
    // A handle lies 18.5 beyond the tip of its end vector, in that vector's direction.
    QVERIFY(near(organNode->endLever(2)->pos(), organ->end2 + 18.5 * unit(organ->end2)));
}

// Only the direction from the organ node to the mouse counts. The drop is 40 away, but the handle
// returns to its fixed distance of 15 at the new angle.
void TestMorphoGraphView::spotOrganRotationHandle()
{
    Morphology m;
    Region* r = m.addRegion(catalogue()->regionTypes()[0]);
    SpotOrgan* organ = r->addSpotOrgan(catalogue()->spotOrganTypes()[0], QPointF(60, 0), 0.0);
    ShownView shown(&m, true);
    QVERIFY(shown.ok);
    auto* organNode = dynamic_cast<MGSpotOrgan*>(shown.view.nodeFor(r)->organNodes().first());
    MGSpotOrganLever* lever = organNode->rotationLever();
    QVERIFY(near(lever->pos(), QPointF(15, 0)));

    // Straight down on screen is -y in the scene: 3pi/2.
    QVERIFY(test::dragItem(&shown.view, lever, organNode->scenePos() + QPointF(0, -40)));
    // The stored angle lies within one positive turn, so straight down reads 3pi/2 and not -pi/2.
    QCOMPARE(organ->rot, 3 * pi / 2);
    QVERIFY(near(lever->pos(), 15 * dir(3 * pi / 2)));
}

// The end's length is the handle's distance minus 18.5, and at least 0: 78.5 gives 60, while 5
// gives -13.5 and therefore 0.
void TestMorphoGraphView::lineOrganEndHandle()
{
    Morphology m;
    Region* r = m.addRegion(catalogue()->regionTypes()[1]);
    LineOrgan* organ =
        r->addLineOrgan(catalogue()->lineOrganTypes()[0], QPointF(0, 80), QPointF(0, 20), QPointF(0, -20));
    ShownView shown(&m, true);
    QVERIFY(shown.ok);
    auto* organNode = dynamic_cast<MGLineOrgan*>(shown.view.nodeFor(r)->organNodes().first());
    MGLineOrganEnd* end1 = organNode->endLever(1);
    // 20 for the end vector plus the 18.5 by which the handle stands off.
    QVERIFY(near(end1->pos(), QPointF(0, 38.5)));

    QVERIFY(test::dragItem(&shown.view, end1, organNode->scenePos() + QPointF(0, 78.5)));
    QVERIFY(near(organ->end1, QPointF(0, 60)));
    // Into the organ node: the end comes to the organ's position, the handle stays 18.5 out.
    QVERIFY(test::dragItem(&shown.view, end1, organNode->scenePos() + QPointF(0, 5)));
    QVERIFY(near(organ->end1, QPointF(0, 0)));
    // A zero end vector has no direction, so only the handle's distance is checked here.
    QVERIFY(std::abs(length(end1->pos()) - 18.5) < 1e-9);
    // The two ends are independent: dragging the first leaves the second as it was.
    QVERIFY(near(organ->end2, QPointF(0, -20)));
}

// A region with one link turns its organs along with that link; one with two links leaves them
// alone. The expected organ values are the old ones rotated by the change in the link's angle.
void TestMorphoGraphView::rotatingHeadTurnsItsOrgans()
{
    // The default morphology is a chain of head, trunk and tail in that order. The caller owns the
    // returned object.
    std::unique_ptr<Morphology> m(catalogue()->buildDefaultMorphology());
    Region* head = m->regions()[0];
    Region* trunk = m->regions()[1];
    struct Before
    {
        QPointF position;
        double rot;
    };
    QList<Before> headOrgans;
    // Values are copied, because the drag changes the organ records in place. The cast relies on
    // the default head carrying spot organs only.
    for (Organ* o : head->organs())
        headOrgans.append({o->position(), dynamic_cast<SpotOrgan*>(o)->rot});
    QList<QPointF> trunkOrgans;
    for (Organ* o : trunk->organs())
        trunkOrgans.append(o->position());
    // The head's only link, seen from the head. It starts at 3pi/2, as the trunk lies straight
    // below.
    const double before = head->links().first()->angleFrom(head);

    ShownView shown(m.get());
    QVERIFY(shown.ok);
    MGRegion* headNode = shown.view.nodeFor(head);
    MGRegion* trunkNode = shown.view.nodeFor(trunk);
    // From straight above the trunk to its upper right.
    QVERIFY(test::dragItem(&shown.view, headNode, trunkNode->scenePos() + QPointF(150, 130), 12));
    const double after = head->links().first()->angleFrom(head);
    const double delta = after - before;
    // Guards against a pass without a turn. Seen from the head, the trunk ends up at about 221
    // degrees instead of 270, a change of about -49 degrees with a sine near -0.76.
    QVERIFY(std::abs(std::sin(delta)) > 0.3);

    // Has to come before the loop, which indexes both lists with the same counter.
    QCOMPARE(head->organs().size(), headOrgans.size());
    int eyes = 0;
    for (int i = 0; i < headOrgans.size(); ++i) {
        auto* spot = dynamic_cast<SpotOrgan*>(head->organs()[i]);
        QVERIFY(near(spot->position(), rotated(headOrgans[i].position, delta)));
        // The old angle plus delta may fall outside one turn, so the two are compared as
        // directions; the next check covers the normalised range of the stored value.
        QVERIFY(angleDiff(spot->rot, headOrgans[i].rot + delta) < 1e-9);
        QVERIFY(spot->rot >= 0.0 && spot->rot < twoPi);
        if (spot->type->id() == 1)
            ++eyes;
    }
    // Both organs of type 1 must still be there after the turn.
    QCOMPARE(eyes, 2);
    // The trunk has two links: its organs stay.
    for (int i = 0; i < trunkOrgans.size(); ++i)
        QCOMPARE(trunk->organs()[i]->position(), trunkOrgans[i]);
    // The organ nodes follow their turned organs.
    for (MGOrgan* organNode : headNode->organNodes())
        QVERIFY(near(organNode->pos(), MGOrgan::nodePosition(organNode->organ()->position())));
}

// Moving a region rewrites the length and angle of its links. Shifting the trunk by 60 sideways
// stretches both links from 200 to about 208.8, the root of 60² + 200².
void TestMorphoGraphView::movingRegionUpdatesDistanceAndAngle()
{
    std::unique_ptr<Morphology> m(catalogue()->buildDefaultMorphology());
    Region* head = m->regions()[0];
    Region* trunk = m->regions()[1];
    Region* tail = m->regions()[2];
    ShownView shown(m.get());
    QVERIFY(shown.ok);
    MGRegion* trunkNode = shown.view.nodeFor(trunk);
    QVERIFY(test::dragItem(&shown.view, trunkNode, trunkNode->scenePos() + QPointF(60, 0)));

    // Measured between the nodes on screen, so the records are compared with what the user sees.
    const QPointF toHead = shown.view.nodeFor(head)->pos() - trunkNode->pos();
    RegionsLink* upper = trunk->linkWith(head);
    QVERIFY(std::abs(upper->dist() - length(toHead)) < 1e-9);
    // The link to the head is now at about 107 degrees from the trunk, far from the wrap at 0, so
    // plain subtraction is enough.
    QVERIFY(std::abs(upper->angleFrom(trunk) - angleOf(toHead)) < 1e-9);
    QVERIFY(upper->ang() >= 0.0 && upper->ang() < twoPi);
    // Both of the trunk's links moved, and its links stay sorted by angle.
    QVERIFY(trunk->links()[0]->angleFrom(trunk) <= trunk->links()[1]->angleFrom(trunk));
    QVERIFY(std::abs(trunk->linkWith(tail)->dist() - 200.0) > 1.0);
    // The radius handles follow the new directions.
    for (MGRegionLever* lever : trunkNode->levers())
        QVERIFY(std::abs(angleOf(lever->pos()) - normalizedAngle(trunkNode->radiusDirection(lever->index())))
                < 1e-9);
}

// A link line is drawn only between the edges of its nodes, which together take 42 off the centre
// distance. At 40 nothing is left to draw; at 100 the line is 58 long.
void TestMorphoGraphView::closeNodesHideLinkLineButNotRatioHandle()
{
    Morphology m;
    Region* a = m.addRegion(catalogue()->regionTypes()[0]);
    Region* b = m.addRegion(catalogue()->regionTypes()[1]);
    m.addLink(a, b, 40, 0, 0.5);
    ShownView shown(&m);
    QVERIFY(shown.ok);
    MGLink* link = shown.view.nodeFor(a)->linkItems().first();
    QCOMPARE(link->opacity(), 0.0);
    QVERIFY(link->line().isNull());
    // effectiveOpacity includes inherited opacity, so a full 1 shows that the hidden line does not
    // take the handle with it.
    QCOMPARE(link->lever()->effectiveOpacity(), 1.0);

    QVERIFY(test::dragItem(&shown.view, shown.view.nodeFor(b), shown.view.nodeFor(a)->scenePos() + QPointF(100, 0)));
    QCOMPARE(link->opacity(), 1.0);
    QVERIFY(std::abs(link->line().length() - (100 - 42)) < 1.5);
}

// Three regions form 3 * 2 / 2 = 3 pairs, and each pair gets a link. A pair that is already linked
// must not get a second one.
void TestMorphoGraphView::connectRegions_data()
{
    QTest::addColumn<int>("regions");
    QTest::addColumn<bool>("linked");
    QTest::addColumn<int>("newLinks");
    QTest::newRow("three unlinked regions get three links") << 3 << false << 3;
    QTest::newRow("two linked regions get none") << 2 << true << 0;
}

void TestMorphoGraphView::connectRegions()
{
    QFETCH(int, regions);
    QFETCH(bool, linked);
    QFETCH(int, newLinks);
    Morphology m;
    QList<Region*> rs;
    for (int i = 0; i < regions; ++i)
        rs << m.addRegion(catalogue()->regionTypes()[i]);
    if (linked)
        m.addLink(rs[0], rs[1], 200, 0, 0.5);
    const int linksBefore = m.links().size();
    ShownView shown(&m);
    QVERIFY(shown.ok);
    for (Region* r : rs)
        shown.view.nodeFor(r)->setSelected(true);
    // Several selected regions replace the single region entries with "Connect regions".
    QCOMPARE(menuTexts(shown.view.buildContextMenu(&shown.view)),
             QStringList({QStringLiteral("Connect regions"), QStringLiteral("|"), QStringLiteral("Delete selection")}));

    QSignalSpy changed(&shown.view, &MorphoGraphView::signMorphologyChanged);
    shown.view.connectAction->trigger();
    // One signal for the whole action, however many links it adds. The already linked row expects
    // it too, although nothing is added there.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m.links().size(), linksBefore + newLinks);
    for (RegionsLink* link : m.links()) {
        const QPointF d = shown.view.nodeFor(link->to())->pos() - shown.view.nodeFor(link->from())->pos();
        // Links made by the action take length and angle from the current node positions and start
        // with the handle in the middle. The link added by hand in the other row keeps its own
        // values.
        if (!linked) {
            QVERIFY(std::abs(link->dist() - length(d)) < 1e-9);
            QVERIFY(std::abs(link->ang() - angleOf(d)) < 1e-9);
            QCOMPARE(link->ratio(), 0.5);
        }
    }
    // Every region link has its line item.
    int linkItems = 0;
    // Attachment lines of organs are MGLink items as well, but without a record, so only items
    // with one are counted.
    for (QGraphicsItem* item : shown.view.scene()->items())
        if (auto* l = dynamic_cast<MGLink*>(item))
            linkItems += l->record() ? 1 : 0;
    QCOMPARE(linkItems, m.links().size());
}

// Both the organ node and its own handle are in the selection. The handle goes with its node, so
// deleting must cope with a selected item that disappears along with another one.
void TestMorphoGraphView::deleteOrganWithItsRotationHandle()
{
    Morphology m;
    Region* r = m.addRegion(catalogue()->regionTypes()[0]);
    SpotOrgan* gone = r->addSpotOrgan(catalogue()->spotOrganTypes()[0], QPointF(50, 0), 0.0);
    SpotOrgan* kept = r->addSpotOrgan(catalogue()->spotOrganTypes()[1], QPointF(-50, 0), 0.0);
    ShownView shown(&m, true);
    QVERIFY(shown.ok);
    MGRegion* node = shown.view.nodeFor(r);
    MGSpotOrgan* organNode = nullptr;
    // Searches by record instead of assuming that nodes come in the order in which the organs were
    // added.
    for (MGOrgan* o : node->organNodes())
        if (o->organ() == gone)
            organNode = dynamic_cast<MGSpotOrgan*>(o);
    QVERIFY(organNode);
    organNode->setSelected(true);
    organNode->rotationLever()->setSelected(true);
    // Confirms that selecting the handle did not drop the node from the selection; otherwise the
    // double case would not be tested.
    QCOMPARE(shown.view.scene()->selectedItems().size(), 2);
    QCOMPARE(menuTexts(shown.view.buildContextMenu(&shown.view)),
             QStringList({QStringLiteral("|"), QStringLiteral("Delete selection")}));

    QSignalSpy changed(&shown.view, &MorphoGraphView::signMorphologyChanged);
    shown.view.deleteAction->trigger();
    // Two selected items, yet a single announcement.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(r->organs().size(), 1);
    // From here on only the kept organ is used for comparison; the other no longer belongs to the
    // region.
    QCOMPARE(r->organs().first(), kept);
    QCOMPARE(node->organNodes().size(), 1);
    QCOMPARE(node->organNodes().first()->organ(), kept);
    // One attachment line left, the kept organ's.
    int attachments = 0;
    // Attachment lines are the link items without a record.
    for (MGLink* l : node->linkItems())
        attachments += l->record() ? 0 : 1;
    QCOMPARE(attachments, 1);
}

// Deleting the head also removes its link to the trunk: three regions and two links become two
// regions and one link.
void TestMorphoGraphView::deleteRegionTakesItsLinks()
{
    std::unique_ptr<Morphology> m(catalogue()->buildDefaultMorphology());
    Region* head = m->regions()[0];
    Region* trunk = m->regions()[1];
    ShownView shown(m.get());
    QVERIFY(shown.ok);
    shown.view.nodeFor(head)->setSelected(true);
    shown.view.deleteAction->trigger();
    QCOMPARE(m->regions().size(), 2);
    QCOMPARE(m->links().size(), 1);
    // A region that is no longer shown has no node, and the lookup answers with null.
    QVERIFY(!shown.view.nodeFor(head));
    // The trunk lost a link: three radii and three handles now.
    QCOMPARE(trunk->params().size(), 3);
    QCOMPARE(shown.view.nodeFor(trunk)->levers().size(), 3);
    // One item for the remaining link to the tail and one attachment line for each of the trunk's
    // organs.
    QCOMPARE(shown.view.nodeFor(trunk)->linkItems().size(), 1 + trunk->organs().size());
}

void TestMorphoGraphView::addRegionBelowSelectedNode()
{
    Morphology m;
    Region* r = m.addRegion(catalogue()->regionTypes()[0]);
    ShownView shown(&m);
    QVERIFY(shown.ok);
    MGRegion* node = shown.view.nodeFor(r);
    // The selected node decides which region the new one is linked to.
    node->setSelected(true);
    QCOMPARE(menuTexts(shown.view.buildContextMenu(&shown.view)),
             QStringList({QStringLiteral("Add region"), QStringLiteral("Change type"), QStringLiteral("Add organ"),
                          QStringLiteral("|"), QStringLiteral("Delete selection")}));
    QSignalSpy changed(&shown.view, &MorphoGraphView::signMorphologyChanged);
    // Entry 2 of the submenu is the third region type, the Tail.
    shown.view.addRegionMenu->actions()[2]->trigger();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m.regions().size(), 2);
    Region* added = m.regions()[1];
    QCOMPARE(added->type()->name(), QStringLiteral("Tail"));
    RegionsLink* link = r->linkWith(added);
    QVERIFY(link);
    // The link runs from the selected region to the new one. Length 200 at 3pi/2 is the offset (0,
    // -200) checked on the nodes below.
    QCOMPARE(link->from(), r);
    QCOMPARE(link->dist(), 200.0);
    QCOMPARE(link->ang(), 3 * pi / 2);
    QCOMPARE(link->ratio(), 0.5);
    MGRegion* addedNode = shown.view.nodeFor(added);
    QVERIFY(near(addedNode->pos(), node->pos() + QPointF(0, -200), 1e-9));
    // The new link costs the selected region one of its four radii, and the added region starts
    // with three because it is linked from the beginning.
    QCOMPARE(node->levers().size(), 3);
    QCOMPARE(addedNode->levers().size(), 3);
}

void TestMorphoGraphView::changeTypeRelabels()
{
    Morphology m;
    Region* r = m.addRegion(catalogue()->regionTypes()[0]);
    ShownView shown(&m);
    QVERIFY(shown.ok);
    MGRegion* node = shown.view.nodeFor(r);
    QCOMPARE(node->labelColour(), QColor(0x80, 0, 0));
    node->setSelected(true);
    QSignalSpy changed(&shown.view, &MorphoGraphView::signMorphologyChanged);
    // The node pointer is used again after the action, so the change of type has to relabel the
    // existing node and not replace it.
    shown.view.changeTypeMenu->actions()[2]->trigger();
    QCOMPARE(r->type()->id(), 3);
    QCOMPARE(node->label(), QStringLiteral("Tail"));
    QCOMPARE(node->labelColour(), QColor(0, 0, 0x80));
    // The same type again changes nothing but still announces it.
    shown.view.changeTypeMenu->actions()[2]->trigger();
    QCOMPARE(changed.count(), 2);
}

void TestMorphoGraphView::addOrgans()
{
    Morphology m;
    Region* r = m.addRegion(catalogue()->regionTypes()[0]);
    ShownView shown(&m);
    QVERIFY(shown.ok);
    MGRegion* node = shown.view.nodeFor(r);
    node->setSelected(true);
    // Spot and line organ types share this submenu: entry 0 creates a spot organ, entry 3 a line
    // organ.
    const QList<QAction*> organActions = shown.view.addOrganMenu->actions();
    QCOMPARE(organActions.size(), 4);
    QCOMPARE(organActions[3]->text(), QStringLiteral("VNC"));
    organActions[0]->trigger();
    organActions[3]->trigger();
    QCOMPARE(r->organs().size(), 2);
    auto* eye = dynamic_cast<SpotOrgan*>(r->organs()[0]);
    auto* cord = dynamic_cast<LineOrgan*>(r->organs()[1]);
    // The two casts prove that each entry made the right kind of organ, and they protect the
    // accesses below.
    QVERIFY(eye && cord);
    QCOMPARE(eye->position(), QPointF(20, 0));
    QCOMPARE(eye->rot, 0.0);
    QCOMPARE(cord->position(), QPointF(20, 0));
    QCOMPARE(cord->end1, QPointF(0, 20));
    QCOMPARE(cord->end2, QPointF(0, -20));
    QCOMPARE(node->organNodes().size(), 2);
    // The region is selected: its new organs show.
    for (MGOrgan* o : node->organNodes()) {
        QVERIFY(o->isVisible());
        // Both organs start at (20, 0), so both nodes stand at 20 + 35 = 55.
        QVERIFY(near(o->pos(), QPointF(55, 0)));
    }
}

void TestMorphoGraphView::createFirstRegion()
{
    Morphology m;
    ShownView shown(&m);
    QVERIFY(shown.ok);
    // "Create region" is offered only while the morphology is empty. Once a region exists, the
    // menu without a selection shrinks to the image entry and loses its separator.
    QCOMPARE(menuTexts(shown.view.buildContextMenu(&shown.view)),
             QStringList({QStringLiteral("Create region"), QStringLiteral("|"), QStringLiteral("Save image...")}));
    QSignalSpy changed(&shown.view, &MorphoGraphView::signMorphologyChanged);
    shown.view.createRegionMenu->actions()[1]->trigger();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m.regions().size(), 1);
    QCOMPARE(m.regions()[0]->type()->name(), QStringLiteral("Trunk"));
    QVERIFY(shown.view.nodeFor(m.regions()[0]));
    // The region entries are missing here, so the new region was not selected automatically.
    QCOMPARE(menuTexts(shown.view.buildContextMenu(&shown.view)), QStringList({QStringLiteral("Save image...")}));
}

// With a link or a handle in the selection, even next to a region, only deleting is offered.
void TestMorphoGraphView::contextMenuEntries_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QStringList>("entries");
    const QString del = QStringLiteral("Delete selection");
    const QString sep = QStringLiteral("|");
    QTest::newRow("a region link") << "link" << QStringList({sep, del});
    QTest::newRow("a region and a link") << "region+link" << QStringList({sep, del});
    QTest::newRow("a radius handle") << "lever" << QStringList({sep, del});
}

void TestMorphoGraphView::contextMenuEntries()
{
    QFETCH(QString, selection);
    QFETCH(QStringList, entries);
    std::unique_ptr<Morphology> m(catalogue()->buildDefaultMorphology());
    ShownView shown(m.get());
    QVERIFY(shown.ok);
    MGRegion* head = shown.view.nodeFor(m->regions()[0]);
    MGLink* link = nullptr;
    // Skips the attachment lines of the organs and keeps the head's one region link.
    for (MGLink* l : head->linkItems())
        if (l->record())
            link = l;
    // Testing for substrings lets "region+link" select both items, while "lever" matches neither
    // word.
    if (selection.contains(QStringLiteral("region")))
        head->setSelected(true);
    if (selection.contains(QStringLiteral("link")))
        link->setSelected(true);
    if (selection == QStringLiteral("lever"))
        head->levers().first()->setSelected(true);
    // The test owns this menu, and it is destroyed before the view because it is declared later.
    std::unique_ptr<QMenu> menu(shown.view.buildContextMenu(&shown.view));
    QCOMPARE(menuTexts(menu.get()), entries);

    // Submenu icons and action data.
    QCOMPARE(shown.view.addRegionMenu->actions().size(), 3);
    for (int i = 0; i < 3; ++i) {
        // The data of an entry is its position in the list of region types.
        QCOMPARE(shown.view.addRegionMenu->actions()[i]->data().toInt(), i);
        QVERIFY(!shown.view.addRegionMenu->actions()[i]->icon().isNull());
    }
    QVERIFY(!shown.view.deleteAction->icon().isNull());
    QVERIFY(!shown.view.connectAction->icon().isNull());
}

// Only edits by the user may announce a change. Setting, resizing, showing or clearing a view must
// stay silent, or a morphology would count as edited just by being opened.
void TestMorphoGraphView::buildingNeverSignals()
{
    std::unique_ptr<Morphology> m(catalogue()->buildDefaultMorphology());
    MorphoGraphView view;
    // Connected before the morphology is set, so the building of the graph is covered as well.
    QSignalSpy changed(&view, &MorphoGraphView::signMorphologyChanged);
    view.setMorphology(m.get());
    view.updateParamsVisibility(true);
    view.setAutoFit(true);
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.updateParamsVisibility(false);
    view.setMorphology(m.get());
    MorphoGraphView built(m.get());
    // A spy can only attach to a finished object, so for this view it counts from the next call
    // onwards.
    QSignalSpy builtChanged(&built, &MorphoGraphView::signMorphologyChanged);
    built.updateParamsVisibility(true);
    view.clear();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(builtChanged.count(), 0);
    // Both views show the same morphology; clearing one leaves the records and the other view's
    // nodes intact.
    QCOMPARE(built.nodeFor(m->regions()[0])->organNodes().size(), 4);
}

void TestMorphoGraphView::layoutMatchesLinks()
{
    std::unique_ptr<Morphology> m(catalogue()->buildDefaultMorphology());
    // A second group: one region without links.
    Region* loose = m->addRegion(catalogue()->regionTypes()[0]);
    // Never shown: the layout does not need a window.
    MorphoGraphView view(m.get());
    MGRegion* head = view.nodeFor(m->regions()[0]);
    MGRegion* trunk = view.nodeFor(m->regions()[1]);
    MGRegion* tail = view.nodeFor(m->regions()[2]);
    QVERIFY(near(trunk->pos() - head->pos(), QPointF(0, -200)));
    QVERIFY(near(tail->pos() - trunk->pos(), QPointF(0, -200)));
    // The column is centred on y = 0, and the loose region lies to its right,
    // 25 units from the column's rectangle.
    const QRectF column = (head->childrenBoundingRect().translated(head->pos()))
                          | (trunk->childrenBoundingRect().translated(trunk->pos()))
                          | (tail->childrenBoundingRect().translated(tail->pos()));
    // The rectangles of the three nodes, moved into scene coordinates and united, must be centred
    // as one block.
    QVERIFY(std::abs(column.center().y()) < 1e-9);
    MGRegion* looseNode = view.nodeFor(loose);
    const QRectF looseRect = looseNode->childrenBoundingRect().translated(looseNode->pos());
    // The gap is measured between the outer edges of the groups and not between node centres.
    QVERIFY(std::abs(looseRect.left() - column.right() - 25.0) < 1e-9);
    QVERIFY(std::abs(looseRect.center().y()) < 1e-9);
    // Organ nodes stay hidden until their region is selected.
    for (MGOrgan* o : head->organNodes())
        QVERIFY(!o->isVisible());
}

// Organs shown by a selection fade out when it ends, but go immediately when another region takes
// over.
void TestMorphoGraphView::organsFadeAfterDeselection()
{
    std::unique_ptr<Morphology> m(catalogue()->buildDefaultMorphology());
    ShownView shown(m.get());
    QVERIFY(shown.ok);
    MGRegion* head = shown.view.nodeFor(m->regions()[0]);
    MGRegion* trunk = shown.view.nodeFor(m->regions()[1]);
    head->setSelected(true);
    for (MGOrgan* o : head->organNodes()) {
        QVERIFY(o->isVisible());
        QCOMPARE(o->opacity(), 1.0);
    }
    head->setSelected(false);
    // No events have been processed since the deselection, so the fade cannot have advanced yet.
    QCOMPARE(head->organNodes().first()->opacity(), 1.0);
    // Keeps the event loop running for up to two seconds until the fade has finished and the node
    // is hidden.
    QTRY_VERIFY_WITH_TIMEOUT(!head->organNodes().first()->isVisible(), 2000);
    for (MGOrgan* o : head->organNodes())
        QVERIFY(!o->isVisible());

    // Selecting another region hides the organs still showing at once.
    head->setSelected(true);
    // setSelected does not deselect other items by itself, and no events run before the checks, so
    // the head's organs must be hidden within this call.
    trunk->setSelected(true);
    for (MGOrgan* o : head->organNodes())
        QVERIFY(!o->isVisible());
    for (MGOrgan* o : trunk->organNodes())
        QVERIFY(o->isVisible());
}

// Supplies main() with a QApplication. The generated moc file has to be included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestMorphoGraphView)
#include "tst_morphographview.moc"
