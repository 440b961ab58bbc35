/*
 * Shows a manipulation as one scene item that is built anew after each change. A new manipulation
 * also refits the view; an update leaves the zoom alone.
 */
#include "gui/manipulation/ManipulationView.h"

#include "gui/manipulation/ManipulationItem.h"
#include "records/Manipulation.h"

#include <QGraphicsScene>

namespace Vermalia {

ManipulationView::ManipulationView(QWidget* parent)
    : ZoomGraphicsView(parent, true, true)
{
}

ManipulationView::~ManipulationView() = default;

void ManipulationView::setManipulation(Manipulation* manipulation)
{
    manipulation_ = manipulation;
    rebuild();
    fitView();
}

void ManipulationView::updateManipulation()
{
    if (manipulation_)
        rebuild();
}

void ManipulationView::clear()
{
    scene_->clear();
    item = nullptr;
    manipulation_ = nullptr;
}

void ManipulationView::rebuild()
{
    // Clearing the scene deletes the item, so the pointer must be dropped with it.
    scene_->clear();
    item = nullptr;
    if (manipulation_) {
        item = new ManipulationItem(manipulation_->root());
        scene_->addItem(item);
    }
}

} // namespace Vermalia
