/*
 * Checks how the list of result sets in the experiment editor and the Experiment record behind it
 * stay in step. Each test builds an Experiment in memory, wraps it in a ResultSetsWidget, drives
 * the child buttons, spin boxes and combo boxes from code, and then compares both the widgets and
 * the records. The record is declared before the list, so the list is destroyed first and does not
 * outlive what it points at. init() gives each test function and each data row a new fixture with
 * its own database, and cleanup() drops it once the locals of the test are gone. Where a click
 * opens a modal dialog, a watcher or catcher has to exist before the click.
 */
#include "drawing/MorphologyItem.h"
#include "tests/gui/experiment/ExperimentFixture.h"
#include "tests/support/ModalDialogWatcher.h"
#include "tests/support/TestSupport.h"

#include "db/DB.h"
#include "gui/experiment/NoWheelWidgets.h"
#include "gui/experiment/ResultSetWidget.h"
#include "gui/experiment/ResultSetsWidget.h"
#include "gui/experiment/ResultantMorphologyWidget.h"
#include "gui/manipulation/MorphologyChooser.h"
#include "gui/morphology/MorphologyForm.h"
#include "gui/morphology/MorphologyView.h"
#include "records/Experiment.h"
#include "records/Morphology.h"
#include "records/ResultSet.h"
#include "records/ResultantMorphology.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlQueryModel>
#include <QStringList>
#include <QWheelEvent>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

using namespace Vermalia;
using namespace Vermalia::test;

// Columns of the data tables below have this type, and QTest carries column values through
// QMetaType, which has to know it.
Q_DECLARE_METATYPE(QList<double>)

class TestResultSets : public QObject
{
    Q_OBJECT

private:
    // A set with one resultant morphology per frequency, all on morphology id.
    static ResultSet* addSet(Experiment& experiment, DB* db, double period, const QList<double>& frequencies, int id)
    {
        // The frequencies decide the number of entries: {0.5, 0.5} gives two that name the same
        // morphology, each with a Morphology object of its own, and an empty list gives a set with
        // no morphology at all. The set is returned so that a caller can add entries with another
        // morphology id.
        ResultSet* set = experiment.addResultSet();
        set->setRegenPeriod(period);
        for (double frequency : frequencies)
            set->addResultantMorphology(new Morphology(id, db))->setFrequency(frequency);
        return set;
    }

private slots:
    // QTest calls this before each test function and each data row. If the QVERIFY fails, QTest
    // does not run the test function, so the tests use fixture->db without checking it.
    void init()
    {
        // The settings are redirected first, so that whatever is built afterwards already works
        // with the scratch ones.
        useScratchSettings();
        fixture = std::make_unique<ExperimentFixture>();
        QVERIFY(fixture->ok);
    }
    void cleanup() { fixture.reset(); }

    // Building the list changes the record too: the experiment goes from no set to one, and the
    // lone widget has a title without a letter.
    void anExperimentWithoutResultSetsGetsOneEmptySet()
    {
        Experiment experiment;
        ResultSetsWidget list(&experiment, fixture->db.get());
        QCOMPARE(experiment.resultSets().size(), 1);
        QCOMPARE(list.resultSetWidgets().size(), 1);
        QCOMPARE(list.resultSetWidgets().first()->title(), QStringLiteral("Result set"));
        // The new set keeps its stored number of worms though the box shows 1.
        QCOMPARE(list.resultSetWidgets().first()->numSpin->value(), 1);
        QCOMPARE(experiment.resultSets().first()->num(), 0);
        // A spin box emits valueChanged() only when its value differs, so the test moves from the
        // shown 1 to 4. This is the edit that reaches the record, whose number goes from 0 to 4.
        list.resultSetWidgets().first()->numSpin->setValue(4);
        QCOMPARE(experiment.resultSets().first()->num(), 4);
    }

    // Periods are listed in the order the sets are added; titles and shownPeriods are listed in
    // the order the widgets stand in the list.
    void titlesFollowThePeriodOrder_data()
    {
        QTest::addColumn<QList<double>>("periods");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<double>>("shownPeriods");
        QTest::newRow("a lone set has no letter") << QList<double>{5.0} << QStringList{"Result set"}
                                                  << QList<double>{5.0};
        // The set added first has period 7 and ends up last, as C; the one with period 1, added
        // second, becomes A. Letters therefore belong to the sorted position and not to the order
        // of adding.
        QTest::newRow("three sets are A, B and C by period")
            << QList<double>{7.0, 1.0, 3.0} << QStringList{"Result set A", "Result set B", "Result set C"}
            << QList<double>{1.0, 3.0, 7.0};
    }
    void titlesFollowThePeriodOrder()
    {
        QFETCH(QList<double>, periods);
        QFETCH(QStringList, titles);
        QFETCH(QList<double>, shownPeriods);
        Experiment experiment;
        for (double period : periods)
            addSet(experiment, fixture->db.get(), period, {1.0}, fixture->wildTypeId);
        // The list is built when all sets are already there, so what is tested is the order chosen
        // at construction.
        ResultSetsWidget list(&experiment, fixture->db.get());
        QStringList shownTitles;
        QList<double> shown;
        for (const ResultSetWidget* widget : list.resultSetWidgets()) {
            shownTitles << widget->title();
            shown << widget->periodSpin->value();
        }
        QCOMPARE(shownTitles, titles);
        QCOMPARE(shown, shownPeriods);
        // The letter is counted on from 'A': 65 + 26 = 91 is the code of '[', so there is no wrap
        // to a second letter.
        QCOMPARE(ResultSetsWidget::resultSetTitle(26, 30), QStringLiteral("Result set [")); // past Z
    }

    void newCopyAndRemoveKeepTheTitles()
    {
        Experiment experiment;
        addSet(experiment, fixture->db.get(), 2.0, {0.5, 0.5}, fixture->wildTypeId);
        ResultSetsWidget list(&experiment, fixture->db.get());
        // The copied set has two entries of 0.5, so the two entries found in the last set show
        // that the copy takes the morphologies along and not just the period.
        list.resultSetWidgets().first()->copyButton->click();
        QCOMPARE(experiment.resultSets().size(), 2);
        QCOMPARE(experiment.resultSets().last()->resultantMorphologies().size(), 2);
        list.resultSetWidgets().last()->newButton->click();
        QCOMPARE(list.resultSetWidgets().size(), 3);
        QCOMPARE(list.resultSetWidgets().last()->title(), QStringLiteral("Result set C"));
        // Index 1 is used twice on purpose: once the second of three sets is gone, the third moves
        // up into its place, and 3 sets become 1. The list is asked for its widgets again before
        // each click because a click changes what it holds.
        list.resultSetWidgets().at(1)->removeButton->click();
        list.resultSetWidgets().at(1)->removeButton->click();
        QCOMPARE(experiment.resultSets().size(), 1);
        QCOMPARE(list.resultSetWidgets().first()->title(), QStringLiteral("Result set"));
        // Removing the last set leaves a new empty one.
        list.resultSetWidgets().first()->removeButton->click();
        // A count of 1 alone could also mean that nothing was removed. The empty set checked below
        // tells the difference, since the removed one had two morphologies.
        QCOMPARE(list.resultSetWidgets().size(), 1);
        QCOMPARE(experiment.resultSets().size(), 1);
        QVERIFY(experiment.resultSets().first()->resultantMorphologies().isEmpty());
    }

    // Each row describes two sets. The first has period 3 and the given frequencies, the second
    // has the given period and a single frequency of 1, so it has no frequency error of its own.
    // An empty title means that validation should pass without a box.
    void validation_data()
    {
        QTest::addColumn<QList<double>>("firstFrequencies");
        QTest::addColumn<double>("secondPeriod");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // The fixed text, then a sentence naming the set at fault.
        const QString firstAtFault = QStringLiteral("\n\nThe set at fault is \"Result set A\".");
        const QString wrong = QStringLiteral("Wrong frequencies");
        const QString wrongText = QStringLiteral("The frequencies of the resultant morphologies of a result set "
                                                 "should sum 1. Please, adjust the frequencies to sum 1.")
                                  + firstAtFault;
        const QString duplicated = QStringLiteral("Regeneration period duplicated");
        // The texts are compared character by character, so the doubled spaces in them are part of
        // what is expected.
        const QString duplicatedText = QStringLiteral("Two result sets cannot have the same regeneration period. "
                                                      "Please, specify different regeneration periods for every  "
                                                      "result set.\n\n\"Result set B\" has the same regeneration "
                                                      "period as \"Result set A\".");
        QTest::newRow("0.33 0.33 0.34 pass") << QList<double>{0.33, 0.33, 0.34} << 3.01 << QString() << QString();
        // The sum is 0.99, which is 0.01 short of 1, whereas the 0.34 in the row above brings it
        // to 1.
        QTest::newRow("0.33 three times fails, naming set A") << QList<double>{0.33, 0.33, 0.33} << 3.01 << wrong
                                                              << wrongText;
        QTest::newRow("a sum of 0.999 passes") << QList<double>{0.5, 0.499} << 3.01 << QString() << QString();
        QTest::newRow("a sum of 1.001 passes") << QList<double>{0.5, 0.501} << 3.01 << QString() << QString();
        // Together with the two rows above, this brackets the tolerance: a sum that is off by
        // 0.001 is accepted, one that is off by 0.002 is not.
        QTest::newRow("a sum of 1.002 fails, naming set A") << QList<double>{0.5, 0.502} << 3.01 << wrong
                                                            << wrongText;
        // An empty set would also miss the sum of 1, but it has to be reported under its own title
        // and with one box, not as wrong frequencies.
        QTest::newRow("no morphology, naming set A")
            << QList<double>{} << 3.01 << QStringLiteral("No morphology defined")
            << QStringLiteral("The resultant  morphologies of a result set cannot be left blank. Please, specify "
                              "the resultant morphologies for the result set.")
                   + firstAtFault;
        // Both periods are the same double, and both sets have valid frequencies, so only the
        // period can be at fault. The last row shows that a difference of 0.01 is enough to tell
        // periods apart.
        QTest::newRow("periods 3 and 3.0 are duplicates, naming both sets") << QList<double>{1.0} << 3.0
                                                                            << duplicated << duplicatedText;
        QTest::newRow("periods 3 and 3.01 are not") << QList<double>{1.0} << 3.01 << QString() << QString();
    }
    void validation()
    {
        QFETCH(QList<double>, firstFrequencies);
        QFETCH(double, secondPeriod);
        QFETCH(QString, title);
        QFETCH(QString, text);
        Experiment experiment;
        // In the rows about frequencies the second period is 3.01, which sorts after 3, so the set
        // under test is the one titled A in the expected text.
        addSet(experiment, fixture->db.get(), 3, firstFrequencies, fixture->wildTypeId);
        addSet(experiment, fixture->db.get(), secondPeriod, {1.0}, fixture->wildTypeId);
        ResultSetsWidget list(&experiment, fixture->db.get());
        bool valid = false;
        {
            // The catcher has to be in place before validate() runs, because a modal message box
            // would otherwise wait for a user.
            MessageBoxCatcher catcher;
            valid = list.validate();
            if (title.isEmpty()) {
                QVERIFY(catcher.boxes().isEmpty());
            } else {
                QCOMPARE(catcher.boxes().size(), 1);
                QCOMPARE(catcher.boxes().first().title, title);
                QCOMPARE(catcher.boxes().first().text, text);
                QCOMPARE(catcher.boxes().first().icon, QMessageBox::Warning);
            }
        }
        // The return value has to agree with the boxes: true exactly when none was expected.
        QCOMPARE(valid, title.isEmpty());
    }

    // With one set there is no letter to name, so the sentence about the set at fault, which
    // validation() expects for two sets, is left out. The sum here is 0.5.
    void aLoneSetGetsTheFixedTextAlone()
    {
        Experiment experiment;
        addSet(experiment, fixture->db.get(), 3, {0.5}, fixture->wildTypeId);
        ResultSetsWidget list(&experiment, fixture->db.get());
        MessageBoxCatcher catcher;
        QVERIFY(!list.validate());
        QCOMPARE(catcher.boxes().size(), 1);
        QCOMPARE(catcher.boxes().first().text,
                 QStringLiteral("The frequencies of the resultant morphologies of a result set should sum 1. "
                                "Please, adjust the frequencies to sum 1."));
    }

    void wheelingOverASpinBoxScrollsTheList()
    {
        Experiment experiment;
        // Six sets with the distinct periods 0 to 5 are taller than the 300 pixels given to the
        // list, which the check of the scroll bar's maximum confirms before any wheeling.
        for (int i = 0; i < 6; ++i)
            addSet(experiment, fixture->db.get(), i, {1.0}, fixture->wildTypeId);
        ResultSetsWidget list(&experiment, fixture->db.get());
        list.resize(600, 300);
        list.show();
        // The window has to be on screen first: the event below goes to its window handle, and the
        // widget positions and scroll range come from the finished layout.
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QScrollBar* bar = list.verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);

        ResultSetWidget* first = list.resultSetWidgets().first();
        ResultantMorphologyWidget* resultant = first->resultantWidgets().first();
        const QList<QWidget*> targets{first->numSpin, first->periodSpin, resultant->frequencySpin,
                                      resultant->chooser->comboBox};
        // These four values are compared again after the wheeling; a widget that took a wheel
        // event for itself would have changed its own.
        const int num = first->numSpin->value();
        const double period = first->periodSpin->value();
        const double frequency = resultant->frequencySpin->value();
        const int row = resultant->chooser->comboBox->currentIndex();
        for (QWidget* target : targets) {
            // Back to the top for each target, or the scrolling caused by an earlier one would
            // satisfy the check below. It also comes before mapTo(), since scrolling moves the
            // target inside the list.
            bar->setValue(0);
            // Delivered as the window system does: to the window, which finds the
            // widget under the pointer and lets the event travel up from there.
            const QPoint at = target->mapTo(&list, QPoint(target->width() / 2, target->height() / 2));
            // An angle delta of -120 is one notch of a common mouse wheel turned towards the user,
            // which scrolls down and so raises the bar's value from 0.
            QWheelEvent wheel(at, list.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            // In spite of its name the helper sets the mark on any event, here a wheel event, so
            // that it looks as if it came from the window system.
            QSpontaneKeyEvent::setSpontaneous(&wheel);
            // notify() directly: sendEvent() would clear the spontaneous mark.
            qApp->notify(list.windowHandle(), &wheel);
            // The class name in the message tells which of the four targets failed.
            QVERIFY2(bar->value() > 0, target->metaObject()->className());
        }
        QCOMPARE(first->numSpin->value(), num);
        QCOMPARE(first->periodSpin->value(), period);
        QCOMPARE(resultant->frequencySpin->value(), frequency);
        QCOMPARE(resultant->chooser->comboBox->currentIndex(), row);
    }

    void addingAndRemovingResultantMorphologies()
    {
        Experiment experiment;
        ResultSet* set = addSet(experiment, fixture->db.get(), 1.0, {0.25, 0.75}, fixture->shortId);
        ResultSetsWidget list(&experiment, fixture->db.get());
        ResultSetWidget* widget = list.resultSetWidgets().first();
        // The most frequent outcome stands first.
        QCOMPARE(widget->resultantWidgets().first()->frequencySpin->value(), 0.75);
        // The new entry is appended after the two sorted ones and starts on the wild type,
        // although the existing entries use the short morphology.
        widget->addMorphButton->click();
        QCOMPARE(set->resultantMorphologies().size(), 3);
        ResultantMorphologyWidget* added = widget->resultantWidgets().last();
        QCOMPARE(added->resultantMorphology()->morphology()->id(), fixture->wildTypeId);
        QCOMPARE(added->chooser->comboBox->currentText(), QStringLiteral("Wild type"));
        // The test goes on using this widget after both edits, so it relies on them leaving the
        // widget in place, even though 0.4 now ranks above the entry with 0.25.
        added->frequencySpin->setValue(0.4);
        QCOMPARE(added->resultantMorphology()->frequency(), 0.4);
        // Choosing another morphology replaces the entry's without writing.
        const int morphologies = fixture->count(QStringLiteral("Morphology"));
        // A combo box is set by row and not by database id, so the id is first looked up in the
        // chooser's own model.
        added->chooser->comboBox->setCurrentIndex(
            fixture->db->rowOfId(added->chooser->listModel(), fixture->shortId));
        QCOMPARE(added->resultantMorphology()->morphology()->id(), fixture->shortId);
        QCOMPARE(fixture->count(QStringLiteral("Morphology")), morphologies);
        added->removeButton->click();
        QCOMPARE(set->resultantMorphologies().size(), 2);
        QCOMPARE(widget->resultantWidgets().size(), 2);
    }

    void anEditedMorphologyReachesEveryResultantWidgetOnce()
    {
        // Set A: wild type; set B: wild type and short.
        Experiment experiment;
        addSet(experiment, fixture->db.get(), 1.0, {1.0}, fixture->wildTypeId);
        ResultSet* second = addSet(experiment, fixture->db.get(), 2.0, {0.6}, fixture->wildTypeId);
        // addSet() puts all its entries on one morphology, so the second one is added by hand.
        // With 0.6 and 0.4 the wild type stands before the short one in set B.
        second->addResultantMorphology(new Morphology(fixture->shortId, fixture->db.get()))->setFrequency(0.4);
        ResultSetsWidget list(&experiment, fixture->db.get());
        QList<ResultantMorphologyWidget*> all;
        for (ResultSetWidget* set : list.resultSetWidgets())
            all << set->resultantWidgets();
        QCOMPARE(all.size(), 3);
        // The widgets were collected set by set, so the order is A's wild type, B's wild type, B's
        // short. The first opens the editor, the second shows the same morphology, the third a
        // different one.
        ResultantMorphologyWidget* editor = all.at(0);
        ResultantMorphologyWidget* sameMorphology = all.at(1);
        ResultantMorphologyWidget* other = all.at(2);
        QCOMPARE(other->resultantMorphology()->morphology()->id(), fixture->shortId);

        QList<std::shared_ptr<QSignalSpy>> resets;
        // Each chooser has its own list model, so each gets its own spy. A QSignalSpy cannot be
        // copied, hence the shared pointers in the list.
        for (ResultantMorphologyWidget* widget : all)
            resets << std::make_shared<QSignalSpy>(widget->chooser->listModel(), &QAbstractItemModel::modelReset);
        QSignalSpy relayed(&list, &ResultSetsWidget::morphologyChanged);
        // Two ways of telling whether a drawing was replaced: the other widget's item must keep
        // its address, while the item expected to be redrawn is marked, since a new item could be
        // given the address of the old one.
        const MorphologyItem* otherItem = other->chooser->view->morphologyItem();
        test::markItem(sameMorphology->chooser->view->morphologyItem());

        // The click on the edit button returns only when the dialog is closed, so the answer is
        // prepared beforehand. A dialog of another kind is rejected, which keeps the test from
        // hanging.
        ModalDialogWatcher watcher([](QDialog* dialog) {
            auto* form = qobject_cast<MorphologyForm*>(dialog);
            if (!form) {
                dialog->reject();
                return;
            }
            form->nameEdit->setText(QStringLiteral("Wild type, renamed"));
            // setText() emits neither textEdited() nor editingFinished(), so the test calls the
            // slot itself before accepting.
            form->nameChanged();
            form->formAccepted();
        });
        editor->chooser->editButton->click();
        QCOMPARE(watcher.handled(), 1);

        // The query spells out the id, so it relies on the wild type being row 1.
        QCOMPARE(fixture->scalar(QStringLiteral("SELECT Name FROM Morphology WHERE Id = 1")),
                 QStringLiteral("Wild type, renamed"));
        // One edit gives one signal from the list, although three widgets are told about it; a
        // relay that ran in a circle or once per widget would raise the count.
        QCOMPARE(relayed.count(), 1);
        QCOMPARE(relayed.first().first().toInt(), fixture->wildTypeId);
        for (int i = 0; i < all.size(); ++i) {
            QCOMPARE(resets.at(i)->count(), 1);
            QCOMPARE(all.at(i)->chooser->comboBox->findText(QStringLiteral("Wild type, renamed")) >= 0, true);
        }
        // Those that show the edited morphology reload and redraw it; the other keeps its drawing.
        QCOMPARE(sameMorphology->resultantMorphology()->morphology()->name(), QStringLiteral("Wild type, renamed"));
        QVERIFY(sameMorphology->chooser->view->morphologyItem());
        // An item without the mark is a new one, so the drawing was rebuilt and not merely kept.
        QVERIFY(!test::isMarked(sameMorphology->chooser->view->morphologyItem()));
        QCOMPARE(sameMorphology->chooser->comboBox->currentText(), QStringLiteral("Wild type, renamed"));
        QCOMPARE(other->chooser->view->morphologyItem(), otherItem);
        QCOMPARE(other->chooser->comboBox->currentText(), QStringLiteral("Short"));
        QCOMPARE(editor->resultantMorphology()->morphology()->name(), QStringLiteral("Wild type, renamed"));
    }

    void aStoredMorphologyFromOutsideIsRelayedDown()
    {
        Experiment experiment;
        addSet(experiment, fixture->db.get(), 1.0, {1.0}, fixture->shortId);
        ResultSetsWidget list(&experiment, fixture->db.get());
        ResultantMorphologyWidget* widget = list.resultSetWidgets().first()->resultantWidgets().first();
        {
            // The name is changed through a separate object that is gone before the list hears of
            // it, so the widget can get the new name only from the database.
            Morphology renamed(fixture->shortId, fixture->db.get());
            renamed.setName(QStringLiteral("Shorter"));
            QVERIFY(renamed.submit(fixture->db.get()) > 0);
        }
        QSignalSpy relayed(&list, &ResultSetsWidget::morphologyChanged);
        // Only the id is passed on. The widget's entry has to reload its morphology, and the
        // signal must go out once for others that listen to the list.
        list.morphologyHasChanged(fixture->shortId);
        QCOMPARE(relayed.count(), 1);
        QCOMPARE(widget->resultantMorphology()->morphology()->name(), QStringLiteral("Shorter"));
        QCOMPARE(widget->chooser->comboBox->currentText(), QStringLiteral("Shorter"));
    }

private:
    // Tests hand out its database as a raw pointer to lists and records, so it has to live until
    // their locals are destroyed.
    std::unique_ptr<ExperimentFixture> fixture;
};

// QTEST_MAIN creates the QApplication that widgets need. The moc file is included below because
// the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestResultSets)
#include "tst_resultsets.moc"
