/*
 * Shows a morphology as one scene item that is thrown away and built again on each change. Setting
 * a morphology and reporting an edit both go through rebuild(), which also refits the view; the
 * constructor adds the item without fitting.
 */
#include "gui/morphology/MorphologyView.h"

#include "drawing/MorphologyItem.h"

#include <QGraphicsScene>

namespace Vermalia {

MorphologyView::MorphologyView(QWidget* parent)
    : ZoomGraphicsView(parent, true, true)
{
}

MorphologyView::MorphologyView(Morphology* morphology, QWidget* parent)
    : ZoomGraphicsView(parent, true, true)
    , morphology_(morphology)
{
    if (morphology_) {
        item = new MorphologyItem(morphology_);
        scene_->addItem(item);
    }
}

MorphologyView::~MorphologyView() = default;

void MorphologyView::setMorphology(Morphology* morphology)
{
    morphology_ = morphology;
    rebuild();
}

void MorphologyView::morphologyChanged()
{
    rebuild();
}

void MorphologyView::clear()
{
    scene_->clear();
    item = nullptr;
    morphology_ = nullptr;
}

void MorphologyView::rebuild()
{
    // QGraphicsScene::clear() deletes the item, so the pointer must be reset even when no new item
    // follows.
    scene_->clear();
    item = nullptr;
    if (morphology_) {
        item = new MorphologyItem(morphology_);
        scene_->addItem(item);
    }
    fitView();
}

} // namespace Vermalia
