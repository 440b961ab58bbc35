// The morphology chooser and the morphology action designer: choosing a
// stored morphology, and editing, copying or creating one through the
// morphology form, which is stored only when the form is accepted.
#include "gui/manipulation/MorphologyActionDesigner.h"
#include "gui/manipulation/MorphologyChooser.h"
#include "gui/morphology/MorphologyForm.h"
#include "gui/morphology/MorphologyView.h"
#include "records/Manipulation.h"
#include "records/ManipulationAction.h"
#include "records/Morphology.h"
#include "tests/support/ModalDialogWatcher.h"

#include "ManipulationTestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQueryModel>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Vermalia;

namespace {

// Answers the morphology form: renames the morphology (when a name is given)
// and accepts, or cancels.
std::function<void(QDialog*)> answerForm(bool accept, const QString& name = QString())
{
    // Both values are captured by copy, since the function runs later, when a dialog opens and the
    // caller's arguments may be gone.
    return [accept, name](QDialog* dialog) {
        MorphologyForm* form = qobject_cast<MorphologyForm*>(dialog);
        // A dialog of another type is rejected too, even when accept is true, so that an
        // unexpected one does not stay open and block the test.
        if (!form || !accept) {
            dialog->reject();
            return;
        }
        // isNull(), not isEmpty(): an empty but non-null name would be typed into the form, while
        // a null one leaves the name the form opened with.
        if (!name.isNull()) {
            form->nameEdit->setText(name);
            // setText() does not emit textEdited, so the form's handler is called directly to take
            // the new name over.
            form->nameChanged();
        }
        form->formAccepted();
        // A form that refuses to accept stays visible. Rejecting it then lets the modal call
        // return, and the test fails on its comparisons instead of hanging.
        if (form->isVisible())
            form->reject();
    };
}

// Reads the name straight from the table, so a test can tell what is stored from what a Morphology
// object holds in memory. A failed query and a missing row both give a null string.
QString nameOfRow(DB* db, int id)
{
    std::unique_ptr<QSqlQuery> q(db->exec(QStringLiteral("SELECT Name FROM Morphology WHERE Id = %1").arg(id)));
    return q && q->next() ? q->value(0).toString() : QString();
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and each of its data rows, so ids
// and row counts start afresh every time and no test depends on another.
class TestMorphologyChooser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void showsTheActionsMorphology();
    void choosingTheShownMorphologyDoesNothing();
    void choosingAnotherReplacesItWithoutWriting();
    void cancellingLeavesDatabaseAndActionUnchanged_data();
    void cancellingLeavesDatabaseAndActionUnchanged();
    void acceptedEditStoresAndTakesTheMorphology();
    void acceptedCopyAndNewAreNewRows_data();
    void acceptedCopyAndNewAreNewRows();
    void chooserWithoutAdopterKeepsWhatItStores();
    void sideArrangementOffersAColumn();
    void morphologyStoredElsewhereIsReloaded();

private:
    std::unique_ptr<DB> db;
    // Built on the raw pointer of db, hence declared after it and destroyed before it.
    std::unique_ptr<Manipulation> manipulation;
    // Not owned: it points at the root of manipulation and is valid only between init() and
    // cleanup().
    MorphologyAction* action = nullptr;
};

void TestMorphologyChooser::initTestCase()
{
    test::useLocalSettings();
}

void TestMorphologyChooser::init()
{
    // Ids follow the order given here: Wild is 1, Beta 2, Alpha 3. The order by name is the
    // reverse, so a list index cannot pass for an id: Alpha has index 0 but id 3.
    db = test::datasetWithMorphologies(QStringLiteral("chooser.dat"),
                                       {QStringLiteral("Wild"), QStringLiteral("Beta"), QStringLiteral("Alpha")});
    QVERIFY(db);
    // The root holds morphology 1 ("Wild").
    manipulation = std::make_unique<Manipulation>(db.get());
    // The static_cast does no check at run time; it relies on the root of this dataset being a
    // morphology action.
    action = static_cast<MorphologyAction*>(manipulation->root());
    QCOMPARE(action->morphology()->id(), 1);
}

void TestMorphologyChooser::cleanup()
{
    // The manipulation goes first because it was built on the database.
    manipulation.reset();
    db.reset();
}

void TestMorphologyChooser::showsTheActionsMorphology()
{
    MorphologyActionDesigner designer(db.get());
    QVERIFY(!designer.isEnabled());
    designer.setMorphologyAction(action);
    QVERIFY(designer.isEnabled());
    // Ordered by name: Alpha, Beta, Wild.
    QCOMPARE(designer.comboBox->count(), 3);
    QCOMPARE(designer.comboBox->currentText(), QStringLiteral("Wild"));
    QCOMPARE(designer.comboBox->currentIndex(), 2);
    // This compares pointers: the view shows the action's own object, not a copy of it.
    QCOMPARE(designer.view->morphology(), action->morphology());

    designer.clear();
    QVERIFY(!designer.view->morphology());
    QVERIFY(!designer.morphologyAction());
}

void TestMorphologyChooser::choosingTheShownMorphologyDoesNothing()
{
    MorphologyActionDesigner designer(db.get());
    designer.setMorphologyAction(action);
    Morphology* shown = action->morphology();
    QSignalSpy selected(&designer, &MorphologyChooser::morphologySelectedChanged);
    // Tracing starts only after the designer is set up, so that reading the list and the
    // morphology is not counted.
    db->setTraceStatements(true);

    // The slot is called directly, because setting a combo box to the index it already has emits
    // no signal.
    designer.morphologyComboBoxChanged(designer.comboBox->currentIndex());

    QCOMPARE(action->morphology(), shown);
    QCOMPARE(designer.view->morphology(), shown);
    QCOMPARE(selected.count(), 0);
    // Stricter than the other tests, which only rule out writes: here not even a read may happen.
    QVERIFY(db->statementTrace().isEmpty());
}

void TestMorphologyChooser::choosingAnotherReplacesItWithoutWriting()
{
    MorphologyActionDesigner designer(db.get());
    designer.setMorphologyAction(action);
    QSignalSpy selected(&designer, &MorphologyChooser::morphologySelectedChanged);
    QSignalSpy stored(&designer, &MorphologyChooser::morphologyChanged);
    db->setTraceStatements(true);

    // The index really changes, from 2 to 0, so the combo box's own signal starts the replacement.
    designer.comboBox->setCurrentIndex(0); // Alpha

    QCOMPARE(action->morphology()->name(), QStringLiteral("Alpha"));
    QCOMPARE(action->morphology()->id(), 3);
    QCOMPARE(designer.view->morphology(), action->morphology());
    // The two signals keep choosing and storing apart: a choice reports the selection once and
    // never reports a stored morphology.
    QCOMPARE(selected.count(), 1);
    QCOMPARE(stored.count(), 0);
    QVERIFY(test::writes(db->statementTrace()).isEmpty());
}

void TestMorphologyChooser::cancellingLeavesDatabaseAndActionUnchanged_data()
{
    // The rows hold a name rather than a button, as the designer is only created later, inside the
    // test.
    QTest::addColumn<QString>("button");
    QTest::newRow("Edit") << QStringLiteral("Edit");
    QTest::newRow("Copy") << QStringLiteral("Copy");
    QTest::newRow("New") << QStringLiteral("New");
}

void TestMorphologyChooser::cancellingLeavesDatabaseAndActionUnchanged()
{
    QFETCH(QString, button);

    MorphologyActionDesigner designer(db.get());
    designer.setMorphologyAction(action);
    Morphology* shown = action->morphology();
    const int morphologies = test::rowCount(db.get(), QStringLiteral("Morphology"));
    // Regions are counted as well, because a copied morphology brings its regions along and a
    // stray write could show up there alone.
    const int regions = test::rowCount(db.get(), QStringLiteral("Region"));
    QSignalSpy stored(&designer, &MorphologyChooser::morphologyChanged);
    QSignalSpy selected(&designer, &MorphologyChooser::morphologySelectedChanged);
    db->setTraceStatements(true);

    // The watcher has to exist before the click, which returns only after the modal form has been
    // closed.
    test::ModalDialogWatcher watcher([](QDialog* dialog) {
        // The edits made in the form go nowhere when it is cancelled.
        if (MorphologyForm* form = qobject_cast<MorphologyForm*>(dialog)) {
            form->nameEdit->setText(QStringLiteral("Changed"));
            form->nameChanged();
        }
        dialog->reject();
    });
    // Anything other than Edit or Copy falls through to the New button.
    QPushButton* pushed = button == QLatin1String("Edit")   ? designer.editButton
                          : button == QLatin1String("Copy") ? designer.copyButton
                                                            : designer.newButton;
    pushed->click();

    QCOMPARE(watcher.handled(), 1);
    QCOMPARE(action->morphology(), shown);
    // The same pointer is not enough: the name shows that the form's edit did not reach the object
    // the action holds.
    QCOMPARE(shown->name(), QStringLiteral("Wild"));
    QCOMPARE(designer.view->morphology(), shown);
    QVERIFY(test::writes(db->statementTrace()).isEmpty());
    QCOMPARE(test::rowCount(db.get(), QStringLiteral("Morphology")), morphologies);
    QCOMPARE(test::rowCount(db.get(), QStringLiteral("Region")), regions);
    QCOMPARE(nameOfRow(db.get(), 1), QStringLiteral("Wild"));
    QCOMPARE(stored.count(), 0);
    QCOMPARE(selected.count(), 0);
}

void TestMorphologyChooser::acceptedEditStoresAndTakesTheMorphology()
{
    MorphologyActionDesigner designer(db.get());
    designer.setMorphologyAction(action);
    // Kept only to compare addresses. It is not dereferenced after the edit, when the action holds
    // another object.
    Morphology* before = action->morphology();
    QSignalSpy stored(&designer, &MorphologyChooser::morphologyChanged);
    QSignalSpy selected(&designer, &MorphologyChooser::morphologySelectedChanged);

    test::ModalDialogWatcher watcher(answerForm(true, QStringLiteral("Aardvark")));
    designer.editMorphology();

    QCOMPARE(watcher.handled(), 1);
    QVERIFY(action->morphology() != before);
    // The object is new but the row is the same: id 1 is kept and the table still has three rows.
    QCOMPARE(action->morphology()->id(), 1);
    QCOMPARE(action->morphology()->name(), QStringLiteral("Aardvark"));
    QCOMPARE(nameOfRow(db.get(), 1), QStringLiteral("Aardvark"));
    QCOMPARE(test::rowCount(db.get(), QStringLiteral("Morphology")), 3);
    QCOMPARE(designer.view->morphology(), action->morphology());
    // The list is read again: the renamed row comes first now.
    QCOMPARE(designer.comboBox->currentIndex(), 0);
    QCOMPARE(designer.comboBox->currentText(), QStringLiteral("Aardvark"));
    QCOMPARE(stored.count(), 1);
    // The signal's first argument is the id of the stored row.
    QCOMPARE(stored.at(0).at(0).toInt(), 1);
    // Reading the list again moves the index from 2 to 0, yet this must not count as a choice by
    // the user.
    QCOMPARE(selected.count(), 0);
}

void TestMorphologyChooser::acceptedCopyAndNewAreNewRows_data()
{
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QString>("rename"); // null: keep the name the form opens with
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("regions");

    QTest::newRow("copy keeps the drawing, named with ' - copy'")
        << true << QString() << QStringLiteral("Wild - copy") << 3;
    QTest::newRow("new is empty") << false << QStringLiteral("Bare") << QStringLiteral("Bare") << 0;
}

void TestMorphologyChooser::acceptedCopyAndNewAreNewRows()
{
    QFETCH(bool, copy);
    QFETCH(QString, rename);
    QFETCH(QString, expected);
    QFETCH(int, regions);

    MorphologyActionDesigner designer(db.get());
    designer.setMorphologyAction(action);
    QSignalSpy stored(&designer, &MorphologyChooser::morphologyChanged);

    // A null rename passes through answerForm() untouched, so the copy row checks the name that
    // the form itself proposes.
    test::ModalDialogWatcher watcher(answerForm(true, rename));
    if (copy)
        designer.copyMorphology();
    else
        designer.newMorphology();

    QCOMPARE(watcher.handled(), 1);
    const int id = action->morphology()->id();
    // The dataset starts with ids 1 to 3, so the added row gets 4. This holds for both data rows
    // because init() rebuilds the database.
    QCOMPARE(id, 4);
    QCOMPARE(action->morphology()->name(), expected);
    QCOMPARE(action->morphology()->regions().size(), regions);
    QCOMPARE(nameOfRow(db.get(), id), expected);
    // The morphology that was shown before keeps its row unchanged.
    QCOMPARE(nameOfRow(db.get(), 1), QStringLiteral("Wild"));
    QCOMPARE(designer.comboBox->currentText(), expected);
    QCOMPARE(stored.count(), 1);
    QCOMPARE(stored.at(0).at(0).toInt(), id);
}

void TestMorphologyChooser::chooserWithoutAdopterKeepsWhatItStores()
{
    // Declared before the chooser, so that it outlives the raw pointer handed over below.
    std::unique_ptr<Morphology> wild(new Morphology(1, db.get()));
    MorphologyChooser chooser(db.get());
    chooser.setMorphology(wild.get());
    chooser.comboBox->setCurrentIndex(1); // Beta
    QVERIFY(chooser.morphology());
    QCOMPARE(chooser.morphology()->name(), QStringLiteral("Beta"));
    // Choosing loads a separate object; the caller's morphology is not overwritten with Beta.
    QCOMPARE(wild->name(), QStringLiteral("Wild"));

    test::ModalDialogWatcher watcher(answerForm(true, QStringLiteral("Gamma")));
    // Copies Beta, the morphology shown now. With no action to take the result, the chooser itself
    // holds the stored copy.
    chooser.copyMorphology();
    QCOMPARE(chooser.morphology()->name(), QStringLiteral("Gamma"));
    QCOMPARE(nameOfRow(db.get(), chooser.morphology()->id()), QStringLiteral("Gamma"));
}

void TestMorphologyChooser::sideArrangementOffersAColumn()
{
    MorphologyChooser stacked(db.get());
    QVERIFY(!stacked.sideColumn());
    MorphologyChooser side(db.get(), nullptr, MorphologyChooser::Arrangement::ViewBesideButtons);
    QVERIFY(side.sideColumn());
    // indexOf() gives -1 for a widget outside the layout, so these checks prove both membership
    // and place.
    QCOMPARE(side.sideColumn()->indexOf(side.editButton), 0);
    QCOMPARE(side.sideColumn()->indexOf(side.newButton), 2);
}

void TestMorphologyChooser::morphologyStoredElsewhereIsReloaded()
{
    // Two choosers on morphology 1: one stores an edit, the other follows.
    MorphologyActionDesigner designer(db.get());
    designer.setMorphologyAction(action);
    Morphology* before = action->morphology();
    // A second object for row 1, sharing nothing with the action's, so the designer can learn the
    // new name only from the database.
    std::unique_ptr<Morphology> other(new Morphology(1, db.get()));
    QComboBox* ownCombo = new QComboBox;
    MorphologyChooser elsewhere(db.get(), nullptr, MorphologyChooser::Arrangement::ViewBesideButtons, ownCombo);
    QCOMPARE(elsewhere.comboBox, ownCombo);
    elsewhere.setMorphology(other.get());
    // The signal carries the stored id to the designer, which compares it with the one it shows.
    // Both live in one thread, so the slot has run by the time editMorphology() returns.
    connect(&elsewhere, &MorphologyChooser::morphologyChanged, &designer, &MorphologyChooser::morphologyStored);

    test::ModalDialogWatcher watcher(answerForm(true, QStringLiteral("Zebra")));
    elsewhere.editMorphology();

    QVERIFY(action->morphology() != before);
    QCOMPARE(action->morphology()->name(), QStringLiteral("Zebra"));
    QCOMPARE(designer.view->morphology(), action->morphology());
    QCOMPARE(designer.comboBox->currentText(), QStringLiteral("Zebra"));
    QCOMPARE(designer.comboBox->currentIndex(), 2); // Alpha, Beta, Zebra

    // Another morphology stored: only the list is read again.
    Morphology* zebra = action->morphology();
    // Id 3 is Alpha, not the morphology shown, so the action must keep the very same object.
    designer.morphologyStored(3);
    QCOMPARE(action->morphology(), zebra);
}

QTEST_MAIN(TestMorphologyChooser)
#include "tst_morphologychooser.moc"
