// The graph invariants of a morphology in memory: sorted link lists, the
// parameter count per link count, removal and copying.
#include "records/ElementType.h"
#include "records/Morphology.h"
#include "records/MorphologyImage.h"
#include "records/Organ.h"
#include "records/Region.h"
#include "records/RegionParam.h"
#include "records/RegionsLink.h"
#include "records/TypeCatalogue.h"

#include <QtTest>

#include <cmath>
#include <memory>

using namespace Vermalia;

namespace {

// Flattens the parameters into plain values in list order, so that one comparison checks count,
// order and content together.
QList<double> paramValues(const Region* r)
{
    QList<double> values;
    for (const RegionParam* p : r->params())
        values.append(p->value);
    return values;
}

// Reads each link's angle as r sees it, whichever end r is. The order is that of r->links() and is
// not sorted here, so a wrongly ordered list shows up in the result.
QList<double> linkAngles(const Region* r)
{
    QList<double> angles;
    for (const RegionsLink* l : r->links())
        angles.append(l->angleFrom(r));
    return angles;
}

// Gives parameter i the value i + 1, so that a later comparison shows which parameters survived
// and where they moved. A new region's parameters are all 60 and could not be told apart; after
// numbering, a 60 marks one that was newly inserted. Call it once the starting links exist and
// before the change under test.
void numberParams(Region* r)
{
    for (int i = 0; i < r->params().size(); ++i)
        r->setParam(i, i + 1);
}

// ParamInd equals the position, and the links are sorted by angle seen from r.
void checkInvariants(const Region* r)
{
    // Inserting or removing a parameter in the middle shifts those behind it, so their paramInd
    // has to be renumbered or this check fails.
    for (int i = 0; i < r->params().size(); ++i)
        QCOMPARE(r->params().at(i)->paramInd, i);
    const int n = r->links().size();
    // The count is not simply the number of links: no link gives 4, one gives 3, two give 2, and
    // from there on it equals the number of links.
    QCOMPARE(r->params().size(), n == 0 ? 4 : n == 1 ? 3 : n);
    const QList<double> angles = linkAngles(r);
    // Equal neighbours pass, so two links at the same angle do not break the order.
    for (int i = 1; i < angles.size(); ++i)
        QVERIFY2(angles[i - 1] <= angles[i], "links not sorted by angle");
}

// A region r linked to one fresh region per angle (angles seen from r).
struct Star
{
    Morphology m;
    Region* r = nullptr;
    // Kept in order of creation, whereas r->links() is sorted by angle. The tests pick a link by
    // its index here, and that index stays the same when the link is turned.
    QList<RegionsLink*> links;

    explicit Star(const QList<double>& angles)
    {
        r = m.addRegion(nullptr);
        for (double a : angles)
            add(a);
    }
    // Links r to a new region so that r sees the link at angle a. With fromOther the new region is
    // the from end and r the to end, which tests the same change from the far side.
    RegionsLink* add(double a, bool fromOther = false)
    {
        Region* o = m.addRegion(nullptr);
        // addLink() takes the angle as seen from its first region. When that is o, the angle has
        // to be turned by half a circle first: for r to see 3pi/2, o must be given pi/2.
        RegionsLink* l = fromOther ? m.addLink(o, r, 100, RegionsLink::opposite(a), 0.5)
                                   : m.addLink(r, o, 100, a, 0.5);
        links.append(l);
        return l;
    }
};

using Doubles = QList<double>;

} // namespace

class TestMorphologyGraph : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests, and a slot with the suffix _data supplies the rows
    // for the test of the same name. The two names must stay in step.
    void newRegionHasFourParameters();
    void insertAdjustsParameters_data();
    void insertAdjustsParameters();
    void detachLinkAdjustsParameters_data();
    void detachLinkAdjustsParameters();
    void angleChangeResorts_data();
    void angleChangeResorts();
    void angleSeenFromTheToRegion();
    void addLinkNormalisesAndRejects();
    void removeRegionTakesItsLinks();
    void removeTwiceFails();
    void copyIsDeepAndConsistent_data();
    void copyIsDeepAndConsistent();
    void defaultMorphologyShape();
};

void TestMorphologyGraph::newRegionHasFourParameters()
{
    Morphology m;
    Region* r = m.addRegion(nullptr);
    // The parentheses around the braces keep the commas of the list inside one macro argument.
    QCOMPARE(paramValues(r), Doubles({60, 60, 60, 60}));
    checkInvariants(r);
}

void TestMorphologyGraph::insertAdjustsParameters_data()
{
    QTest::addColumn<Doubles>("before");
    QTest::addColumn<double>("added");
    QTest::addColumn<bool>("fromOther");
    QTest::addColumn<Doubles>("params");
    QTest::addColumn<Doubles>("angles");

    // With no link there are four parameters, numbered 1 to 4. The index that goes is the angle
    // counted in quarter turns: 3pi/2 gives 3 and drops the value 4, while pi/2 in the next row
    // gives 1 and drops the value 2.
    QTest::newRow("first link at 3pi/2 removes parameter 3")
        << Doubles() << 3 * M_PI / 2 << false << Doubles({1, 2, 3}) << Doubles({3 * M_PI / 2});
    QTest::newRow("first link at pi/2 removes parameter 1")
        << Doubles() << M_PI / 2 << false << Doubles({1, 3, 4}) << Doubles({M_PI / 2});
    QTest::newRow("first link made by the other region adjusts this one too")
        << Doubles() << 3 * M_PI / 2 << true << Doubles({1, 2, 3}) << Doubles({3 * M_PI / 2});
    // One link leaves three parameters, and the second link removes another, chosen by half turns:
    // 4 / pi is about 1.27, so index 1 goes and {1, 2, 3} becomes {1, 3}. In the next row 1 / pi
    // is below 1, so index 0 goes.
    QTest::newRow("second link at 4 removes parameter 1")
        << Doubles({0}) << 4.0 << false << Doubles({1, 3}) << Doubles({0, 4});
    QTest::newRow("second link at 1 removes parameter 0")
        << Doubles({5}) << 1.0 << false << Doubles({2, 3}) << Doubles({1, 5});
    // From three links on, a new link adds a parameter instead of removing one. It takes the
    // link's position in the sorted list and starts at 60, pushing the old value 3 from index 2 to
    // index 3.
    QTest::newRow("fourth link at 3 gets position 2 and a new parameter there")
        << Doubles({0.5, 2, 4}) << 3.0 << false << Doubles({1, 2, 60, 3}) << Doubles({0.5, 2, 3, 4});
    QTest::newRow("link before all others inserts at position 0")
        << Doubles({1, 2, 3}) << 0.25 << false << Doubles({60, 1, 2, 3}) << Doubles({0.25, 1, 2, 3});
}

void TestMorphologyGraph::insertAdjustsParameters()
{
    QFETCH(Doubles, before);
    QFETCH(double, added);
    QFETCH(bool, fromOther);
    Star s(before);
    numberParams(s.r);
    RegionsLink* l = s.add(added, fromOther);
    // Stops the row here if no link was made, since l is dereferenced below.
    QVERIFY(l);
    QTEST(paramValues(s.r), "params");
    QTEST(linkAngles(s.r), "angles");
    checkInvariants(s.r);
    // The far end went from no link to one: three parameters.
    checkInvariants(l->otherRegion(s.r));
}

void TestMorphologyGraph::detachLinkAdjustsParameters_data()
{
    QTest::addColumn<Doubles>("before");
    QTest::addColumn<int>("removed");
    QTest::addColumn<Doubles>("params");

    // The reverse of the insertion rows: going from one link to none brings the count from 3 to 4.
    // The new 60 lands at the index that a first link at this angle would have removed.
    QTest::newRow("only link at 3pi/2 gives parameter 3 back")
        << Doubles({3 * M_PI / 2}) << 0 << Doubles({1, 2, 3, 60});
    QTest::newRow("only link at pi/2 gives parameter 1 back")
        << Doubles({M_PI / 2}) << 0 << Doubles({1, 60, 2, 3});
    // Here the link at 4 goes, so floor(4 / pi) = 1 and the 60 is inserted at index 1, taking {1,
    // 2} to {1, 60, 2}.
    QTest::newRow("one of two links inserts at floor(angle / pi)")
        << Doubles({0.5, 4}) << 1 << Doubles({1, 60, 2});
    // Three links become two, so a parameter is dropped: the link at 2 stands at position 1, and
    // the value 2 goes with it.
    QTest::newRow("one of three links removes its own parameter")
        << Doubles({0.5, 2, 4}) << 1 << Doubles({1, 3});
}

void TestMorphologyGraph::detachLinkAdjustsParameters()
{
    QFETCH(Doubles, before);
    QFETCH(int, removed);
    Star s(before);
    numberParams(s.r);
    RegionsLink* l = s.links.at(removed);
    // Fetched while the link still joins both regions, because the far end is checked after the
    // detach.
    Region* other = l->otherRegion(s.r);
    l->detach();
    // The link object outlives detach(): it only leaves the morphology and the lists of both
    // regions, so it can still be asked about its state.
    QVERIFY(!l->morphology());
    QVERIFY(!s.m.links().contains(l));
    QVERIFY(!s.r->links().contains(l));
    QTEST(paramValues(s.r), "params");
    checkInvariants(s.r);
    checkInvariants(other);
    QCOMPARE(other->params().size(), 4);
}

void TestMorphologyGraph::angleChangeResorts_data()
{
    QTest::addColumn<Doubles>("before");
    QTest::addColumn<int>("turned");
    QTest::addColumn<double>("angle");
    QTest::addColumn<Doubles>("angles");
    QTest::addColumn<Doubles>("params");

    // The parameters do not simply travel with the turned link. It passes the link at 3, yet the
    // values stay {1, 2, 3}; carrying its own along would give {1, 3, 2}.
    QTest::newRow("turning 2 to 3.5 makes it last and keeps the parameters")
        << Doubles({1, 2, 3}) << 1 << 3.5 << Doubles({1, 3, 3.5}) << Doubles({1, 2, 3});
    // Here the link goes from last to first place, and the last parameter goes with it: {1, 2, 3}
    // becomes {3, 1, 2}.
    QTest::newRow("turning 6 to 0.2 makes it first and moves parameter 2 to 0")
        << Doubles({1, 2, 6}) << 2 << 0.2 << Doubles({0.2, 1, 2}) << Doubles({3, 1, 2});
    QTest::newRow("a turn that passes no link changes nothing")
        << Doubles({1, 2, 3}) << 1 << 2.5 << Doubles({1, 2.5, 3}) << Doubles({1, 2, 3});
}

void TestMorphologyGraph::angleChangeResorts()
{
    QFETCH(Doubles, before);
    QFETCH(int, turned);
    QFETCH(double, angle);
    Star s(before);
    numberParams(s.r);
    // r is the from end of the links made by the constructor, so the angle set from r is also the
    // stored one that ang() returns below.
    s.links.at(turned)->setAngleFrom(angle, s.r);
    QCOMPARE(s.links.at(turned)->ang(), angle);
    QTEST(linkAngles(s.r), "angles");
    QTEST(paramValues(s.r), "params");
    checkInvariants(s.r);
}

void TestMorphologyGraph::angleSeenFromTheToRegion()
{
    Star s({1, 2, 3});
    RegionsLink* l = s.add(4, true); // made by the other region, r is its to region
    QCOMPARE(l->to(), s.r);
    l->setAngleFrom(0.5, s.r);
    QCOMPARE(l->angleFrom(s.r), 0.5);
    // ang() is kept as seen from the from region, so an angle set from the to region is stored
    // turned by pi.
    QCOMPARE(l->ang(), 0.5 + M_PI);
    QCOMPARE(linkAngles(s.r), Doubles({0.5, 1, 2, 3}));
    checkInvariants(s.r);
    QCOMPARE(l->ratioFrom(s.r), 0.5);
    l->setRatio(0.25);
    // The ratio is the from region's share of the length: with length 100 and ratio 0.25 the from
    // end has 25 and r, at the other end, has 75.
    QCOMPARE(l->lengthFrom(s.r), 75.0);
    QCOMPARE(l->lengthFrom(l->from()), 25.0);
}

void TestMorphologyGraph::addLinkNormalisesAndRejects()
{
    Morphology m;
    Morphology elsewhere;
    Region* a = m.addRegion(nullptr);
    Region* b = m.addRegion(nullptr);
    Region* c = m.addRegion(nullptr);
    Region* foreign = elsewhere.addRegion(nullptr);
    // Angles outside one full turn are brought back into it: -pi/2 becomes 3pi/2, and 5pi/2 in the
    // next line becomes pi/2.
    QCOMPARE(m.addLink(a, b, 10, -M_PI / 2, 0.5)->ang(), 3 * M_PI / 2);
    QCOMPARE(a->linkTo(c, 10, 5 * M_PI / 2, 0.5)->ang(), M_PI / 2);
    QCOMPARE(a->linkWith(c), m.links().at(1));
    QCOMPARE(c->linkWith(a), m.links().at(1));
    QVERIFY(!b->linkWith(c));
    // A link from a region to itself, to a region of another morphology or from null is refused
    // with a null result. The link count and the foreign region's four parameters, checked below,
    // show that a refusal changes nothing.
    QVERIFY(!m.addLink(a, a, 10, 0, 0.5));
    QVERIFY(!m.addLink(a, foreign, 10, 0, 0.5));
    QVERIFY(!m.addLink(nullptr, b, 10, 0, 0.5));
    QCOMPARE(m.links().size(), 2);
    QCOMPARE(foreign->params().size(), 4);
}

void TestMorphologyGraph::removeRegionTakesItsLinks()
{
    Morphology m;
    Region* a = m.addRegion(nullptr);
    Region* b = m.addRegion(nullptr);
    Region* c = m.addRegion(nullptr);
    m.addLink(a, b, 10, 0, 0.5);
    m.addLink(b, c, 10, 0, 0.5);
    b->addSpotOrgan(nullptr, QPointF(1, 2), 0.5);
    // b stands in the middle of the chain a, b, c, so removing it must take both links and bring
    // each neighbour from three parameters back to four.
    QVERIFY(m.removeRegion(b));
    QVERIFY(!b->morphology());
    QCOMPARE(m.regions().size(), 2);
    QVERIFY(m.links().isEmpty());
    QVERIFY(b->links().isEmpty());
    QCOMPARE(a->params().size(), 4);
    QCOMPARE(c->params().size(), 4);
    // The removed region keeps what it owns; it is erased with it.
    QCOMPARE(b->organs().size(), 1);
    QCOMPARE(b->params().size(), 4);
    QVERIFY(!m.removeRegion(b));
}

void TestMorphologyGraph::removeTwiceFails()
{
    Morphology m;
    Region* a = m.addRegion(nullptr);
    Region* b = m.addRegion(nullptr);
    RegionsLink* l = m.addLink(a, b, 10, 0, 0.5);
    QVERIFY(m.removeLink(l));
    // A second removal reports false rather than failing, so callers may repeat it.
    QVERIFY(!m.removeLink(l));
    l->detach(); // already detached: nothing happens
    SpotOrgan* o = a->addSpotOrgan(nullptr, QPointF(), 0);
    o->detach();
    // The organ, like the link above, is still alive after detach() and merely has no region,
    // which is why removing it again returns false.
    QVERIFY(!o->region());
    QVERIFY(a->organs().isEmpty());
    QVERIFY(!a->removeOrgan(o));
    MorphologyImage* image = m.addImage(QByteArray("x"));
    QVERIFY(m.removeImage(image));
    QVERIFY(!m.removeImage(image));
    QCOMPARE(m.imageCount(), 0);
}

void TestMorphologyGraph::copyIsDeepAndConsistent_data()
{
    QTest::addColumn<bool>("keepId");
    QTest::newRow("keepId false") << false;
    QTest::newRow("keepId true") << true;
}

void TestMorphologyGraph::copyIsDeepAndConsistent()
{
    QFETCH(bool, keepId);
    std::unique_ptr<Morphology> m(TypeCatalogue::instance()->buildDefaultMorphology());
    m->addImage(QByteArray("not a picture"));
    // An uneven ratio makes the two ends differ, 0.3 on one side and 0.7 on the other. At the
    // default 0.5 a copy with swapped ends would pass unnoticed.
    m->regions().at(1)->links().first()->setRatio(0.3);
    std::unique_ptr<Morphology> c(new Morphology(*m, keepId));
    QCOMPARE(c->name(), m->name());
    QCOMPARE(c->regions().size(), 3);
    QCOMPARE(c->links().size(), 2);
    QCOMPARE(c->imageCount(), 1);
    // The image bytes need not be a readable picture; the copy must carry them unchanged.
    QCOMPARE(c->image(0)->data(), QByteArray("not a picture"));
    QCOMPARE(c->image(0)->morphology(), c.get());
    for (int i = 0; i < 3; ++i) {
        const Region* a = m->regions().at(i);
        const Region* b = c->regions().at(i);
        QVERIFY(a != b);
        QCOMPARE(b->morphology(), c.get());
        // Types are shared, not copied: both regions must point to the same type object, unlike
        // the organs below, which must be separate objects with equal content.
        QCOMPARE(b->type(), a->type());
        QCOMPARE(paramValues(b), paramValues(a));
        QCOMPARE(b->organs().size(), a->organs().size());
        for (int k = 0; k < a->organs().size(); ++k) {
            QVERIFY(b->organs().at(k) != a->organs().at(k));
            QCOMPARE(b->organs().at(k)->region(), b);
            QVERIFY(b->organs().at(k)->equals(a->organs().at(k)));
        }
        QCOMPARE(b->links().size(), a->links().size());
        for (int k = 0; k < a->links().size(); ++k) {
            const RegionsLink* la = a->links().at(k);
            const RegionsLink* lb = b->links().at(k);
            QCOMPARE(lb->morphology(), c.get());
            // The far regions are different objects in the two morphologies, so they are compared
            // by their position in the region lists. This catches a copied link that still points
            // into the source.
            QCOMPARE(c->regions().indexOf(lb->otherRegion(b)), m->regions().indexOf(la->otherRegion(a)));
            QCOMPARE(lb->angleFrom(b), la->angleFrom(a));
            QCOMPARE(lb->ratioFrom(b), la->ratioFrom(a));
            QCOMPARE(lb->dist(), la->dist());
        }
        checkInvariants(b);
    }
    // The copy is independent of its source.
    c->removeRegion(c->regions().at(2));
    QCOMPARE(m->regions().size(), 3);
    QCOMPARE(m->links().size(), 2);
}

void TestMorphologyGraph::defaultMorphologyShape()
{
    TypeCatalogue* cat = TypeCatalogue::instance();
    std::unique_ptr<Morphology> m(cat->buildDefaultMorphology());
    QCOMPARE(m->name(), QStringLiteral("Wild type"));
    QCOMPARE(m->id(), 0);
    QCOMPARE(m->regions().size(), 3);
    QCOMPARE(m->links().size(), 2);
    const Region* head = m->regions().at(0);
    const Region* trunk = m->regions().at(1);
    const Region* tail = m->regions().at(2);
    QCOMPARE(head->type()->name(), QStringLiteral("Head"));
    QCOMPARE(trunk->type()->name(), QStringLiteral("Trunk"));
    QCOMPARE(tail->type()->name(), QStringLiteral("Tail"));
    // The counts follow from the chain head, trunk, tail: the outer regions have one link and
    // three parameters, the trunk has two links and two parameters.
    QCOMPARE(paramValues(head), Doubles({60, 80, 60}));
    QCOMPARE(paramValues(trunk), Doubles({60, 60}));
    QCOMPARE(paramValues(tail), Doubles({50, 80, 50}));
    QCOMPARE(m->links().at(0)->from(), head);
    QCOMPARE(m->links().at(0)->to(), trunk);
    QCOMPARE(m->links().at(1)->from(), trunk);
    QCOMPARE(m->links().at(1)->to(), tail);
    for (const RegionsLink* l : m->links()) {
        QCOMPARE(l->dist(), 200.0);
        // Each link is seen at 3pi/2 from its from region, so the trunk sees the head at pi/2 and
        // the tail at 3pi/2.
        QCOMPARE(l->ang(), 3 * M_PI / 2);
        QCOMPARE(l->ratio(), 0.5);
    }
    QStringList names;
    for (const Region* r : m->regions()) {
        checkInvariants(r);
        for (const Organ* o : r->organs())
            names << o->typeName();
    }
    // Names are gathered region by region and in organ order within each, so this list fixes the
    // order of the organs as well as their number.
    QCOMPARE(names, QStringList({"Brain", "Brain", "Eye", "Eye", "Phar.", "VNC", "VNC"}));
    const SpotOrgan* brain = dynamic_cast<const SpotOrgan*>(head->organs().at(0));
    // The cast gives null for an organ of another kind, so this must come before the fields are
    // read.
    QVERIFY(brain);
    // The position is a distance of 30 at the angle pi/6, about (25.98, 15).
    QCOMPARE(brain->vecX, 30 * std::cos(M_PI / 6));
    QCOMPARE(brain->vecY, 30 * std::sin(M_PI / 6));
    QCOMPARE(brain->rot, 13 * M_PI / 12);
    const LineOrgan* vnc = dynamic_cast<const LineOrgan*>(trunk->organs().at(2));
    QVERIFY(vnc);
    QCOMPARE(vnc->position(), QPointF(-43, 0));
    QCOMPARE(vnc->end1, QPointF(8, 176.5));
    QCOMPARE(vnc->end2, QPointF(36, -250));
    QCOMPARE(vnc->type, cat->lineOrganTypes().at(0));
}

// Supplies main(), which runs the slots of the class. The moc include that follows is needed
// because a class with Q_OBJECT is defined in a source file rather than a header.
QTEST_MAIN(TestMorphologyGraph)
#include "tst_morphologygraph.moc"
