#pragma once

// The window owns its simulator, the worker thread (which owns the renderers),
// the target worm, the drug and RNAi copies and the model form; the database,
// the individual and the search are the caller's (runSimulator owns them for
// a gallery run). Everything here runs on the GUI thread; the simulation is
// changed only while the worker is paused or parked between cycles.

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QRect>
#include <QString>
#include <QTimer>

#include <memory>
#include "gui/simulator/CyclePacing.h"

class QAction;
class QComboBox;
class QLabel;
class QMenuBar;
class QPushButton;
class QSlider;
class QWheelEvent;

namespace Vermalia {

class BackgroundTask;
class ConcentPlotWidget;
class Evaluator;
class PredictionReport;
class DB;
class Drug;
class Experiment;
class ExperimentRun;
class ImageView;
class Individual;
class Model;
class ModelForm;
class NetworkPicture;
class RNAi;
class Search;
class SimParams;
class Simulator;
class SimulatorThread;
class Worm;
class ZoomGraphicsView;

// The working surface for one model: simulates the worms of one experiment of
// the model's search under its network, shows the network picture, the cell
// and concentration images and the concentration plots, runs experiments
// phase by phase and computes the model's error.
class SimulatorWindow : public QDialog
{
    Q_OBJECT

public:
    // Loads Individual 1 and Search 1 of db, runs the window modally, then
    // deletes the window, the individual, the search and db, in that order.
    static void runSimulator(const QString& name, DB* db, QWidget* parent);

    // None of the four objects is owned. The first load is posted to the
    // event loop.
    SimulatorWindow(const QString& name, Individual* individual, Search* search, DB* db,
                    QWidget* parent = nullptr);
    ~SimulatorWindow() override;

    // The simulator's result worm once manipulated, otherwise its first worm;
    // null before the first load and for an experiment without a piece.
    Worm* displayedWorm() const;

    DB* database() const { return db; }
    Individual* currentIndividual() const { return individual; }
    Search* currentSearch() const { return search; }
    Model* currentModel() const { return model; }
    SimParams* currentSimParams() const { return simParams; }
    Experiment* currentExperiment() const { return experiment; }
    // The current simulation and its worker; null before the first load.
    Simulator* currentSimulator() const { return simulator; }
    SimulatorThread* currentThread() const { return thread; }
    // The experiment's result as a worm; null when it has none.
    Worm* currentTargetWorm() const { return targetWorm; }
    const QList<Drug*>& searchDrugs() const { return drugs; }
    const QList<RNAi*>& searchRnais() const { return rnais; }
    bool isRunning() const { return running; }
    bool isExperimentRun() const { return experimentRun != nullptr; }
    // The first item of the status line ("Loaded", a phase name, ...).
    const QString& statusText() const { return status; }
    // Steps left in the phase of a "Run Exper." (0 outside one).
    int remaining() const;
    // Why the model cannot be simulated; empty when it compiled.
    const QString& compileProblem() const { return problem; }
    // The evaluation or report running beside the window; null when none.
    BackgroundTask* backgroundTask() const { return task.get(); }
    // Stops that work without showing anything; nothing when none runs.
    void cancelBackgroundTask();
    // Frames recorded since "Record movie" was checked.
    int recordedFrames() const { return movieFrames.size(); }
    // When each recorded frame was shown, in ms from the recording's start.
    QVector<qint64> recordedFrameTimes() const { return movieFrameTimes; }
    // Movies play at this rate; a pause in the recording counts at most
    // movieMaxPauseMs.
    static constexpr int movieFramesPerSecond = 25;
    static constexpr qint64 movieMaxPauseMs = 1000;

    // The status line: "%1 - Dist=%2 t=%3 s=%4 SPS=%5 cc=%6"; a missing
    // distance (no target or no displayed worm) reads "none" (formatStatusLine).
    static QString statusLine(const QString& status, const double* distance, double time, int steps,
                              double sps, double change);

    QComboBox* experimentCombo;
    QPushButton* testButton;
    QPushButton* errorButton;
    QPushButton* loadButton;
    QPushButton* manipButton;
    QPushButton* startButton;
    ZoomGraphicsView* networkView;
    // In the network view's context menu: the picture in a window of its own.
    QAction* showLargerAction;
    // The Model panel's picture, in networkView's scene.
    NetworkPicture* networkPicture = nullptr;
    ImageView* cellsView;
    ImageView* concentView;
    ConcentPlotWidget* plots;
    QLabel* statusLabel;
    // Beside the status line: what the shown run did unlike a whole run
    // (a cut before the worm settled).
    QLabel* noteLabel;
    // Shown while a movie is recorded.
    QLabel* recordingLabel;
    QLabel* speedLabel;
    QSlider* speedSlider;
    // The editors' menu above the command row: "Edit model...",
    // "Edit experiment..." and "Score result...".
    QMenuBar* menuBar;
    QAction* editModelAction;
    QAction* editExperimentAction;
    QAction* scoreResultAction;
    // "Fast mode" in the "Simulation" menu, checkable, off by default: the
    // networks of the next Load and of Error use the vectorised Hill terms.
    QAction* fastModeAction;
    // The "&Results" menu: "Save all predictions..." and the checkable
    // "Record movie".
    QAction* saveAllPredictionsAction;
    QAction* recordMovieAction;

public slots:
    void loadWorms();
    void manipulateWorms();
    void startStopSim();
    void testModel();
    void calcError();
    void experimentComboChanged(int index);
    void speedSliderChanged(int value);
    void concentWheeled(QWheelEvent* event);
    void concentLineHMoved();
    void concentLineVMoved();
    void simCycleDone(double change);
    void simNextCycle();
    // The model form changed the model: a model that did not compile is
    // loaded again, so that the window comes back once it does.
    void modelEdited();
    // Opens the model form (created on first use, kept, not modal). The form
    // edits the window's model in place, so that the window follows every
    // edit; the model as it was when the form opened is kept aside and put
    // back when the form is cancelled (modelEditCancelled).
    void editModel();
    void modelEditCancelled();
    // Runs the experiment form on the current experiment (pausing a running
    // simulation first); once it is accepted, asks whether to store it.
    void editExperiment();
    // Compares the displayed worm with the experiment's first result.
    void scoreResult();

    // Declared for the window's controls; they have no effect.
    void cellsRectDrawed(QRect rect, Qt::MouseButton button);
    void concentRectDrawed(QRect rect, Qt::MouseButton button);
    void defreezeWorms();
    void translatorTest();
    void manipulationTest();
    // While start is true every frame the window shows (both images and the
    // status line) is recorded; once it is false the user picks a file and
    // the frames are encoded into it (".webm", ".mp4" or ".gif").
    void startStopMovie(bool start);
    // Writes the prediction report of the model into a folder the user
    // picks, computed off the GUI thread with a progress dialog and Cancel.
    void saveAllPredictions();

private:
    void buildLayout(const QString& name);
    void buildMenu();
    void readSettings();
    void writeSettings();
    // Handles the cycle the worker reported last, while it is parked or ended.
    void handleCycle(double change);
    void wakeWorker();
    // Moves a cross line that misses the displayed worm to its middle.
    void keepLinesOnWorm();
    // What the status line's fields mean (its tooltip).
    static QString statusFieldsHelp();
    void updateRecordingIndicator();
    // Follows the run's phase in the status; ends the run once it is over.
    void followRun(double sps, double change);
    void updateStatusLine(double sps, double change);
    void load(bool reportRefusal);
    void updateCommandStates();
    void startThread();
    void deleteSimulation();
    // Closing: asks first while a "Run Exper.", a recording or a background
    // computation is in progress.
    void done(int result) override;
    // True when no background computation runs, or the user agreed to stop it.
    bool mayStopBackgroundTask();
    void evaluationFinished();
    void reportFinished();

    DB* db;
    Individual* individual;
    Experiment* experiment = nullptr;
    Model* model = nullptr;
    Search* search;
    SimParams* simParams = nullptr;
    Simulator* simulator = nullptr;
    SimulatorThread* thread = nullptr;
    Worm* targetWorm = nullptr;
    QList<Drug*> drugs;
    QList<RNAi*> rnais;
    ModelForm* modelForm = nullptr;
    // The model as it was when the model form was last opened.
    std::unique_ptr<Model> modelBeforeEdit;
    bool running = false;
    QElapsedTimer cycleTimer;
    // Restarted whenever the worker is woken: a frame's length counts from it.
    QElapsedTimer wakeClock;
    // Delays the next cycle at speeds below one step per frame.
    QTimer pacingTimer;
    QString status;
    // The phase walk of a "Run Exper." (null outside one); drives simulator.
    std::unique_ptr<ExperimentRun> experimentRun;
    // The carry of slow speeds between cycles (CyclePacing::Decision::carry).
    int pacingCarry = 0;
    QString problem;
    CyclePacing::SpsAverage spsAverage;
    double lastSps = 0.0;
    double lastChange = 0.0;
    // The work beside the window and what it works on.
    std::unique_ptr<BackgroundTask> task;
    std::unique_ptr<Evaluator> evaluator;
    std::unique_ptr<Model> evaluatedModel;
    double evaluatedError = 0.0;
    QElapsedTimer evaluationClock;
    // The dataset's validation experiments while a report is made (null when
    // it has none); declared first, so the report goes before them.
    std::unique_ptr<Search> reportValidation;
    std::unique_ptr<PredictionReport> report;
    QString reportFolder;
    QString reportError;
    bool reportEvaluated = false;
    // The recorded frames, PNG-compressed.
    QList<QByteArray> movieFrames;
    QVector<qint64> movieFrameTimes;
    // Said after the status until the next run or load.
    QString runNote;
    QElapsedTimer movieClock;
    bool recordingMovie = false;
    void recordFrame();
};

} // namespace Vermalia
