/*
 * Tests the dialogs for a single publication or species, the prompts that ask for a name, and the
 * sizes at which forms open. Validation tests type a value, call the form's slots and compare the
 * warning, the dialog result and sometimes the SQL that ran. The prompts run their own modal loop,
 * so a watcher answers them from a callback while ask() is still waiting. Settings and database
 * start afresh for each test and data row, which the size tests depend on.
 */
#include "tests/gui/experiment/ExperimentFixture.h"
#include "tests/support/ModalDialogWatcher.h"

#include "db/DB.h"
#include "gui/experiment/ExperimentForm.h"
#include "gui/experiment/NameDialog.h"
#include "gui/experiment/PublicationForm.h"
#include "gui/experiment/SpeciesForm.h"
#include "records/Experiment.h"
#include "records/Publication.h"
#include "records/Species.h"

#include <QComboBox>
#include <QScreen>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QStringList>
#include <QtTest>

#include <algorithm>

using namespace Vermalia;
using namespace Vermalia::test;

class TestRecordDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Emptied settings matter here: one test stores a form size, and another needs a form that has
    // none.
    void init()
    {
        useScratchSettings();
        fixture = std::make_unique<ExperimentFixture>();
        QVERIFY(fixture->ok);
    }
    // Closes the database before the next init writes the same file again.
    void cleanup() { fixture.reset(); }

    void publicationFormValidatesTheTitle_data()
    {
        // The existing column chooses between the stored "Head regeneration" and a blank record.
        // The last column says whether accepting may search the table for the title.
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("boxTitle");
        QTest::addColumn<QString>("boxText");
        QTest::addColumn<bool>("lookedUp");
        const QString dupTitle = QStringLiteral("Publication with same title found");
        const QString dupText = QStringLiteral("The database already contains a publication with the same title. "
                                               "Please, specify a different title for this publication.");
        QTest::newRow("a new publication with a taken title is refused")
            << false << "Head regeneration" << dupTitle << dupText << true;
        QTest::newRow("a new publication with a free title passes") << false << "Eye regeneration" << QString()
                                                                   << QString() << true;
        // A lookup would find the publication itself and refuse its own title, so an unchanged
        // title must skip it.
        QTest::newRow("an unchanged title is accepted without lookup")
            << true << "Head regeneration" << QString() << QString() << false;
        QTest::newRow("a changed title to a taken one is refused")
            << true << "Tail regeneration" << dupTitle << dupText << true;
        // An empty title is refused before the database is asked, hence no lookup.
        QTest::newRow("an empty title is refused")
            << true << "" << "Title is empty"
            << "The title of a publication cannot be left blank. Please, specify a title for the publication."
            << false;
    }
    void publicationFormValidatesTheTitle()
    {
        QFETCH(bool, existing);
        QFETCH(QString, title);
        QFETCH(QString, boxTitle);
        QFETCH(QString, boxText);
        QFETCH(bool, lookedUp);
        DB* db = fixture->db.get();
        std::unique_ptr<Publication> publication(existing ? new Publication(fixture->paperId, db) : new Publication);
        PublicationForm form(publication.get(), db);
        QCOMPARE(form.windowTitle(), existing ? QStringLiteral("Edit publication") : QStringLiteral("New publication"));
        form.nameEdit->setText(title);
        form.titleChanged();
        // Tracing starts only now, so statements run while the form was being built are not
        // counted.
        db->setTraceStatements(true);
        {
            MessageBoxCatcher catcher;
            form.formAccepted();
            QCOMPARE(catcher.boxes().size(), boxTitle.isEmpty() ? 0 : 1);
            if (!boxTitle.isEmpty()) {
                QCOMPARE(catcher.boxes().first().title, boxTitle);
                QCOMPARE(catcher.boxes().first().text, boxText);
            }
        }
        db->setTraceStatements(false);
        QCOMPARE(form.result(), boxTitle.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
        // The trace is still readable after tracing stops. The filter keeps statements containing
        // this text, so one match is enough to prove a lookup.
        const bool ranLookup = db->statementTrace().filter(QStringLiteral("FROM Publication WHERE Title")).size() > 0;
        QCOMPARE(ranLookup, lookedUp);
    }

    void publicationFieldsGoIntoTheRecord()
    {
        Publication publication;
        PublicationForm form(&publication, fixture->db.get());
        // A blank publication opens with the current year already in the spin box.
        QCOMPARE(form.yearSpin->value(), QDate::currentDate().year());
        form.urlEdit->setText(QStringLiteral("https://example.org/eye"));
        // The signal is emitted by hand because setText does not send it. This tests the
        // connection as well, which a direct call to the slot would not.
        emit form.urlEdit->editingFinished();
        // A spin box emits its change signal from setValue, so nothing more is needed for the year
        // to reach the record.
        form.yearSpin->setValue(1987);
        QCOMPARE(publication.url(), QStringLiteral("https://example.org/eye"));
        QCOMPARE(publication.year(), 1987);
    }

    void speciesFormValidatesTheName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("boxTitle");
        QTest::addColumn<QString>("boxText");
        QTest::newRow("a taken name is refused")
            << "Dugesia japonica" << "Species with same name found"
            << "The database already contains a species with the same name. Please, specify a different name "
               "for this species.";
        QTest::newRow("an empty name is refused")
            << "" << "Name is empty"
            << "The name of a species cannot be left blank. Please, specify a name for the species.";
        // The fixture's species have other names, so the lookup finds nothing and the form
        // accepts.
        QTest::newRow("a free name passes") << "Girardia tigrina" << QString() << QString();
    }
    void speciesFormValidatesTheName()
    {
        QFETCH(QString, name);
        QFETCH(QString, boxTitle);
        QFETCH(QString, boxText);
        Species species;
        SpeciesForm form(&species, fixture->db.get());
        QCOMPARE(form.windowTitle(), QStringLiteral("New species"));
        form.nameEdit->setText(name);
        form.nameChanged();
        MessageBoxCatcher catcher;
        form.formAccepted();
        QCOMPARE(catcher.boxes().size(), boxTitle.isEmpty() ? 0 : 1);
        if (!boxTitle.isEmpty()) {
            QCOMPARE(catcher.boxes().first().title, boxTitle);
            QCOMPARE(catcher.boxes().first().text, boxText);
        }
        // The record holds the typed name even when the form refused it, because nameChanged
        // writes it before any check. Whoever opens the form must go by its result, not by the
        // record.
        QCOMPARE(species.name(), name);
    }

    void formsKeepTheirSizeInTheirGroup()
    {
        {
            Species species(fixture->speciesId, fixture->db.get());
            SpeciesForm form(&species, fixture->db.get());
            QCOMPARE(form.windowTitle(), QStringLiteral("Edit species"));
            // The form is never shown. Leaving the block destroys it, and its size must be in the
            // settings by then.
            form.resize(333, 222);
        }
        QSettings settings;
        QCOMPARE(settings.value(QStringLiteral("SpeciesForm/size")).toSize(), QSize(333, 222));
        QCOMPARE(settings.value(QStringLiteral("SpeciesForm/maximized")).toBool(), false);
        Species species;
        // This form edits another record and is a new species, yet it opens at 333 by 222: the
        // size belongs to the kind of form, not to the record.
        SpeciesForm again(&species, fixture->db.get());
        QCOMPARE(again.size(), QSize(333, 222));
    }

    void firstSizeShowsTheFields_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("publication") << QStringLiteral("publication");
        QTest::newRow("species") << QStringLiteral("species");
        QTest::newRow("experiment") << QStringLiteral("experiment");
    }

    // Without a stored size every field is wide enough to read.
    void firstSizeShowsTheFields()
    {
        QFETCH(QString, form);
        // All three records are made for each row, and before the dialog, so the one it edits
        // outlives it.
        Publication publication(fixture->paperId, fixture->db.get());
        Species species(fixture->speciesId, fixture->db.get());
        Experiment experiment(fixture->cutId, fixture->db.get());
        std::unique_ptr<QDialog> dialog;
        if (form == QLatin1String("publication"))
            dialog = std::make_unique<PublicationForm>(&publication, fixture->db.get());
        else if (form == QLatin1String("species"))
            dialog = std::make_unique<SpeciesForm>(&species, fixture->db.get());
        else
            dialog = std::make_unique<ExperimentForm>(&experiment, fixture->db.get());
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // At least the size hint, unless the screen is smaller.
        const QSize screen = dialog->screen()->availableGeometry().size() * 0.9;
        // boundedTo takes the smaller width and the smaller height separately. With 1000 by 800
        // available, the limit is 900 by 720, so a hint of 950 by 500 becomes 900 by 500.
        const QSize wanted = dialog->sizeHint().boundedTo(screen);
        QVERIFY(dialog->width() >= wanted.width() && dialog->height() >= wanted.height());
        for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) {
            // Editable combos and spin boxes contain a line edit of their own, which is narrower
            // by design and is left out.
            if (edit->isVisible() && !qobject_cast<QComboBox*>(edit->parentWidget())
                && !qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))
                QVERIFY2(edit->width() >= 250, qPrintable(QString::number(edit->width())));
        }
        for (QComboBox* combo : dialog->findChildren<QComboBox*>()) {
            // Combos in table cells take their width from the column, and one without text has
            // nothing to cut off.
            if (!combo->isVisible() || combo->currentText().isEmpty() || combo->parentWidget()->inherits("QTableWidget"))
                continue;
            // The combo needs 20 pixels more than its text: a text of 180 pixels asks for at least
            // 200.
            QVERIFY2(combo->width() >= combo->fontMetrics().horizontalAdvance(combo->currentText()) + 20,
                     qPrintable(combo->currentText()));
        }
        // The experiment form has a larger minimum of 1100 by 720, again cut to the screen limit:
        // with a limit of 900 by 720, a width of 900 is enough.
        if (form == QLatin1String("experiment"))
            QVERIFY(dialog->width() >= std::min(1100, screen.width())
                    && dialog->height() >= std::min(720, screen.height()));
    }

    void nameDialogAsksAgainAfterADuplicate()
    {
        // Answers: a taken name, then a free one.
        QStringList answers{QStringLiteral("Alpha"), QStringLiteral("Gamma")};
        QStringList seenTitles;
        QStringList seenDefaults;
        QStringList warnings;
        // One callback serves both kinds of dialog. The order is prompt with "Alpha", warning,
        // prompt with "Gamma"; a third prompt would find the answer list empty.
        ModalDialogWatcher watcher([&](QDialog* dialog) {
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                warnings << box->windowTitle() + QLatin1Char('|') + box->text();
                box->done(QMessageBox::Ok);
                return;
            }
            auto* input = qobject_cast<QInputDialog*>(dialog);
            QVERIFY(input);
            seenTitles << input->windowTitle() + QLatin1Char('|') + input->labelText();
            // The default has to be read before the next line overwrites it.
            seenDefaults << input->textValue();
            input->setTextValue(answers.takeFirst());
            input->accept();
        });
        const QString name = NameDialog::drug(false).ask(nullptr, fixture->db.get(), QStringLiteral("Beta"));
        QCOMPARE(name, QStringLiteral("Gamma"));
        QCOMPARE(seenTitles, (QStringList{"Edit drug|Drug name:", "Edit drug|Drug name:"}));
        // The second prompt starts from "Beta" again, not from the refused "Alpha".
        QCOMPARE(seenDefaults, (QStringList{"Beta", "Beta"}));
        QCOMPARE(warnings, QStringList{QStringLiteral("Drug with same name found|The database already contains a "
                                                      "drug with the same name. Please, specify a different name "
                                                      "for this drug.")});
    }

    void nameDialogStopsOnCancelOrAnEmptyName_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancel") << true;
        QTest::newRow("an empty name") << false;
    }
    void nameDialogStopsOnCancelOrAnEmptyName()
    {
        QFETCH(bool, cancel);
        QString title;
        ModalDialogWatcher watcher([&](QDialog* dialog) {
            auto* input = qobject_cast<QInputDialog*>(dialog);
            QVERIFY(input);
            title = input->windowTitle() + QLatin1Char('|') + input->labelText();
            input->setTextValue(QString());
            // Accepting with the text cleared is the empty name case, and rejecting is the cancel
            // case.
            cancel ? input->reject() : input->accept();
        });
        // Both endings return an empty string, so a caller cannot tell them apart and must treat
        // either as no name given.
        QVERIFY(NameDialog::rnai(true).ask(nullptr, fixture->db.get(), QString()).isEmpty());
        // One dialog in all means that an empty name brings neither a warning nor a second prompt.
        QCOMPARE(watcher.handled(), 1);
        QCOMPARE(title, QStringLiteral("New RNAi|RNAi name:"));
    }

private:
    // Made by init and dropped by cleanup; the forms and records in a test borrow its database.
    std::unique_ptr<ExperimentFixture> fixture;
};

QTEST_MAIN(TestRecordDialogs)
#include "tst_recorddialogs.moc"
