#pragma once

// GUI thread only. The view does not own the manipulation (it may be null);
// every edit goes straight into its action tree. The nodes and lines belong
// to the view's scene and are recreated on every rebuild.

#include "gui/common/ZoomGraphicsView.h"

#include <QHash>
#include <QPointF>

class QAction;

namespace Vermalia {

class DB;
class EDGAction;
class Manipulation;
class ManipulationAction;

// The action tree of a manipulation as a graph: the root at the bottom, the
// starting pieces at the top, each join's inputs spread by their leaf counts.
// The context menu adds actions after the selected node or deletes the
// selected nodes.
class ManipulationGraphView : public ZoomGraphicsView
{
    Q_OBJECT

public:
    ManipulationGraphView(Manipulation* manipulation, DB* db, QWidget* parent = nullptr);
    ~ManipulationGraphView() override;

    Manipulation* manipulation() const { return manipulation_; }
    // The node of an action of the tree, or null.
    EDGAction* nodeFor(const ManipulationAction* action) const;
    // Selects the action's node alone (nothing when it has none).
    void selectAction(ManipulationAction* action);
    // The right button on a node that is not selected selects it alone
    // first, so that its menu offers what can be done to it.
    void selectNodeForMenu(const QPoint& viewportPos);

    QAction* addRemoveAction;
    QAction* addCropAction;
    QAction* addJoinAction;
    QAction* addIrradiationAction;
    QAction* deleteSelectionAction;

signals:
    void signManipulationGraphChanged();
    // The single selected action, or null for none or several.
    void signActionSelecChanged(ManipulationAction* action);

public slots:
    void clear();
    void setManipulation(Manipulation* manipulation);
    void updateActions();
    void addRemoveAction2SelecNode();
    void addCropAction2SelecNode();
    void addJoinAction2SelecNode();
    void addIrradiationAction2SelecNode();
    void deleteSelection();

protected:
    bool viewportEvent(QEvent* event) override;

private:
    void rebuild();
    EDGAction* createNodes(ManipulationAction* action);
    void place(ManipulationAction* action, const QPointF& at);
    ManipulationAction* selectedAction() const;
    // Rebuilds, announces the change and selects the action's node.
    void edited(ManipulationAction* added);

    Manipulation* manipulation_;
    DB* db;
    QHash<const ManipulationAction*, EDGAction*> nodes;
    QHash<const ManipulationAction*, int> leafCounts;
    bool rebuilding = false;
};

} // namespace Vermalia
