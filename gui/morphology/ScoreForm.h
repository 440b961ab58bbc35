#pragma once

// GUI thread only. The form owns the morphology it extracts from the worm
// and deletes it with itself; the wet-lab morphology stays the caller's (the
// graph beside it edits it in place). The worm is read at construction only.

#include <QDialog>

class QLabel;

namespace Vermalia {

class Experiment;
class Morphology;
class MorphologyView;
class MorphoGraphView;
class Worm;

// Compares a simulated outcome with the wet-lab one: the worm turned back
// into a morphology beside the experiment's result morphology, each as a
// graph and as a drawing, and the morphology distance between the two.
class ScoreForm : public QDialog
{
    Q_OBJECT

public:
    // wetMorphology must not be null.
    ScoreForm(const Worm& worm, Morphology* wetMorphology, QWidget* parent = nullptr);
    // Stores "size", "pos" and "maximized" in the group "ScoreForm".
    ~ScoreForm() override;

    // What the simulator window's scoreResult() does: the wet-lab result is the
    // morphology of the first resultant morphology of the experiment's first
    // result set. Without a worm, or without such a morphology, an information
    // box says so; otherwise a ScoreForm runs modally and is deleted.
    static void scoreExperimentResult(const Worm* displayedWorm, const Experiment* experiment, QWidget* parent);
    // The wet-lab morphology scoreExperimentResult() uses, or null.
    static Morphology* wetResultOf(const Experiment* experiment);

    double distance() const { return distance_; }

    Morphology* simulatedMorphology;
    Morphology* wetMorphology;
    MorphoGraphView* simulatedGraph;
    MorphologyView* simulatedDrawing;
    MorphoGraphView* wetGraph;
    MorphologyView* wetDrawing;
    QLabel* distanceLabel;
    // What the distance measures and how it differs from the status line's.
    QLabel* scaleLabel;

private:
    double distance_ = 0.0;
};

} // namespace Vermalia
