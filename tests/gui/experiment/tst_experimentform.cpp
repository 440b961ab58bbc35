/*
 * Checks ExperimentForm against a real database file that is written anew for each test row. Tests
 * load or build an Experiment, open the form on it, act through its widgets or slots, then compare
 * the record, the labels and, where something is stored, the tables. Message boxes and modal
 * dialogs would block the test, so a MessageBoxCatcher or ModalDialogWatcher is set up before the
 * step that opens one. Forms and most records borrow the fixture's DB, so they must be gone before
 * cleanup() destroys it; being local to the tests, they are.
 */
#include "tests/gui/experiment/ExperimentFixture.h"
#include "tests/support/ModalDialogWatcher.h"

#include "db/DB.h"
#include "gui/experiment/ExperimentForm.h"
#include "gui/experiment/ExperimentDrugsWidget.h"
#include "gui/experiment/ExperimentRNAiWidget.h"
#include <QTableWidget>
#include "gui/experiment/PublicationForm.h"
#include "gui/experiment/ResultSetsWidget.h"
#include "gui/manipulation/ManipulationForm.h"
#include "gui/manipulation/ManipulationView.h"
#include "records/Experiment.h"
#include "records/Manipulation.h"
#include "records/Morphology.h"
#include "records/Publication.h"
#include "records/ResultSet.h"
#include "records/ResultantMorphology.h"
#include "records/Species.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QUrl>
#include <QTemporaryDir>
#include <QtTest>

using namespace Vermalia;
using namespace Vermalia::test;

class TestExperimentForm : public QObject
{
    Q_OBJECT

private:
    // The stored experiment with the parts named by missing taken away.
    std::unique_ptr<Experiment> experimentWithout(const QString& missing)
    {
        // The caller owns the result, which was read afresh from the file. Changes made here stay
        // in memory until something stores them.
        auto experiment = std::make_unique<Experiment>(fixture->experimentId, fixture->db.get());
        if (missing.contains(QLatin1String("manipulation")))
            experiment->setManipulation(nullptr);
        // The publication is replaced by a record with id 0, not by null, so the form has to
        // recognise an empty record as missing.
        if (missing.contains(QLatin1String("publication")))
            experiment->setPublication(new Publication(0, fixture->db.get()));
        if (missing.contains(QLatin1String("species")))
            experiment->setSpecies(nullptr);
        // One frequency is set to 0.5 so that those of the set no longer sum to 1.
        if (missing.contains(QLatin1String("frequency")))
            experiment->resultSets().first()->resultantMorphologies().first()->setFrequency(0.5);
        return experiment;
    }

private slots:
    // Runs before each row. When the QVERIFY fails, QtTest skips the test function, so the tests
    // can use the fixture without checking it again.
    void init()
    {
        useScratchSettings();
        fixture = std::make_unique<ExperimentFixture>();
        QVERIFY(fixture->ok);
    }
    // Runs after the test function has returned, when its local forms and experiments are already
    // destroyed.
    void cleanup() { fixture.reset(); }

    // The first three rows each break two things and expect only the earlier one reported, which
    // fixes the order: manipulation, publication, species, name. An empty title means that no
    // message is expected and the form is accepted.
    void validationStopsAtTheFirstProblem_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("no manipulation and no publication reports the manipulation")
            << "manipulation publication" << "Stored" << "Manipulation is empty"
            << "The manipulation of an experiment cannot be left blank. Please, specify a manipulation for the "
               "experiment.";
        QTest::newRow("no publication (an empty record) and no species reports the publication")
            << "publication species" << "Stored" << "Publication is empty"
            << "The publication of an experiment cannot be left blank. Please, specify a publication for the "
               "experiment.";
        // The name is empty here too, so this row also shows that the species is checked before
        // the name.
        QTest::newRow("no species") << "species" << "" << "Species is empty"
                                    << "The species of an experiment cannot be left blank. Please, specify a "
                                       "species for the experiment.";
        QTest::newRow("an empty name") << "" << "" << "Name is empty"
                                       << "The name of an experiment cannot be left blank. Please, specify a name "
                                          "for this experiment.";
        QTest::newRow("a wrong frequency after a good name") << "frequency" << "Renamed" << "Wrong frequencies"
                                                             << "The frequencies of the resultant morphologies of a "
                                                                "result set should sum 1. Please, adjust the "
                                                                "frequencies to sum 1.";
        QTest::newRow("everything in order") << "" << "Stored" << QString() << QString();
    }
    void validationStopsAtTheFirstProblem()
    {
        QFETCH(QString, missing);
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QString, text);
        std::unique_ptr<Experiment> experiment = experimentWithout(missing);
        ExperimentForm form(experiment.get(), fixture->db.get());
        QCOMPARE(form.windowTitle(), QStringLiteral("Edit experiment"));
        form.nameEdit->setText(name);
        // Setting the text from code does not emit editingFinished() or textEdited(), so the slot
        // is called directly to pass the name on.
        form.nameChanged();
        MessageBoxCatcher catcher;
        form.formAccepted();
        QCOMPARE(catcher.boxes().size(), title.isEmpty() ? 0 : 1);
        if (!title.isEmpty()) {
            QCOMPARE(catcher.boxes().first().title, title);
            QCOMPARE(catcher.boxes().first().text, text);
            QCOMPARE(catcher.boxes().first().icon, QMessageBox::Warning);
        }
        // A dialog that was never closed has the result Rejected, so this shows that a failed
        // check did not accept the form.
        QCOMPARE(form.result(), title.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
    }

    void aNewExperimentNeedsAFreeName()
    {
        // Built without an id or a database, so the form treats it as new. The records set below
        // are complete, to leave the name as the only problem.
        Experiment experiment;
        experiment.setManipulation(new Manipulation(fixture->cutId, fixture->db.get()));
        experiment.setPublication(new Publication(fixture->paperId, fixture->db.get()));
        experiment.setSpecies(new Species(fixture->speciesId, fixture->db.get()));
        ExperimentForm form(&experiment, fixture->db.get());
        QCOMPARE(form.windowTitle(), QStringLiteral("New experiment"));
        // The empty set made on opening gets a morphology.
        ResultSet* set = experiment.resultSets().first();
        // A frequency of 1.0 on the only morphology added makes the sum 1, so the frequency check
        // cannot be what stops the form.
        set->addResultantMorphology(new Morphology(fixture->wildTypeId, fixture->db.get()))->setFrequency(1.0);
        form.nameEdit->setText(QStringLiteral("Stored"));
        form.nameChanged();
        MessageBoxCatcher catcher;
        form.formAccepted();
        QCOMPARE(catcher.boxes().size(), 1);
        QCOMPARE(catcher.boxes().first().title, QStringLiteral("Experiment with same name found"));
        QCOMPARE(catcher.boxes().first().text,
                 QStringLiteral("The database already contains an experiment with the same name. Please, specify "
                                "a different name for this experiment."));
    }

    void atItsMinimumWidthTheTablesShowWholeNames()
    {
        auto experiment = std::make_unique<Experiment>(fixture->experimentId, fixture->db.get());
        ExperimentForm form(experiment.get(), fixture->db.get());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The minimum width is the hardest case for the tables. Events are processed afterwards so
        // that the layouts have settled before any width is measured.
        form.resize(form.minimumSizeHint());
        QCoreApplication::processEvents();
        QCOMPARE(form.width(), form.minimumSizeHint().width());
        for (ExperimentTreatmentsWidget* widget :
             QList<ExperimentTreatmentsWidget*>{form.drugsWidget, form.rnaiWidget}) {
            const QTableWidget* table = widget->table;
            // The viewport excludes frame and scroll bar, so it is the width really left for the
            // names. If it is narrower than column 0, the names are cut off.
            QVERIFY2(table->viewport()->width() >= table->columnWidth(0),
                     qPrintable(QStringLiteral("%1: %2 of %3 pixels of the names shown")
                                    .arg(widget->title())
                                    .arg(table->viewport()->width())
                                    .arg(table->columnWidth(0))));
            // Fixes the column width as well; otherwise the check above could be met by just
            // shrinking the column.
            QCOMPARE(table->columnWidth(0), 120);
        }
        // Still narrow enough for a laptop screen.
        QVERIFY2(form.minimumSizeHint().width() <= 1366, qPrintable(QString::number(form.minimumSizeHint().width())));
    }
    void escapeIsSwallowed()
    {
        Experiment experiment(fixture->experimentId, fixture->db.get());
        ExperimentForm form(&experiment, fixture->db.get());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // QDialog normally rejects on Escape. The spy must stay at 0 after the key and reach 1
        // after Cancel, which shows that only the key is blocked and not closing as such.
        QSignalSpy rejected(&form, &QDialog::rejected);
        QTest::keyClick(&form, Qt::Key_Escape);
        QCOMPARE(rejected.count(), 0);
        QVERIFY(form.isVisible());
        // Cancel still closes it.
        form.buttonBox->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(rejected.count(), 1);
    }

    void combosReplaceTheRecordsOnlyWhenAnotherIsChosen()
    {
        Experiment experiment(fixture->experimentId, fixture->db.get());
        ExperimentForm form(&experiment, fixture->db.get());
        QCOMPARE(form.publicationCombo->currentText(), QStringLiteral("Head regeneration"));
        QCOMPARE(form.speciesCombo->currentText(), QStringLiteral("Schmidtea mediterranea"));
        QCOMPARE(form.manipulationCombo->currentText(), QStringLiteral("Cut"));
        // The addresses are kept, not the ids: a reloaded copy of the same record would have the
        // same id, but would discard what was changed in memory.
        const Publication* publication = experiment.publication();
        const Manipulation* manipulation = experiment.manipulation();
        // Called directly because setCurrentIndex() with the current index emits no signal, so the
        // slot would not run.
        form.publicationComboChanged(form.publicationCombo->currentIndex());
        form.manipulationComboChanged(form.manipulationCombo->currentIndex());
        QCOMPARE(experiment.publication(), publication);
        QCOMPARE(experiment.manipulation(), manipulation);
        QCOMPARE(form.manipulationView->manipulation(), manipulation);

        // The index really changes from here on, so the combo's own signal has to reach the form.
        form.publicationCombo->setCurrentIndex(form.publicationCombo->findText(QStringLiteral("Tail regeneration")));
        QCOMPARE(experiment.publication()->id(), fixture->bookId);
        // This publication has no URL, so the label must fall back from a link to plain text.
        QCOMPARE(form.publicationLabel->text(), QStringLiteral("Publication:"));
        form.speciesCombo->setCurrentIndex(form.speciesCombo->findText(QStringLiteral("Dugesia japonica")));
        QCOMPARE(experiment.species()->id(), fixture->otherSpeciesId);
        form.manipulationCombo->setCurrentIndex(form.manipulationCombo->findText(QStringLiteral("Intact")));
        QCOMPARE(experiment.manipulation()->id(), fixture->intactId);
        // The view must show the very object that the experiment now holds; an old pointer would
        // refer to a record already replaced.
        QCOMPARE(form.manipulationView->manipulation(), experiment.manipulation());
    }

    void publicationDialogs()
    {
        Experiment experiment(fixture->experimentId, fixture->db.get());
        ExperimentForm form(&experiment, fixture->db.get());
        const Publication* before = experiment.publication();
        {
            // Cancelling an edit changes neither the file nor the experiment.
            ModalDialogWatcher watcher([](QDialog* dialog) {
                auto* edit = qobject_cast<PublicationForm*>(dialog);
                QVERIFY(edit);
                edit->nameEdit->setText(QStringLiteral("Changed"));
                // The slot is called so that the new title gets past the line edit; only then does
                // the cancel have something to discard.
                edit->titleChanged();
                edit->reject();
            });
            form.editPublicationButton->click();
            QCOMPARE(watcher.handled(), 1);
        }
        QCOMPARE(experiment.publication(), before);
        QCOMPARE(experiment.publication()->title(), QStringLiteral("Head regeneration"));
        // Read by SQL from the file, since the record in memory could be unchanged while the table
        // was not.
        QCOMPARE(fixture->scalar(QStringLiteral("SELECT Title FROM Publication WHERE Id = %1").arg(fixture->paperId)),
                 QStringLiteral("Head regeneration"));
        {
            ModalDialogWatcher watcher([](QDialog* dialog) {
                auto* edit = qobject_cast<PublicationForm*>(dialog);
                QVERIFY(edit);
                QCOMPARE(edit->windowTitle(), QStringLiteral("New publication"));
                edit->nameEdit->setText(QStringLiteral("Eye regeneration"));
                edit->titleChanged();
                edit->urlEdit->setText(QStringLiteral("http://example.org/eye"));
                edit->urlChanged();
                edit->formAccepted();
            });
            form.newPublicationButton->click();
            QCOMPARE(watcher.handled(), 1);
        }
        // The fixture writes two publications, so three means that exactly one row was added and
        // the cancelled edit above added none.
        QCOMPARE(fixture->count(QStringLiteral("Publication")), 3);
        QCOMPARE(experiment.publication()->title(), QStringLiteral("Eye regeneration"));
        // A non-zero id shows that the experiment holds the stored record and not the empty one
        // the dialog started from.
        QVERIFY(experiment.publication()->id() != 0);
        QCOMPARE(form.publicationCombo->currentText(), QStringLiteral("Eye regeneration"));
        QCOMPARE(form.publicationLabel->text(), QStringLiteral("<a href=\"http://example.org/eye\">Publication</a>:"));
    }

    void onlyWebLinksOpen_data()
    {
        // The three columns are the stored address, the label expected for it, and the address
        // handed to the opener, which is empty when the link must be refused.
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("opened");
        // The ampersand is written as &amp; inside the label's markup, but the opener must get the
        // plain character back.
        QTest::newRow("https opens") << "https://example.org/head?x=1&y=2"
                                     << "<a href=\"https://example.org/head?x=1&amp;y=2\">Publication</a>:"
                                     << "https://example.org/head?x=1&y=2";
        QTest::newRow("http opens") << "http://example.org/a" << "<a href=\"http://example.org/a\">Publication</a>:"
                                    << "http://example.org/a";
        QTest::newRow("file does not") << "file:///etc/passwd" << "Publication:" << QString();
        QTest::newRow("javascript does not") << "javascript:alert(1)" << "Publication:" << QString();
        // The quote, angle brackets and space are percent-encoded, for example the quote as %22,
        // so the text stays inside the href value and adds no image to the label.
        QTest::newRow("a quote cannot leave the attribute")
            << "https://example.org/\"><img src=x>" << "<a href=\"https://example.org/%22%3E%3Cimg%20src=x%3E\">"
                                                        "Publication</a>:"
            << "https://example.org/%22%3E%3Cimg%20src=x%3E";
        QTest::newRow("relative does not") << "example.org/head" << "Publication:" << QString();
        QTest::newRow("empty does not") << "" << "Publication:" << QString();
    }
    void onlyWebLinksOpen()
    {
        QFETCH(QString, url);
        QFETCH(QString, label);
        QFETCH(QString, opened);
        Experiment experiment(fixture->experimentId, fixture->db.get());
        // Set before the form is built, because the label is compared right after construction.
        // The change is in memory only.
        experiment.publication()->setUrl(url);
        ExperimentForm form(&experiment, fixture->db.get());
        QList<QUrl> calls;
        // Replaces the real opener, so no browser starts and the links passed on can be counted.
        form.urlOpener = [&calls](const QUrl& link) {
            calls << link;
            return true;
        };
        QCOMPARE(form.publicationLabel->text(), label);
        // A refused address also needs the plain text format, so that nothing in the label is
        // taken as markup.
        QCOMPARE(form.publicationLabel->textFormat(), opened.isEmpty() ? Qt::PlainText : Qt::RichText);
        // Emitted by hand with the raw address, even in rows whose label holds no link, so the
        // handler has to check the scheme itself and cannot rely on the label.
        emit form.publicationLabel->linkActivated(url);
        if (opened.isEmpty()) {
            QVERIFY(calls.isEmpty());
        } else {
            QCOMPARE(calls.size(), 1);
            // Compared fully encoded, because the default form of QUrl::toString() decodes some
            // characters and could hide a difference.
            QCOMPARE(calls.first().toString(QUrl::FullyEncoded), opened);
        }
    }

    void anOpenerThatFindsNoBrowserFails_data()
    {
        QTest::addColumn<QString>("script"); // empty: no such program
        QTest::addColumn<bool>("opened");
        // Starting the program is not enough: a status other than 0 also counts as a failure to
        // open the link.
        QTest::newRow("the opener finds no browser (status 3)") << QStringLiteral("exit 3") << false;
        QTest::newRow("the opener hands the link on") << QStringLiteral("exit 0") << true;
        QTest::newRow("no opener at all") << QString() << false;
    }

    void anOpenerThatFindsNoBrowserFails()
    {
        QFETCH(QString, script);
        QFETCH(bool, opened);
        QTemporaryDir dir;
        const QString program = QDir(dir.path()).filePath(QStringLiteral("opener"));
        // For the row without a script no file is written, so the path names a program that does
        // not exist.
        if (!script.isEmpty()) {
            QFile file(program);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n" + script.toUtf8() + "\n");
            // Closed before it is run: this flushes the script, and Linux refuses to execute a
            // file that is still open for writing.
            file.close();
            // The owner's execute permission is needed to start the script; a newly written file
            // does not have it.
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        // Waited for as long as it takes: the verdict never depends on timing.
        QCOMPARE(ExperimentForm::openWithProgram(program, QUrl(QStringLiteral("https://example.org/head")), -1),
                 opened);
    }

    void aLinkWithoutBrowserShowsTheAddress()
    {
        Experiment experiment(fixture->experimentId, fixture->db.get());
        experiment.publication()->setUrl(QStringLiteral("https://example.org/head"));
        ExperimentForm form(&experiment, fixture->db.get());
        int calls = 0;
        // Returning false stands for a system without a browser; the form must then show the
        // address instead of failing silently.
        form.urlOpener = [&calls](const QUrl&) {
            ++calls;
            return false;
        };
        MessageBoxCatcher catcher;
        emit form.publicationLabel->linkActivated(QStringLiteral("https://example.org/head"));
        QCOMPARE(calls, 1);
        QCOMPARE(catcher.boxes().size(), 1);
        QCOMPARE(catcher.boxes().first().title, QStringLiteral("Cannot open the link"));
        QCOMPARE(catcher.boxes().first().text,
                 QStringLiteral("No web browser could be started. The publication's address is: "
                                "https://example.org/head"));
        // Plain text shows the address exactly as stored, without reading any of it as markup.
        QCOMPARE(catcher.boxes().first().textFormat, Qt::PlainText);
    }

    void manipulationDialogsStoreAndShowTheManipulation()
    {
        Experiment experiment(fixture->experimentId, fixture->db.get());
        ExperimentForm form(&experiment, fixture->db.get());
        // Declared before the watcher, whose callback writes to it by reference, so it outlives
        // the watcher.
        QString title;
        ModalDialogWatcher watcher([&title](QDialog* dialog) {
            auto* edit = qobject_cast<ManipulationForm*>(dialog);
            QVERIFY(edit);
            title = edit->nameEdit->text();
            edit->formAccepted();
        });
        form.copyManipulationButton->click();
        QCOMPARE(watcher.handled(), 1);
        QCOMPARE(title, QStringLiteral("Cut - copy"));
        // Two manipulations come from the fixture and the accepted copy is the third. The original
        // stays, so the experiment must now have an id other than that of "Cut".
        QCOMPARE(fixture->count(QStringLiteral("Manipulation")), 3);
        QCOMPARE(experiment.manipulation()->name(), QStringLiteral("Cut - copy"));
        QVERIFY(experiment.manipulation()->id() != fixture->cutId);
        QCOMPARE(form.manipulationCombo->currentText(), QStringLiteral("Cut - copy"));
        QCOMPARE(form.manipulationView->manipulation(), experiment.manipulation());

        // A morphology stored elsewhere makes the form reload its manipulation.
        const Manipulation* before = experiment.manipulation();
        // The id is read before the reload replaces the object that `before` points to.
        const int id = before->id();
        form.resultSetsWidget->morphologyHasChanged(fixture->wildTypeId);
        // A different address with the same id shows that the manipulation was loaded again and
        // not merely kept, and that no other one was chosen.
        QVERIFY(experiment.manipulation() != before);
        QCOMPARE(experiment.manipulation()->id(), id);
        QCOMPARE(form.manipulationView->manipulation(), experiment.manipulation());
    }

private:
    // Owns the open database that the records and forms only point to.
    std::unique_ptr<ExperimentFixture> fixture;
};

// Supplies the main function with the QApplication that widgets need. The moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestExperimentForm)
#include "tst_experimentform.moc"
