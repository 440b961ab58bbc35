/*
 * Drives an experiment's drug and RNAi tables as a user would and checks that edits reach the
 * in-memory treatments, and that new or renamed records reach the database. A fresh fixture is
 * built and the experiment loaded from it before every test run, so a test may freely change or
 * delete stored rows. The test then builds a widget, works its buttons, cells and combos, and
 * compares table, treatments and stored rows. A click that opens a modal dialog does not return
 * until the dialog closes, so the object answering it has to exist before the click.
 */
#include "tests/gui/experiment/ExperimentFixture.h"
#include "tests/support/ModalDialogWatcher.h"

#include "db/DB.h"
#include "gui/experiment/ExperimentDrugsWidget.h"
#include "gui/experiment/ExperimentRNAiWidget.h"
#include "records/Drug.h"
#include "records/Experiment.h"
#include "records/ExperimentDrug.h"
#include "records/ExperimentRNAi.h"
#include "records/RNAi.h"

#include <QComboBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QPushButton>
#include <QSqlQuery>
#include <QStringList>
#include <QTableWidget>
#include <QtTest>

using namespace Vermalia;
using namespace Vermalia::test;

namespace {

// Answers every name dialog with the next text (accepting), then closes boxes.
struct NameAnswers
{
    explicit NameAnswers(QStringList texts_)
        : texts(std::move(texts_))
        , watcher([this](QDialog* dialog) {
            // A box's title is kept for the test to compare, then Ok closes it so that the code
            // that opened it can go on, for instance to ask for another name.
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                boxes << box->windowTitle();
                box->done(QMessageBox::Ok);
                return;
            }
            auto* input = qobject_cast<QInputDialog*>(dialog);
            // With the answers used up, or with a dialog of another kind, rejecting ends the
            // dialog's own event loop; left open, it would keep the click from returning.
            if (!input || texts.isEmpty()) {
                dialog->reject();
                return;
            }
            input->setTextValue(texts.takeFirst());
            input->accept();
        })
    {
    }
    QStringList texts;
    QStringList boxes;
    // Declared last so that both lists exist before the watcher can call back, and are destroyed
    // only after it is gone.
    ModalDialogWatcher watcher;
};

// Reads the name shown in each row, top to bottom. Column 0 of each row must hold a combo box, as
// the cast result is used directly.
QStringList comboTexts(QTableWidget* table)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts << qobject_cast<QComboBox*>(table->cellWidget(row, 0))->currentText();
    return texts;
}

} // namespace

class TestTreatmentTables : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        useScratchSettings();
        fixture = std::make_unique<ExperimentFixture>();
        QVERIFY(fixture->ok);
        experiment = std::make_unique<Experiment>(fixture->experimentId, fixture->db.get());
    }
    void cleanup()
    {
        // The experiment was given the fixture's raw database pointer, so it goes first.
        experiment.reset();
        fixture.reset();
    }

    void drugRowsShowTheTreatments()
    {
        ExperimentDrugsWidget drugs(experiment.get(), fixture->db.get());
        QCOMPARE(drugs.title(), QStringLiteral("Drugs"));
        QCOMPARE(drugs.table->rowCount(), 1);
        QCOMPARE(comboTexts(drugs.table), QStringList{QStringLiteral("Alpha")});
        QCOMPARE(drugs.table->item(0, 1)->data(Qt::DisplayRole).toDouble(), 1.0);
        QCOMPARE(drugs.table->item(0, 2)->data(Qt::DisplayRole).toDouble(), 3.0);
        QCOMPARE(drugs.table->columnWidth(0), 120);
        QCOMPARE(drugs.table->columnWidth(2), 50);
        // The headers' texts fit their columns.
        const QFontMetrics header(drugs.table->horizontalHeader()->font());
        for (int column = 0; column < 3; ++column) {
            const QString text = drugs.table->horizontalHeaderItem(column)->text();
            // Asks for 6 pixels beyond the text: the 50-pixel column 2 can take a header of up to
            // 44.
            QVERIFY2(header.horizontalAdvance(text) + 6 <= drugs.table->columnWidth(column),
                     qPrintable(QStringLiteral("%1: %2").arg(text).arg(header.horizontalAdvance(text))));
        }
        QVERIFY(drugs.table->isSortingEnabled());

        // Editing the cells and the combo box changes the treatment at once.
        drugs.table->item(0, 1)->setData(Qt::DisplayRole, 2.5);
        // No event loop runs between these edits and the comparisons, so the table has to pass a
        // new value on synchronously.
        drugs.table->item(0, 2)->setData(Qt::DisplayRole, 4.0);
        ExperimentDrug* treatment = experiment->drugTreatments().first();
        QCOMPARE(treatment->startTime(), 2.5);
        QCOMPARE(treatment->endTime(), 4.0);
        const Drug* before = treatment->drug();
        // -1 is the index a QComboBox gives when nothing is chosen; the treatment must keep its
        // drug then.
        drugs.comboChanged(-1);
        QCOMPARE(treatment->drug(), before);
        drugs.comboOfRow(0)->setCurrentIndex(1);
        QCOMPARE(treatment->drug()->name(), QStringLiteral("Beta"));
    }

    void addAndRemoveDrugs()
    {
        ExperimentDrugsWidget drugs(experiment.get(), fixture->db.get());
        drugs.addButton->click();
        QCOMPARE(experiment->drugTreatments().size(), 2);
        ExperimentDrug* added = experiment->drugTreatments().last();
        QCOMPARE(added->drug()->name(), QStringLiteral("Alpha"));
        QCOMPARE(added->startTime(), 0.0);
        QCOMPARE(drugs.table->currentRow(), 1);
        // The new treatment reports a start of 0.0, yet its cell is blank rather than showing 0.
        QVERIFY(drugs.table->item(1, 1)->text().isEmpty());
        drugs.table->item(1, 2)->setText(QStringLiteral("6"));
        QCOMPARE(added->endTime(), 6.0);

        // Removal acts on the current row, which after adding is row 1. Moving to row 0 makes the
        // old treatment go, and the added one must then be found at row 0.
        drugs.table->setCurrentCell(0, 1);
        drugs.removeButton->click();
        QCOMPARE(drugs.table->rowCount(), 1);
        QCOMPARE(experiment->drugTreatments().size(), 1);
        QCOMPARE(experiment->drugTreatments().first(), added);
        QCOMPARE(drugs.treatmentOfRow(0), added);
    }

    void typingAfterAddFillsTheNewRow()
    {
        ExperimentDrugsWidget drugs(experiment.get(), fixture->db.get());
        drugs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&drugs));
        drugs.addButton->setFocus();
        // The click has to move the focus from the button into the new cell's editor; otherwise
        // the keys sent below would go to the button.
        QTest::mouseClick(drugs.addButton, Qt::LeftButton);
        ExperimentDrug* added = experiment->drugTreatments().last();
        // The new row's start is being edited: the digits land there, and
        // Return ends the edit instead of pressing a button.
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus && focus != drugs.addButton && focus != drugs.removeButton);
        QTest::keyClicks(focus, QStringLiteral("3"));
        QTest::keyClick(focus, Qt::Key_Return);
        // The editor commits from the event loop once it has seen the key.
        QTRY_COMPARE(added->startTime(), 3.0);
        QCOMPARE(experiment->drugTreatments().size(), 2);
    }

    // init runs for each of these rows, so the second starts with stored records again although
    // the first deletes some.
    void addWithoutAnyDrugWarns_data()
    {
        QTest::addColumn<bool>("rnai");
        QTest::newRow("drugs") << false;
        QTest::newRow("RNAi") << true;
    }
    void addWithoutAnyDrugWarns()
    {
        QFETCH(bool, rnai);
        Experiment empty;
        const QString records = rnai ? QStringLiteral("RNAi") : QStringLiteral("Drug");
        // Treatments are deleted before the records they use: ExperimentDrug then Drug, or
        // ExperimentRNAi then RNAi.
        for (const QString& sql : {QStringLiteral("DELETE FROM Experiment") + records, QStringLiteral("DELETE FROM ") + records}) {
            std::unique_ptr<QSqlQuery> q(fixture->db->exec(sql));
            QVERIFY2(q->isActive(), qPrintable(sql));
        }
        MessageBoxCatcher catcher;
        if (rnai) {
            ExperimentRNAiWidget table(&empty, fixture->db.get());
            table.addButton->click();
            QCOMPARE(table.table->rowCount(), 0);
        } else {
            ExperimentDrugsWidget table(&empty, fixture->db.get());
            table.addButton->click();
            QCOMPARE(table.table->rowCount(), 0);
        }
        QVERIFY(empty.drugTreatments().isEmpty() && empty.rnaiTreatments().isEmpty());
        QCOMPARE(catcher.boxes().size(), 1);
        if (rnai) {
            QCOMPARE(catcher.boxes().first().title, QStringLiteral("No RNAis found in the database"));
            QCOMPARE(catcher.boxes().first().text,
                     QStringLiteral("The database contains no RNAi. Please, create a new RNAi first."));
        } else {
            QCOMPARE(catcher.boxes().first().title, QStringLiteral("No drugs found in the database"));
            QCOMPARE(catcher.boxes().first().text,
                     QStringLiteral("The database contains no drugs. Please, create a new drug first."));
        }
    }

    void anEmptyDrugNameCreatesNothing()
    {
        ExperimentDrugsWidget drugs(experiment.get(), fixture->db.get());
        // An empty string is still one entry in the list, so the dialog is accepted with no name
        // instead of being rejected.
        NameAnswers answers({QString()});
        drugs.newButton->click();
        QCOMPARE(fixture->count(QStringLiteral("Drug")), 2);
        QCOMPARE(experiment->drugTreatments().size(), 1);
        QCOMPARE(drugs.table->rowCount(), 1);
    }

    void aNewDrugIsStoredAndAdded()
    {
        ExperimentDrugsWidget drugs(experiment.get(), fixture->db.get());
        // Beta is taken, so that answer leads to the warning box and a second name dialog, which
        // gets Aardvark. Only the latter is stored: the drugs go from 2 to 3.
        NameAnswers answers({QStringLiteral("Beta"), QStringLiteral("Aardvark")});
        drugs.newButton->click();
        QCOMPARE(answers.boxes, QStringList{QStringLiteral("Drug with same name found")});
        QCOMPARE(fixture->count(QStringLiteral("Drug")), 3);
        QCOMPARE(experiment->drugTreatments().size(), 2);
        QCOMPARE(experiment->drugTreatments().last()->drug()->name(), QStringLiteral("Aardvark"));
        QCOMPARE(comboTexts(drugs.table), (QStringList{"Alpha", "Aardvark"}));
        QCOMPARE(drugs.table->currentRow(), 1);
    }

    void renamingADrugUpdatesEveryComboThatShowsIt()
    {
        // Separate Drug objects for stored records: with the treatment loaded from the fixture,
        // rows 0 and 2 hold two copies of Alpha.
        experiment->addDrug(new Drug(fixture->betaId, fixture->db.get()));
        experiment->addDrug(new Drug(fixture->alphaId, fixture->db.get()));
        ExperimentDrugsWidget drugs(experiment.get(), fixture->db.get());
        QCOMPARE(comboTexts(drugs.table), (QStringList{"Alpha", "Beta", "Alpha"}));
        // The rename starts from the last row, so row 0 must be updated although it is not the one
        // edited.
        drugs.table->setCurrentCell(2, 1);
        NameAnswers answers({QStringLiteral("Zeta")});
        drugs.editButton->click();
        QCOMPARE(comboTexts(drugs.table), (QStringList{"Zeta", "Beta", "Zeta"}));
        QCOMPARE(fixture->scalar(QStringLiteral("SELECT Name FROM Drug WHERE Id = %1").arg(fixture->alphaId)),
                 QStringLiteral("Zeta"));
        // Storing the experiment keeps the new name: every copy was renamed.
        QVERIFY(experiment->submit(fixture->db.get()) > 0);
        QCOMPARE(fixture->scalar(QStringLiteral("SELECT Name FROM Drug WHERE Id = %1").arg(fixture->alphaId)),
                 QStringLiteral("Zeta"));
        QCOMPARE(fixture->count(QStringLiteral("Drug")), 2);
    }

    void rnaiTableEditsTheInjections()
    {
        ExperimentRNAiWidget rnai(experiment.get(), fixture->db.get());
        QCOMPARE(rnai.title(), QStringLiteral("RNAi injections"));
        QCOMPARE(comboTexts(rnai.table), QStringList{QStringLiteral("smedwi-1")});
        {
            // The block ends this watcher before the next NameAnswers is made, so two never
            // compete for one dialog.
            NameAnswers answers({QStringLiteral("smedwi-1"), QStringLiteral("bcat-1")});
            rnai.newButton->click();
            QCOMPARE(answers.boxes, QStringList{QStringLiteral("RNAi with same name found")});
        }
        QCOMPARE(comboTexts(rnai.table), (QStringList{"smedwi-1", "bcat-1"}));
        QCOMPARE(experiment->rnaiTreatments().size(), 2);
        {
            NameAnswers answers({QStringLiteral("smedwi-2")});
            rnai.table->setCurrentCell(0, 0);
            rnai.editButton->click();
        }
        QCOMPARE(comboTexts(rnai.table), (QStringList{"smedwi-2", "bcat-1"}));
        rnai.table->setCurrentCell(1, 0);
        rnai.removeButton->click();
        QCOMPARE(experiment->rnaiTreatments().size(), 1);
        QVERIFY(experiment->submit(fixture->db.get()) > 0);
        // A second Experiment read from the database shows what submit stored, not what the first
        // one holds in memory.
        Experiment reloaded(fixture->experimentId, fixture->db.get());
        QCOMPARE(reloaded.rnaiTreatments().size(), 1);
        QCOMPARE(reloaded.rnaiTreatments().first()->rnai()->name(), QStringLiteral("smedwi-2"));
        // One injection is left but two RNAi records: removing an injection does not delete the
        // record it used.
        QCOMPARE(fixture->count(QStringLiteral("RNAi")), 2);
    }

private:
    std::unique_ptr<ExperimentFixture> fixture;
    std::unique_ptr<Experiment> experiment;
};

QTEST_MAIN(TestTreatmentTables)
#include "tst_treatmenttables.moc"
