// The road from the simulator window's menu: "Edit experiment...", edits in
// the experiment form, storing, and "Run Exper." on the edited experiment.
#include "tests/gui/experiment/ExperimentFixture.h"
#include "tests/gui/simulator/SimulatorFixture.h"
#include "tests/support/ModalDialogWatcher.h"

#include "db/DB.h"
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
#include <QInputDialog>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QStringList>
#include <QtTest>

using namespace Vermalia;
using namespace Vermalia::test;

namespace {

const QString datasetPath = QStringLiteral("road.dat");

// The simulator test dataset with a publication and a species to choose.
bool writeRoadDataset()
{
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

class TestSimulatorMenu : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        useScratchSettings();
        QSettings().setValue(QStringLiteral("SimulatorWindow/speed"), CyclePacing::sliderMaximum);
        QVERIFY(writeRoadDataset());
    }

    void theMenuOffersTheEditorsAboveTheCommandRow()
    {
        OpenedModel opened(datasetPath);
        SimulatorWindow window(QStringLiteral("T"), opened.individual, opened.search, opened.db);
        QStringList texts;
        QStringList shortcuts;
        const QList<QAction*> menus = window.menuBar->actions();
        QCOMPARE(menus.size(), 1);
        QCOMPARE(menus.first()->text(), QStringLiteral("&Editors"));
        for (QAction* action : menus.first()->menu()->actions()) {
            texts << action->text();
            shortcuts << action->shortcut().toString();
        }
        QCOMPARE(texts, (QStringList{"Edit model...", "Edit experiment...", "Score result..."}));
        QCOMPARE(shortcuts, (QStringList{"Ctrl+M", "Ctrl+E", "Ctrl+R"}));
        QCOMPARE(window.layout()->menuBar(), static_cast<QWidget*>(window.menuBar));
        // The command row is still the first row of the layout.
        QVERIFY(window.layout()->itemAt(0)->layout());
        QCOMPARE(window.layout()->itemAt(0)->layout()->indexOf(window.testButton) >= 0, true);
    }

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

    void editStoreAndRunTheEditedExperiment()
    {
        OpenedModel opened(datasetPath);
        SimulatorWindow window(QStringLiteral("T"), opened.individual, opened.search, opened.db);
        window.show();
        QVERIFY(QTest::qWaitFor([&window] { return window.currentSimulator() != nullptr; }));
        Experiment* experiment = window.currentExperiment();
        QCOMPARE(experiment->name(), QStringLiteral("Cut"));
        const int experimentId = experiment->id();

        QStringList questions;
        ModalDialogWatcher watcher([&](QDialog* dialog) {
            if (auto* input = qobject_cast<QInputDialog*>(dialog)) {
                input->setTextValue(QStringLiteral("smed-bcat"));
                input->accept();
                return;
            }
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
                form->publicationCombo->setCurrentIndex(0);
                form->speciesCombo->setCurrentIndex(0);
                form->manipulationCombo->setCurrentIndex(form->manipulationCombo->findText(QStringLiteral("None")));
                form->rnaiWidget->newButton->click();
                // The stored set had no frequency; the new set observes the wild type after 21 days.
                ResultSetWidget* first = form->resultSetsWidget->resultSetWidgets().first();
                first->resultantWidgets().first()->frequencySpin->setValue(1.0);
                first->newButton->click();
                ResultSetWidget* added = form->resultSetsWidget->resultSetWidgets().last();
                added->numSpin->setValue(12);
                added->periodSpin->setValue(21.0);
                added->addMorphButton->click();
                added->resultantWidgets().first()->frequencySpin->setValue(1.0);
                form->formAccepted();
            });
        });
        window.editExperimentAction->trigger();
        QCOMPARE(watcher.handled(), 3);
        QCOMPARE(questions, QStringList{QStringLiteral("Store experiment|Do you want to store the changes of this "
                                                       "experiment in the database?")});
        QCOMPARE(window.currentExperiment(), experiment);

        // Everything is in the file, read back through a connection of its own.
        {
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
        QCOMPARE(window.currentSimulator()->experiment(), experiment);
        QTRY_COMPARE_WITH_TIMEOUT(window.statusText(), QStringLiteral("End"), 30000);
        QVERIFY(window.currentSimulator()->manipulated());
        QCOMPARE(window.currentSimulator()->experiment()->manipulation()->name(), QStringLiteral("None"));
    }

    void aRunningSimulationPausesForTheForm()
    {
        OpenedModel opened(datasetPath);
        SimulatorWindow window(QStringLiteral("T"), opened.individual, opened.search, opened.db);
        window.show();
        QVERIFY(QTest::qWaitFor([&window] { return window.currentSimulator() != nullptr; }));
        QTest::mouseClick(window.startButton, Qt::LeftButton);
        QVERIFY(window.isRunning());
        bool runningDuringForm = true;
        ModalDialogWatcher watcher([&](QDialog* dialog) {
            runningDuringForm = window.isRunning();
            dialog->reject();
        });
        window.editExperimentAction->trigger();
        QCOMPARE(watcher.handled(), 1);
        QVERIFY(!runningDuringForm);
        QCOMPARE(window.statusText(), QStringLiteral("Paused"));
    }
};

QTEST_MAIN(TestSimulatorMenu)
#include "tst_simulatormenu.moc"
