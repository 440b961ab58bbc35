/*
 * Builds the scene for one morphology and carries the user's edits back into its records.
 * rebuild() throws the scene away and makes nodes, layout and links in that order;
 * createNewRegion() reuses it, while the other menu edits change the records and adjust just the
 * items concerned. The flags rebuilding, clearing and fading hold off callbacks that items make
 * while the view itself creates, deletes or hides them. Raw pointers to scene items are kept in
 * nodes, selectionOrder and fadeFocus, so these need attention whenever items are deleted.
 */
#include "gui/morphology/MorphoGraphView.h"

#include "drawing/Geometry.h"
#include "drawing/MorphologyDrawing.h"
#include "gui/morphology/MGLever.h"
#include "gui/morphology/MGLink.h"
#include "gui/morphology/MGNode.h"
#include "records/ElementType.h"
#include "records/Morphology.h"
#include "records/Organ.h"
#include "records/Region.h"
#include "records/RegionsLink.h"
#include "records/TypeCatalogue.h"

#include <QGraphicsScene>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QSet>

#include <cmath>

namespace Vermalia {

using namespace Geometry;

namespace {

// Indexed by position in the catalogue's list, not by type id, so the order here must follow the
// order of that list.
const char* const regionIcons[] = {":/Images/famfamfam_silk_icons/bullet_red.png",
                                   ":/Images/famfamfam_silk_icons/bullet_black.png",
                                   ":/Images/famfamfam_silk_icons/bullet_blue.png"};
const char* const spotOrganIcons[] = {":/Images/famfamfam_silk_icons/bullet_white.png",
                                      ":/Images/famfamfam_silk_icons/bullet_green.png",
                                      ":/Images/famfamfam_silk_icons/bullet_black.png"};
const char* const lineOrganIcons[] = {":/Images/famfamfam_silk_icons/bullet_green.png"};

QIcon silkIcon(const char* name)
{
    return QIcon(QString::fromLatin1(name));
}

// Types beyond the icon list get no icon: borrowing one would suggest a type they are not.
template <std::size_t N>
QIcon iconAt(const char* const (&icons)[N], int i)
{
    return i < static_cast<int>(N) ? silkIcon(icons[i]) : QIcon();
}

// Distance between a new region and the region it is added to, straight below on screen.
const double newLinkDistance = 200.0;
const double newLinkAngle = 3.0 * pi / 2.0;
const int fadeStepMs = 10;

QPointF rotated(const QPointF& v, double a)
{
    const double c = std::cos(a);
    const double s = std::sin(a);
    return QPointF(v.x() * c - v.y() * s, v.x() * s + v.y() * c);
}

} // namespace

MorphoGraphView::MorphoGraphView(QWidget* parent)
    : ZoomGraphicsView(parent, true, true)
{
    init();
}

MorphoGraphView::MorphoGraphView(Morphology* morphology, QWidget* parent)
    : ZoomGraphicsView(parent, true, true)
{
    init();
    setMorphology(morphology);
}

MorphoGraphView::~MorphoGraphView()
{
    // The scene is emptied here, while the members still exist, because item destructors and the
    // selection signal call back into the view.
    fadeTimer.stop();
    clearScene();
}

void MorphoGraphView::init()
{
    const TypeCatalogue* catalogue = TypeCatalogue::instance();
    regionTypes = catalogue->regionTypes();
    spotOrganTypes = catalogue->spotOrganTypes();
    lineOrganTypes = catalogue->lineOrganTypes();

    setDragMode(QGraphicsView::RubberBandDrag);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &MorphoGraphView::contextMenuCalled);
    connect(scene_, &QGraphicsScene::selectionChanged, this, &MorphoGraphView::sceneSelectionChanged);

    // Single shot: updateOrgansVis() starts the timer again for each further step, so a fade ends
    // simply by not doing so.
    fadeTimer.setSingleShot(true);
    fadeTimer.setInterval(fadeStepMs);
    connect(&fadeTimer, &QTimer::timeout, this, &MorphoGraphView::updateOrgansVis);

    buildMenus();
}

void MorphoGraphView::buildMenus()
{
    createRegionMenu = new QMenu(tr("Create region"), this);
    createRegionMenu->setIcon(silkIcon(":/Images/famfamfam_silk_icons/add.png"));
    addRegionMenu = new QMenu(tr("Add region"), this);
    addRegionMenu->setIcon(silkIcon(":/Images/famfamfam_silk_icons/pill_add.png"));
    changeTypeMenu = new QMenu(tr("Change type"), this);
    changeTypeMenu->setIcon(silkIcon(":/Images/famfamfam_silk_icons/pill_go.png"));
    addOrganMenu = new QMenu(tr("Add organ"), this);
    addOrganMenu->setIcon(silkIcon(":/Images/famfamfam_silk_icons/heart_add.png"));

    for (int i = 0; i < regionTypes.size(); ++i) {
        const QString name = regionTypes[i]->name();
        const QIcon icon = iconAt(regionIcons, i);
        QAction* create = createRegionMenu->addAction(icon, name, this, &MorphoGraphView::createNewRegion);
        QAction* add = addRegionMenu->addAction(icon, name, this, &MorphoGraphView::addRegion2SelecNode);
        QAction* change =
            changeTypeMenu->addAction(icon, name, this, &MorphoGraphView::changeRegionType2SelecNode);
        // The index, not the type, travels with the action; chosenType() reads it and each slot
        // looks it up in its own list.
        create->setData(i);
        add->setData(i);
        change->setData(i);
    }
    for (int i = 0; i < spotOrganTypes.size(); ++i) {
        QAction* a = addOrganMenu->addAction(iconAt(spotOrganIcons, i), spotOrganTypes[i]->name(), this,
                                             &MorphoGraphView::addSpotOrgan2SelecNode);
        a->setData(i);
    }
    for (int i = 0; i < lineOrganTypes.size(); ++i) {
        QAction* a = addOrganMenu->addAction(iconAt(lineOrganIcons, i), lineOrganTypes[i]->name(), this,
                                             &MorphoGraphView::addLineOrgan2SelecNode);
        a->setData(i);
    }

    connectAction = new QAction(silkIcon(":/Images/famfamfam_silk_icons/connect.png"), tr("Connect regions"), this);
    connect(connectAction, &QAction::triggered, this, &MorphoGraphView::connectSelectedRegions);
    deleteAction = new QAction(silkIcon(":/Images/famfamfam_silk_icons/delete.png"), tr("Delete selection"), this);
    connect(deleteAction, &QAction::triggered, this, &MorphoGraphView::deleteSelection);
}

void MorphoGraphView::setAutoFit(bool on)
{
    autoFit_ = on;
    if (on)
        fitView();
}

void MorphoGraphView::emitMorphologyChanged()
{
    // Changes reported during a rebuild only reflect the records and are not edits.
    // createNewRegion() therefore emits after rebuild() has returned.
    if (!rebuilding)
        emit signMorphologyChanged();
}

// --- Building -------------------------------------------------------------

void MorphoGraphView::clearScene()
{
    // While this is set organSelectionChanged() returns at once, so no fade can start on a node
    // about to be deleted. nodes still holds its old pointers afterwards; clear() and rebuild()
    // empty it next.
    clearing = true;
    selectionOrder.clear();
    scene_->clear();
    clearing = false;
}

void MorphoGraphView::resetFade()
{
    // fadeFocus points into the scene, so this has to run before that node is deleted, or a late
    // timer step would use a dead pointer.
    fadeTimer.stop();
    fadeFocus = nullptr;
    fadeOpacity = 0.0;
}

void MorphoGraphView::clear()
{
    resetFade();
    clearScene();
    nodes.clear();
    morphology_ = nullptr;
}

void MorphoGraphView::setMorphology(Morphology* morphology)
{
    morphology_ = morphology;
    rebuild();
}

void MorphoGraphView::updateParamsVisibility(bool on)
{
    show_ = on;
    rebuild();
}

void MorphoGraphView::rebuild()
{
    rebuilding = true;
    resetFade();
    clearScene();
    nodes.clear();

    if (morphology_) {
        // All region nodes have to exist before the layout looks them up, and the layout has to be
        // done before region links compute their lines from the node positions. A link with an end
        // that has no node is skipped.
        for (Region* region : morphology_->regions())
            createRegionNode(region);
        layoutNodes();
        for (RegionsLink* link : morphology_->links()) {
            MGRegion* from = nodes.value(link->from(), nullptr);
            MGRegion* to = nodes.value(link->to(), nullptr);
            if (from && to)
                createLink(from, to, link);
        }
    }

    if (autoFit_)
        fitView();
    rebuilding = false;
}

MGRegion* MorphoGraphView::createRegionNode(Region* region)
{
    auto* node = new MGRegion(this, region);
    scene_->addItem(node);
    nodes.insert(region, node);
    // Handles are otherwise rebuilt when a link with a record arrives, so a region without links
    // would have none.
    node->rebuildLevers();
    for (Organ* organ : region->organs())
        createOrganNode(node, organ);
    return node;
}

MGOrgan* MorphoGraphView::createOrganNode(MGRegion* regionNode, Organ* organ)
{
    MGOrgan* node = nullptr;
    if (auto* line = dynamic_cast<LineOrgan*>(organ))
        node = new MGLineOrgan(this, line, regionNode);
    else
        node = new MGSpotOrgan(this, static_cast<SpotOrgan*>(organ), regionNode);
    // An organ added to the selected region shows at once, even when organs are otherwise hidden.
    const bool visible = show_ || regionNode->isSelected();
    node->setVisible(visible);
    node->setOpacity(1.0);
    MGLink* attachment = createLink(regionNode, node, nullptr);
    attachment->setVisible(visible);
    return node;
}

MGLink* MorphoGraphView::createLink(MGNode* first, MGNode* second, RegionsLink* record)
{
    auto* link = new MGLink(this, first, second, record);
    scene_->addItem(link);
    link->updatePosition();
    return link;
}

// Depth-first along the links, first visit wins; groups side by side.
void MorphoGraphView::layoutNodes()
{
    const QList<Region*>& all = morphology_->regions();
    // The first pass places each group around the origin just to measure it. The second starts
    // from the same list, so it meets the groups in the same order and groups[j] belongs to the
    // group being placed.
    QList<Region*> unplaced = all;
    QList<QRectF> groups;
    while (!unplaced.isEmpty()) {
        Region* first = unplaced.takeFirst();
        groups.append(placeNode(first, QPointF(0.0, 0.0), unplaced));
    }

    unplaced = all;
    double x = 0.0;
    for (int j = 0; j < groups.size() && !unplaced.isEmpty(); ++j) {
        const QRectF& g = groups[j];
        Region* first = unplaced.takeFirst();
        // Centres the group on y = 0: with g.y() at -250 and height 300 the middle is at -100, so
        // the first node goes to y = 100.
        placeNode(first, QPointF(x, -(g.height() / 2.0 + g.y())), unplaced);
        // The next group's left edge lands one gap to the right of this one's right edge: if this
        // one ends at 20 and the next begins at -30, x grows by 50 plus the gap.
        if (j + 1 < groups.size())
            x += (g.x() + g.width()) - groups[j + 1].x() + morphologyGroupGap;
    }
}

// The region must have a node and already be out of unplaced. Taking a neighbour out before the
// recursive call is what ends the walk on a ring of links: the link that closes the ring finds its
// region placed and is skipped.
QRectF MorphoGraphView::placeNode(Region* region, const QPointF& p, QList<Region*>& unplaced)
{
    MGRegion* node = nodes.value(region, nullptr);
    node->placeAt(p);
    QRectF rect = node->childrenBoundingRect().translated(p);
    for (RegionsLink* link : region->links()) {
        Region* other = link->otherRegion(region);
        if (!other || !unplaced.contains(other) || !nodes.contains(other))
            continue;
        unplaced.removeOne(other);
        rect |= placeNode(other, p + link->dist() * dir(link->angleFrom(region)), unplaced);
    }
    return rect;
}

// --- Moving region nodes ---------------------------------------------------

void MorphoGraphView::regionNodeMoved(MGRegion* node)
{
    Region* region = node->region();
    QList<MGRegion*> touched{node};
    const QList<MGLink*> links = node->linkItems();
    for (MGLink* link : links) {
        if (RegionsLink* record = link->record()) {
            auto* other = static_cast<MGRegion*>(link->otherNode(node));
            const QPointF d = other->pos() - node->pos();
            const double oldAngle = record->angleFrom(region);
            const double newAngle = angleOf(d);
            record->setDist(length(d));
            record->setAngleFrom(newAngle, region);
            const double delta = newAngle - oldAngle;
            // A region with a single link keeps its organs fixed relative to that link. If the
            // link swings from 0 to 90 degrees, they turn by 90 too; with more links there is no
            // single turn to follow.
            for (MGRegion* end : {node, other})
                if (end->region()->links().size() == 1)
                    turnOrgans(end, delta);
            if (!touched.contains(other))
                touched.append(other);
        }
        link->updatePosition();
    }
    // Handles wait until the link records are all updated, because a radius direction can depend
    // on two links.
    for (MGRegion* n : touched)
        n->placeLevers();
    emitMorphologyChanged();
}

void MorphoGraphView::turnOrgans(MGRegion* node, double delta)
{
    // Records are turned first and the nodes then placed from them, which avoids taking the moves
    // as edits. The ends are offsets from the organ, so they turn about the origin by the same
    // angle. The caller sends the signal.
    for (Organ* organ : node->region()->organs()) {
        organ->setPosition(rotated(organ->position(), delta));
        if (auto* line = dynamic_cast<LineOrgan*>(organ)) {
            line->end1 = rotated(line->end1, delta);
            line->end2 = rotated(line->end2, delta);
        } else if (auto* spot = dynamic_cast<SpotOrgan*>(organ)) {
            spot->rot = normalizedAngle(spot->rot + delta);
        }
    }
    for (MGOrgan* organNode : node->organNodes()) {
        organNode->placeFromRecord();
        organNode->placeHandles();
    }
}

// --- Organ fading ----------------------------------------------------------

void MorphoGraphView::applyOrganOpacity(MGRegion* regionNode, double opacity)
{
    // At 0 the items are hidden as well, which takes them out of reach of the mouse and drops them
    // from the selection.
    const bool visible = opacity > 0.0;
    for (MGOrgan* organ : regionNode->organNodes()) {
        organ->setVisible(visible);
        organ->setOpacity(opacity);
    }
    for (MGLink* link : regionNode->linkItems()) {
        if (!link->record() && dynamic_cast<MGOrgan*>(link->otherNode(regionNode))) {
            link->setVisible(visible);
            // A plain setOpacity() would be lost, since updatePosition() sets the opacity anew
            // from the stored fade value.
            link->setFadeOpacity(opacity);
        }
    }
}

void MorphoGraphView::hideOrgansOf(MGRegion* regionNode)
{
    applyOrganOpacity(regionNode, 0.0);
}

void MorphoGraphView::organSelectionChanged(MGRegion* regionNode, bool selected)
{
    // Hiding organs deselects them; that must not start another fade.
    if (show_ || rebuilding || clearing || fading || !regionNode)
        return;
    fading = true;
    // One region fades at a time. When the selection goes from A to B, A starts at 0.9, then B
    // takes over as focus: A's organs vanish at once and B's show fully.
    if (fadeFocus != regionNode) {
        if (fadeFocus && fadeOpacity > 0.0)
            hideOrgansOf(fadeFocus);
        fadeFocus = regionNode;
    }
    if (selected) {
        fadeTimer.stop();
        fadeOpacity = 1.0;
        applyOrganOpacity(fadeFocus, fadeOpacity);
    } else {
        fadeOpacity = 0.9;
        fadeTimer.start();
    }
    fading = false;
}

void MorphoGraphView::updateOrgansVis()
{
    if (!fadeFocus || show_)
        return;
    fading = true;
    // The steps show 0.9, 0.8 and so on down to 0.0. The last one hides the organs and leaves the
    // timer stopped, because the test below fails at 0.
    applyOrganOpacity(fadeFocus, fadeOpacity);
    fading = false;
    if (fadeOpacity > 0.0 && fadeOpacity < 1.0) {
        // Rounded to tenths so that ten steps reach exactly 0.
        fadeOpacity = std::max(0.0, std::round((fadeOpacity - 0.1) * 10.0) / 10.0);
        fadeTimer.start();
    }
}

// --- Selection order -------------------------------------------------------

void MorphoGraphView::sceneSelectionChanged()
{
    // Qt gives selectedItems() no particular order, so one is built here for
    // connectSelectedRegions(): survivors keep their place and newcomers go to the end. With A, B
    // stored and B, C now selected, the result is B, C.
    const QList<QGraphicsItem*> current = scene_->selectedItems();
    QList<QGraphicsItem*> kept;
    for (QGraphicsItem* item : selectionOrder)
        if (current.contains(item))
            kept.append(item);
    for (QGraphicsItem* item : current)
        if (!kept.contains(item))
            kept.append(item);
    selectionOrder = kept;
}

QList<QGraphicsItem*> MorphoGraphView::orderedSelection() const
{
    // Stored pointers are only compared with the live selection, not followed, so an entry for a
    // deleted item simply drops out.
    const QList<QGraphicsItem*> current = scene_->selectedItems();
    QList<QGraphicsItem*> result;
    for (QGraphicsItem* item : selectionOrder)
        if (current.contains(item))
            result.append(item);
    for (QGraphicsItem* item : current)
        if (!result.contains(item))
            result.append(item);
    return result;
}

MGRegion* MorphoGraphView::singleSelectedRegion() const
{
    const QList<QGraphicsItem*> selected = scene_->selectedItems();
    if (selected.size() != 1)
        return nullptr;
    return dynamic_cast<MGRegion*>(selected.first());
}

// --- Context menu ----------------------------------------------------------

QMenu* MorphoGraphView::buildContextMenu(QWidget* parent)
{
    // The caller owns the returned menu. The submenus from buildMenus() belong to the view and are
    // used again next time.
    auto* menu = new QMenu(parent);
    const QList<QGraphicsItem*> selected = scene_->selectedItems();
    if (selected.isEmpty()) {
        if (morphology_ && morphology_->regions().isEmpty()) {
            menu->addMenu(createRegionMenu);
            menu->addSeparator();
        }
        menu->addAction(saveImageAction);
        return menu;
    }

    bool allRegions = true;
    for (QGraphicsItem* item : selected)
        if (!dynamic_cast<MGRegion*>(item))
            allRegions = false;

    if (selected.size() == 1 && allRegions) {
        menu->addMenu(addRegionMenu);
        menu->addMenu(changeTypeMenu);
        menu->addMenu(addOrganMenu);
    } else if (allRegions) {
        menu->addAction(connectAction);
    }
    menu->addSeparator();
    menu->addAction(deleteAction);
    return menu;
}

void MorphoGraphView::contextMenuCalled(const QPoint& pos)
{
    if (!morphology_)
        return;
    QMenu* menu = buildContextMenu(this);
    // The position arrives in viewport coordinates, as usual for a scroll area. exec() blocks
    // until the menu closes, so it can be deleted right after.
    menu->exec(viewport()->mapToGlobal(pos));
    delete menu;
}

// --- Edits ----------------------------------------------------------------

int MorphoGraphView::chosenType() const
{
    // sender() works only in a slot run by a signal, so a direct call yields -1, which the callers
    // reject.
    const auto* action = qobject_cast<const QAction*>(sender());
    return action ? action->data().toInt() : -1;
}

void MorphoGraphView::createNewRegion()
{
    const int i = chosenType();
    if (!morphology_ || i < 0 || i >= regionTypes.size())
        return;
    morphology_->addRegion(regionTypes[i]);
    rebuild();
    emitMorphologyChanged();
}

void MorphoGraphView::addRegion2SelecNode()
{
    const int i = chosenType();
    MGRegion* node = singleSelectedRegion();
    if (!morphology_ || !node || i < 0 || i >= regionTypes.size())
        return;
    Region* region = morphology_->addRegion(regionTypes[i]);
    RegionsLink* link = morphology_->addLink(node->region(), region, newLinkDistance, newLinkAngle, 0.5);
    MGRegion* added = createRegionNode(region);
    // With y up, the angle 3 pi / 2 gives an offset of (0, -200), matching the distance and angle
    // just stored in the link. The node has to be in place before createLink() computes the line.
    added->placeAt(node->pos() + newLinkDistance * dir(newLinkAngle));
    if (link)
        createLink(node, added, link);
    emitMorphologyChanged();
}

void MorphoGraphView::changeRegionType2SelecNode()
{
    const int i = chosenType();
    MGRegion* node = singleSelectedRegion();
    if (!node || i < 0 || i >= regionTypes.size())
        return;
    RegionType* type = regionTypes[i];
    Region* region = node->region();
    if (!region->type() || region->type()->id() != type->id()) {
        region->setType(type);
        node->setLabel(type->name());
    }
    emitMorphologyChanged();
}

void MorphoGraphView::addSpotOrgan2SelecNode()
{
    const int i = chosenType();
    MGRegion* node = singleSelectedRegion();
    if (!node || i < 0 || i >= spotOrganTypes.size())
        return;
    SpotOrgan* organ = node->region()->addSpotOrgan(spotOrganTypes[i], QPointF(20.0, 0.0), 0.0);
    createOrganNode(node, organ);
    emitMorphologyChanged();
}

void MorphoGraphView::addLineOrgan2SelecNode()
{
    const int i = chosenType();
    MGRegion* node = singleSelectedRegion();
    if (!node || i < 0 || i >= lineOrganTypes.size())
        return;
    // The ends are relative to the organ, so this line runs from (20, 20) to (20, -20) in the
    // region.
    LineOrgan* organ = node->region()->addLineOrgan(lineOrganTypes[i], QPointF(20.0, 0.0), QPointF(0.0, 20.0),
                                                    QPointF(0.0, -20.0));
    createOrganNode(node, organ);
    emitMorphologyChanged();
}

void MorphoGraphView::connectSelectedRegions()
{
    if (!morphology_)
        return;
    QList<MGRegion*> regionNodes;
    for (QGraphicsItem* item : orderedSelection())
        if (auto* node = dynamic_cast<MGRegion*>(item))
            regionNodes.append(node);

    // Three regions selected as A, B, C give the pairs AB, AC and BC, less those already linked.
    // The earlier selected one becomes the first node, and distance and angle are measured from
    // the nodes as they stand, so nothing moves.
    for (int i = 0; i < regionNodes.size(); ++i) {
        for (int j = i + 1; j < regionNodes.size(); ++j) {
            MGRegion* a = regionNodes[i];
            MGRegion* b = regionNodes[j];
            if (a->region()->linkWith(b->region()))
                continue;
            const QPointF d = b->pos() - a->pos();
            RegionsLink* link = morphology_->addLink(a->region(), b->region(), length(d), angleOf(d), 0.5);
            if (link)
                createLink(a, b, link);
        }
    }
    emitMorphologyChanged();
}

void MorphoGraphView::deleteSelection()
{
    QList<MGLink*> links;
    QList<MGOrgan*> organs;
    QList<MGRegion*> regions;
    // Everything is collected before anything is deleted, and the order links, organs, regions
    // matters: deleting a region node also deletes its organ nodes and attached links, which would
    // leave dead pointers in the other lists.
    for (QGraphicsItem* item : scene_->selectedItems()) {
        if (auto* link = dynamic_cast<MGLink*>(item)) {
            if (link->record() && !links.contains(link))
                links.append(link);
        } else if (auto* region = dynamic_cast<MGRegion*>(item)) {
            if (!regions.contains(region))
                regions.append(region);
        } else if (auto* organ = dynamic_cast<MGOrgan*>(item)) {
            if (!organs.contains(organ))
                organs.append(organ);
        } else if (auto* lever = dynamic_cast<MGSpotOrganLever*>(item)) {
            // A selected rotation handle stands for its organ.
            MGOrgan* owner = lever->organNode();
            if (!organs.contains(owner))
                organs.append(owner);
        }
    }

    for (MGLink* link : links) {
        // The record is detached first, since the link's destructor makes its region nodes rebuild
        // their handles from the records.
        link->record()->detach();
        delete link;
    }
    for (MGOrgan* organ : organs) {
        organ->organ()->detach();
        delete organ;
    }
    for (MGRegion* region : regions) {
        region->region()->detach();
        nodes.remove(region->region());
        if (fadeFocus == region)
            resetFade();
        delete region;
    }
    emitMorphologyChanged();
}

// --- Mouse ----------------------------------------------------------------

void MorphoGraphView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class finishes the drag first. Fitting waits for the release, so the scale stays
    // put under the mouse while dragging. Setting the rectangle by hand lets it shrink, which Qt's
    // automatic one does not do.
    ZoomGraphicsView::mouseReleaseEvent(event);
    if (autoFit_)
        fitView();
    else
        scene_->setSceneRect(scene_->itemsBoundingRect());
}

} // namespace Vermalia
