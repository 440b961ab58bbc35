#pragma once

// GUI thread only. The view does not own the morphology it edits (it may be
// null); every edit goes straight into its records. The scene items belong to
// the view's scene and are rebuilt from the records by setMorphology().

#include "gui/common/ZoomGraphicsView.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>

class QMenu;

namespace Vermalia {

class LineOrganType;
class MGLink;
class MGNode;
class MGOrgan;
class MGRegion;
class Morphology;
class Organ;
class Region;
class RegionType;
class RegionsLink;
class SpotOrganType;

// Edits a morphology as a graph: region nodes where the links put them, organ
// nodes around them, handles for radii, split ratios, organ rotations and
// nerve cord ends, and a context menu for creating and deleting parts. Every
// edit is announced by signMorphologyChanged(); rebuilding never is.
class MorphoGraphView : public ZoomGraphicsView
{
    Q_OBJECT

public:
    explicit MorphoGraphView(QWidget* parent = nullptr);
    MorphoGraphView(Morphology* morphology, QWidget* parent = nullptr);
    ~MorphoGraphView() override;

    Morphology* morphology() const { return morphology_; }
    // The node of a region of the morphology, or null.
    MGRegion* nodeFor(const Region* region) const { return nodes.value(region, nullptr); }
    // Stores the flag and fits the view at once when it is set.
    void setAutoFit(bool on);
    bool autoFit() const { return autoFit_; }
    bool showsAllParameters() const { return show_; }

    // The context menu for the current selection (the caller owns it).
    QMenu* buildContextMenu(QWidget* parent);

    // Submenus of the context menu: one action per type, its list position as data.
    QMenu* createRegionMenu;
    QMenu* addRegionMenu;
    QMenu* changeTypeMenu;
    QMenu* addOrganMenu;
    QAction* connectAction;
    QAction* deleteAction;

    // Used by the scene items.
    void emitMorphologyChanged();
    void regionNodeMoved(MGRegion* node);
    void organSelectionChanged(MGRegion* regionNode, bool selected);
    bool tearingDown() const { return clearing; }

signals:
    void signMorphologyChanged();

public slots:
    void clear();
    void setMorphology(Morphology* morphology);
    void updateParamsVisibility(bool show);

private slots:
    void contextMenuCalled(const QPoint& pos);
    void createNewRegion();
    void addRegion2SelecNode();
    void changeRegionType2SelecNode();
    void addSpotOrgan2SelecNode();
    void addLineOrgan2SelecNode();
    void connectSelectedRegions();
    void deleteSelection();
    void updateOrgansVis();
    void sceneSelectionChanged();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void init();
    void buildMenus();
    void rebuild();
    void clearScene();
    void resetFade();
    MGRegion* createRegionNode(Region* region);
    MGOrgan* createOrganNode(MGRegion* regionNode, Organ* organ);
    MGLink* createLink(MGNode* first, MGNode* second, RegionsLink* record);
    void layoutNodes();
    QRectF placeNode(Region* region, const QPointF& p, QList<Region*>& unplaced);
    void turnOrgans(MGRegion* node, double delta);
    void hideOrgansOf(MGRegion* regionNode);
    void applyOrganOpacity(MGRegion* regionNode, double opacity);
    int chosenType() const;
    // The selected items in the order they were selected.
    QList<QGraphicsItem*> orderedSelection() const;
    MGRegion* singleSelectedRegion() const;

    Morphology* morphology_ = nullptr;
    QHash<const Region*, MGRegion*> nodes;
    QList<RegionType*> regionTypes;
    QList<SpotOrganType*> spotOrganTypes;
    QList<LineOrganType*> lineOrganTypes;
    bool rebuilding = false;
    bool clearing = false;
    bool show_ = false;
    bool autoFit_ = false;
    // Organ fading: the focus region node and the opacity of its organs.
    MGRegion* fadeFocus = nullptr;
    double fadeOpacity = 0.0;
    bool fading = false;
    QTimer fadeTimer;
    QList<QGraphicsItem*> selectionOrder;
};

} // namespace Vermalia
