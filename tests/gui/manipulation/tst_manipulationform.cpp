// The manipulation form: the record form pattern, the panel that follows the
// graph's selection, and a manipulation edited through every designer, stored
// by the caller, read back and simulated against its drawing.
#include "drawing/Geometry.h"
#include "gui/manipulation/AreaPoint.h"
#include "gui/manipulation/CropDesigner.h"
#include "gui/manipulation/EDGAction.h"
#include "gui/manipulation/IrradiationDesigner.h"
#include "gui/manipulation/JoinDesigner.h"
#include "gui/manipulation/ManipulationForm.h"
#include "gui/manipulation/ManipulationGraphView.h"
#include "gui/manipulation/ManipulationItem.h"
#include "gui/manipulation/ManipulationView.h"
#include "gui/manipulation/MorphologyActionDesigner.h"
#include "gui/manipulation/RemoveDesigner.h"
#include "gui/morphology/MorphologyView.h"
#include "records/ActionAreaPoint.h"
#include "records/Manipulation.h"
#include "records/ManipulationAction.h"
#include "records/Morphology.h"
#include "records/Region.h"
#include "sim/MorphologyTranslator.h"
#include "sim/Worm.h"
#include "tests/support/ModalDialogWatcher.h"

#include "ManipulationTestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQueryModel>
#include <QtTest>

#include <memory>

using namespace Vermalia;

namespace {

// Returns the text of the first QLabel found below the panel, which the tests take as the panel's
// title. A null panel or one without a label gives an empty string, so a wrong panel shows up as a
// failed comparison rather than a crash.
QString panelTitle(QWidget* panel)
{
    QLabel* label = panel ? panel->findChild<QLabel*>() : nullptr;
    return label ? label->text() : QString();
}

// A dataset with the wild type (Id 1) and a one-region blob (Id 2).
std::unique_ptr<DB> formDataset()
{
    // The helper stores the wild type first, so it holds Id 1. A null result is passed on and
    // makes init() fail.
    std::unique_ptr<DB> db = test::datasetWithMorphologies(QStringLiteral("form.dat"), {QStringLiteral("Wild")});
    if (!db)
        return nullptr;
    Morphology blob;
    blob.setName(QStringLiteral("Blob"));
    Region* region = blob.addRegion(TypeCatalogue::instance()->regionTypes().at(1));
    for (int i = 0; i < 4; ++i)
        region->setParam(i, 150.0);
    // The blob must get Id 2 because the designer test picks it from the combo box by that Id.
    // Another Id, or a failed submit, gives a null dataset and stops the test in init().
    if (blob.submit(db.get()) != 2)
        return nullptr;
    return db;
}

} // namespace

// The tests drive the form through its members (panels, designers, graph, nameEdit) and then check
// the manipulation, the visible panel or the dialog result. The form works on a manipulation owned
// by the test, as it would on a caller's object. Selection is the main path of control: selecting
// a node in the graph swaps the current panel and binds the matching designer to the action. A new
// dataset and empty settings precede each test function and each data row.
class TestManipulationForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void titlesAndLayout();
    void nameChecks_data();
    void nameChecks();
    void unchangedNameIsNotLookedUp();
    void panelFollowsTheSelection();
    void morphologyStoredInTheDesignerIsAnnounced();
    void editedThroughEveryDesignerReloadsEqualAndSimulatesAsDrawn();
    void geometryIsKept();
    void escapeFromAViewCloses_data();
    void escapeFromAViewCloses();

private:
    // Set by init() and released by cleanup(). Manipulations and forms made in a test take the raw
    // pointer, so they have to be gone before the reset. As locals of the test function they are.
    std::unique_ptr<DB> db;
};

void TestManipulationForm::initTestCase()
{
    // Has to come before init(), whose clear() wipes whatever store QSettings points at.
    test::useLocalSettings();
}

void TestManipulationForm::init()
{
    // A form leaves its size in the settings. Without this, titlesAndLayout() could find the 640
    // by 480 stored by geometryIsKept() instead of the default 600 by 600.
    QSettings().clear();
    db = formDataset();
    // A failure in init() makes Qt Test skip the test function, so the tests can use db without
    // checking it for null.
    QVERIFY(db);
}

void TestManipulationForm::cleanup()
{
    db.reset();
}

// Checks the form for a new and for a stored manipulation. The inner block ends the first form
// before the manipulation is named and submitted, so the second form starts from an object loaded
// by its Id.
void TestManipulationForm::titlesAndLayout()
{
    Manipulation fresh(db.get());
    {
        ManipulationForm form(&fresh, db.get());
        QCOMPARE(form.windowTitle(), QStringLiteral("New worm manipulation"));
        QCOMPARE(form.size(), QSize(600, 600));
        QCOMPARE(form.panels.size(), 6);
        QStringList titles;
        for (QWidget* panel : form.panels)
            titles << panelTitle(panel);
        // The order matters as well as the texts: index 0 is the resulting piece, and the check
        // below relies on it being the panel shown when nothing is selected.
        QCOMPARE(titles, (QStringList{QStringLiteral("Resultant piece:"), QStringLiteral("Morphology selector:"),
                                      QStringLiteral("Remove action:"), QStringLiteral("Crop action:"),
                                      QStringLiteral("Join action:"), QStringLiteral("Irradiation action:")}));
        QCOMPARE(form.currentPanel(), form.panels.at(0));
        // The form is not shown here, so isVisible() would be false for the current panel too.
        // isHidden() tells whether the panel itself is hidden.
        for (int i = 1; i < 6; ++i)
            QVERIFY(form.panels.at(i)->isHidden());
        // Compares addresses: the view has to show the caller's own object, since edits are
        // expected to land there.
        QCOMPARE(form.resultView->manipulation(), &fresh);
        QVERIFY(form.graph->nodeFor(fresh.root()));
    }

    fresh.setName(QStringLiteral("Stored"));
    const int id = fresh.submit(db.get());
    QVERIFY(id > 0);
    Manipulation stored(id, db.get());
    ManipulationForm form(&stored, db.get());
    QCOMPARE(form.windowTitle(), QStringLiteral("Edit worm manipulation"));
    QCOMPARE(form.nameEdit->text(), QStringLiteral("Stored"));
}

void TestManipulationForm::nameChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty name")
        << QString() << QStringLiteral("Name is empty")
        << QStringLiteral("The name of a manipulation cannot be left blank. Please, specify a name for the "
                          "manipulation.");
    // The name must match the one that nameChecks() stores before it opens the form.
    QTest::newRow("name of another manipulation")
        << QStringLiteral("Taken") << QStringLiteral("Manipulation with same name found")
        << QStringLiteral("The database already contains a manipulation with the same name. Please, specify a "
                          "different name for this manipulation.");
}

// Runs a refused acceptance first, then an accepted one on the same form, to show that a refusal
// leaves the dialog usable and that the corrected name reaches the caller's manipulation.
void TestManipulationForm::nameChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QString, text);

    // Gives the duplicate row something to collide with. The empty row does not depend on it.
    Manipulation taken(db.get());
    taken.setName(QStringLiteral("Taken"));
    QVERIFY(taken.submit(db.get()) > 0);

    Manipulation fresh(db.get());
    ManipulationForm form(&fresh, db.get());
    form.show();
    form.nameEdit->setText(name);
    // QLineEdit::setText() does not emit editingFinished(), so the test calls the slot itself to
    // hand the new text to the form.
    form.nameChanged();
    // Has to exist before formAccepted(), so that the message box raised there is caught instead
    // of waiting for a user.
    test::MessageBoxCatcher catcher;
    form.formAccepted();

    QCOMPARE(catcher.boxes().size(), 1);
    QCOMPARE(catcher.boxes().at(0).title, title);
    QCOMPARE(catcher.boxes().at(0).text, text);
    QVERIFY(form.isVisible());
    // Rejected is also the initial result of a QDialog, so this line alone does not show that the
    // form stayed open; the visibility check above does.
    QCOMPARE(form.result(), int(QDialog::Rejected));

    form.nameEdit->setText(QStringLiteral("Free"));
    form.nameChanged();
    form.formAccepted();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(fresh.name(), QStringLiteral("Free"));
}

void TestManipulationForm::unchangedNameIsNotLookedUp()
{
    Manipulation fresh(db.get());
    fresh.setName(QStringLiteral("Kept"));
    const int id = fresh.submit(db.get());
    Manipulation stored(id, db.get());
    ManipulationForm form(&stored, db.get());
    // Tracing starts after the manipulation is loaded and the form is built, as both may read the
    // dataset. Whatever is recorded then belongs to formAccepted(), and an empty trace means that
    // the kept name caused no query.
    db->setTraceStatements(true);
    form.formAccepted();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QVERIFY(db->statementTrace().isEmpty());
}

// Builds a chain with each kind of action and selects its nodes in turn. Each step checks three
// things: the panel's title, that its designer holds the selected action, and that the panel left
// behind has let go of its own. The last one guards against a hidden designer still editing an
// action.
void TestManipulationForm::panelFollowsTheSelection()
{
    Manipulation m(db.get());
    ManipulationAction* leaf = m.root();
    // Each insertion goes after the current root and becomes the new root, giving leaf, remove,
    // join, crop, irradiation from the bottom up. The join brings a second leaf with the dataset's
    // default morphology.
    RemoveAction* remove = m.insertRemoveAfter(leaf);
    JoinAction* join = m.insertJoinAfter(remove, TypeCatalogue::instance()->defaultMorphology(db.get()));
    CropAction* crop = m.insertCropAfter(join);
    IrradiationAction* irradiation = m.insertIrradiationAfter(crop);

    ManipulationForm form(&m, db.get());
    form.graph->selectAction(leaf);
    QCOMPARE(panelTitle(form.currentPanel()), QStringLiteral("Morphology selector:"));
    // QCOMPARE needs the same type on both sides, hence the casts to the base class that the
    // designer returns.
    QCOMPARE(form.morphologyDesigner->morphologyAction(), static_cast<MorphologyAction*>(leaf));
    QVERIFY(!form.resultView->manipulation());

    form.graph->selectAction(remove);
    QCOMPARE(panelTitle(form.currentPanel()), QStringLiteral("Remove action:"));
    QCOMPARE(form.removeDesigner->areaAction(), static_cast<AreaAction*>(remove));
    QVERIFY(!form.morphologyDesigner->morphologyAction());

    form.graph->selectAction(join);
    QCOMPARE(panelTitle(form.currentPanel()), QStringLiteral("Join action:"));
    QCOMPARE(form.joinDesigner->joinAction(), join);
    QVERIFY(!form.removeDesigner->areaAction());

    form.graph->selectAction(crop);
    QCOMPARE(panelTitle(form.currentPanel()), QStringLiteral("Crop action:"));
    QCOMPARE(form.cropDesigner->areaAction(), static_cast<AreaAction*>(crop));
    QVERIFY(!form.joinDesigner->joinAction());

    form.graph->selectAction(irradiation);
    QCOMPARE(panelTitle(form.currentPanel()), QStringLiteral("Irradiation action:"));
    QCOMPARE(form.irradiationDesigner->areaAction(), static_cast<AreaAction*>(irradiation));
    QVERIFY(!form.cropDesigner->areaAction());

    // Two nodes: back to the resulting piece.
    form.graph->nodeFor(crop)->setSelected(true);
    // setSelected() on an item does not clear the rest of the selection, so the irradiation node
    // is still selected along with the crop. With two nodes there is no single action to edit.
    QCOMPARE(panelTitle(form.currentPanel()), QStringLiteral("Resultant piece:"));
    QCOMPARE(form.resultView->manipulation(), &m);
    QVERIFY(!form.irradiationDesigner->areaAction());
    // Counts the panels that are not hidden, which catches a panel left open beside the current
    // one.
    int shown = 0;
    for (QWidget* panel : form.panels)
        shown += panel->isHidden() ? 0 : 1;
    QCOMPARE(shown, 1);
}

// Edits the leaf's morphology through the modal form that the designer opens, and expects the
// manipulation form to pass the stored Id on by its own signal.
void TestManipulationForm::morphologyStoredInTheDesignerIsAnnounced()
{
    Manipulation m(db.get());
    ManipulationForm form(&m, db.get());
    QSignalSpy announced(&form, &ManipulationForm::morphologyChanged);
    form.graph->selectAction(m.root());

    // The watcher must be in place before editMorphology(), which does not return until the dialog
    // is closed. The callback reaches the dialog's slot by name, so it needs no knowledge of the
    // dialog's class, and emits editingFinished() itself because setText() does not.
    test::ModalDialogWatcher watcher([](QDialog* dialog) {
        if (QLineEdit* name = dialog->findChild<QLineEdit*>()) {
            name->setText(QStringLiteral("Wild renamed"));
            emit name->editingFinished();
        }
        QMetaObject::invokeMethod(dialog, "formAccepted");
    });
    form.morphologyDesigner->editMorphology();
    QCOMPARE(watcher.handled(), 1);
    QCOMPARE(announced.count(), 1);
    // The signal's first argument is the Id of the stored morphology: 1, the wild type from
    // formDataset(), which the new manipulation uses for its root.
    QCOMPARE(announced.at(0).at(0).toInt(), 1);
}

void TestManipulationForm::editedThroughEveryDesignerReloadsEqualAndSimulatesAsDrawn()
{
    // The caller's part: a new manipulation, the form, and a submit when accepted.
    std::unique_ptr<Manipulation> edited(new Manipulation(db.get()));
    ManipulationAction* leaf = edited->root();
    ManipulationForm form(edited.get(), db.get());
    form.resize(900, 700);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.nameEdit->setText(QStringLiteral("Graft with cuts"));
    form.nameChanged();

    // Remove a notch from the wild type's trunk: a wedge from its right side.
    form.graph->selectAction(leaf);
    // The new action goes on top of the selected leaf, becomes the root and is selected in turn.
    // That is why the remove designer already holds it and why the join below can be added without
    // another selection.
    form.graph->addRemoveAction->trigger();
    RemoveAction* remove = dynamic_cast<RemoveAction*>(edited->root());
    QVERIFY(remove);
    QCOMPARE(form.removeDesigner->areaAction(), static_cast<AreaAction*>(remove));
    // The handles follow the order of the area points. The wedge is open to the right and narrows
    // towards its left edge between (10, 20) and (0, -30).
    form.removeDesigner->handles().at(0)->setPos(QPointF(120, 70));
    form.removeDesigner->handles().at(1)->setPos(QPointF(10, 20));
    form.removeDesigner->handles().at(2)->setPos(QPointF(0, -30));
    form.removeDesigner->handles().at(3)->setPos(QPointF(120, -110));

    // Graft the blob beside it, 400 units to the right.
    form.graph->addJoinAction->trigger();
    JoinAction* join = dynamic_cast<JoinAction*>(edited->root());
    QVERIFY(join);
    QCOMPARE(form.joinDesigner->joinAction(), join);
    form.joinDesigner->secondPiece()->setPos(400, 0);
    // Lets queued scene updates run, so that the moved piece's position has reached the action
    // before vect() is read.
    QCoreApplication::processEvents();
    QCOMPARE(join->vect(), QPointF(400, 0));

    // The grafted piece becomes the blob.
    MorphologyAction* grafted = static_cast<MorphologyAction*>(join->fromAction2());
    form.graph->selectAction(grafted);
    QCOMPARE(form.morphologyDesigner->morphologyAction(), grafted);
    // The combo box is indexed by row of the list model, not by Id, so Id 2 has to be translated
    // first.
    form.morphologyDesigner->comboBox->setCurrentIndex(db->rowOfId(form.morphologyDesigner->listModel(), 2));
    QCOMPARE(grafted->morphology()->name(), QStringLiteral("Blob"));

    // Crop both pieces along a slanted line, keeping the lower part.
    form.graph->selectAction(join);
    form.graph->addCropAction->trigger();
    CropAction* crop = dynamic_cast<CropAction*>(edited->root());
    QVERIFY(crop);
    QCOMPARE(form.cropDesigner->areaAction(), static_cast<AreaAction*>(crop));
    // The upper edge runs from (700, 120) to (-300, 200) and falls 0.08 per unit of x: it lies at
    // y = 176 above the origin and at y = 144 above the blob at x = 400.
    form.cropDesigner->handles().at(0)->setPos(QPointF(700, 120));
    form.cropDesigner->handles().at(1)->setPos(QPointF(-300, 200));
    form.cropDesigner->handles().at(2)->setPos(QPointF(-300, -400));
    form.cropDesigner->handles().at(3)->setPos(QPointF(700, -400));
    form.cropDesigner->handles().at(3)->setSelected(true);
    form.cropDesigner->addPointAction->trigger();
    QCOMPARE(crop->areaPoints().size(), 5);
    // The new point is placed halfway between the selected handle and the next one, wrapping from
    // the last to the first: (700, -400) and (700, 120) give (700, -140). It lies on the edge, so
    // the cropped area does not change.
    QCOMPARE(crop->areaPoints().at(4)->point(), QPointF(700, -140));

    // Irradiate the blob's middle.
    form.graph->selectAction(crop);
    form.graph->addIrradiationAction->trigger();
    IrradiationAction* irradiation = dynamic_cast<IrradiationAction*>(edited->root());
    QVERIFY(irradiation);
    form.irradiationDesigner->handles().at(0)->setSelected(true);
    form.irradiationDesigner->removePointAction->trigger();
    // A new area starts with four corners; removing the selected one leaves a triangle.
    QCOMPARE(irradiation->areaPoints().size(), 3);

    form.graph->scene()->clearSelection();
    QCOMPARE(panelTitle(form.currentPanel()), QStringLiteral("Resultant piece:"));
    form.formAccepted();
    QCOMPARE(form.result(), int(QDialog::Accepted));

    const int id = edited->submit(db.get());
    QVERIFY(id > 0);
    Manipulation reloaded(id, db.get());
    QCOMPARE(reloaded.name(), QStringLiteral("Graft with cuts"));
    // Compared in both directions, so that a comparison which overlooks something on one side is
    // still caught.
    QVERIFY(reloaded.root()->equals(edited->root()));
    QVERIFY(edited->root()->equals(reloaded.root()));
    // Two morphology actions, remove, join, crop and irradiation.
    QCOMPARE(reloaded.actions().size(), 6);

    // Simulate the reloaded tree and compare it cell by cell with the
    // drawing: a cell is alive exactly where the drawn piece covers the
    // cell's point, except within one and a half cells of the drawing's edge
    // (rasterising and the body's centring move edges by up to a cell).
    const int dim = 110;
    const int morphogens = 6;
    // Owns one worm per morphology action, while the map holds plain pointers to them. Growing the
    // vector moves the unique_ptrs but not the worms, so those pointers stay valid until after the
    // manipulation is applied.
    std::vector<std::unique_ptr<Worm>> worms;
    MorphologyTranslator::WormsByMorphology byMorphology;
    for (MorphologyAction* action : reloaded.morphologyActions()) {
        worms.emplace_back(new Worm(dim, dim, morphogens, *action->morphology()));
        byMorphology.insert(action->morphology(), worms.back().get());
    }
    Worm result(dim, dim, morphogens);
    QVERIFY(MorphologyTranslator::applyManipulation(result, reloaded, byMorphology).ok());

    ManipulationItem drawing(reloaded.root());
    const QPainterPath piece = drawing.shape();
    const double cell = 1.0 / MorphologyTranslator::scale;
    // Maps a grid cell to drawing coordinates. Cell (55, 55) is the origin; rows count downwards
    // while y in the drawing points up, so row 54 lies one cell above it.
    auto scenePoint = [&](int x, int y) {
        return QPointF((x - dim / 2) * cell, (dim / 2 - y) * cell);
    };
    int alive = 0;
    int covered = 0;
    int atEdge = 0;
    QStringList disagreements;
    for (int x = 0; x < dim; ++x) {
        for (int y = 0; y < dim; ++y) {
            const QPointF p = scenePoint(x, y);
            const bool drawn = piece.contains(p);
            const bool live = result.isAlive(x, y);
            alive += live ? 1 : 0;
            covered += drawn ? 1 : 0;
            if (drawn == live)
                continue;
            // Samples 16 points, pi / 8 apart, on a circle of 1.5 cells around the cell's point.
            // If one of them is on the other side of the outline, the edge is close enough to
            // excuse the difference. The loop stops at the first such point.
            bool nearEdge = false;
            for (int k = 0; k < 16 && !nearEdge; ++k)
                nearEdge = piece.contains(p + 1.5 * cell * Geometry::dir(k * Geometry::pi / 8)) != drawn;
            if (nearEdge)
                ++atEdge;
            else
                disagreements << QStringLiteral("(%1, %2) %3").arg(x).arg(y).arg(live ? "alive" : "dead");
        }
    }
    QVERIFY2(disagreements.isEmpty(), qPrintable(disagreements.mid(0, 20).join(QStringLiteral("; "))));
    // Two empty results would agree everywhere, so the piece must have a real size.
    QVERIFY2(alive > 300, qPrintable(QString::number(alive)));
    // Keeps the edge tolerance from hiding a general mismatch: the excused cells must stay below a
    // third of the drawn ones.
    QVERIFY(atEdge < covered / 3);

    // The cuts are where they were drawn: the notch and the cropped top are
    // dead, the pieces' lower parts alive.
    auto cellAt = [&](const QPointF& scene) {
        return QPoint(int(std::lround(scene.x() / cell)) + dim / 2, dim / 2 - int(std::lround(scene.y() / cell)));
    };
    // At x = 45 the wedge reaches from y = -60 to about y = 36, so -10 is well inside it. The next
    // point, (0, 230), lies above the crop's edge at y = 176.
    const QPoint notch = cellAt(QPointF(45, -10));
    const QPoint cropped = cellAt(QPointF(0, 230));
    const QPoint kept = cellAt(QPointF(-30, -150));
    const QPoint blob = cellAt(QPointF(400, -50));
    QVERIFY(!result.isAlive(notch.x(), notch.y()) && !piece.contains(QPointF(45, -10)));
    QVERIFY(!result.isAlive(cropped.x(), cropped.y()) && !piece.contains(QPointF(0, 230)));
    QVERIFY(result.isAlive(kept.x(), kept.y()) && piece.contains(QPointF(-30, -150)));
    QVERIFY(result.isAlive(blob.x(), blob.y()) && piece.contains(QPointF(400, -50)));

    // The form's caller discards the edited objects; the file keeps the tree.
    edited.reset();
}

// The size is stored by the time the first form is destroyed, without the form having been shown
// or accepted. The second form must then open with it instead of the default 600 by 600.
void TestManipulationForm::geometryIsKept()
{
    Manipulation m(db.get());
    {
        ManipulationForm form(&m, db.get());
        form.resize(640, 480);
    }
    QCOMPARE(QSettings().value(QStringLiteral("ManipulationForm/size")).toSize(), QSize(640, 480));
    QCOMPARE(QSettings().value(QStringLiteral("ManipulationForm/maximized")).toBool(), false);
    ManipulationForm again(&m, db.get());
    QCOMPARE(again.size(), QSize(640, 480));
}

void TestManipulationForm::escapeFromAViewCloses_data()
{
    QTest::addColumn<int>("view");
    // The numbers are positions in the widget list of the test function, so both have to be kept
    // in the same order.
    QTest::newRow("action graph") << 0;
    QTest::newRow("resulting piece") << 1;
    QTest::newRow("crop designer") << 2;
    QTest::newRow("join designer") << 3;
}

void TestManipulationForm::escapeFromAViewCloses()
{
    QFETCH(int, view);
    Manipulation m(db.get());
    ManipulationForm form(&m, db.get());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QWidget* focused = QList<QWidget*>{form.graph, form.resultView, form.cropDesigner, form.joinDesigner}.at(view);
    focused->setFocus();
    QSignalSpy rejected(&form, &QDialog::rejected);
    // Nothing is selected, so the crop and join designers sit in hidden panels. The key is
    // therefore sent to the widget directly and does not depend on where the focus really is.
    QTest::keyClick(focused, Qt::Key_Escape);
    // Exactly one signal: the key must not close the form once through the view and again through
    // the dialog.
    QCOMPARE(rejected.count(), 1);
    QVERIFY(!form.isVisible());
}

// Supplies main() with a QApplication. The moc output is included below because the Q_OBJECT class
// is defined in this source file.
QTEST_MAIN(TestManipulationForm)
#include "tst_manipulationform.moc"
