/*
 * Checks how a morphology view keeps its scene in step with the morphology it is given. The tests
 * that need a morphology own it through a unique_ptr, hand the view a raw pointer and then inspect
 * the view's item, scene and transform. Edits reach the drawing only through morphologyChanged(),
 * while setMorphology(nullptr) and clear() empty the scene. The morphology is declared before the
 * view, so it is destroyed after it.
 */
#include "drawing/MorphologyItem.h"
#include "gui/morphology/MorphologyView.h"
#include "records/Morphology.h"
#include "records/Region.h"
#include "records/TypeCatalogue.h"

#include <QGraphicsScene>
#include <QtTest>

#include <memory>

using namespace Vermalia;

namespace {

// Gives the caller a morphology with a single region of the first catalogue type, small enough for
// exact item counts and widths.
std::unique_ptr<Morphology> blob()
{
    std::unique_ptr<Morphology> m(new Morphology);
    m->addRegion(TypeCatalogue::instance()->regionTypes().at(0));
    return m;
}

} // namespace

class TestMorphologyView : public QObject
{
    Q_OBJECT

private slots:
    void startsEmpty();
    void constructedWithMorphologyShowsIt();
    void setMorphologyFitsFlippedView();
    void rebuildShowsEdits();
    void clearForgetsEverything();
};

void TestMorphologyView::startsEmpty()
{
    MorphologyView view;
    QVERIFY(!view.morphology());
    QVERIFY(!view.morphologyItem());
    QVERIFY(view.scene()->items().isEmpty());
}

void TestMorphologyView::constructedWithMorphologyShowsIt()
{
    std::unique_ptr<Morphology> m(TypeCatalogue::instance()->buildDefaultMorphology());
    MorphologyView view(m.get());
    QCOMPARE(view.morphology(), m.get());
    QVERIFY(view.morphologyItem());
    QCOMPARE(view.morphologyItem()->scene(), view.scene());
    QVERIFY(!view.morphologyItem()->isFlat());
}

void TestMorphologyView::setMorphologyFitsFlippedView()
{
    std::unique_ptr<Morphology> m(TypeCatalogue::instance()->buildDefaultMorphology());
    MorphologyView view;
    // The view is never shown, so its size is set by hand before setMorphology() computes the fit.
    view.resize(200, 200);
    view.setMorphology(m.get());
    QVERIFY(view.morphologyItem());
    QCOMPARE(view.sceneRect(), view.scene()->itemsBoundingRect());
    // y points up; the 560-unit worm is scaled down to fit the 200-pixel view.
    QVERIFY(view.transform().m22() < 0);
    QVERIFY(std::abs(view.transform().m22()) < 1);
    view.setMorphology(nullptr);
    QVERIFY(!view.morphologyItem());
    QVERIFY(view.scene()->items().isEmpty());
}

void TestMorphologyView::rebuildShowsEdits()
{
    std::unique_ptr<Morphology> m = blob();
    MorphologyView view;
    view.setMorphology(m.get());
    const QRectF before = view.morphologyItem()->boundingRect();
    m->regions().first()->setParam(0, 150);
    // The item is a snapshot until the view is told.
    QCOMPARE(view.morphologyItem()->boundingRect(), before);
    view.morphologyChanged();
    QCOMPARE(view.morphologyItem()->boundingRect().width(), before.width() + 90);
    QCOMPARE(view.scene()->items().size(), 2); // the drawing and its one region
}

void TestMorphologyView::clearForgetsEverything()
{
    std::unique_ptr<Morphology> m = blob();
    MorphologyView view(m.get());
    view.clear();
    QVERIFY(!view.morphology());
    QVERIFY(!view.morphologyItem());
    QVERIFY(view.scene()->items().isEmpty());
    // After clear() there is nothing to rebuild from, so this call must leave the scene empty and
    // not redraw m, which is still alive here.
    view.morphologyChanged();
    QVERIFY(view.scene()->items().isEmpty());
}

QTEST_MAIN(TestMorphologyView)
#include "tst_morphologyview.moc"
