#include "gui/simulator/SimulatorWindow.h"

#include "db/DB.h"
#include "db/DatasetLocation.h"
#include "db/LogFile.h"
#include "gui/common/FileChooser.h"
#include "gui/common/PictureWindow.h"
#include "gui/common/ZoomGraphicsView.h"
#include "gui/experiment/ExperimentForm.h"
#include "gui/model/ModelForm.h"
#include "gui/model/NetworkPicture.h"
#include "gui/morphology/ScoreForm.h"
#include "gui/simulator/BackgroundTask.h"
#include "gui/simulator/ConcentPlotWidget.h"
#include "gui/simulator/CyclePacing.h"
#include "gui/simulator/ImageThread.h"
#include "gui/simulator/ImageView.h"
#include "gui/simulator/SimulatorThread.h"
#include "media/MovieEncoder.h"
#include "model/Model.h"
#include "model/SimNetwork.h"
#include "records/Drug.h"
#include "records/Experiment.h"
#include "records/Individual.h"
#include "records/Morphology.h"
#include "records/RNAi.h"
#include "records/Search.h"
#include "records/SearchExperiment.h"
#include "records/SimParams.h"
#include "resources/Resources.h"
#include "sim/Evaluator.h"
#include "sim/ExperimentRun.h"
#include "sim/PredictionReport.h"
#include "sim/ValidationSearch.h"
#include "sim/SearchSimulator.h"
#include "sim/SimulationLimits.h"
#include "sim/Simulator.h"
#include "sim/StatusLine.h"
#include "sim/Worm.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsSvgItem>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <mutex>
#include <utility>

namespace Vermalia {

namespace {

const QString settingsGroup = QStringLiteral("SimulatorWindow");
// Stands before the phase text while an experiment run is paused; startStopSim() cuts it off again
// by its length on resuming.
const QString pausedPrefix = QStringLiteral("Paused - ");

QPushButton* commandButton(const QString& text, const QString& toolTip)
{
    auto* button = new QPushButton(text);
    button->setToolTip(toolTip);
    button->setMinimumWidth(40);
    // Return in the dialog must not start a run or an evaluation.
    button->setAutoDefault(false);
    return button;
}

QLabel* centredLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// Blocks in exec() until the dialog closes. The window goes first because it holds pointers to
// both records, and the database, which passes to this function, goes last because the records
// were built on it.
void SimulatorWindow::runSimulator(const QString& name, DB* db, QWidget* parent)
{
    auto* individual = new Individual(1, db);
    auto* search = new Search(1, db, false);
    auto* window = new SimulatorWindow(name, individual, search, db, parent);
    window->exec();
    delete window;
    delete individual;
    delete search;
    delete db;
}

SimulatorWindow::SimulatorWindow(const QString& name, Individual* shownIndividual, Search* modelSearch,
                                 DB* dataset, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      db(dataset), individual(shownIndividual), search(modelSearch)
{
    initResources();
    setWindowIcon(QIcon(QStringLiteral(":/Images/fourHeads32.png")));
    setWindowTitle(tr("Vermalian Simulator: Model Fig. ") + name);

    // The individual and the search may each be null; model, simParams and experiment then stay
    // null, and the commands that need them return early.
    model = individual ? individual->model() : nullptr;
    if (search) {
        simParams = search->simParams();
        if (!search->experiments().isEmpty())
            experiment = search->experiments().first()->experiment();
        drugs = search->drugs();
        rnais = search->rnais();
    }

    // The order matters: buildLayout() also builds the menu, which looks at experiment to enable
    // its action, and readSettings() needs the speed slider to exist.
    buildLayout(name);
    readSettings();

    pacingTimer.setSingleShot(true);
    // Frames of a few milliseconds: the coarse default would stretch them.
    pacingTimer.setTimerType(Qt::PreciseTimer);
    connect(&pacingTimer, &QTimer::timeout, this, &SimulatorWindow::simNextCycle);
    // The first simulation is built once the event loop runs (unless a
    // caller has loaded one already).
    QTimer::singleShot(0, this, [this] {
        if (!simulator)
            loadWorms();
    });
}

// Takes things down from user to used. The background task goes first, since its function writes
// into members of this window. The simulation and the model form were both given the drug and RNAi
// pointers, so the lists, which belong to this window, are emptied only after both are gone.
SimulatorWindow::~SimulatorWindow()
{
    cancelBackgroundTask();
    writeSettings();
    pacingTimer.stop();
    deleteSimulation();
    delete modelForm;
    qDeleteAll(drugs);
    qDeleteAll(rnais);
}

void SimulatorWindow::buildLayout(const QString& name)
{
    auto* commands = new QHBoxLayout;
    commands->addWidget(new QLabel(tr("Experiment:")));
    experimentCombo = new QComboBox;
    experimentCombo->setMinimumWidth(40);
    if (search) {
        for (const SearchExperiment* entry : search->experiments())
            experimentCombo->addItem(entry->experiment() ? entry->experiment()->name() : QString());
    }
    commands->addWidget(experimentCombo);
    commands->addStretch();
    commands->addStretch();
    testButton = commandButton(tr("Run Exper."), tr("Simulate the selected experiment"));
    errorButton = commandButton(tr("Error"), tr("Calculate the error of the model"));
    loadButton = commandButton(tr("Load"), tr("Load the wild type worm morphology"));
    manipButton = commandButton(tr("Manip."), tr("Apply the surgical, genetic, and pharmacological manipulation"));
    startButton = commandButton(tr("Start"), tr("Start/stop the simulator"));
    for (QPushButton* button : {testButton, errorButton, loadButton, manipButton, startButton})
        commands->addWidget(button);
    // Alt keys for the buttons; their texts and tooltips stay as they are (a
    // mnemonic in the text would change it, and the start button's text
    // changes with the run); the status line's tooltip lists the keys. The
    // menus take Alt+E, Alt+R and Alt+S.
    const QList<QPair<QPushButton*, QString>> keys{{testButton, tr("Alt+X")},
                                                   {errorButton, tr("Alt+O")},
                                                   {loadButton, tr("Alt+L")},
                                                   {manipButton, tr("Alt+M")},
                                                   {startButton, tr("Alt+T")}};
    for (const auto& key : keys) {
        QPushButton* button = key.first;
        auto* shortcut = new QShortcut(QKeySequence(key.second), this);
        connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isEnabled())
                button->click();
        });
    }

    auto* panel = new QWidget;
    panel->setStyleSheet(QStringLiteral("background-color:white;"));
    auto* panelLayout = new QVBoxLayout;
    auto* titles = new QHBoxLayout;
    titles->addWidget(centredLabel(tr("Model")));
    titles->addWidget(centredLabel(tr("Worm morphology")));
    titles->addWidget(centredLabel(tr("Product concentrations")));
    panelLayout->addLayout(titles);

    auto* views = new QHBoxLayout;
    networkView = new ZoomGraphicsView(this, true, false);
    networkView->setStyleSheet(QStringLiteral("border: 1px solid #C0C0C0"));
    const QString picture = DatasetLocation::locate(name + QStringLiteral(".svg"));
    // A missing picture leaves the view empty (and the console quiet); a
    // large network is laid out in groups. Every node names its product.
    networkPicture = NetworkPicture::ofDataset(picture, model, search ? search->drugNames() : QStringList(),
                                               search ? search->rnaiNames() : QStringList());
    networkView->scene()->addItem(networkPicture);
    networkView->fitView();
    // A large network needs more room than the panel: a window of its own.
    showLargerAction = new QAction(tr("Show larger..."), networkView);
    networkView->insertAction(networkView->saveImageAction, showLargerAction);
    connect(showLargerAction, &QAction::triggered, this, [this, name] {
        auto* window = new PictureWindow(networkPicture->copy(), tr("Model %1").arg(name), this);
        window->show();
    });
    networkView->setToolTip(tr("Pointing at a product names it; Control with the wheel, or with + and -, "
                               "zooms; the right button offers a larger view."));
    cellsView = new ImageView(false);
    concentView = new ImageView(true);
    concentView->rubberColour = Qt::white;
    // The worm views centre the worm at its proportions; a height that
    // followed their width (2.8 times it) would leave the plots no room.
    for (ImageView* view : {cellsView, concentView})
        view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    views->addWidget(networkView, 1);
    views->addWidget(cellsView, 1);
    views->addWidget(concentView, 1);
    panelLayout->addLayout(views, 3);

    plots = new ConcentPlotWidget;
    panelLayout->addWidget(plots, 2);
    panel->setLayout(panelLayout);

    // The status label has a fixed share of the row and the speed label the
    // width of its longest text, so that neither moves as the texts change.
    auto* statusRow = new QHBoxLayout;
    statusLabel = new QLabel(tr("Individual view"));
    statusLabel->setMinimumWidth(100);
    statusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusRow->addWidget(statusLabel, 4);
    noteLabel = new QLabel;
    noteLabel->setStyleSheet(QStringLiteral("color:#A05000;"));
    noteLabel->setVisible(false);
    statusRow->addWidget(noteLabel);
    recordingLabel = new QLabel(tr("\u25CF Recording"));
    recordingLabel->setStyleSheet(QStringLiteral("color:#C00000; font-weight:bold;"));
    recordingLabel->setToolTip(tr("A movie is being recorded; uncheck Results > Record movie to save it."));
    recordingLabel->setVisible(false);
    statusRow->addWidget(recordingLabel);
    statusRow->addSpacing(15);
    speedLabel = new QLabel(tr("Sim. speed: "));
    speedLabel->setFixedWidth(
        std::max(speedLabel->fontMetrics().horizontalAdvance(CyclePacing::speedLabel(CyclePacing::sliderMaximum - 1)),
                 speedLabel->fontMetrics().horizontalAdvance(CyclePacing::speedLabel(CyclePacing::sliderMaximum)))
        + 6);
    statusRow->addWidget(speedLabel);
    speedSlider = new QSlider(Qt::Horizontal);
    speedSlider->setRange(CyclePacing::sliderMinimum, CyclePacing::sliderMaximum);
    speedSlider->setSingleStep(1);
    speedSlider->setPageStep(10);
    statusRow->addWidget(speedSlider, 1);

    auto* layout = new QVBoxLayout;
    layout->addLayout(commands);
    layout->addWidget(panel, 1);
    layout->addLayout(statusRow);
    setLayout(layout);
    buildMenu();

    connect(testButton, &QPushButton::clicked, this, &SimulatorWindow::testModel);
    connect(errorButton, &QPushButton::clicked, this, &SimulatorWindow::calcError);
    connect(loadButton, &QPushButton::clicked, this, &SimulatorWindow::loadWorms);
    connect(manipButton, &QPushButton::clicked, this, &SimulatorWindow::manipulateWorms);
    connect(startButton, &QPushButton::clicked, this, &SimulatorWindow::startStopSim);
    connect(experimentCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SimulatorWindow::experimentComboChanged);
    connect(cellsView, &ImageView::rectDrawed, this, &SimulatorWindow::cellsRectDrawed);
    connect(concentView, &ImageView::rectDrawed, this, &SimulatorWindow::concentRectDrawed);
    connect(concentView, &ImageView::mouseWheel, this, &SimulatorWindow::concentWheeled);
    connect(concentView, &ImageView::lineHmoved, this, &SimulatorWindow::concentLineHMoved);
    connect(concentView, &ImageView::lineVmoved, this, &SimulatorWindow::concentLineVMoved);
}

void SimulatorWindow::buildMenu()
{
    menuBar = new QMenuBar(this);
    QMenu* editors = menuBar->addMenu(tr("&Editors"));
    editModelAction = editors->addAction(tr("Edit model..."), this, &SimulatorWindow::editModel);
    editModelAction->setShortcut(QKeySequence(tr("Ctrl+M")));
    editModelAction->setStatusTip(tr("Show the model as equations, as a graph and as text."));
    editExperimentAction = editors->addAction(tr("Edit experiment..."), this, &SimulatorWindow::editExperiment);
    editExperimentAction->setShortcut(QKeySequence(tr("Ctrl+E")));
    editExperimentAction->setStatusTip(tr("Edit the selected experiment."));
    editExperimentAction->setEnabled(experiment != nullptr);
    scoreResultAction = editors->addAction(tr("Score result..."), this, &SimulatorWindow::scoreResult);
    scoreResultAction->setShortcut(QKeySequence(tr("Ctrl+R")));
    scoreResultAction->setStatusTip(tr("Compare the simulated worm with the experiment's result."));
    QMenu* results = menuBar->addMenu(tr("&Results"));
    saveAllPredictionsAction = results->addAction(tr("Save all predictions..."), this,
                                                  &SimulatorWindow::saveAllPredictions);
    saveAllPredictionsAction->setStatusTip(
        tr("Write every experiment's expected and simulated worm side by side as a web page."));
    recordMovieAction = results->addAction(tr("Record movie"));
    recordMovieAction->setCheckable(true);
    recordMovieAction->setStatusTip(tr("Record every frame the window shows; unchecked, save the movie."));
    connect(recordMovieAction, &QAction::toggled, this, &SimulatorWindow::startStopMovie);
    QMenu* simulation = menuBar->addMenu(tr("&Simulation"));
    fastModeAction = simulation->addAction(tr("Fast mode"));
    fastModeAction->setCheckable(true);
    fastModeAction->setStatusTip(tr("Vectorised Hill terms for the next Load and for Error: faster, within 1e-9 of the exact result."));
    fastModeAction->setToolTip(fastModeAction->statusTip());
    simulation->setToolTipsVisible(true);
    layout()->setMenuBar(menuBar);
}

void SimulatorWindow::readSettings()
{
    QSettings settings;
    settings.beginGroup(settingsGroup);
    resize(settings.value(QStringLiteral("size"), QSize(1102, 844)).toSize());
    if (settings.value(QStringLiteral("maximized"), false).toBool())
        setWindowState(windowState() | Qt::WindowMaximized);
    // The slider clamps a stored value to the range set in buildLayout().
    speedSlider->setValue(settings.value(QStringLiteral("speed"), CyclePacing::sliderDefault).toInt());
    // Called by hand because the slot is connected only afterwards; without it the label would
    // keep its bare caption until the slider is first moved.
    speedSliderChanged(speedSlider->value());
    connect(speedSlider, &QSlider::valueChanged, this, &SimulatorWindow::speedSliderChanged);
}

void SimulatorWindow::writeSettings()
{
    QSettings settings;
    settings.beginGroup(settingsGroup);
    // The size of a maximized window is not stored, so the last normal size stays in the settings
    // for a later start.
    if (isMaximized()) {
        settings.setValue(QStringLiteral("maximized"), true);
    } else {
        settings.setValue(QStringLiteral("maximized"), false);
        settings.setValue(QStringLiteral("size"), size());
        settings.setValue(QStringLiteral("pos"), pos());
    }
    settings.setValue(QStringLiteral("speed"), speedSlider->value());
}

Worm* SimulatorWindow::displayedWorm() const
{
    return simulator ? simulator->displayedWorm() : nullptr;
}

void SimulatorWindow::deleteSimulation()
{
    // Nothing may show the renderers' images or read the worms once they go.
    cellsView->setImage(nullptr);
    concentView->setImage(nullptr);
    plots->setSimulator(nullptr);
    experimentRun.reset();
    // Deleting the thread joins the worker and both renderers, which use the simulator until then,
    // so the simulator must go after it. The pointers are cleared because other methods test them
    // to learn whether a simulation exists, and because load() may return without building a new
    // one.
    delete thread;
    thread = nullptr;
    delete targetWorm;
    targetWorm = nullptr;
    delete simulator;
    simulator = nullptr;
}

void SimulatorWindow::loadWorms()
{
    if (!mayStopBackgroundTask())
        return;
    load(true);
}

bool SimulatorWindow::mayStopBackgroundTask()
{
    if (!task || !task->isRunning())
        return true;
    return QMessageBox::question(this, tr("Stop the computation"),
                                 tr("%1 is still running. Stop it?").arg(report ? tr("\"Save all predictions\"")
                                                                                : tr("\"Error\"")),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

void SimulatorWindow::load(bool reportRefusal)
{
    cancelBackgroundTask();
    pacingTimer.stop();
    double scale = 1.0;
    bool fitting = true;
    if (simulator) {
        if (running)
            startStopSim();
        if (thread) {
            scale = thread->concentThread()->scale();
            fitting = thread->concentThread()->fitting();
        }
    }
    deleteSimulation();
    if (!simParams)
        return;
    // Worms that cannot be allocated: no simulation, and the status says why.
    // (What cannot be scored, such as a grid without living cells, is
    // refused by "Error"; the worms may still be looked at.)
    const QString refusal = gridRefusal(*simParams);
    if (!refusal.isEmpty()) {
        status = refusal;
        problem.clear();
        statusLabel->setText(refusal);
        updateCommandStates();
        return;
    }

    simulator = new Simulator(experiment, simParams->dimX, simParams->dimY, simParams->numMorphogens,
                              simParams->dt, simParams->dx, drugs, rnais);
    simulator->network().setFastMode(fastModeAction->isChecked());
    SimNetwork::CompileResult compiled;
    if (model)
        compiled = simulator->loadModel(*model);
    else
        compiled.message = tr("The individual holds no model.");

    if (const Morphology* target = Evaluator::targetMorphology(experiment))
        targetWorm = new Worm(simParams->dimX, simParams->dimY, simParams->numMorphogens, *target);

    plots->setSimulator(simulator);
    concentLineHMoved();
    concentLineVMoved();
    plots->updatePlots();

    thread = new SimulatorThread(simulator, scale, this);
    thread->concentThread()->setFitting(fitting);
    cellsView->setImage(&thread->cellThread()->image(), &thread->cellThread()->mutex);
    concentView->setImage(&thread->concentThread()->image(), &thread->concentThread()->mutex);
    connect(thread, &SimulatorThread::simCycleDone, this, &SimulatorWindow::simCycleDone,
            Qt::QueuedConnection);

    startButton->setText(tr("Start"));
    status = QStringLiteral("Loaded");
    runNote.clear();
    problem = compiled.ok ? QString() : compiled.message;
    // The views show the worms at their morphologies at once.
    thread->renderAll();
    cellsView->update();
    concentView->update();
    updateStatusLine(0, 0);
    updateCommandStates();

    // A refused model leaves the worms at their morphologies; they can be
    // manipulated, but there is nothing to step or to evaluate.
    if (!compiled.ok && reportRefusal)
        QMessageBox::warning(this, tr("Cannot simulate the model"), compiled.message);
}

void SimulatorWindow::updateCommandStates()
{
    // Only a built simulation whose model was refused has nothing to run; a
    // grid too large to build still answers "Error" with its reason.
    const bool refused = simulator && !simulator->isLoaded();
    for (QPushButton* button : {startButton, testButton, errorButton})
        button->setEnabled(!refused);
}

// Reloads only while the present model is refused, so that an edit which repairs it makes the
// simulation available at once. A simulation whose model was accepted keeps what it was loaded
// with until the next load. The refusal goes to the status line alone, since a message box after
// each edit would interrupt the editing.
void SimulatorWindow::modelEdited()
{
    if (simulator && !simulator->isLoaded() && !running)
        load(false);
}

void SimulatorWindow::startThread()
{
    spsAverage.reset();
    cycleTimer.restart();
    wakeClock.restart();
    thread->start();
}

void SimulatorWindow::startStopSim()
{
    if (!mayStopBackgroundTask())
        return;
    cancelBackgroundTask();
    if (!simulator || !thread)
        return;
    if (running) {
        startButton->setText(tr("Start"));
        status = experimentRun ? pausedPrefix + status : QStringLiteral("Paused");
        thread->stop();
        running = false;
        pacingTimer.stop();
        // The cycle the worker finished last is handled now, while it is
        // ended; its queued report then finds nothing to take.
        if (thread->takeCycleReport())
            handleCycle(thread->cycleChange());
        // That handling may have entered a new phase (or ended the run); a
        // worker parked between cycles had nothing left to report.
        if (experimentRun && !status.startsWith(pausedPrefix))
            status = pausedPrefix + status;
        updateStatusLine(lastSps, lastChange);
        return;
    }
    if (!simulator->isLoaded())
        return;
    if (experimentRun) {
        if (status.startsWith(pausedPrefix))
            status.remove(0, pausedPrefix.size());
    } else {
        status = QStringLiteral("Simulating");
    }
    startButton->setText(tr("Stop"));
    startThread();
    running = true;
}

void SimulatorWindow::manipulateWorms()
{
    if (!mayStopBackgroundTask())
        return;
    cancelBackgroundTask();
    if (!simulator)
        return;
    if (running)
        startStopSim();
    // One manipulation per load, whoever asks first: during "Run Exper." the
    // run applies it and goes on from Post Man.
    const QString phase = experimentRun ? experimentRun->status() : QString();
    const int left = experimentRun ? experimentRun->remainingSteps() : 0;
    const bool applied = experimentRun ? experimentRun->manipulate() : !simulator->manipulated();
    if (applied) {
        if (!experimentRun)
            simulator->manipulate();
        keepLinesOnWorm();
        // A cut before the worm settled gives another result than the run
        // would: the status line says so until the next run or load.
        const int phaseSteps = phase == QLatin1String("Frozen")    ? simParams->frozenNumSteps
                               : phase == QLatin1String("Pre Man") ? simParams->preManNumSteps
                                                                   : 0;
        if (phaseSteps > 0 && left > 0)
            runNote = tr("manipulated during %1 at step %2 of %3: the worm had not settled")
                          .arg(phase)
                          .arg(phaseSteps - left)
                          .arg(phaseSteps);
        thread->renderAll();
        cellsView->update();
        concentView->update();
        plots->updatePlots();
    }
    if (experimentRun && applied)
        followRun(0, 0);
    else
        updateStatusLine(0, 0);
}

void SimulatorWindow::testModel()
{
    if (!mayStopBackgroundTask())
        return;
    loadWorms();
    if (!simulator || !simulator->isLoaded())
        return;
    runNote.clear();
    experimentRun = std::make_unique<ExperimentRun>(simulator, *simParams);
    const bool manipulatedBefore = simulator->manipulated();
    experimentRun->begin();
    if (simulator->manipulated() != manipulatedBefore) {
        keepLinesOnWorm();
        thread->renderAll();
    }
    status = experimentRun->status();
    updateStatusLine(0, 0);
    // With every phase empty the run is over before it starts.
    if (experimentRun->isOver()) {
        experimentRun.reset();
        return;
    }
    startButton->setText(tr("Stop"));
    running = true;
    startThread();
}

int SimulatorWindow::remaining() const
{
    // The 0 without a run cannot be mistaken for a finished run by the pacing, which is told
    // separately whether a run exists.
    return experimentRun ? experimentRun->remainingSteps() : 0;
}

// Shows the phase the run is in and, once it is over, ends it: the worker is joined, the timer
// stopped and the button reset. Call it only while experimentRun exists. A paused run that has
// ended loses the paused prefix, since the status is taken again just before the run is deleted.
void SimulatorWindow::followRun(double sps, double change)
{
    status = running ? experimentRun->status() : pausedPrefix + experimentRun->status();
    if (!experimentRun->isOver()) {
        updateStatusLine(sps, change);
        return;
    }
    thread->stop();
    pacingTimer.stop();
    startButton->setText(tr("Start"));
    running = false;
    status = experimentRun->status();
    experimentRun.reset();
    updateStatusLine(sps, change);
}

void SimulatorWindow::simCycleDone(double change)
{
    // Only a cycle the current worker has just reported is handled; it is
    // parked (or ended) until woken below.
    if (!thread || !thread->takeCycleReport())
        return;
    handleCycle(change);
}

void SimulatorWindow::handleCycle(double change)
{
    const int n = thread->cycleSteps();
    const qint64 b = cycleTimer.restart();
    const double sps = spsAverage.add(n, b);

    if (SimNetwork::isRefused(change)) {
        // Not settled: the network refused a worm, so the simulation stops.
        if (experimentRun)
            experimentRun->cycleDone(n, change);
        problem = ExperimentRun::refusedStepMessage();
        lastSps = sps;
        lastChange = change;
        if (running)
            startStopSim();
        else
            updateStatusLine(sps, change);
        return;
    }

    if (experimentRun) {
        const bool manipulatedBefore = simulator->manipulated();
        experimentRun->cycleDone(n, change);
        if (simulator->manipulated() != manipulatedBefore) {
            keepLinesOnWorm();
            thread->renderAll();
        }
        if (experimentRun->isOver()) {
            followRun(sps, change);
            return;
        }
        status = running ? experimentRun->status() : pausedPrefix + experimentRun->status();
    }

    cellsView->update();
    concentView->update();
    plots->updatePlots();
    updateStatusLine(sps, change);
    // A cycle handled after a stop starts nothing.
    if (!running)
        return;

    const CyclePacing::Decision next = CyclePacing::nextCycle(
        speedSlider->value(), n, b, experimentRun != nullptr, remaining(), pacingCarry, thread->cycleWorkMs());
    pacingCarry = next.carry;
    thread->setStepsPerCycle(next.nextSteps);
    // The frame lasts at least minCycleMs from the wake that began it (b also
    // holds the wait before that wake, so it cannot be counted in); the timer
    // waits for the rest without holding the event loop.
    const qint64 wait = next.delayMs > 0 ? next.delayMs : next.minCycleMs - wakeClock.elapsed();
    if (wait > 0) {
        pacingTimer.start(int(wait));
        return;
    }
    wakeWorker();
}

void SimulatorWindow::wakeWorker()
{
    wakeClock.restart();
    thread->wake();
}

void SimulatorWindow::simNextCycle()
{
    if (thread && running)
        wakeWorker();
}

void SimulatorWindow::experimentComboChanged(int index)
{
    // A new experiment ends the work on the old one without a question.
    cancelBackgroundTask();
    if (running)
        startStopSim();
    if (!search || index < 0 || index >= search->experiments().size())
        return;
    experiment = search->experiments().at(index)->experiment();
    load(true);
}

void SimulatorWindow::calcError()
{
    loadWorms();
    if (!search)
        return;
    const QString refusal = simulationRefusal(search);
    if (!refusal.isEmpty()) {
        QMessageBox::critical(this, tr("Evaluator"), refusal, QMessageBox::Ok);
        return;
    }
    // The evaluation runs beside the window on a copy of the model, so that
    // the model form may go on editing it; every core works on the
    // independent terms, with a result bit-identical to one thread.
    evaluator = std::make_unique<Evaluator>(search);
    evaluator->setThreadCount(SearchSimulator::defaultThreadCount());
    evaluator->setFastMode(fastModeAction->isChecked());
    evaluatedModel.reset();
    if (model) {
        evaluatedModel = std::make_unique<Model>();
        evaluatedModel->copyFrom(*model);
    }
    SearchSimulator* batch = evaluator->simulator();
    task = std::make_unique<BackgroundTask>(tr("Evaluator"), tr("Calculating the error of the model..."),
                                            evaluator->termCount(), [batch] { return batch->itemsDone(); }, this);
    evaluator->setCancelFlag(task->cancelFlag());
    connect(task.get(), &BackgroundTask::finished, this, &SimulatorWindow::evaluationFinished);
    evaluatedError = Evaluator::boundError;
    evaluationClock.start();
    Evaluator* work = evaluator.get();
    const Model* copy = evaluatedModel.get();
    task->start([this, work, copy] {
        if (copy)
            evaluatedError = work->calcError(*copy, Evaluator::defaultMaxError);
    });
}

void SimulatorWindow::evaluationFinished()
{
    const qint64 elapsed = evaluationClock.elapsed();
    const double error = evaluatedError;
    // Copied out first, since the evaluator is released below, before a message box opens and runs
    // an event loop of its own.
    const QString failure = evaluator->failure();
    // The task is deleted once its signal has returned.
    task.release()->deleteLater();
    evaluator.reset();
    evaluatedModel.reset();
    if (!failure.isEmpty()) {
        // The simulation could not be made (memory ran out on some thread).
        QMessageBox::critical(this, tr("Evaluator"), failure, QMessageBox::Ok);
        return;
    }
    QMessageBox::information(this, tr("Evaluator"),
                             tr("Evaluator error (time=%1s): error = %2").arg(elapsed / 1000.0).arg(error),
                             QMessageBox::Ok);
}

void SimulatorWindow::cancelBackgroundTask()
{
    if (task)
        task->cancel();
    task.reset();
    evaluator.reset();
    evaluatedModel.reset();
    report.reset();
    reportValidation.reset();
}

void SimulatorWindow::done(int result)
{
    // Escape and the close button end everything at once; work that would
    // be lost is asked about first.
    QStringList work;
    if (experimentRun && !experimentRun->isOver())
        work << tr("\"Run Exper.\" has not reached its end.");
    if (recordingMovie)
        work << tr("A movie is being recorded; it is offered for saving before the window closes.");
    if (task && task->isRunning())
        work << (report ? tr("\"Save all predictions\" is still running.") : tr("\"Error\" is still running."));
    if (!work.isEmpty()
        && QMessageBox::question(this, tr("Close the simulator"), work.join(QLatin1Char(' ')) + tr(" Close the window?"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               != QMessageBox::Yes)
        return;
    if (recordingMovie)
        recordMovieAction->setChecked(false); // offers the recorded frames for saving
    cancelBackgroundTask();
    QDialog::done(result);
}

void SimulatorWindow::saveAllPredictions()
{
    if (!search || !model)
        return;
    if (running)
        startStopSim();
    const QString folder = chooseFolder(this, tr("Save all predictions"), QString());
    if (folder.isEmpty())
        return;
    cancelBackgroundTask();
    reportFolder = folder;
    report = std::make_unique<PredictionReport>(search, *model, windowTitle());
    reportValidation = ValidationSearch::load(db);
    report->setValidation(reportValidation.get());
    report->setThreadCount(SearchSimulator::defaultThreadCount());
    PredictionReport* work = report.get();
    task = std::make_unique<BackgroundTask>(tr("Save all predictions"), tr("Simulating every experiment..."),
                                            report->progressTotal(), [work] { return work->progressDone(); }, this);
    report->setCancelFlag(task->cancelFlag());
    connect(task.get(), &BackgroundTask::finished, this, &SimulatorWindow::reportFinished);
    reportEvaluated = false;
    task->start([this, work] { reportEvaluated = work->evaluate(&reportError); });
}

void SimulatorWindow::reportFinished()
{
    task.release()->deleteLater();
    const std::unique_ptr<Search> validation = std::move(reportValidation);
    const std::unique_ptr<PredictionReport> written = std::move(report);
    QString error = reportError;
    // The images and the page are drawn here, on the GUI thread.
    if (reportEvaluated && written->write(reportFolder, &error)) {
        QMessageBox::information(this, tr("Save all predictions"),
                                 tr("The predictions are saved in %1 (open index.html in a browser).")
                                     .arg(QDir::toNativeSeparators(reportFolder)),
                                 QMessageBox::Ok);
        return;
    }
    QMessageBox::critical(this, tr("Cannot save the predictions"),
                          reportEvaluated ? error : tr("The model cannot be simulated: %1").arg(error),
                          QMessageBox::Ok);
}

void SimulatorWindow::speedSliderChanged(int)
{
    // Only the label changes here. handleCycle() reads the slider itself, so a new speed counts
    // from the next cycle it handles.
    speedLabel->setText(CyclePacing::speedLabel(speedSlider->value()));
}

void SimulatorWindow::concentWheeled(QWheelEvent* event)
{
    if (!thread || !event)
        return;
    // The scale is the concentration that gives full colour, so turning the wheel up dims the
    // picture. The steps do not cancel exactly: 1.0 up gives 1.1, and down again 0.99. The call
    // may wait briefly for a drawing to finish.
    thread->concentThread()->multiplyScale(event->angleDelta().y() > 0 ? 1.1 : 0.9);
    // While the worker runs, the next cycle's drawing picks up the new scale, and drawing here
    // could read worms that are being stepped.
    if (!running) {
        thread->renderAll();
        concentView->update();
    }
}

void SimulatorWindow::keepLinesOnWorm()
{
    const Worm* worm = displayedWorm();
    if (!worm || worm->dimX <= 0 || worm->dimY <= 0)
        return;
    // The living cells' bounding box and whether each line crosses a cell.
    const int row = std::min(int(float(concentView->lineH) * worm->dimY), worm->dimY - 1);
    const int column = std::min(int(float(concentView->lineV) * worm->dimX), worm->dimX - 1);
    int left = worm->dimX, right = -1, top = worm->dimY, bottom = -1;
    bool rowHit = false;
    bool columnHit = false;
    for (int x = 0; x < worm->dimX && x < worm->mask.rows(); ++x) {
        for (int y = 0; y < worm->dimY && y < worm->mask.cols(); ++y) {
            if (worm->mask(x, y) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            rowHit = rowHit || y == row;
            columnHit = columnHit || x == column;
        }
    }
    if (right < 0)
        return;
    // A line that misses the piece left after a cut moves to its middle, so
    // that its plot shows the piece; one that crosses it stays where it was put.
    if (!rowHit) {
        concentView->lineH = ((top + bottom) / 2 + 0.5) / worm->dimY;
        concentLineHMoved();
    }
    if (!columnHit) {
        concentView->lineV = ((left + right) / 2 + 0.5) / worm->dimX;
        concentLineVMoved();
    }
    concentView->update();
}

void SimulatorWindow::concentLineHMoved()
{
    if (!simulator)
        return;
    const int dimY = simulator->dimY();
    // The bound is needed at the very edge: with dimY 100, a line at 0.5 gives row 50, but one at
    // 1.0 gives 100, which is past the last row and becomes 99.
    const int row = std::min(int(float(concentView->lineH) * dimY), dimY - 1);
    // While the worker runs it may be stepping: the next cycle's update fills.
    plots->setRow(row, !running);
}

void SimulatorWindow::concentLineVMoved()
{
    if (!simulator)
        return;
    const int dimX = simulator->dimX();
    // The column is bounded in the same way, so a line at the right edge selects the last column.
    const int column = std::min(int(float(concentView->lineV) * dimX), dimX - 1);
    plots->setColumn(column, !running);
}

void SimulatorWindow::editModel()
{
    if (!model)
        return;
    if (!modelForm) {
        modelForm = new ModelForm(model, drugs, rnais, db, this, false, tr("Edit model"));
        connect(modelForm, &ModelForm::modelEdited, this, &SimulatorWindow::modelEdited);
        connect(modelForm, &QDialog::rejected, this, &SimulatorWindow::modelEditCancelled);
    }
    if (!modelForm->isVisible()) {
        modelBeforeEdit = std::make_unique<Model>();
        modelBeforeEdit->copyFrom(*model);
    }
    modelForm->show();
    modelForm->raise();
    modelForm->activateWindow();
}

void SimulatorWindow::modelEditCancelled()
{
    if (!modelBeforeEdit || !model)
        return;
    model->copyFrom(*modelBeforeEdit);
    modelBeforeEdit.reset();
    // The form shows the edits that were thrown away: the next "Edit
    // model..." builds it again from the model as it is now.
    modelForm->deleteLater();
    modelForm = nullptr;
    modelEdited();
}

void SimulatorWindow::editExperiment()
{
    if (!experiment)
        return;
    // The form may change the experiment that the work beside reads.
    cancelBackgroundTask();
    if (running)
        startStopSim();
    // The form edits a copy, which replaces the experiment's parts only on
    // OK: Cancel leaves the experiment as it was.
    Experiment edited(*experiment, true);
    auto* form = new ExperimentForm(&edited, db, this);
    const int result = form->exec();
    delete form;
    if (result != QDialog::Accepted)
        return;
    experiment->takeEditsFrom(edited);
    experimentCombo->setItemText(experimentCombo->currentIndex(), experiment->name());
    // The worms were made from the parts just replaced.
    load(false);
    if (QMessageBox::question(this, tr("Store experiment"),
                              tr("Do you want to store the changes of this experiment in the database?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        != QMessageBox::Yes)
        return;
    if (db && experiment->submit(db) != 0)
        return;
    // The edits stay in the window (its worms are made from them), so the
    // combo box keeps the name the editor shows; the box says why the
    // dataset does not hold them.
    QString reason = db ? db->lastError().text().trimmed() : QString();
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    const QString logPath = LogFile::path();
    QString text = reason.isEmpty() ? tr("The experiment could not be stored in the database.")
                                    : tr("The experiment could not be stored in the database: %1.").arg(reason);
    text += QLatin1Char(' ')
        + (logPath.isEmpty() ? tr("The error is written to the standard error output.")
                             : tr("The error is written to the log file %1.").arg(QDir::toNativeSeparators(logPath)));
    text += QLatin1Char(' ') + tr("The changes stay in this window until it closes.");
    QMessageBox::critical(this, tr("Cannot store experiment"), text, QMessageBox::Ok);
}

void SimulatorWindow::scoreResult()
{
    ScoreForm::scoreExperimentResult(displayedWorm(), experiment, this);
}

QString SimulatorWindow::statusLine(const QString& status, const double* distance, double time,
                                    int steps, double sps, double change)
{
    return formatStatusLine(status, distance, time, steps, sps, change);
}

void SimulatorWindow::updateStatusLine(double sps, double change)
{
    lastSps = sps;
    lastChange = change;
    if (!simulator)
        return;
    const Worm* shown = displayedWorm();
    double distance = 0.0;
    const bool hasDistance = shown && targetWorm;
    if (hasDistance)
        distance = alignedGridDistance(*shown, *targetWorm);
    QString line = statusLine(status, hasDistance ? &distance : nullptr, simulator->stepCount() * simParams->dt,
                              simulator->stepCount(), sps, change);
    noteLabel->setText(runNote);
    noteLabel->setVisible(!runNote.isEmpty());
    if (!problem.isEmpty())
        line += tr(" - Cannot simulate: %1").arg(problem);
    statusLabel->setText(line);
    statusLabel->setToolTip(problem.isEmpty() ? statusFieldsHelp() : line + QStringLiteral("\n\n") + statusFieldsHelp());
    // The status line changes with every frame the window shows.
    if (recordingMovie)
        recordFrame();
}

QString SimulatorWindow::statusFieldsHelp()
{
    return tr("Dist: distance of the shown worm to the experiment's expected result (0 is a match)\n"
              "t: simulated time\n"
              "s: simulation steps so far\n"
              "SPS: simulation steps per second over about the last second\n"
              "cc: concentration change of the last step; a phase of a run ends below 1e-4\n"
              "Keys: Alt+X Run Exper., Alt+O Error, Alt+L Load, Alt+M Manip., Alt+T Start/Stop");
}

void SimulatorWindow::recordFrame()
{
    if (!thread)
        return;
    QImage cells;
    QImage concentrations;
    {
        std::lock_guard<std::mutex> cellLock(thread->cellThread()->mutex);
        cells = thread->cellThread()->image().copy();
    }
    {
        std::lock_guard<std::mutex> concentLock(thread->concentThread()->mutex);
        concentrations = thread->concentThread()->image().copy();
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    MovieEncoder::composeFrame(cells, concentrations, statusLabel->text()).save(&buffer, "PNG");
    movieFrames.append(png);
    movieFrameTimes.append(movieClock.elapsed());
}

void SimulatorWindow::cellsRectDrawed(QRect, Qt::MouseButton) {}
void SimulatorWindow::concentRectDrawed(QRect, Qt::MouseButton) {}
void SimulatorWindow::defreezeWorms() {}
void SimulatorWindow::translatorTest() {}
void SimulatorWindow::manipulationTest() {}
void SimulatorWindow::startStopMovie(bool start)
{
    if (start) {
        movieFrames.clear();
        movieFrameTimes.clear();
        recordingMovie = true;
        movieClock.start();
        recordFrame();
        updateRecordingIndicator();
        return;
    }
    recordingMovie = false;
    updateRecordingIndicator();
    const QList<QByteArray> frames = std::exchange(movieFrames, {});
    const QVector<qint64> times = std::exchange(movieFrameTimes, {});
    if (frames.isEmpty())
        return;
    QString path = chooseSaveFile(this, tr("Save movie"), QString(), tr("Movies (*.webm *.mp4 *.gif)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".gif");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    MovieEncoder encoder;
    // Played back at the pace the frames were shown.
    const QVector<int> paced = MovieEncoder::framesAtPace(times, movieFramesPerSecond, movieMaxPauseMs);
    QImage image = QImage::fromData(frames.first(), "PNG");
    int decoded = 0;
    bool ok = encoder.open(path, image.size(), movieFramesPerSecond, &error);
    for (int k = 0; ok && k < paced.size(); ++k) {
        if (paced.at(k) != decoded) {
            decoded = paced.at(k);
            image = QImage::fromData(frames.at(decoded), "PNG");
        }
        ok = encoder.addFrame(image, &error);
    }
    ok = ok && encoder.finish(&error);
    QApplication::restoreOverrideCursor();
    if (!ok)
        QMessageBox::critical(this, tr("Cannot save the movie"), error, QMessageBox::Ok);
}

void SimulatorWindow::updateRecordingIndicator()
{
    recordingLabel->setVisible(recordingMovie);
}

} // namespace Vermalia
