#pragma once

// GUI thread only. The view does not own the morphology it shows (it may be
// null); its MorphologyItem belongs to the view's scene.

#include "gui/common/ZoomGraphicsView.h"

namespace Vermalia {

class Morphology;
class MorphologyItem;

// A zooming view, y axis up, showing one morphology in the normal style. The
// item is a snapshot: call morphologyChanged() after editing the morphology.
class MorphologyView : public ZoomGraphicsView
{
    Q_OBJECT

public:
    explicit MorphologyView(QWidget* parent = nullptr);
    // Shows morphology at once; the view fits itself when it is resized.
    MorphologyView(Morphology* morphology, QWidget* parent = nullptr);
    ~MorphologyView() override;

    Morphology* morphology() const { return morphology_; }
    MorphologyItem* morphologyItem() const { return item; }

public slots:
    // Clears the scene, shows morphology (nothing when null) and fits the view.
    void setMorphology(Morphology* morphology);
    // Rebuilds the drawing of the morphology shown.
    void morphologyChanged();
    // Clears the scene and forgets the morphology.
    void clear();

private:
    void rebuild();

    Morphology* morphology_ = nullptr;
    MorphologyItem* item = nullptr;
};

} // namespace Vermalia
