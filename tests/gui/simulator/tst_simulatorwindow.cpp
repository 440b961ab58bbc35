// The simulator window on a small dataset: loading, manipulation, the
// experiment phases, the error box, the speed label, settings, and the
// worker's start, stop and teardown under load.

#include "gui/common/PictureWindow.h"
#include "gui/common/ZoomGraphicsView.h"
#include "gui/model/ModelForm.h"
#include "gui/model/NetworkPicture.h"
#include "gui/simulator/BackgroundTask.h"
#include "gui/simulator/ConcentPlotWidget.h"
#include "gui/simulator/CyclePacing.h"
#include "gui/simulator/ImageThread.h"
#include "gui/simulator/ImageView.h"
#include "gui/simulator/SimulatorThread.h"
#include "gui/simulator/SimulatorWindow.h"
#include "media/MovieEncoder.h"
#include "model/DotLayout.h"
#include "model/Model.h"
#include "model/ModelDot.h"
#include "model/ModelProd.h"
#include "records/Experiment.h"
#include "records/Individual.h"
#include "records/Search.h"
#include "records/SimParams.h"
#include "sim/Evaluator.h"
#include "sim/Simulator.h"
#include "sim/Worm.h"
#include "tests/gui/simulator/SimulatorFixture.h"
#include "tests/support/FileChoices.h"
#include "tests/support/ModalDialogWatcher.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QGraphicsScene>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSlider>
#include <QAction>
#include <QtTest>

#include <qwt_plot_curve.h>

#include <algorithm>

#include <limits>
#include <memory>

using namespace Vermalia;

namespace {

// The name is relative, so the file lands in the working directory. Cases that need other
// parameters overwrite this same file before opening it, and init() puts the default dataset back
// before the next case or data row.
const QString datasetPath = QStringLiteral("simulator.dat");

// The status line's fields, parsed from the label.
struct StatusLine
{
    QString status;
    QString dist;
    // Stays at -1 when the label does not parse, which no real step count equals, so a wait such
    // as "steps >= 5" goes on waiting instead of taking an unreadable line for step 0.
    int steps = -1;
};

// Splits a label such as "Loaded - Dist=none t=0.00 s=0 SPS=0000.00 cc=0.0e+00" into status
// "Loaded", dist "none" and steps 0. A text that does not match gives an empty status and -1
// steps.
StatusLine parse(const QString& text)
{
    // The pattern is anchored at both ends, so a line with a reason appended after cc= does not
    // parse; the refused-model cases therefore compare the raw label text. The first group may
    // itself contain " - ": "Paused - Frozen - Dist=..." gives the status "Paused - Frozen".
    static const QRegularExpression pattern(QStringLiteral(
        "^(.*) - Dist=(\\S+) t=\\d+\\.\\d\\d s=(\\d+) SPS=\\d{4,}\\.\\d\\d cc=\\d\\.\\de[+-]\\d\\d$"));
    StatusLine line;
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return line;
    line.status = match.captured(1);
    line.dist = match.captured(2);
    line.steps = match.captured(3).toInt();
    return line;
}

// Records the status line after every cycle the window handles. The window
// connects first, so each record is taken right after its handling.
class CycleRecorder
{
public:
    // Listens to the worker that is current at construction. The lambda keeps a pointer to this
    // recorder while the connection belongs to the window, so the recorder must stay alive for as
    // long as cycle signals can still be handled.
    explicit CycleRecorder(SimulatorWindow& window)
    {
        QObject::connect(window.currentThread(), &SimulatorThread::simCycleDone, &window,
                         [this, &window](double) { lines.append(parse(window.statusLabel->text())); },
                         Qt::QueuedConnection);
    }

    // The statuses in order of appearance, each once per run of equal ones.
    QStringList phases() const
    {
        // Only neighbours are compared, so a phase that came back later would be listed again:
        // Frozen, Frozen, Pre Man, Frozen gives three entries. Without any recorded cycle the list
        // is empty, and callers that take its first entry need at least one.
        QStringList seen;
        for (const StatusLine& line : lines) {
            if (seen.isEmpty() || seen.last() != line.status)
                seen.append(line.status);
        }
        return seen;
    }

    // Holds one entry per handled cycle, including lines that did not parse; those have an empty
    // status and -1 steps.
    QList<StatusLine> lines;
};

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills the rows
// for the slot of the same name, and init() runs again before each row. The two functions in the
// plain private section are helpers and are not run as tests.
class TestSimulatorWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void firstLoadShowsLoadedStatus();
    void manipulatingTwiceAppliesOnce();
    void runExperimentPassesThePhases();
    void manipulationEndsFrozenWithoutPreMan();
    void pausingARunKeepsItsPhase();
    void manipulatingDuringPreManCutsOnce();
    void experimentChangeDuringRunShowsLoaded();
    void errorShowsTheEvaluatorBox();
    void fastModeEntryReachesTheNextLoad();
    void errorShowsProgressAndKeepsTheWindowUsable();
    void workBesideTheWindowStopsOnlyWhenAsked_data();
    void workBesideTheWindowStopsOnlyWhenAsked();
    void saveAllPredictionsWritesTheReport();
    void savedPredictionsShowTheValidationExperiments();
    void recordedMovieHoldsEveryShownFrame_data();
    void recordedMovieHoldsEveryShownFrame();
    void speedLabel_data();
    void speedLabel();
    void buttonsHaveAltKeysAndFieldsAreExplained();
    void networkShowsLargerOnDemand();
    void networkNamesItsProducts();
    void experimentWithoutTargetShowsNoDistance();
    void searchWithoutExperimentsRunsToTheEnd();
    void refusedModelIsReportedAndNotStarted();
    void gridTooLargeIsReportedAndNotBuilt();
    void modelEditedOutOfAndBackIntoCompiling();
    void cancelledModelEditsAreUndone();
    void escapeFromTheNetworkViewCloses();
    void statusRowKeepsItsPlaces();
    void wheelScalesTheConcentrationImage();
    void linesChooseThePlottedRowAndColumn();
    void linesMovedWhileRunningFillAtTheNextCycle();
    void settingsRoundTrip();
    void editModelOpensOneForm();

    void startStopInQuickSuccession_data();
    void startStopInQuickSuccession();
    void closingDuringACycle();

private:
    void writeDataset(const test::SimulatorDatasetParams& params);
    std::unique_ptr<SimulatorWindow> openWindow(test::OpenedModel& opened);
};

void TestSimulatorWindow::initTestCase()
{
    // Both formats are pointed at the working directory so that the settings files written by the
    // window go there. setPath() does not affect QSettings objects that already exist, so this
    // must come before the first one is made. The organization and application names then decide
    // which file a plain QSettings() opens.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QDir::currentPath());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QDir::currentPath());
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmark"));
    QCoreApplication::setApplicationName(QStringLiteral("VermalianModels"));
}

void TestSimulatorWindow::init()
{
    // The whole group is cleared first because the window saves its size, position and speed
    // there, and one case would otherwise start with what the last one left. The speed is in the
    // same group, so it has to be set after the removal.
    QSettings().remove(QStringLiteral("SimulatorWindow"));
    // Most cases run at full speed.
    QSettings().setValue(QStringLiteral("SimulatorWindow/speed"), CyclePacing::sliderMaximum);
    // Cases may have written a dataset with other phase lengths, grid or model under the same
    // name, so the default one is written anew each time.
    writeDataset(test::SimulatorDatasetParams());
}

void TestSimulatorWindow::writeDataset(const test::SimulatorDatasetParams& params)
{
    // A failing QVERIFY returns from this helper only. The test is marked as failed, but the
    // calling function carries on with whatever file is there.
    QVERIFY(test::writeSimulatorDataset(datasetPath, params));
}

// Builds the window on the opened model and lets the event loop run until the first load has made
// a simulator. The window works on the records held by "opened", so callers declare that object
// first; it is then destroyed after the window.
std::unique_ptr<SimulatorWindow> TestSimulatorWindow::openWindow(test::OpenedModel& opened)
{
    // The figure name "T" shows up again in the window title, and it is also the base name of the
    // picture file datasets/T.svg that networkNamesItsProducts() writes.
    auto window = std::make_unique<SimulatorWindow>(QStringLiteral("T"), opened.individual, opened.search,
                                                    opened.db);
    window->show();
    // The first load is posted.
    if (!QTest::qWaitFor([&window] { return window->currentSimulator() != nullptr; }))
        qWarning("the first load did not happen");
    // QVERIFY cannot be used in a function that returns a value, hence only the warning above:
    // after a load that did not happen the caller still gets a window, one whose
    // currentSimulator() is null.
    return window;
}

void TestSimulatorWindow::firstLoadShowsLoadedStatus()
{
    test::OpenedModel opened(datasetPath);
    auto window = openWindow(opened);
    QCOMPARE(window->windowTitle(), QStringLiteral("Vermalian Simulator: Model Fig. T"));
    // Other cases pick experiments by position in this combo box: 0 is "Cut", 1 is "Intact" and 2
    // is "No result", which has no target worm. Changing the order in the fixture would break
    // them.
    QCOMPARE(window->experimentCombo->count(), 3);
    QCOMPARE(window->currentExperiment()->name(), QStringLiteral("Cut"));

    Worm* shown = window->displayedWorm();
    QVERIFY(shown);
    QVERIFY(shown->livingCellCount() > 200);
    QVERIFY(window->currentTargetWorm());
    // The distance is worked out here from the same two worms and rounded to two decimals, so the
    // label is checked against the real value and not against a number tied to the fixture.
    const double distance = alignedGridDistance(*shown, *window->currentTargetWorm());
    QCOMPARE(window->statusLabel->text(),
             QStringLiteral("Loaded - Dist=%1 t=0.00 s=0 SPS=0000.00 cc=0.0e+00")
                 .arg(QString::number(distance, 'f', 2)));
    QCOMPARE(window->startButton->text(), QStringLiteral("Start"));
    QVERIFY(!window->isRunning());
    // The views show the renderers' images.
    QCOMPARE(window->cellsView->image(), &window->currentThread()->cellThread()->image());
    // The images are compared by address: the view has to point at the renderer's own image, so
    // that it shows what the renderer draws next without being handed a new one.
    QCOMPARE(window->concentView->image(), &window->currentThread()->concentThread()->image());
}

void TestSimulatorWindow::manipulatingTwiceAppliesOnce()
{
    test::OpenedModel opened(datasetPath);
    auto window = openWindow(opened);
    const int before = window->displayedWorm()->livingCellCount();
    // The horizontal line on the head, the vertical one through the middle.
    window->concentView->lineH = 0.02;
    // Both lines are fractions of the grid. With 50 rows and 20 columns, lineH = 0.02 is row 1,
    // inside the head that the cut removes, and lineV = 0.4 is column 8, which runs through the
    // piece that is left.
    window->concentView->lineV = 0.4;
    // Writing lineH directly bypasses the mouse handling, so the window has to be told of the move
    // for its plots to follow.
    window->concentLineHMoved();

    QTest::mouseClick(window->manipButton, Qt::LeftButton);
    // Outside a run the cut leaves no note.
    QVERIFY(!window->noteLabel->isVisibleTo(window.get()));
    // The line on the cut-off head moves to the piece's middle; the one
    // through the piece stays.
    const Worm* piece = window->displayedWorm();
    // The product is taken in float and truncated, and the result must equal the row the plots
    // report below. Another rounding could land one row off when the line sits close to a row
    // boundary.
    const int row = int(float(window->concentView->lineH) * piece->dimY);
    bool crosses = false;
    // A row belongs to the piece as soon as one cell in it has a nonzero mask.
    for (int x = 0; x < piece->dimX; ++x)
        crosses = crosses || piece->mask(x, row) != 0;
    QVERIFY2(crosses, qPrintable(QString::number(window->concentView->lineH)));
    QCOMPARE(window->plots->row(), row);
    QCOMPARE(window->concentView->lineV, 0.4);
    Simulator* simulator = window->currentSimulator();
    QVERIFY(simulator->manipulated());
    // After the cut the window shows the simulator's result worm; the same pointer must stay on
    // display when the button is pressed again.
    QCOMPARE(window->displayedWorm(), simulator->resultWorm());
    QVERIFY(window->displayedWorm()->livingCellCount() < before); // the head is gone
    QVERIFY(window->statusLabel->text().startsWith(QStringLiteral("Loaded - ")));

    // Let the result worm move on, then press again: nothing is re-applied.
    QTest::mouseClick(window->startButton, Qt::LeftButton);
    // The wait has to run the event loop, because the label changes only when the window handles a
    // queued cycle signal.
    QTRY_VERIFY(parse(window->statusLabel->text()).steps >= 5);
    QTest::mouseClick(window->startButton, Qt::LeftButton);
    QVERIFY(!window->isRunning());
    // A full copy, taken while the worker is stopped. displayedWorm() returns a pointer to the
    // live worm, and comparing through that pointer later would compare the worm with itself.
    const Worm evolved(*window->displayedWorm());
    const int steps = simulator->stepCount();
    QVERIFY(steps > 0);

    QTest::mouseClick(window->manipButton, Qt::LeftButton);
    // A second cut or a reload would reset the step count or change the worm, so the count, every
    // field and the mask must all be exactly as before, without any tolerance.
    QCOMPARE(simulator->stepCount(), steps);
    const Worm* again = window->displayedWorm();
    QCOMPARE(again->fieldCount, evolved.fieldCount);
    for (int k = 0; k < evolved.fieldCount; ++k)
        QVERIFY(again->fields[std::size_t(k)] == evolved.fields[std::size_t(k)]);
    QVERIFY(again->mask == evolved.mask);
    QCOMPARE(parse(window->statusLabel->text()).steps, steps);
    // The status is a bare "Paused", with no phase name, because this run was begun with Start and
    // not as an experiment run.
    QCOMPARE(parse(window->statusLabel->text()).status, QStringLiteral("Paused"));
}

void TestSimulatorWindow::runExperimentPassesThePhases()
{
    test::OpenedModel opened(datasetPath);
    auto window = openWindow(opened);
    QTest::mouseClick(window->testButton, Qt::LeftButton);
    // The phase is checked straight after the click, before events are processed again: the status
    // must be set by starting the run, not by its first cycle.
    QCOMPARE(window->statusText(), QStringLiteral("Frozen"));
    QVERIFY(window->isExperimentRun());
    QCOMPARE(window->startButton->text(), QStringLiteral("Stop"));
    CycleRecorder recorder(*window);

    // The four phases can take longer than the five seconds QTRY_COMPARE allows by default, hence
    // the explicit limit of 30 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(window->statusText(), QStringLiteral("End"), 30000);
    QVERIFY(!window->isRunning());
    QVERIFY(!window->isExperimentRun());
    // Reaching the end must finish the worker thread itself. A worker that was merely parked
    // between cycles would still count as running.
    QVERIFY(!window->currentThread()->isRunning());
    QCOMPARE(window->startButton->text(), QStringLiteral("Start"));
    QVERIFY(window->currentSimulator()->manipulated());

    const SimParams* params = window->currentSimParams();
    const int total = params->frozenNumSteps + params->preManNumSteps + params->postManNumSteps
        + params->finalGrowthNumSteps;
    // The model does not settle within these phases, so every step is made.
    QCOMPARE(window->currentSimulator()->stepCount(), total);
    QVERIFY(window->statusLabel->text().startsWith(QStringLiteral("End - ")));
    QCOMPARE(parse(window->statusLabel->text()).steps, total);
    QStringList expected{QStringLiteral("Frozen"), QStringLiteral("Pre Man"), QStringLiteral("Post Man"),
                         QStringLiteral("Final Growth"), QStringLiteral("End")};
    // The first cycle may be handled before the recorder connects.
    QStringList phases = recorder.phases();
    // Tolerates exactly one missing phase, and only the first one. If no record says "Frozen", the
    // list must begin with "Pre Man"; any later gap still fails the comparison.
    if (phases.first() != expected.first())
        expected.removeFirst();
    QCOMPARE(phases, expected);
    // No cycle crosses a phase boundary.
    const int bounds[] = {params->frozenNumSteps, params->frozenNumSteps + params->preManNumSteps,
                          total - params->finalGrowthNumSteps, total};
    // The bounds are running totals. With phases of 10, 20, 30 and 40 steps they would be 10, 30,
    // 60 and 100, the third coming from 100 - 40. Each must appear as the step count of some
    // recorded cycle, which means cycles are shortened at the end of a phase instead of running
    // into the next one.
    for (int bound : bounds) {
        bool hit = false;
        for (const StatusLine& line : recorder.lines)
            hit = hit || line.steps == bound;
        QVERIFY2(hit, qPrintable(QStringLiteral("no cycle ended at step %1").arg(bound)));
    }
}

void TestSimulatorWindow::manipulationEndsFrozenWithoutPreMan()
{
    test::SimulatorDatasetParams params;
    // With no steps in "Pre Man" the run has to pass over that phase without a cycle for it, and
    // the cut that normally ends it must still be made.
    params.preManNumSteps = 0;
    writeDataset(params);
    test::OpenedModel opened(datasetPath);
    auto window = openWindow(opened);
    QTest::mouseClick(window->testButton, Qt::LeftButton);
    CycleRecorder recorder(*window);
    QTRY_COMPARE_WITH_TIMEOUT(window->statusText(), QStringLiteral("End"), 30000);

    QVERIFY(!recorder.phases().contains(QStringLiteral("Pre Man")));
    // The cycle that used up "Frozen" already shows "Post Man": the
    // manipulation was applied at its end.
    const StatusLine* first = nullptr;
    // "first" points into recorder.lines. That holds because no events are processed from here to
    // its last use, so nothing can be appended to the list meanwhile.
    for (const StatusLine& line : recorder.lines) {
        if (!first && line.status == QStringLiteral("Post Man"))
            first = &line;
    }
    QVERIFY(first);
    // Equality shows that the new status came with the very cycle that ended "Frozen": not one
    // step of "Post Man" had been made when it was shown.
    QCOMPARE(first->steps, params.frozenNumSteps);
    for (const StatusLine& line : recorder.lines) {
        // The other side of the same rule: a record taken at step frozenNumSteps must not say
        // "Frozen" any more.
        if (line.status == QStringLiteral("Frozen"))
            QVERIFY(line.steps < params.frozenNumSteps);
    }
    QVERIFY(window->currentSimulator()->manipulated());
}

void TestSimulatorWindow::pausingARunKeepsItsPhase()
{
    test::SimulatorDatasetParams params;
    // At the 200 steps per second set below, 100000 steps take over eight minutes, so the phase
    // cannot end while the test pauses and resumes it.
    params.frozenNumSteps = 100000;
    writeDataset(params);
    test::OpenedModel opened(datasetPath);
    auto window = openWindow(opened);
    // 200 steps per second: the worms are still far from settled when paused.
    window->speedSlider->setValue(894);
    QTest::mouseClick(window->testButton, Qt::LeftButton);
    QTRY_VERIFY(parse(window->statusLabel->text()).steps >= 12);

    QTest::mouseClick(window->startButton, Qt::LeftButton);
    // An experiment run that is paused keeps its phase in the status and stays an experiment run,
    // although its worker thread has ended.
    QCOMPARE(window->statusText(), QStringLiteral("Paused - Frozen"));
    QVERIFY(window->statusLabel->text().startsWith(QStringLiteral("Paused - Frozen - Dist=")));
    QVERIFY(window->isExperimentRun());
    QVERIFY(!window->currentThread()->isRunning());
    QCOMPARE(window->startButton->text(), QStringLiteral("Start"));
    const int steps = window->currentSimulator()->stepCount();
    // Once the stop has returned, the label and the simulator must agree; a cycle that was
    // finished but not shown would leave the label behind.
    QCOMPARE(parse(window->statusLabel->text()).steps, steps);

    QTest::mouseClick(window->startButton, Qt::LeftButton);
    QCOMPARE(window->statusText(), QStringLiteral("Frozen"));
    QCOMPARE(window->startButton->text(), QStringLiteral("Stop"));
    // The count must grow beyond its value at the pause, so resuming continues with the same
    // worms. A reload would begin again at 0.
    QTRY_VERIFY(parse(window->statusLabel->text()).steps > steps);
    QCOMPARE(parse(window->statusLabel->text()).status, QStringLiteral("Frozen"));
}

void TestSimulatorWindow::manipulatingDuringPreManCutsOnce()
{
    test::SimulatorDatasetParams params;
    // Long enough that the button press below is sure to fall inside "Pre Man", which at 200 steps
    // per second would last more than eight minutes.
    params.preManNumSteps = 100000;
    writeDataset(params);
    test::OpenedModel opened(datasetPath);
    auto window = openWindow(opened);
    // 200 steps per second: "Pre Man" has just begun when "Manip." is pressed.
    window->speedSlider->setValue(894);
    QTest::mouseClick(window->testButton, Qt::LeftButton);
    QTRY_COMPARE(window->statusText(), QStringLiteral("Pre Man"));

    QTest::mouseClick(window->manipButton, Qt::LeftButton);
    Simulator* simulator = window->currentSimulator();
    QVERIFY(simulator->manipulated());
    const Worm* result = simulator->resultWorm();
    const int cut = result->livingCellCount();
    const int stepsAtCut = simulator->stepCount();
    // The cut can come only after "Frozen" has been used up. Its distance from that bound is the
    // step number in the note: with 10 frozen steps, a cut at step 13 reads "at step 3 of 100000".
    QVERIFY(stepsAtCut >= params.frozenNumSteps);
    // The rest of "Pre Man" is passed: the run waits paused in "Post Man".
    QCOMPARE(window->statusText(), QStringLiteral("Paused - Post Man"));
    QVERIFY(window->statusLabel->text().startsWith(QStringLiteral("Paused - Post Man - Dist=")));
    // The cut came before the worm settled, and the window says so.
    QVERIFY(window->noteLabel->isVisibleTo(window.get()));
    QCOMPARE(window->noteLabel->text(),
             QStringLiteral("manipulated during Pre Man at step %1 of %2: the worm had not settled")
                 .arg(stepsAtCut - params.frozenNumSteps)
                 .arg(params.preManNumSteps));
    // The steps left are those of the whole "Post Man" phase, so the part of "Pre Man" that was
    // passed over is neither made up for nor taken off the next phase.
    QCOMPARE(window->remaining(), params.postManNumSteps);
    QVERIFY(window->isExperimentRun());
    QVERIFY(!window->isRunning());
    // A second press changes nothing.
    QTest::mouseClick(window->manipButton, Qt::LeftButton);
    // Both the pointer and the cell count are compared: the pointer shows that no new result worm
    // was put on display, the count that the existing one was not cut again.
    QCOMPARE(window->displayedWorm(), result);
    QCOMPARE(result->livingCellCount(), cut);
    QCOMPARE(window->statusText(), QStringLiteral("Paused - Post Man"));

    window->speedSlider->setValue(CyclePacing::sliderMaximum);
    // The run is paused while the recorder connects, so no cycle can slip by first, and the phase
    // list can be compared in full without the allowance made in runExperimentPassesThePhases().
    CycleRecorder recorder(*window);
    QTest::mouseClick(window->startButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window->statusText(), QStringLiteral("End"), 30000);
    // No second cut at the end of "Pre Man": the walk went on from Post Man,
    // whose steps and Final Growth's were all made.
    QCOMPARE(recorder.phases(),
             (QStringList{QStringLiteral("Post Man"), QStringLiteral("Final Growth"), QStringLiteral("End")}));
    // Only the "Pre Man" steps made before the cut are part of stepsAtCut, so the total is less
    // than the sum of the four phases by the steps that were passed over.
    QCOMPARE(simulator->stepCount(), stepsAtCut + params.postManNumSteps + params.finalGrowthNumSteps);
    QCOMPARE(window->displayedWorm(), result);
}

void TestSimulatorWindow::experimentChangeDuringRunShowsLoaded()
{
    test::SimulatorDatasetParams params;
    // Keeps the run inside its phases until the experiment is changed; otherwise it could reach
    // "End" by itself at full speed.
    params.postManNumSteps = 100000;
    writeDataset(params);
    test::OpenedModel opened(datasetPath);
    auto window = openWindow(opened);
    QTest::mouseClick(window->testButton, Qt::LeftButton);
    QTRY_VERIFY(parse(window->statusLabel->text()).steps > 10);

    // Changing the index in code has the same effect as a choice by the user. The checks that
    // follow process no events, so stopping the worker, ending the run and loading the new
    // experiment must all be done when this call returns.
    window->experimentCombo->setCurrentIndex(1);
    QCOMPARE(window->currentExperiment()->name(), QStringLiteral("Intact"));
    QCOMPARE(window->statusText(), QStringLiteral("Loaded"));
    QVERIFY(window->statusLabel->text().startsWith(QStringLiteral("Loaded - ")));
    QCOMPARE(parse(window->statusLabel->text()).steps, 0);
    QVERIFY(!window->isRunning());
    QVERIFY(!window->isExperimentRun());
    QVERIFY(!window->currentThread()->isRunning());
    QCOMPARE(window->startButton->text(), QStringLiteral("Start"));
    // Nothing is left over from the run: no late cycle changes the line.
    QTest::qWait(100);
    QCOMPARE(parse(window->statusLabel->text()).steps, 0);
}

void TestSimulatorWindow::errorShowsTheEvaluatorBox()
{
    test::OpenedModel opened(datasetPath);
    auto window = openWindow(opened);
    // The worms are cut first so that the reload can be seen: after the evaluation manipulated()
    // must be false again.
    QTest::mouseClick(window->manipButton, Qt::LeftButton);

    double expected = 0.0;
    {
        // A separate evaluator supplies the reference value. Its scope ends before the button is
        // pressed, so it is gone by the time the window runs its own evaluation.
        Evaluator evaluator(opened.search);
        expected = evaluator.calcError(*opened.individual->model(), 1000.0);
    }
    test::MessageBoxCatcher catcher;
    QTest::mouseClick(window->errorButton, Qt::LeftButton);
    // The evaluation runs beside the window: the box comes once it is done.
    QVERIFY(window->backgroundTask());
    QTRY_COMPARE(catcher.boxes().size(), 1);
    QVERIFY(!window->backgroundTask());
    const test::SeenMessageBox& box = catcher.boxes().first();
    QCOMPARE(box.title, QStringLiteral("Evaluator"));
    QCOMPARE(box.icon, QMessageBox::Information);
    const QRegularExpression pattern(QStringLiteral("^Evaluator error \\(time=([0-9.e+-]+)s\\): error = (.+)$"));
    const QRegularExpressionMatch match = pattern.match(box.text);
    QVERIFY2(match.hasMatch(), qPrintable(box.text));
    // The duration differs from run to run, so the pattern only checks its form. The error itself
    // must match as text, in the six significant digits that QString::number() gives by default.
    QCOMPARE(match.captured(2), QString::number(expected));
    // No wait cursor may be left behind once the box is closed.
    QVERIFY(!QApplication::overrideCursor());
    // The worms were reloaded: the wild type shows again.
    QVERIFY(!window->currentSimulator()->manipulated());
    QCOMPARE(window->statusText(), QStringLiteral("Loaded"));
}

void TestSimulatorWindow::fastModeEntryReachesTheNextLoad()
{
    test::OpenedModel opened(datasetPath);
    auto window = openWindow(opened);
    QVERIFY(window->fastModeAction->isCheckable());
    QVERIFY(!window->fastModeAction->isChecked());
    QCOMPARE(window->fastModeAction->text(), QStringLiteral("Fast mode"));
    QVERIFY(!window->currentSimulator()->network().fastMode());
    window->fastModeAction->trigger();
    QVERIFY(window->fastModeAction->isChecked());
    // The menu entry is read when a network is built, so the test loads after each switch before
    // it asks the simulator's network for its mode.
    QTest::mouseClick(window->loadButton, Qt::LeftButton);
    QVERIFY(window->currentSimulator()->network().fastMode());
    QCOMPARE(window->statusText(), QStringLiteral("Loaded"));
    window->fastModeAction->trigger();
    QTest::mouseClick(window->loadButton, Qt::LeftButton);
    QVERIFY(!window->currentSimulator()->network().fastMode());
}

void TestSimulatorWindow::errorShowsProgressAndKeepsTheWindowUsable()
{
    test::OpenedModel opened(datasetPath);
    auto window = openWindow(opened);
    int terms = 0;
    {
        Evaluator evaluator(opened.search);
        // The number of terms comes from an evaluator on the same search, which ties the dialog's
        // maximum to the real amount of work and not to a constant.
        terms = evaluator.termCount();
    }
    test::MessageBoxCatcher catcher;
    window->calcError();
    BackgroundTask* task = window->backgroundTask();
    QVERIFY(task);
    QProgressDialog* dialog = task->progressDialog();
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Evaluator"));
    QCOMPARE(dialog->maximum(), terms);
    // The evaluation is already under way, so any value from none to all of the terms is correct
    // at this moment.
    QVERIFY(dialog->value() >= 0 && dialog->value() <= terms);
    // Terms done of terms total, not a percentage.
    const QList<QProgressBar*> bars = dialog->findChildren<QProgressBar*>();
    QCOMPARE(bars.size(), 1);
    QCOMPARE(bars.first()->format(), QStringLiteral("%v of %m terms"));
    // The window is not blocked: it repaints and takes input meanwhile.
    window->repaint();
    QVERIFY(window->isEnabled());
    // Waits for the result so that the window is not destroyed with the evaluation still running.
    QTRY_COMPARE(catcher.boxes().size(), 1);
    QVERIFY(catcher.boxes().first().text.startsWith(QStringLiteral("Evaluator error (time=")));
}

void TestSimulatorWindow::workBesideTheWindowStopsOnlyWhenAsked_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("report");
    QTest::addColumn<QString>("question"); // the title of the question asked first, if any
    // Rows with an empty question use this column too: nothing is asked there, and true just means
    // that the work must have stopped.
    QTest::addColumn<bool>("yes");         // the answer to it
    // Each of the seven actions is tried against both kinds of work, which makes 14 rows.
    for (const bool report : {false, true}) {
        const QString prefix = QLatin1String(report ? "report, " : "error, ");
        const QString stop = QStringLiteral("Stop the computation");
        const QString close = QStringLiteral("Close the simulator");
        QTest::newRow(qPrintable(prefix + QLatin1String("Cancel"))) << QStringLiteral("Cancel") << report << QString() << true;
        QTest::newRow(qPrintable(prefix + QLatin1String("Start, stop it"))) << QStringLiteral("Start") << report << stop << true;
        QTest::newRow(qPrintable(prefix + QLatin1String("Start, go on"))) << QStringLiteral("Start") << report << stop << false;
        QTest::newRow(qPrintable(prefix + QLatin1String("Load, stop it"))) << QStringLiteral("Load") << report << stop << true;
        QTest::newRow(qPrintable(prefix + QLatin1String("close, close"))) << QStringLiteral("close") << report << close << true;
        QTest::newRow(qPrintable(prefix + QLatin1String("close, stay"))) << QStringLiteral("close") << report << close << false;
        QTest::newRow(qPrintable(prefix + QLatin1String("other experiment")))
            << QStringLiteral("other experiment") << report << QString() << true;
    }
}

// The work beside the window (Error, Save all predictions) stops silently
// on its own Cancel and on a change of experiment; Start, Load and closing
// ask first and leave it running on No.
void TestSimulatorWindow::workBesideTheWindowStopsOnlyWhenAsked()
{
    QFETCH(QString, how);
    QFETCH(bool, report);
    QFETCH(QString, question);
    QFETCH(bool, yes);
    // Work that outlasts the test whatever the machine's load: product 3
    // grows for ever, so every phase runs to its step limit, and only a stop
    // ends the computation before the checks below (a finished one would
    // show its own box while the question is open).
    test::SimulatorDatasetParams params;
    params.preManNumSteps = 5000000;
    params.postManNumSteps = 5000000;
    // QString::replace() leaves the text as it is when the pattern does not occur. The check that
    // follows catches this, since a change to the fixture's model would otherwise quietly give
    // work that ends too soon.
    params.model = test::defaultSimulatorModel().replace(QStringLiteral("|3 0 0 1 0|"), QStringLiteral("|3 0 1 0 0|"));
    QVERIFY(params.model != test::defaultSimulatorModel());
    writeDataset(params);
    test::OpenedModel opened(datasetPath);
    auto window = openWindow(opened);
    QTemporaryDir folder;
    // Answers the folder choice of the report rows. The error rows do not ask for a folder, so the
    // answer is left over there.
    test::FileChoices choices({folder.path()});
    QStringList asked;
    // The lambda refers to the watcher it is being passed to, which works because it runs only
    // when a dialog opens, after the watcher has been constructed. Dialogs that are not message
    // boxes are simply rejected so that they cannot block the test.
    test::ModalDialogWatcher watcher([&](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (!box) {
            dialog->reject();
            return;
        }
        // Only the first attempt on a box adds its title, so a box that is handed over more than
        // once still counts as one question.
        if (watcher.attempt() == 1)
            asked << box->windowTitle();
        // A question gets the row's answer, Yes or No. Any other box gets Ok, so that an
        // unexpected result box is closed and then shows up as a surplus title in "asked".
        box->button(box->icon() == QMessageBox::Question && yes ? QMessageBox::Yes
                    : box->icon() == QMessageBox::Question       ? QMessageBox::No
                                                                 : QMessageBox::Ok)
            ->click();
    });
    if (report)
        window->saveAllPredictions();
    else
        window->calcError();
    // The work has to be running before the action is tried, or the row would pass without having
    // tested a stop.
    QVERIFY(window->backgroundTask() && window->backgroundTask()->isRunning());
    if (how == QLatin1String("Cancel")) {
        QProgressDialog* dialog = window->backgroundTask()->progressDialog();
        const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
        // With exactly one push button in the dialog there is no doubt which one is pressed below.
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.first()->text(), QStringLiteral("Cancel"));
        QTest::mouseClick(buttons.first(), Qt::LeftButton);
    } else if (how == QLatin1String("Start")) {
        QTest::mouseClick(window->startButton, Qt::LeftButton);
        // On Yes the simulation starts in the same click that stopped the work; on No neither of
        // the two changes.
        QCOMPARE(window->isRunning(), yes);
    } else if (how == QLatin1String("Load")) {
        QTest::mouseClick(window->loadButton, Qt::LeftButton);
    } else if (how == QLatin1String("close")) {
        window->close();
        // The window closes only if the question was answered with Yes. On No it has to stay on
        // the screen with its work going on.
        QCOMPARE(window->isVisible(), !yes);
    } else {
        window->experimentCombo->setCurrentIndex(1);
    }
    // The list holds every message box seen so far, so this also fails if a box appeared in a row
    // that should be silent.
    QCOMPARE(asked, question.isEmpty() ? QStringList() : QStringList{question});
    // Work that has stopped may show either as no task at all or as a task that is no longer
    // running, and both count.
    const bool stopped = !window->backgroundTask() || !window->backgroundTask()->isRunning();
    QCOMPARE(stopped, yes);
    if (stopped) {
        // Whatever the worker had finished is dropped: no box, no page.
        QCoreApplication::processEvents();
        // The second pass delivers whatever the handlers of the first one posted, so a late result
        // would have turned up before the counts are compared.
        QCoreApplication::processEvents();
        QCOMPARE(asked.size(), question.isEmpty() ? 0 : 1);
        QVERIFY(!QFileInfo::exists(QDir(folder.path()).filePath(QStringLiteral("index.html"))));
    } else {
        // After a No the computation would run through millions of steps, so the test ends it
        // itself before the window is destroyed.
        window->cancelBackgroundTask();
    }
    // In the row where Start is answered with Yes the simulation is running by now. startStopSim()
    // toggles, so it may be called only in that state; otherwise it would start a run.
    if (window->isRunning())
        window->startStopSim();
}

// A dataset with validation experiments (search 2) gets them in the page
// beside the search's own, as vermalia-cli report shows them.
void TestSimulatorWindow::savedPredictionsShowTheValidationExperiments()
{
    test::SimulatorDatasetParams params;
    // Adds the validation experiments to the dataset. They are not part of the search that the
    // window is opened on, so the page has to gather them separately.
    params.validation = true;
    writeDataset(params);
    test::OpenedModel opened(datasetPath);
    auto window = openWindow(opened);
    QTemporaryDir folder;
    test::FileChoices choices({folder.path()});
    test::MessageBoxCatcher catcher;
    window->saveAllPredictionsAction->trigger();
    // The box comes after the report is written, so the page can be read as soon as the box has
    // been seen.
    QTRY_COMPARE(catcher.boxes().size(), 1);
    QCOMPARE(catcher.boxes().first().icon, QMessageBox::Information);
    QFile page(QDir(folder.path()).filePath(QStringLiteral("index.html")));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    QVERIFY(html.contains(QStringLiteral("<h2>Validation experiments (no search selects on them)</h2>")));
    QVERIFY(html.contains(QStringLiteral("Held out")));
}

void TestSimulatorWindow::saveAllPredictionsWritesTheReport()
{
    test::OpenedModel opened(datasetPath);
    auto window = openWindow(opened);
    QMenu* results = nullptr;
    // The menu is found by its text with the "&" of its access key, so renaming it or moving the
    // key means changing this line too.
    for (QAction* action : window->menuBar->actions()) {
        if (action->text() == QStringLiteral("&Results"))
            results = action->menu();
    }
    QVERIFY(results);
    QCOMPARE(results->actions().size(), 2);
    QCOMPARE(window->saveAllPredictionsAction->text(), QStringLiteral("Save all predictions..."));

    // A cancelled folder choice starts nothing.
    {
        // Without prepared answers the folder choice counts as cancelled. The scope ends this
        // object before the next one, with a real folder, takes over.
        test::FileChoices cancelled;
        window->saveAllPredictionsAction->trigger();
        QCOMPARE(cancelled.count(), 1);
        QCOMPARE(cancelled.last().kind, FileRequest::Kind::Folder);
        QCOMPARE(cancelled.last().caption, QStringLiteral("Save all predictions"));
        QVERIFY(!window->backgroundTask());
    }

    QTemporaryDir folder;
    test::FileChoices choices({folder.path()});
    test::MessageBoxCatcher catcher;
    window->saveAllPredictionsAction->trigger();
    QVERIFY(window->backgroundTask());
    QCOMPARE(window->backgroundTask()->progressDialog()->windowTitle(), QStringLiteral("Save all predictions"));
    const QString page = QDir(folder.path()).filePath(QStringLiteral("index.html"));
    // Done: one box says where the page is.
    QTRY_COMPARE(catcher.boxes().size(), 1);
    QVERIFY(QFileInfo::exists(page));
    QCOMPARE(catcher.boxes().first().title, QStringLiteral("Save all predictions"));
    QCOMPARE(catcher.boxes().first().icon, QMessageBox::Information);
    QCOMPARE(catcher.boxes().first().text,
             QStringLiteral("The predictions are saved in %1 (open index.html in a browser).")
                 .arg(QDir::toNativeSeparators(folder.path())));
    // The expected morphology's drawing stands the same way up as its grid:
    // head (red) at the top, tail (blue) at the bottom, in both.
    for (const char* suffix : {"-expected.png", "-expected-drawing.png"}) {
        const QImage image(QDir(folder.path()).filePath(QStringLiteral("e1") + QLatin1String(suffix)));
        QVERIFY2(!image.isNull(), suffix);
        QList<QColor> ends;
        // The worm lies upright in the picture, so a scan down the middle column meets its head
        // end first and its tail end last.
        const int x = image.width() / 2;
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // Skips the background: black has the sum 0 and pure white is excluded by name, while
            // a red of (200, 0, 0) has the sum 200 and is taken. The first such pixel from the top
            // stands for the head end.
            if (c.red() + c.green() + c.blue() > 60 && c != QColor(Qt::white)) {
                ends.append(c);
                break;
            }
        }
        // The same search from the bottom upwards finds the tail end.
        for (int y = image.height() - 1; y >= 0; --y) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() + c.green() + c.blue() > 60 && c != QColor(Qt::white)) {
                ends.append(c);
                break;
            }
        }
        // A picture with nothing but background leaves the list empty, and this check stops the
        // test before first() and last() are called on it.
        QCOMPARE(ends.size(), 2);
        QVERIFY2(ends.first().red() > ends.first().blue(), suffix);
        QVERIFY2(ends.last().blue() > ends.last().red(), suffix);
    }
    int terms = 0;
    {
        Evaluator evaluator(opened.search);
        terms = evaluator.termCount();
    }
    QFile csv(QDir(folder.path()).filePath(QStringLiteral("terms.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // One line per term plus the header line, each ending with a newline. With 4 terms the file
    // has 5 of them.
    QCOMPARE(csv.readAll().count('\n'), terms + 1);
}

namespace {

// The status row's "Recording" label, shown while a movie is recorded.
bool recordingIndicatorShown(const SimulatorWindow& window)
{
    // The label is looked up by the end of its text, since it may have something in front.
    // isVisibleTo() asks whether it would show inside the window, whatever the window's own state
    // on screen, and without such a label the answer is false.
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->text().endsWith(QStringLiteral("Recording")))
            return label->isVisibleTo(&window);
    }
    return false;
}

} // namespace

void TestSimulatorWindow::recordedMovieHoldsEveryShownFrame_data()
{
    QTest::addColumn<QString>("answer"); // empty: the file choice is cancelled
    QTest::addColumn<QString>("file");
    QTest::newRow("GIF") << QStringLiteral("run.gif") << QStringLiteral("run.gif");
    // The name is given without a suffix, yet the file is expected at run.gif, so the window has
    // to append the suffix itself.
    QTest::newRow("no suffix becomes GIF") << QStringLiteral("run") << QStringLiteral("run.gif");
    // The file name is still needed here, to check that nothing was written under it.
    QTest::newRow("cancelled choice") << QString() << QStringLiteral("run.gif");
}

void TestSimulatorWindow::recordedMovieHoldsEveryShownFrame()
{
    QFETCH(QString, answer);
    QFETCH(QString, file);
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(file);
    test::OpenedModel opened(datasetPath);
    auto window = openWindow(opened);
    // Checking the action starts the recording, and unchecking it further down ends it and asks
    // where to save.
    window->recordMovieAction->setChecked(true);
    QCOMPARE(window->recordedFrames(), 1); // the frame shown when it starts
    QTest::mouseClick(window->testButton, Qt::LeftButton);
    QTRY_VERIFY(window->recordedFrames() >= 5);
    // At full speed the run may already have reached its end. startStopSim() toggles, so calling
    // it then would start the simulation again.
    if (window->isRunning())
        window->startStopSim();
    // Read only after the worker has stopped, so that no further cycle can add a frame between
    // this count and the list of times.
    const int frames = window->recordedFrames();
    const QVector<qint64> times = window->recordedFrameTimes();
    QCOMPARE(times.size(), frames);
    QVERIFY(std::is_sorted(times.begin(), times.end()));
    QVERIFY(recordingIndicatorShown(*window));
    // The answer must be in place before the action is unchecked, because that is the moment the
    // window asks for the file name.
    test::FileChoices choices({answer.isEmpty() ? QString() : QDir(folder.path()).filePath(answer)});
    window->recordMovieAction->setChecked(false);
    QVERIFY(!recordingIndicatorShown(*window));
    QCOMPARE(choices.count(), 1);
    QCOMPARE(choices.last().kind, FileRequest::Kind::Save);
    QCOMPARE(choices.last().caption, QStringLiteral("Save movie"));
    // The recorded frames are let go after a cancelled choice just as after a saved movie.
    QCOMPARE(window->recordedFrames(), 0);
    if (answer.isEmpty()) {
        QVERIFY(!QFileInfo::exists(path));
        return;
    }
    QList<QImage> decoded;
    QString error;
    QVERIFY2(MovieEncoder::readFrames(path, &decoded, &error), qPrintable(error));
    // Played at the pace the frames were shown, every frame the same size.
    const QVector<int> paced = MovieEncoder::framesAtPace(times, SimulatorWindow::movieFramesPerSecond,
                                                          SimulatorWindow::movieMaxPauseMs);
    QCOMPARE(decoded.size(), paced.size());
    QCOMPARE(paced.last(), frames - 1);
    QVERIFY(decoded.first() != decoded.last());
    for (const QImage& image : decoded)
        QCOMPARE(image.size(), decoded.first().size());
    // Both images side by side above the status line.
    QVERIFY(decoded.first().width() > decoded.first().height() / 2);
}

void TestSimulatorWindow::speedLabel_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("label");
    QTest::newRow("slowest") << 1 << QStringLiteral("Sim. Speed: 1");
    QTest::newRow("default") << 894 << QStringLiteral("Sim. Speed: 200");
    QTest::newRow("fastest is MAX") << 4000 << QStringLiteral("Sim. Speed: MAX");
}

void TestSimulatorWindow::speedLabel()
{
    QFETCH(int, position);
    QFETCH(QString, label);
    test::OpenedModel opened(datasetPath);
    auto window = openWindow(opened);
    // A slider reports a change only when its value really changes, and init() has already stored
    // the maximum. Moving to another position first makes sure that the label is set by the second
    // call: position 1 is reached from 2, the others from 1.
    window->speedSlider->setValue(position == 1 ? 2 : 1);
    window->speedSlider->setValue(position);
    QCOMPARE(window->speedLabel->text(), label);
}

void TestSimulatorWindow::buttonsHaveAltKeysAndFieldsAreExplained()
{
    test::OpenedModel opened(datasetPath);
    auto window = openWindow(opened);
    window->activateWindow();
    // The key presses below act as shortcuts, which work only in the active window, so the test
    // has to wait for the activation.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // The texts and tooltips stay; the status line's tooltip names the keys.
    QCOMPARE(window->startButton->text(), QStringLiteral("Start"));
    QCOMPARE(window->startButton->toolTip(), QStringLiteral("Start/stop the simulator"));
    QVERIFY(window->statusLabel->toolTip().contains(QStringLiteral("Alt+T Start/Stop")));
    QVERIFY(window->statusLabel->toolTip().contains(QStringLiteral("Alt+X Run Exper.")));
    QTest::keyClick(window.get(), Qt::Key_T, Qt::AltModifier);
    QVERIFY(window->isRunning());
    QCOMPARE(window->startButton->text(), QStringLiteral("Stop"));
    // The same key works as a toggle, like the button itself: the second press stops what the
    // first one started.
    QTest::keyClick(window.get(), Qt::Key_T, Qt::AltModifier);
    QVERIFY(!window->isRunning());
    QCOMPARE(window->startButton->text(), QStringLiteral("Start"));
    // The status line's tooltip says what its fields are; Fast mode says what it does.
    for (const char* field : {"Dist:", "SPS:", "cc:"})
        QVERIFY2(window->statusLabel->toolTip().contains(QLatin1String(field)), field);
    QVERIFY(window->fastModeAction->toolTip().contains(QStringLiteral("Vectorised Hill terms")));
}

void TestSimulatorWindow::networkShowsLargerOnDemand()
{
    test::OpenedModel opened(datasetPath);
    auto window = openWindow(opened);
    // Offered before "Save image..." in the panel's context menu.
    const QList<QAction*> actions = window->networkView->actions();
    // The two positions must be neighbours, so another entry placed between them fails this as
    // well.
    QCOMPARE(actions.indexOf(window->showLargerAction) + 1, actions.indexOf(window->networkView->saveImageAction));
    QCOMPARE(window->showLargerAction->text(), QStringLiteral("Show larger..."));
    window->showLargerAction->trigger();
    const QList<PictureWindow*> shown = window->findChildren<PictureWindow*>();
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown.first()->isVisible());
    // The larger picture must leave the simulator usable, hence a window of its own that is not
    // modal.
    QVERIFY(!shown.first()->isModal());
    QVERIFY(shown.first()->width() > window->networkView->width());
    shown.first()->close();
}

void TestSimulatorWindow::networkNamesItsProducts()
{
    // The picture is laid out by the external dot program, so without it on the path there is
    // nothing to test.
    if (QStandardPaths::findExecutable(QStringLiteral("dot")).isEmpty())
        QSKIP("Graphviz dot is not installed");
    test::OpenedModel opened(datasetPath);
    const Model* model = opened.individual->model();
    QVERIFY(model);
    const QStringList drugs = opened.search->drugNames();
    const QStringList rnais = opened.search->rnaiNames();
    // The dataset's picture, as the datasets come with one.
    QVERIFY(QDir().mkpath(QStringLiteral("datasets")));
    QProcess process;
    const QByteArray svg = layoutDotAsSvg(modelDotText(*model, drugs, rnais, true), process, dotSvgArguments());
    QVERIFY(!svg.isEmpty());
    {
        // The file is named after the figure name "T" that openWindow() passes. The scope closes
        // it, so its contents are fully written before the window looks for it.
        QFile file(QStringLiteral("datasets/T.svg"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(svg), qint64(svg.size()));
    }
    auto window = openWindow(opened);
    // The window has loaded the picture by now. Removing the file keeps it from being picked up by
    // later cases, which use the same figure name.
    QFile::remove(QStringLiteral("datasets/T.svg"));

    NetworkPicture* picture = window->networkPicture;
    QVERIFY(picture && picture->isValid());
    QCOMPARE(picture->scene(), window->networkView->scene());
    // There is one item for each product the model uses, and the items are keyed by product
    // number: key 0 is the head product tested below.
    QCOMPARE(picture->productItems().size(), model->usedProducts(anchorProductCount).size());
    const QString head = picture->productItems().value(0)->toolTip();
    QCOMPARE(head, productToolTip(*model, 0, drugs, rnais));
    QVERIFY2(head.startsWith(QStringLiteral("<b>head</b> (product 0)<br>ini=")), qPrintable(head));

    // The larger view names them too.
    window->showLargerAction->trigger();
    const QList<PictureWindow*> shown = window->findChildren<PictureWindow*>();
    QCOMPARE(shown.size(), 1);
    NetworkPicture* larger = nullptr;
    // The scene also lists the separate parts of the drawing, so each item is tried until the one
    // that is a NetworkPicture is found.
    for (QGraphicsItem* item : shown.first()->view->scene()->items())
        if (auto* candidate = dynamic_cast<NetworkPicture*>(item))
            larger = candidate;
    QVERIFY(larger);
    QCOMPARE(larger->productItems().keys(), picture->productItems().keys());
    QCOMPARE(larger->productItems().value(0)->toolTip(), head);
    shown.first()->close();
}

void TestSimulatorWindow::experimentWithoutTargetShowsNoDistance()
{
    test::OpenedModel opened(datasetPath);
    auto window = openWindow(opened);
    window->experimentCombo->setCurrentIndex(2);
    QCOMPARE(window->currentExperiment()->name(), QStringLiteral("No result"));
    QVERIFY(!window->currentTargetWorm());
    // Without a target there is nothing to measure against. The field then reads "none" and not
    // 0.00, which would mean a perfect match, and this must hold after a full run too.
    QCOMPARE(parse(window->statusLabel->text()).dist, QStringLiteral("none"));

    QTest::mouseClick(window->testButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window->statusText(), QStringLiteral("End"), 30000);
    QCOMPARE(parse(window->statusLabel->text()).dist, QStringLiteral("none"));
}

void TestSimulatorWindow::searchWithoutExperimentsRunsToTheEnd()
{
    // Opens the second search, which has no experiments of its own: the combo box stays empty, and
    // both the current experiment and the displayed worm are null.
    test::OpenedModel opened(datasetPath, 2);
    auto window = openWindow(opened);
    QCOMPARE(window->experimentCombo->count(), 0);
    QVERIFY(!window->currentExperiment());
    QVERIFY(!window->displayedWorm());
    QCOMPARE(window->statusLabel->text(), QStringLiteral("Loaded - Dist=none t=0.00 s=0 SPS=0000.00 cc=0.0e+00"));

    QTest::mouseClick(window->testButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window->statusText(), QStringLiteral("End"), 30000);
    // There is no worm to cut here, so the click has to pass without effect.
    QTest::mouseClick(window->manipButton, Qt::LeftButton);
    test::MessageBoxCatcher catcher;
    QTest::mouseClick(window->errorButton, Qt::LeftButton);
    // The evaluation runs beside the window: the box comes once it is done.
    QVERIFY(window->backgroundTask());
    QTRY_COMPARE(catcher.boxes().size(), 1);
    QVERIFY(!window->backgroundTask());
    QCOMPARE(catcher.boxes().first().title, QStringLiteral("Evaluator"));
}

void TestSimulatorWindow::refusedModelIsReportedAndNotStarted()
{
    test::OpenedModel opened(datasetPath, 1, 2);
    // The box already comes with the first load, so the catcher has to exist before the window is
    // shown; an uncaught modal box would hold up the test.
    test::MessageBoxCatcher catcher;
    SimulatorWindow window(QStringLiteral("T"), opened.individual, opened.search, opened.db);
    window.show();
    QTRY_COMPARE(catcher.boxes().size(), 1);
    QCOMPARE(catcher.boxes().first().title, QStringLiteral("Cannot simulate the model"));
    QVERIFY(!catcher.boxes().first().text.isEmpty());
    QCOMPARE(window.statusText(), QStringLiteral("Loaded"));
    // The status line says why, and the commands that need a network are off.
    QCOMPARE(window.compileProblem(), catcher.boxes().first().text);
    QVERIFY(window.statusLabel->text().endsWith(QStringLiteral(" - Cannot simulate: ")
                                                + catcher.boxes().first().text));
    QVERIFY(!window.startButton->isEnabled());
    QVERIFY(!window.testButton->isEnabled());
    QVERIFY(!window.errorButton->isEnabled());
    // Manip. and Load stay available because neither needs a compiled network: the cut works on
    // the worms alone, and loading is the way back once the model has been changed.
    QVERIFY(window.manipButton->isEnabled());
    QVERIFY(window.loadButton->isEnabled());

    QTest::mouseClick(window.startButton, Qt::LeftButton);
    QVERIFY(!window.isRunning());
    QCOMPARE(window.startButton->text(), QStringLiteral("Start"));
    QTest::mouseClick(window.testButton, Qt::LeftButton);
    QVERIFY(!window.isRunning());
    QVERIFY(!window.isExperimentRun());
    // The worms still show their morphologies, and manipulating them works.
    QVERIFY(window.displayedWorm()->livingCellCount() > 200);
    QTest::mouseClick(window.manipButton, Qt::LeftButton);
    QVERIFY(window.currentSimulator()->manipulated());
    // Still just the one box from loading: neither the clicks on the disabled buttons nor the cut
    // may report the problem again.
    QCOMPARE(catcher.boxes().size(), 1);
}

void TestSimulatorWindow::modelEditedOutOfAndBackIntoCompiling()
{
    test::OpenedModel opened(datasetPath);
    auto window = openWindow(opened);
    test::MessageBoxCatcher catcher;
    window->editModel();
    auto* form = window->findChild<ModelForm*>();
    QVERIFY(form);
    // Keeps the text of the model that works, to be put back at the end.
    const QString compiling = window->currentModel()->toString();

    // Without product 3 the model is refused once the next experiment loads.
    Model broken;
    QVERIFY(broken.fromString(compiling));
    broken.removeProduct(3);
    // The form passes each change of its text on to the window's model. No problem is reported
    // yet, because the network of the last load is still in use until the next one replaces it.
    form->textEdit->setPlainText(broken.toString());
    QVERIFY(window->compileProblem().isEmpty());
    window->experimentCombo->setCurrentIndex(2);
    QTRY_COMPARE(catcher.boxes().size(), 1);
    QCOMPARE(window->compileProblem(), QStringLiteral("The model has no product 3."));
    QVERIFY(window->statusLabel->text().startsWith(QStringLiteral("Loaded - ")));
    QVERIFY(window->statusLabel->text().endsWith(QStringLiteral("The model has no product 3.")));
    QVERIFY(!window->startButton->isEnabled());
    QVERIFY(!window->testButton->isEnabled());
    QVERIFY(!window->errorButton->isEnabled());
    // The cell view shows the starting worm, not an empty picture.
    QVERIFY(window->displayedWorm()->livingCellCount() > 200);
    // A copy of its own, so that counting the pixels does not depend on what the renderer draws
    // later.
    const QImage cells = window->currentThread()->cellThread()->image().copy();
    QVERIFY(!cells.isNull());
    int coloured = 0;
    for (int y = 0; y < cells.height(); ++y)
        for (int x = 0; x < cells.width(); ++x)
            coloured += qGray(cells.pixel(x, y)) > 30 ? 1 : 0;
    QVERIFY(coloured > 200);

    // As soon as the text compiles again the window comes back, without a box.
    form->textEdit->setPlainText(compiling);
    // No Load and no event loop come between the edit and these checks, so changing the text must
    // itself bring the simulator and the three buttons back.
    QVERIFY(window->compileProblem().isEmpty());
    QVERIFY(window->currentSimulator()->isLoaded());
    QCOMPARE(parse(window->statusLabel->text()).status, QStringLiteral("Loaded"));
    QVERIFY(window->startButton->isEnabled());
    QVERIFY(window->testButton->isEnabled());
    QVERIFY(window->errorButton->isEnabled());
    QCOMPARE(catcher.boxes().size(), 1);
}

// "Clear", then Cancel: the model is as it was, Load simulates it, and the
// form opens again on that model.
void TestSimulatorWindow::cancelledModelEditsAreUndone()
{
    test::OpenedModel opened(datasetPath);
    auto window = openWindow(opened);
    test::MessageBoxCatcher catcher;
    const QString original = window->currentModel()->toString();
    window->editModel();
    auto* form = window->findChild<ModelForm*>();
    QVERIFY(form);
    form->clearModel();
    // Clearing reaches the window's model at once, before the form is closed, which is why Cancel
    // has something to undo.
    QVERIFY(window->currentModel()->toString() != original);
    form->reject();
    QCOMPARE(window->currentModel()->toString(), original);
    QTest::mouseClick(window->loadButton, Qt::LeftButton);
    QVERIFY(window->compileProblem().isEmpty());
    QVERIFY(window->currentSimulator()->isLoaded());
    QVERIFY(window->startButton->isEnabled() && window->errorButton->isEnabled());
    QCOMPARE(catcher.boxes().size(), 0);
    window->editModel();
    // The rejected form may be deleted only when events are processed, so for a moment two can
    // exist. Waiting until one is left makes sure that findChild() returns the new form.
    QTRY_VERIFY(window->findChildren<ModelForm*>().size() == 1);
    QCOMPARE(window->findChild<ModelForm*>()->textEdit->toPlainText(), original);

    // After OK the edits stay.
    auto* again = window->findChild<ModelForm*>();
    Model changed;
    QVERIFY(changed.fromString(original));
    // A single changed limit is enough to tell the edited model from the original in the
    // comparison at the end.
    changed.products.first()->lim = 0.25;
    again->textEdit->setPlainText(changed.toString());
    again->formAccepted();
    QCOMPARE(window->currentModel()->toString(), changed.toString());
}

void TestSimulatorWindow::escapeFromTheNetworkViewCloses()
{
    test::OpenedModel opened(datasetPath);
    auto window = openWindow(opened);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // The key goes to the view that has the focus, and the view must pass it on for the dialog to
    // be rejected.
    window->networkView->setFocus();
    QSignalSpy rejected(window.get(), &QDialog::rejected);
    QTest::keyClick(window->networkView, Qt::Key_Escape);
    QCOMPARE(rejected.count(), 1);
    QVERIFY(!window->isVisible());
}

void TestSimulatorWindow::statusRowKeepsItsPlaces()
{
    test::OpenedModel opened(datasetPath);
    auto window = openWindow(opened);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QRect speed = window->speedLabel->geometry();
    const QRect slider = window->speedSlider->geometry();
    const QRect status = window->statusLabel->geometry();
    // One text is far shorter than the usual line and the other twice as long. If the row followed
    // its contents, the label and the slider would move with every cycle.
    for (const QString& text : {QStringLiteral("x"), window->statusLabel->text() + window->statusLabel->text()}) {
        window->statusLabel->setText(text);
        // Carries out the pending layout now; without it the geometry would still be the old one
        // and the comparison would prove nothing.
        window->layout()->activate();
        QCOMPARE(window->statusLabel->geometry(), status);
        QCOMPARE(window->speedLabel->geometry(), speed);
        QCOMPARE(window->speedSlider->geometry(), slider);
    }
    window->speedSlider->setValue(CyclePacing::sliderMaximum);
    window->layout()->activate();
    QCOMPARE(window->speedSlider->geometry(), slider);
}

void TestSimulatorWindow::gridTooLargeIsReportedAndNotBuilt()
{
    // The largest morphogen count of a damaged file: its worms cannot be
    // allocated, so the window builds none and says why.
    test::SimulatorDatasetParams params;
    // The count goes into a separate file, so the dataset shared by the other cases is left alone.
    params.numMorphogens = std::numeric_limits<int>::max();
    const QString path = QStringLiteral("huge-grid.dat");
    QVERIFY(test::writeSimulatorDataset(path, params));
    test::OpenedModel opened(path);
    test::MessageBoxCatcher catcher;
    // openWindow() is no help here, since it waits for a simulator and none is ever built for this
    // grid.
    SimulatorWindow window(QStringLiteral("T"), opened.individual, opened.search, opened.db);
    window.show();
    // The number is 20 * 50 * (2147483647 + 1): each cell holds one value more than there are
    // morphogens. Neither that sum nor the product fits in 32 bits, so an exact figure in the
    // message shows that the size was worked out in a wider type.
    const QString refusal = QStringLiteral("The grid of 20 x 50 cells with 2147483647 morphogens makes 2147483648000 values "
                                           "per worm, more than the 33554432 a simulation allows.");
    QTRY_COMPARE(window.statusText(), refusal);
    QVERIFY(!window.currentSimulator());
    QTest::mouseClick(window.startButton, Qt::LeftButton);
    QVERIFY(!window.isRunning());
    QTest::mouseClick(window.errorButton, Qt::LeftButton);
    // Loading reports the refusal in the status line alone; the one box seen is the answer to the
    // Error button.
    QCOMPARE(catcher.boxes().size(), 1);
    QCOMPARE(catcher.boxes().first().title, QStringLiteral("Evaluator"));
    QCOMPARE(catcher.boxes().first().icon, QMessageBox::Critical);
    QCOMPARE(catcher.boxes().first().text, refusal);
}

void TestSimulatorWindow::wheelScalesTheConcentrationImage()
{
    test::OpenedModel opened(datasetPath);
    auto window = openWindow(opened);
    ConcentImageThread* renderer = window->currentThread()->concentThread();
    QCOMPARE(renderer->scale(), 1.0);
    const QPoint centre = window->concentView->rect().center();
    // An angle of 120 is one notch of an ordinary mouse wheel, and its sign gives the direction.
    QWheelEvent up(centre, window->concentView->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window->concentView, &up);
    QCOMPARE(renderer->scale(), 1.1);
    QWheelEvent down(centre, window->concentView->mapToGlobal(centre), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window->concentView, &down);
    // The factors multiply, so one notch up and one down do not cancel out: 1.0 * 1.1 * 0.9 is
    // 0.99.
    QCOMPARE(renderer->scale(), 1.1 * 0.9);
    // A reload keeps the brightness.
    QTest::mouseClick(window->loadButton, Qt::LeftButton);
    // The renderer is fetched again because loading may have put a new one in place of the one
    // held above.
    QCOMPARE(window->currentThread()->concentThread()->scale(), 1.1 * 0.9);
}

void TestSimulatorWindow::linesChooseThePlottedRowAndColumn()
{
    test::OpenedModel opened(datasetPath);
    auto window = openWindow(opened);
    // 0.51 of 50 rows and 20 columns.
    QCOMPARE(window->plots->row(), 25);
    QCOMPARE(window->plots->column(), 10);
    // At the far end 1.0 * 50 would be row 50, one past the last, so it has to be limited to 49.
    // At the near end 0.0 gives column 0 without any correction.
    window->concentView->lineH = 1.0;
    window->concentView->lineV = 0.0;
    window->concentLineHMoved();
    window->concentLineVMoved();
    QCOMPARE(window->plots->row(), 49);
    QCOMPARE(window->plots->column(), 0);
}

void TestSimulatorWindow::linesMovedWhileRunningFillAtTheNextCycle()
{
    test::OpenedModel opened(datasetPath);
    auto window = openWindow(opened);
    QTest::mouseClick(window->startButton, Qt::LeftButton);
    QVERIFY(window->isRunning());
    window->concentView->lineH = 0.3;
    window->concentLineHMoved();
    // 0.3 of 50 rows is row 15. The choice itself applies at once, while the curves are filled by
    // the next cycle.
    QCOMPARE(window->plots->row(), 15);
    const int steps = parse(window->statusLabel->text()).steps;
    // Two further steps on the label mean that at least one cycle was handled after the line had
    // moved.
    QTRY_VERIFY(parse(window->statusLabel->text()).steps > steps + 1);
    QTest::mouseClick(window->startButton, Qt::LeftButton);
    // The worm is read directly below, so the worker must have stopped changing it.
    QVERIFY(!window->isRunning());

    // The lateral plot shows row 15 of the worm as the last cycle left it.
    const Worm* worm = window->displayedWorm();
    const QwtPlotCurve* head = window->plots->lateralCurves.last();
    QCOMPARE(head->dataSize(), size_t(worm->dimX));
    // Row 25 is where the line stood at first. If both rows held the same values, curves left over
    // from the old row would pass the comparison.
    QVERIFY(worm->fields[0].col(15) != worm->fields[0].col(25)); // the rows differ
    // Sample x + 1 of the curve belongs to cell x. With 20 cells across, samples 1 to 19 are
    // compared with cells 0 to 18.
    for (int x = 0; x + 1 < worm->dimX; ++x)
        QCOMPARE(head->sample(x + 1).y(), worm->fields[0](x, 15));
}

void TestSimulatorWindow::settingsRoundTrip()
{
    {
        // Removes the speed that init() stored as well, so the window comes up with its built-in
        // defaults.
        QSettings().remove(QStringLiteral("SimulatorWindow"));
        test::OpenedModel opened(datasetPath);
        auto window = openWindow(opened);
        QCOMPARE(window->speedSlider->value(), 894);
        QCOMPARE(window->speedLabel->text(), QStringLiteral("Sim. Speed: 200"));
        QCOMPARE(window->size(), QSize(1102, 844));
        window->resize(900, 700);
        // The end of this scope destroys the window, and with that its settings are saved for the
        // checks that follow.
        window->speedSlider->setValue(1234);
    }
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("SimulatorWindow/maximized")).toBool(), false);
    QCOMPARE(settings.value(QStringLiteral("SimulatorWindow/size")).toSize(), QSize(900, 700));
    QCOMPARE(settings.value(QStringLiteral("SimulatorWindow/speed")).toInt(), 1234);
    QVERIFY(settings.contains(QStringLiteral("SimulatorWindow/pos")));

    test::OpenedModel opened(datasetPath);
    auto window = openWindow(opened);
    QCOMPARE(window->size(), QSize(900, 700));
    // The second window has to take up the saved size and speed and not the defaults seen at the
    // start.
    QCOMPARE(window->speedSlider->value(), 1234);
}

void TestSimulatorWindow::editModelOpensOneForm()
{
    test::OpenedModel opened(datasetPath);
    auto window = openWindow(opened);
    window->editModel();
    QDialog* form = window->findChild<QDialog*>();
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("Edit model"));
    QVERIFY(form->isVisible());
    form->hide();
    // Asking again must bring back the hidden form and not add a second one, since two forms would
    // edit the same model.
    window->editModel();
    QCOMPARE(window->findChildren<QDialog*>().size(), 1);
    QVERIFY(form->isVisible());
}

void TestSimulatorWindow::startStopInQuickSuccession_data()
{
    QTest::addColumn<int>("speed");
    QTest::newRow("at MAX") << 4000;
    QTest::newRow("at 200 steps per second") << 894;
    QTest::newRow("at one step per second") << 1;
}

void TestSimulatorWindow::startStopInQuickSuccession()
{
    QFETCH(int, speed);
    test::SimulatorDatasetParams params;
    params.postManNumSteps = 100000;
    writeDataset(params);
    test::OpenedModel opened(datasetPath);
    auto window = openWindow(opened);
    window->speedSlider->setValue(speed);
    window->manipButton->click();
    // Events are processed in every third round only. That way some stops come before the window
    // has handled any cycle and others after it has, and each must leave the thread finished when
    // the click returns.
    for (int i = 0; i < 200; ++i) {
        QTest::mouseClick(window->startButton, Qt::LeftButton);
        QVERIFY(window->isRunning());
        if (i % 3 == 0)
            QCoreApplication::processEvents();
        QTest::mouseClick(window->startButton, Qt::LeftButton);
        QVERIFY(!window->isRunning());
        QVERIFY(!window->currentThread()->isRunning());
    }
    QCOMPARE(window->statusText(), QStringLiteral("Paused"));
    // The simulation still works afterwards.
    const int steps = window->currentSimulator()->stepCount();
    QTest::mouseClick(window->startButton, Qt::LeftButton);
    QTRY_VERIFY(parse(window->statusLabel->text()).steps > steps);
    // Same within an experiment run.
    window->testButton->click();
    // The run is going when the loop begins, so the first click of each round pauses it and the
    // second one resumes it. The status must always carry the phase while it is paused.
    for (int i = 0; i < 50; ++i) {
        QTest::mouseClick(window->startButton, Qt::LeftButton);
        QVERIFY(window->statusText().startsWith(QStringLiteral("Paused - ")));
        QTest::mouseClick(window->startButton, Qt::LeftButton);
        QVERIFY(!window->statusText().startsWith(QStringLiteral("Paused")));
    }
}

void TestSimulatorWindow::closingDuringACycle()
{
    test::SimulatorDatasetParams params;
    // With 60 * 120 = 7200 cells in place of 1000 each step takes longer, which makes it likelier
    // that the window is closed in the middle of a cycle.
    params.dimX = 60;
    params.dimY = 120;
    params.postManNumSteps = 100000;
    writeDataset(params);
    // At 4000 the worker runs without pacing, while 894 holds it to 200 steps per second, so
    // closing meets it in different states.
    for (int speed : {4000, 894}) {
        test::OpenedModel opened(datasetPath);
        // Deleted by hand further down, so that the destruction follows the closing directly. It
        // must also come before "opened" leaves the scope, because the window uses its records.
        auto* window = new SimulatorWindow(QStringLiteral("T"), opened.individual, opened.search, opened.db);
        window->show();
        QTRY_VERIFY(window->currentSimulator() != nullptr);
        window->speedSlider->setValue(speed);
        QTest::mouseClick(window->testButton, Qt::LeftButton);
        QTRY_VERIFY(parse(window->statusLabel->text()).steps > 30);
        // Closing ends the run from wherever the worker is (once a question
        // whether to end an unfinished run is answered with Yes).
        test::ModalDialogWatcher watcher([](QDialog* dialog) {
            if (auto* box = qobject_cast<QMessageBox*>(dialog))
                box->button(QMessageBox::Yes)->click();
            else
                dialog->reject();
        });
        window->close();
        QVERIFY(!window->isVisible());
        delete window;
    }
}

// The windows need the QApplication that this macro creates. The .moc file is included below it
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestSimulatorWindow)
#include "tst_simulatorwindow.moc"
