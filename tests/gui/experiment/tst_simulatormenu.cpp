// The road from the simulator window's menu: "Edit experiment...", edits in
// the experiment form, storing, and "Run Exper." on the edited experiment.
#include "tests/gui/experiment/ExperimentFixture.h"
#include "tests/gui/simulator/SimulatorFixture.h"
#include "tests/support/ModalDialogWatcher.h"

#include "db/DB.h"
#include "db/LogFile.h"
#include "gui/experiment/ExperimentForm.h"
#include "gui/experiment/ExperimentRNAiWidget.h"
#include "gui/experiment/NoWheelWidgets.h"
#include "gui/experiment/ResultSetWidget.h"
#include "gui/experiment/ResultSetsWidget.h"
#include "gui/experiment/ResultantMorphologyWidget.h"
#include "gui/simulator/CyclePacing.h"
#include "gui/simulator/SimulatorWindow.h"
#include "records/Experiment.h"
#include "records/ExperimentRNAi.h"
#include "records/Manipulation.h"
#include "records/Morphology.h"
#include "records/Publication.h"
#include "records/RNAi.h"
#include "records/ResultSet.h"
#include "records/ResultantMorphology.h"
#include "records/Species.h"
#include "sim/Simulator.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSqlQuery>
#include <QStringList>
#include <QRegularExpression>
#include <QtTest>

using namespace Vermalia;
using namespace Vermalia::test;

namespace {

// The path is relative, so the file lands in the working directory of the test. init() writes the
// dataset again before each test, because the tests here store changes in it.
const QString datasetPath = QStringLiteral("road.dat");

// The simulator test dataset with a publication and a species to choose.
bool writeRoadDataset()
{
    // The file is written first and then opened through a connection of its own to add the two
    // records. That connection is a local and ends with the function, before a test opens the
    // dataset. A submit() result above 0 counts as success, and a failed publication means the
    // species is not tried.
    if (!writeSimulatorDataset(datasetPath, SimulatorDatasetParams()))
        return false;
    DB db;
    if (db.open(datasetPath) != DB::Opened)
        return false;
    Publication publication;
    publication.setTitle(QStringLiteral("Head regeneration"));
    publication.setUrl(QStringLiteral("https://example.org/head"));
    Species species;
    species.setName(QStringLiteral("Schmidtea mediterranea"));
    return publication.submit(&db) > 0 && species.submit(&db) > 0;
}

} // namespace

// Each test opens the dataset through its own OpenedModel and builds a SimulatorWindow on it.
// Triggering the edit action returns only when the experiment form has closed, so the tests that
// open it set up a ModalDialogWatcher first, whose callback plays the user. What the callback saw
// is kept in locals and compared after the trigger.
class TestSimulatorMenu : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        useScratchSettings();
        // Written after the switch to scratch settings, so it does not touch the user's own, and
        // before a test builds its window. The top speed helps the full run below to end within
        // its time limit.
        QSettings().setValue(QStringLiteral("SimulatorWindow/speed"), CyclePacing::sliderMaximum);
        QVERIFY(writeRoadDataset());
    }

    void theMenuOffersTheEditorsAboveTheCommandRow()
    {
        OpenedModel opened(datasetPath);
        SimulatorWindow window(QStringLiteral("T"), opened.individual, opened.search, opened.db);
        QStringList texts;
        QStringList shortcuts;
        // Taken as a list because the order of the menus is part of the check.
        const QList<QAction*> menus = window.menuBar->actions();
        // The editors, their neighbour with the report, then the simulation's
        // options.
        QCOMPARE(menus.size(), 3);
        QCOMPARE(menus.first()->text(), QStringLiteral("&Editors"));
        QCOMPARE(menus.at(1)->text(), QStringLiteral("&Results"));
        QStringList results;
        // The suffix puts the text and the checkable state into one string, so a single comparison
        // covers both for each entry, as in "Record movie (checkable)".
        for (QAction* action : menus.at(1)->menu()->actions())
            results << action->text() + (action->isCheckable() ? QStringLiteral(" (checkable)") : QString());
        QCOMPARE(results, (QStringList{"Save all predictions...", "Record movie (checkable)"}));
        // The last menu holds the checkable "Fast mode" entry alone.
        QCOMPARE(menus.last()->text(), QStringLiteral("&Simulation"));
        QCOMPARE(menus.last()->menu()->actions().size(), 1);
        QVERIFY(menus.last()->menu()->actions().first()->isCheckable());
        // Texts and shortcuts are filled in the same pass, so equal positions in the two expected
        // lists belong to the same entry.
        for (QAction* action : menus.first()->menu()->actions()) {
            texts << action->text();
            shortcuts << action->shortcut().toString();
        }
        QCOMPARE(texts, (QStringList{"Edit model...", "Edit experiment...", "Score result..."}));
        QCOMPARE(shortcuts, (QStringList{"Ctrl+M", "Ctrl+E", "Ctrl+R"}));
        // The layout returns its menu bar as a QWidget pointer, and QCOMPARE wants the same type
        // on both sides, hence the cast.
        QCOMPARE(window.layout()->menuBar(), static_cast<QWidget*>(window.menuBar));
        // The command row is still the first row of the layout.
        QVERIFY(window.layout()->itemAt(0)->layout());
        // indexOf() gives -1 for a widget that is not in the layout. A menu bar set on a layout is
        // not one of its items, so item 0 is still the command row.
        QCOMPARE(window.layout()->itemAt(0)->layout()->indexOf(window.testButton) >= 0, true);
    }

    // The names of all dialogs are collected, so a question after the cancel would show up as a
    // second entry in the list.
    void aCancelledFormAsksNothing()
    {
        OpenedModel opened(datasetPath);
        SimulatorWindow window(QStringLiteral("T"), opened.individual, opened.search, opened.db);
        QStringList seen;
        ModalDialogWatcher watcher([&seen](QDialog* dialog) {
            seen << dialog->metaObject()->className();
            dialog->reject();
        });
        window.editExperimentAction->trigger();
        QCOMPARE(seen, QStringList{QStringLiteral("Vermalia::ExperimentForm")});
    }

    // A rename, an RNAi, a manipulation and a blank result set, then Cancel:
    // the experiment is as it was, and so is the next form.
    void cancelledEditsAreThrownAway()
    {
        OpenedModel opened(datasetPath);
        SimulatorWindow window(QStringLiteral("T"), opened.individual, opened.search, opened.db);
        window.show();
        // The simulator need not exist as soon as show() returns, so the test lets events run
        // until it does.
        QVERIFY(QTest::qWaitFor([&window] { return window.currentSimulator() != nullptr; }));
        Experiment* experiment = window.currentExperiment();
        // These are copies taken before the form opens. The experiment object itself is the same
        // before and after, so comparing it later with itself would show nothing.
        const QString manipulation = experiment->manipulation()->name();
        const int rnais = experiment->rnaiTreatments().size();
        const int sets = experiment->resultSets().size();
        const int firstSet = experiment->resultSets().first()->id();
        int forms = 0;
        ModalDialogWatcher watcher([&](QDialog* dialog) {
            // Adding an RNAi asks for its name in an input dialog, which the same watcher answers
            // while the form is still open.
            if (auto* input = qobject_cast<QInputDialog*>(dialog)) {
                input->setTextValue(QStringLiteral("smed-apc-1"));
                input->accept();
                return;
            }
            auto* form = qobject_cast<ExperimentForm*>(dialog);
            if (!form) {
                dialog->reject();
                return;
            }
            ++forms;
            // The zero timer fires in the event loop of the open form. With the form as context
            // object, the call is dropped if the form is destroyed first.
            QTimer::singleShot(0, form, [form] {
                form->nameEdit->setText(QStringLiteral("Renamed"));
                form->manipulationCombo->setCurrentIndex(form->manipulationCombo->findText(QStringLiteral("None")));
                form->rnaiWidget->newButton->click();
                form->resultSetsWidget->resultSetWidgets().first()->newButton->click();
                // Rejecting comes last, when the name, the manipulation, the RNAi and the result
                // sets have all been changed, so each of them has something to undo.
                form->reject();
            });
        });
        window.editExperimentAction->trigger();
        QCOMPARE(forms, 1);
        // The window must go on with the same object, put back to its former state, as other parts
        // may hold the pointer.
        QCOMPARE(window.currentExperiment(), experiment);
        QCOMPARE(experiment->name(), QStringLiteral("Cut"));
        QCOMPARE(window.experimentCombo->currentText(), QStringLiteral("Cut"));
        QCOMPARE(experiment->manipulation()->name(), manipulation);
        QCOMPARE(experiment->rnaiTreatments().size(), rnais);
        QCOMPARE(experiment->resultSets().size(), sets);
        // The count alone would not notice an exchange; the id shows that the first set is still
        // the stored one.
        QCOMPARE(experiment->resultSets().first()->id(), firstSet);
    }

    void editStoreAndRunTheEditedExperiment()
    {
        OpenedModel opened(datasetPath);
        SimulatorWindow window(QStringLiteral("T"), opened.individual, opened.search, opened.db);
        window.show();
        QVERIFY(QTest::qWaitFor([&window] { return window.currentSimulator() != nullptr; }));
        Experiment* experiment = window.currentExperiment();
        QCOMPARE(experiment->name(), QStringLiteral("Cut"));
        // Kept so that the experiment can be loaded again by id through another connection.
        const int experimentId = experiment->id();

        QStringList questions;
        ModalDialogWatcher watcher([&](QDialog* dialog) {
            if (auto* input = qobject_cast<QInputDialog*>(dialog)) {
                input->setTextValue(QStringLiteral("smed-bcat"));
                input->accept();
                return;
            }
            // Each box is noted as "title|text" before it is answered: Yes to a question, Ok to
            // anything else. A validation warning would therefore appear in the list as an extra
            // entry.
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                questions << box->windowTitle() + QLatin1Char('|') + box->text();
                box->button(box->icon() == QMessageBox::Question ? QMessageBox::Yes : QMessageBox::Ok)->click();
                return;
            }
            auto* form = qobject_cast<ExperimentForm*>(dialog);
            if (!form) {
                dialog->reject();
                return;
            }
            // Later, outside the watcher's own call, so that the dialogs the
            // form opens are answered too.
            QTimer::singleShot(0, form, [form] {
                // Index 0 picks the publication and the species added by writeRoadDataset(); the
                // titles read back below confirm the choice.
                form->publicationCombo->setCurrentIndex(0);
                form->speciesCombo->setCurrentIndex(0);
                form->manipulationCombo->setCurrentIndex(form->manipulationCombo->findText(QStringLiteral("None")));
                form->rnaiWidget->newButton->click();
                // The stored set had no frequency; the new set observes the wild type after 21 days.
                ResultSetWidget* first = form->resultSetsWidget->resultSetWidgets().first();
                // Without this the first set would not sum to 1, and validation would stop the
                // form before the question about storing.
                first->resultantWidgets().first()->frequencySpin->setValue(1.0);
                first->newButton->click();
                ResultSetWidget* added = form->resultSetsWidget->resultSetWidgets().last();
                added->numSpin->setValue(12);
                added->periodSpin->setValue(21.0);
                // The added entry starts on the wild type, so only its frequency has to be set; a
                // single entry needs 1.0 to make the sum.
                added->addMorphButton->click();
                added->resultantWidgets().first()->frequencySpin->setValue(1.0);
                form->formAccepted();
            });
        });
        window.editExperimentAction->trigger();
        // The three are the form, the input dialog for the RNAi name and the question about
        // storing.
        QCOMPARE(watcher.handled(), 3);
        QCOMPARE(questions, QStringList{QStringLiteral("Store experiment|Do you want to store the changes of this "
                                                       "experiment in the database?")});
        QCOMPARE(window.currentExperiment(), experiment);

        // Everything is in the file, read back through a connection of its own.
        {
            // A second connection reads what was really written, independent of the objects the
            // window and the form hold in memory.
            DB db;
            QCOMPARE(db.open(datasetPath), int(DB::Opened));
            Experiment stored(experimentId, &db);
            QCOMPARE(stored.name(), QStringLiteral("Cut"));
            QCOMPARE(stored.manipulation()->name(), QStringLiteral("None"));
            QCOMPARE(stored.publication()->title(), QStringLiteral("Head regeneration"));
            QCOMPARE(stored.species()->name(), QStringLiteral("Schmidtea mediterranea"));
            QCOMPARE(stored.rnaiTreatments().size(), 1);
            QCOMPARE(stored.rnaiTreatments().first()->rnai()->name(), QStringLiteral("smed-bcat"));
            QCOMPARE(stored.resultSets().size(), 2);
            // The new set has period 21 and is the last of the two; the first is the stored set,
            // whose corrected frequency is checked at the end of the block.
            const ResultSet* second = stored.resultSets().last();
            QCOMPARE(second->num(), 12);
            QCOMPARE(second->regenPeriod(), 21.0);
            QCOMPARE(second->resultantMorphologies().size(), 1);
            QCOMPARE(second->resultantMorphologies().first()->frequency(), 1.0);
            QCOMPARE(second->resultantMorphologies().first()->morphology()->id(), 1);
            QCOMPARE(stored.resultSets().first()->resultantMorphologies().first()->frequency(), 1.0);
        }

        // "Run Exper." simulates the edited experiment to its end.
        QTest::mouseClick(window.testButton, Qt::LeftButton);
        // Same pointer as before the edit: the run uses the object that the form changed, without
        // the window being opened again.
        QCOMPARE(window.currentSimulator()->experiment(), experiment);
        // The run goes on in the event loop, so the status is polled for up to 30 seconds and not
        // read once.
        QTRY_COMPARE_WITH_TIMEOUT(window.statusText(), QStringLiteral("End"), 30000);
        // The manipulation step counts as done even though the chosen manipulation is "None".
        QVERIFY(window.currentSimulator()->manipulated());
        QCOMPARE(window.currentSimulator()->experiment()->manipulation()->name(), QStringLiteral("None"));
    }

    void aFailedStoreNamesTheReasonAndTheNamesAgree()
    {
        OpenedModel opened(datasetPath);
        SimulatorWindow window(QStringLiteral("T"), opened.individual, opened.search, opened.db);
        window.show();
        QVERIFY(QTest::qWaitFor([&window] { return window.currentSimulator() != nullptr; }));
        // Every write of the connection fails from here on.
        opened.db->exec(QStringLiteral("PRAGMA query_only = ON"));

        // Here the whole box is recorded, not just its title and text as one string, because the
        // second one is examined in detail.
        QList<SeenMessageBox> boxes;
        ModalDialogWatcher watcher([&](QDialog* dialog) {
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                boxes.append({box->windowTitle(), box->text(), box->icon(), box->textFormat()});
                box->button(box->icon() == QMessageBox::Question ? QMessageBox::Yes : QMessageBox::Ok)->click();
                return;
            }
            auto* form = qobject_cast<ExperimentForm*>(dialog);
            if (!form) {
                dialog->reject();
                return;
            }
            QTimer::singleShot(0, form, [form] {
                // The fields are filled in so that validation passes and the form gets as far as
                // writing; the rename is the edit whose fate is checked at the end.
                form->publicationCombo->setCurrentIndex(0);
                form->speciesCombo->setCurrentIndex(0);
                form->resultSetsWidget->resultSetWidgets().first()->resultantWidgets().first()->frequencySpin->setValue(1.0);
                form->nameEdit->setText(QStringLiteral("Renamed"));
                form->formAccepted();
            });
        });
        window.editExperimentAction->trigger();
        // Box 0 is the question about storing, answered with Yes; box 1 reports the failure.
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes.at(1).title, QStringLiteral("Cannot store experiment"));
        const QString logPath = LogFile::path();
        QVERIFY(!logPath.isEmpty());
        // The box names the database's reason, the log and what became of the edits.
        const QRegularExpression text(QStringLiteral("^The experiment could not be stored in the database: (.+)\\. "
                                                     "The error is written to the log file (.+)\\. "
                                                     "The changes stay in this window until it closes\\.$"));
        // The pattern is anchored at both ends, so the whole text has to fit. Capture 1 is the
        // database's reason and capture 2 the path of the log file.
        const QRegularExpressionMatch match = text.match(boxes.at(1).text);
        QVERIFY2(match.hasMatch(), qPrintable(boxes.at(1).text));
        // Several spellings are accepted because the wording comes from the database and not from
        // this program. On failure the captured reason is printed.
        QVERIFY2(match.captured(1).contains(QStringLiteral("readonly"), Qt::CaseInsensitive)
                     || match.captured(1).contains(QStringLiteral("read-only"), Qt::CaseInsensitive)
                     || match.captured(1).contains(QStringLiteral("query_only"), Qt::CaseInsensitive),
                 qPrintable(match.captured(1)));
        // The box shows the path with the separators of the platform, so the expected path is
        // converted in the same way.
        QCOMPARE(match.captured(2), QDir::toNativeSeparators(logPath));
        QFile logFile(logPath);
        QVERIFY(logFile.open(QIODevice::ReadOnly));
        // The message promises an entry in the log, so the file itself is read to see that the
        // failed submit left one.
        QVERIFY(logFile.readAll().contains("DBElementData:endSubmit: error"));
        // The combo box shows the name the editor holds, which the window uses.
        QCOMPARE(window.currentExperiment()->name(), QStringLiteral("Renamed"));
        // Unlike after Cancel, where the name goes back to "Cut", a failed store keeps the edits
        // in memory, and the combo box has to follow the record.
        QCOMPARE(window.experimentCombo->currentText(), QStringLiteral("Renamed"));
    }

    void aRunningSimulationPausesForTheForm()
    {
        OpenedModel opened(datasetPath);
        SimulatorWindow window(QStringLiteral("T"), opened.individual, opened.search, opened.db);
        window.show();
        QVERIFY(QTest::qWaitFor([&window] { return window.currentSimulator() != nullptr; }));
        QTest::mouseClick(window.startButton, Qt::LeftButton);
        QVERIFY(window.isRunning());
        // Starts as true, so the test fails if the watcher is never called and the value is never
        // sampled.
        bool runningDuringForm = true;
        ModalDialogWatcher watcher([&](QDialog* dialog) {
            // The state has to be read while the dialog is open; after the trigger returns it
            // would no longer show whether the pause came before the form.
            runningDuringForm = window.isRunning();
            dialog->reject();
        });
        window.editExperimentAction->trigger();
        QCOMPARE(watcher.handled(), 1);
        QVERIFY(!runningDuringForm);
        // Closing the form does not resume the run: the window still says "Paused" afterwards.
        QCOMPARE(window.statusText(), QStringLiteral("Paused"));
    }
};

QTEST_MAIN(TestSimulatorMenu)
#include "tst_simulatormenu.moc"
