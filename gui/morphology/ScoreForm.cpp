/*
 * Puts two morphologies side by side, one rebuilt from a worm and one taken from an experiment's
 * results, and shows the edit distance between them. The static entry point finds the wet-lab
 * morphology, shows a message box when either side is missing, and otherwise runs the dialog
 * modally. The constructor builds the widgets, wires each graph to its drawing and restores the
 * geometry, and only then loads the morphologies and computes the figure. The destructor detaches
 * the simulated views before it deletes the morphology the form owns.
 */
#include "gui/morphology/ScoreForm.h"

#include "gui/morphology/MorphoGraphView.h"
#include "gui/morphology/MorphologyView.h"
#include "gui/common/WindowSettings.h"
#include "records/Experiment.h"
#include "records/Morphology.h"
#include "records/ResultSet.h"
#include "records/ResultantMorphology.h"
#include "sim/MorphologyDistance.h"
#include "sim/MorphologyTranslator.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

namespace Vermalia {

namespace {

const char* const settingsGroup = "ScoreForm";

// The layouts and the label are made without parents; they and the two views pass to the dialog
// once the returned layout is nested in the dialog's own.
QVBoxLayout* column(const QString& title, MorphoGraphView* graph, MorphologyView* drawing)
{
    auto* row = new QHBoxLayout;
    row->addWidget(graph);
    row->addWidget(drawing);
    auto* layout = new QVBoxLayout;
    layout->addWidget(new QLabel(title));
    layout->addLayout(row, 1);
    return layout;
}

} // namespace

ScoreForm::ScoreForm(const Worm& worm, Morphology* wetMorphology_, QWidget* parent)
    : QDialog(parent, Qt::Window)
    , simulatedMorphology(nullptr)
    , wetMorphology(wetMorphology_)
{
    // Has to come before the geometry is restored below, because the current size is the fallback
    // when no size is stored.
    resize(800, 700);
    setWindowTitle(tr("Results score"));

    simulatedGraph = new MorphoGraphView;
    simulatedDrawing = new MorphologyView;
    wetGraph = new MorphoGraphView;
    wetDrawing = new MorphologyView;

    auto* columns = new QHBoxLayout;
    columns->setSpacing(15);
    columns->addLayout(column(tr("Result from in-silico experiment:"), simulatedGraph, simulatedDrawing), 1);
    columns->addLayout(column(tr("Result from wet experiment:"), wetGraph, wetDrawing), 1);

    distanceLabel = new QLabel;
    distanceLabel->setAlignment(Qt::AlignCenter);
    distanceLabel->setFont(QFont(QStringLiteral("Arial"), 12, 75));
    // The figure is not the simulator's "Dist", which compares the worms
    // cell by cell: it is what it costs to edit one region graph into the other.
    scaleLabel = new QLabel(tr("The cost of editing the in-silico morphology's regions and organs into the wet "
                               "experiment's; 0 means the same morphology. It has no fixed upper bound and is not "
                               "the simulator's Dist, which compares the worms cell by cell on the grid."));
    scaleLabel->setAlignment(Qt::AlignCenter);
    scaleLabel->setWordWrap(true);
    distanceLabel->setToolTip(scaleLabel->text());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addWidget(distanceLabel);
    layout->addWidget(scaleLabel);
    layout->addSpacing(10);
    layout->addWidget(buttons);

    for (MorphoGraphView* graph : {simulatedGraph, wetGraph}) {
        graph->setAutoFit(true);
        graph->updateParamsVisibility(true);
    }
    // A graph edits its morphology in place while the drawing holds a snapshot, so each edit
    // signal has to trigger a rebuild of the drawing beside it.
    connect(simulatedGraph, &MorphoGraphView::signMorphologyChanged, simulatedDrawing,
            &MorphologyView::morphologyChanged);
    connect(wetGraph, &MorphoGraphView::signMorphologyChanged, wetDrawing, &MorphologyView::morphologyChanged);

    WindowSettings::restore(this, QLatin1String(settingsGroup), true, QPoint(200, 200));

    // The form owns this morphology from here on; the distance step below checks it for null
    // before using it.
    simulatedMorphology = MorphologyTranslator::wormToMorphology(worm);
    simulatedGraph->setMorphology(simulatedMorphology);
    simulatedDrawing->setMorphology(simulatedMorphology);
    wetGraph->setMorphology(wetMorphology);
    wetDrawing->setMorphology(wetMorphology);

    // Computed once: later edits in the graphs redraw the worms, not the figure.
    distance_ = simulatedMorphology && wetMorphology ? morphologyDistance(*simulatedMorphology, *wetMorphology) : 0.0;
    // Two decimals for display only, so 3.14159 reads 3.14; distance() keeps the unrounded value.
    distanceLabel->setText(tr("distance = %1").arg(distance_, 0, 'f', 2));
}

ScoreForm::~ScoreForm()
{
    WindowSettings::save(this, QLatin1String(settingsGroup), true);
    // The graph and the drawing forget the morphology before it goes.
    simulatedGraph->clear();
    simulatedDrawing->clear();
    delete simulatedMorphology;
}

Morphology* ScoreForm::wetResultOf(const Experiment* experiment)
{
    // Only the first result set and its first resultant are tried: when the first set is empty the
    // answer is null, even if a later set holds morphologies.
    if (!experiment || experiment->resultSets().isEmpty())
        return nullptr;
    const ResultSet* set = experiment->resultSets().first();
    if (!set || set->resultantMorphologies().isEmpty())
        return nullptr;
    const ResultantMorphology* resultant = set->resultantMorphologies().first();
    return resultant ? resultant->morphology() : nullptr;
}

void ScoreForm::scoreExperimentResult(const Worm* displayedWorm, const Experiment* experiment, QWidget* parent)
{
    // The wet-lab side is checked first, so when both sides are missing only this box appears.
    Morphology* wet = wetResultOf(experiment);
    if (!wet) {
        QMessageBox::information(parent, tr("No wet-lab result"),
                                 tr("The current experiment has no resultant morphology to compare the simulated "
                                    "worm with."));
        return;
    }
    if (!displayedWorm) {
        QMessageBox::information(parent, tr("No simulated worm"),
                                 tr("The current experiment has no simulated worm to score."));
        return;
    }
    // The wet morphology must stay alive until exec() returns, as its graph and drawing point at
    // it. Edits made in that graph remain after the form is deleted.
    auto* form = new ScoreForm(*displayedWorm, wet, parent);
    form->exec();
    delete form;
}

} // namespace Vermalia
