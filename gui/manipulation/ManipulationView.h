#pragma once

// GUI thread only. The view does not own the manipulation it shows (it may be
// null); its ManipulationItem belongs to the view's scene.

#include "gui/common/ZoomGraphicsView.h"

namespace Vermalia {

class Manipulation;
class ManipulationItem;

// A zooming view, y axis up, showing the resulting piece of a manipulation.
// The item is a snapshot: call updateManipulation() after editing the tree.
class ManipulationView : public ZoomGraphicsView
{
    Q_OBJECT

public:
    explicit ManipulationView(QWidget* parent = nullptr);
    ~ManipulationView() override;

    Manipulation* manipulation() const { return manipulation_; }
    ManipulationItem* manipulationItem() const { return item; }

public slots:
    // Clears the scene, shows the manipulation's root piece and fits the view.
    void setManipulation(Manipulation* manipulation);
    // Rebuilds the piece of the manipulation shown, keeping the zoom.
    void updateManipulation();
    // Clears the scene and forgets the manipulation.
    void clear();

private:
    void rebuild();

    Manipulation* manipulation_ = nullptr;
    ManipulationItem* item = nullptr;
};

} // namespace Vermalia
