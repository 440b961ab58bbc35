/*
 * Drives the model editing form with small fixed models and checks that its labels, text,
 * equations, graph and product list follow the model after changes made by dialog, button, typing,
 * list signal or check box. makeForm() gives each form the one shared Model to edit in place;
 * init() restores it and clears the stored settings before each test, so no test depends on
 * another. Views snapshots what a form shows, and much of it is compared with modelMathML,
 * modelDotText and Model::toString for the same model. Modal dialogs block their caller, so a
 * watcher that answers them is set up first.
 */
#include "gui/model/ModelForm.h"
#include "gui/model/ModelFormulaWidget.h"
#include "gui/model/ModelGraphView.h"
#include "gui/model/ModelProdListWidget.h"
#include "model/Model.h"
#include "model/ModelDot.h"
#include "model/ModelLink.h"
#include "model/ModelMathML.h"
#include "model/ModelProd.h"
#include "records/Drug.h"
#include "records/RNAi.h"
#include "tests/support/ModalDialogWatcher.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QGraphicsSvgItem>
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QtTest>
#include <qwt_mathml_text_engine.h>
#include <qwt_text.h>

#include <algorithm>
#include <memory>

using namespace Vermalia;

namespace {

// 0 to 4 used (4 regulates head, 0 regulates 4); 5 receives from 0 only.
const char* modelText = "(0 -1 0.5 0.2 0|1 -2 0.3 0.1 0|2 -3 0.7 0.4 0|3 0 0.25 0.15 0.1|4 0.5 0.6 0.3 0|"
                        "5 0 0.2 0.1 0.3*4 0 0.5 2 0|0 5 0.5 1 1|1 2 0.5 -2 1|0 4 0.4 -1.5 1)";

QStringList listLines(const ModelForm& form)
{
    QStringList result;
    for (int i = 0; i < form.prodList->count(); ++i)
        result.append(form.prodList->item(i)->text());
    return result;
}

// Finds a push button by its exact caption anywhere below the form, or gives null if none has it.
// The first match wins, so a caption looked up here should be unique in the form.
QPushButton* button(ModelForm& form, const QString& text)
{
    for (QPushButton* candidate : form.findChildren<QPushButton*>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

// What every view of the form must show for its model.
struct Views
{
    // The three counts read as used (all), for example 5 (6).
    QString products, links, complexity, text, mathML, dot;
    QStringList list;

    // The braces fill the members by position, so the order here must follow the declarations
    // above: the three labels, text, mathML, dot and then the list.
    static Views of(const ModelForm& form)
    {
        return {form.productsLabel->text(), form.linksLabel->text(), form.complexityLabel->text(),
                form.textEdit->toPlainText(), form.formula->mathML,  form.graph->dotText,
                listLines(form)};
    }
};

} // namespace

class TestModelForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void showsModelEveryWay();
    void removeProductZero();
    void removeProductCancelled();
    void addProductTakesTheLowestFreeId_data();
    void addProductTakesTheLowestFreeId();
    void clearThenTypeRebuildsEverything();
    void typingAfterClearReplacesTheText();
    void typingDrawsTheEquationsWhenItPauses();
    void hideNotUsedRedrawsOnlyGraph();
    void listChangeSkipsFormula();
    void copyMathML();
    void acceptAndCancelClose_data();
    void acceptAndCancelClose();
    void settingsRoundTrip();
    void ownsModelDeletesIt();

private:
    std::unique_ptr<ModelForm> makeForm();

    // Handed to the forms by pointer and changed by them, while ownership stays with the test
    // object.
    Model model;
    QList<Drug*> drugs;
    // Stays empty, which is why the expected texts are built with {} for the RNAi names.
    QList<RNAi*> rnais;
};

void TestModelForm::initTestCase()
{
    // Names and paths are set before the first QSettings object exists, since setPath has no
    // effect on objects already created. They point file-based settings at the working directory.
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmark"));
    QCoreApplication::setApplicationName(QStringLiteral("VermalianModels"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QDir::currentPath());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QDir::currentPath());
    // QwtText needs this engine to lay out MathML, so it is registered before a form draws
    // equations.
    QwtText::setTextEngine(QwtText::MathMLText, new QwtMathMLTextEngine());

    auto* drug = new Drug;
    // This name also tests the shortening of names: in the MathML its first part appears as a beta
    // sign followed by cat.
    drug->setName(QStringLiteral("B-catenin inhibitor"));
    drugs.append(drug);
}

// A form stores its size and position, so without the clear a test could open at the geometry an
// earlier one left; settingsRoundTrip counts on the default of 450 by 600. Parsing the text again
// undoes what earlier tests removed, added or typed.
void TestModelForm::init()
{
    QSettings().clear();
    QVERIFY(model.fromString(QString::fromLatin1(modelText)));
}

// The drugs are shared by the forms of all tests, so they are freed once, after the last test.
void TestModelForm::cleanupTestCase()
{
    qDeleteAll(drugs);
}

// The false argument leaves the model with the test; ownsModelDeletesIt passes true in its place.
std::unique_ptr<ModelForm> TestModelForm::makeForm()
{
    return std::make_unique<ModelForm>(&model, drugs, rnais, nullptr, nullptr, false, QStringLiteral("Edit model"));
}

void TestModelForm::showsModelEveryWay()
{
    auto form = makeForm();
    QCOMPARE(form->windowTitle(), QStringLiteral("Edit model"));
    QVERIFY(form->windowFlags() & Qt::Window);
    const Views views = Views::of(*form);
    // Product 5 regulates nothing, so it is missing from the first number.
    QCOMPARE(views.products, QStringLiteral("5 (6)"));
    // The link from 0 to 5 drops out with its unused target, which leaves 3 of 4.
    QCOMPARE(views.links, QStringLiteral("3 (4)"));
    // Used: 4 plain + 1 diffusing product, 3 links; all: 4 + 2 * 2 + 4.
    QCOMPARE(views.complexity, QStringLiteral("9 (12)"));
    QCOMPARE(views.text, model.toString());
    QCOMPARE(views.mathML, modelMathML(model, {QStringLiteral("B-catenin inhibitor")}, {}));
    QVERIFY(views.mathML.contains(QStringLiteral("&#x3b2;cat inhibitor")));
    QCOMPARE(views.dot, modelDotText(model, {QStringLiteral("B-catenin inhibitor")}, {}, false));
    QCOMPARE(views.list.size(), 6 + 4);
    QVERIFY(!form->hideNotUsedBox->isChecked());
    QCOMPARE(form->hideNotUsedBox->text(), QStringLiteral("Hide not used products"));
}

void TestModelForm::removeProductZero()
{
    auto form = makeForm();
    QString title, label;
    int minimum = -1, maximum = -1;
    // Must exist before removeProduct(), which does not return until its dialog closes. The
    // callback runs inside that call and copies the dialog's data into the locals for the checks
    // that follow.
    test::ModalDialogWatcher watcher([&](QDialog* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        // An unexpected dialog is dismissed, so the test goes on to fail in its checks instead of
        // hanging in the dialog's event loop.
        if (!input) {
            dialog->reject();
            return;
        }
        title = input->windowTitle();
        label = input->labelText();
        minimum = input->intMinimum();
        maximum = input->intMaximum();
        // 0 is a real product id and must not be taken for a missing choice.
        input->setIntValue(0);
        input->accept();
    });
    form->removeProduct();
    QCOMPARE(watcher.handled(), 1);
    QCOMPARE(title, QStringLiteral("Select Product to Remove"));
    QCOMPARE(label, QStringLiteral("Product ind:"));
    QCOMPARE(minimum, 0);
    QCOMPARE(maximum, 5);

    // Product 0 and its three links are gone; the repression of 2 by 1 stays.
    QVERIFY(!model.product(0));
    QCOMPARE(model.links.size(), 1);
    QCOMPARE(model.links.first()->regulator, 1);
    QCOMPARE(model.links.first()->target, 2);

    const Views views = Views::of(*form);
    // The removed anchor 0 no longer counts as used: 1, 2 and 3 are left.
    QCOMPARE(views.products, QStringLiteral("3 (5)"));
    QCOMPARE(views.links, QStringLiteral("1 (1)"));
    // Used: 1 and 2 are plain, 3 diffuses and counts twice, and one link makes 5. All: 1, 2 and 4
    // are plain, 3 and 5 count twice, and the link makes 8.
    QCOMPARE(views.complexity, QStringLiteral("5 (8)"));
    QCOMPARE(views.text, model.toString());
    QCOMPARE(views.mathML, modelMathML(model, {QStringLiteral("B-catenin inhibitor")}, {}));
    QCOMPARE(views.dot, modelDotText(model, {QStringLiteral("B-catenin inhibitor")}, {}, false));
    QCOMPARE(views.list.first(), QStringLiteral("[1] ini=-2 lim=0.3 deg=0.1 dif=0"));
    QCOMPARE(views.list.size(), 5 + 1);
    // The graph has no node for the removed product.
    QVERIFY(!views.dot.contains(QStringLiteral("0 [")));
}

// Rejecting the dialog must leave both the model and the form's views as they were. The handled
// count proves that the dialog did open.
void TestModelForm::removeProductCancelled()
{
    auto form = makeForm();
    const Views before = Views::of(*form);
    const QString textBefore = model.toString();
    test::ModalDialogWatcher watcher([](QDialog* dialog) { dialog->reject(); });
    form->removeProduct();
    QCOMPARE(watcher.handled(), 1);
    QCOMPARE(model.toString(), textBefore);
    QCOMPARE(Views::of(*form).list, before.list);
    QCOMPARE(Views::of(*form).text, before.text);
}

void TestModelForm::addProductTakesTheLowestFreeId_data()
{
    QTest::addColumn<int>("removedIndex"); // -1: none; -2: the model is cleared
    QTest::addColumn<int>("addedId");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("products");
    // The new product has no links, so it raises just the number in brackets, from 6 to 7.
    QTest::newRow("a complete model gets the next id at the end") << -1 << 6 << 6 << QStringLiteral("5 (7)");
    // Product 0 returns without its links. 0 to 3 count as used even so, but 4 was used through
    // its links with 0 and no longer is: 4 of 6.
    QTest::newRow("a removed anchor comes back first, in id order") << 0 << 0 << 0 << QStringLiteral("4 (6)");
    QTest::newRow("a removed middle product is filled in") << 4 << 4 << 4 << QStringLiteral("4 (6)");
    // A lone product 0 counts as used, hence 1 of 1.
    QTest::newRow("an empty model starts with the head product") << -2 << 0 << 0 << QStringLiteral("1 (1)");
}

void TestModelForm::addProductTakesTheLowestFreeId()
{
    QFETCH(int, removedIndex);
    QFETCH(int, addedId);
    QFETCH(int, position);
    QFETCH(QString, products);
    if (removedIndex == -2)
        model.clear();
    else if (removedIndex >= 0)
        model.removeProduct(removedIndex);
    // Built after the model was changed, so the form starts from the model with the gap and the
    // click is the first edit it sees.
    auto form = makeForm();
    QSignalSpy edited(form.get(), &ModelForm::modelEdited);
    QPushButton* add = button(*form, QStringLiteral("Add prod."));
    QVERIFY(add);
    QVERIFY(add->isEnabled());
    const int before = model.products.size();
    add->click();

    QCOMPARE(model.products.size(), before + 1);
    QCOMPARE(model.products.at(position)->id, addedId);
    // One click must report one edit, however many views it refreshes.
    QCOMPARE(edited.count(), 1);
    const Views views = Views::of(*form);
    QCOMPARE(views.products, products);
    QCOMPARE(views.text, model.toString());
    QCOMPARE(views.dot, modelDotText(model, {QStringLiteral("B-catenin inhibitor")}, {}, false));
    // Trimmed because the list pads short ids with a leading space when longer ids are present.
    QVERIFY(std::any_of(views.list.begin(), views.list.end(), [&](const QString& line) {
        return line.trimmed().startsWith(QStringLiteral("[%1] ini=").arg(addedId));
    }));
    // The product's new parameters survive the text form's round trip.
    Model reread;
    // The parser must accept the values the form wrote for the new product, and the ids must come
    // back in the same order.
    QVERIFY(reread.fromString(views.text));
    QCOMPARE(reread.productIds(), model.productIds());
    QVERIFY(add->isEnabled());
}

void TestModelForm::clearThenTypeRebuildsEverything()
{
    auto form = makeForm();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    button(*form, QStringLiteral("Clear"))->click();
    QVERIFY(model.products.isEmpty());
    QVERIFY(model.links.isEmpty());
    QCOMPARE(form->textEdit->toPlainText(), model.toString());
    QCOMPARE(form->prodList->count(), 0);
    QCOMPARE(form->linksLabel->text(), QStringLiteral("0 (0)"));
    // An empty model still gives a complete graph text, with the header and no nodes.
    QCOMPARE(form->graph->dotText, QStringLiteral("digraph G {bgcolor=transparent;node [fontname=Arial];}"));

    // Typed one key at a time over the selected text: every prefix is parsed on the way.
    // Ids above 9 pad the one-digit ids of the list by a space.
    const QString typed = QStringLiteral("(0 -1 0.5 0.2 0|1 -2 0.3 0.1 0|2 -3 0.7 0.4 0|3 0 0.2 0.1 0|"
                                         "12 0 0.6 0.3 0.2*12 0 0.5 2 1)");
    form->textEdit->setFocus();
    form->textEdit->selectAll();
    QTest::keyClicks(form->textEdit, typed);
    // The rebuilds set off by the keys must leave the field alone, or its text would differ from
    // what was typed.
    QCOMPARE(form->textEdit->toPlainText(), typed);

    // The model gives the typed text back character for character, so it holds the complete input
    // and not the result of some shorter prefix.
    QCOMPARE(model.toString(), typed);
    const Views views = Views::of(*form);
    QCOMPARE(views.products, QStringLiteral("5 (5)"));
    QCOMPARE(views.links, QStringLiteral("1 (1)"));
    // Products 0 to 3 count one each, the diffusing 12 counts two and the link one, which makes 7.
    // Product 12 is used because it regulates 0, so both numbers agree.
    QCOMPARE(views.complexity, QStringLiteral("7 (7)"));
    QCOMPARE(views.mathML, modelMathML(model, {QStringLiteral("B-catenin inhibitor")}, {}));
    QCOMPARE(views.dot, modelDotText(model, {QStringLiteral("B-catenin inhibitor")}, {}, false));
    // A link is listed below its target and names its regulator: the row for 12 acting on 0 stands
    // under [0].
    QCOMPARE(views.list, (QStringList{QStringLiteral(" [0] ini=-1 lim=0.5 deg=0.2 dif=0"),
                                      QStringLiteral("    <-- [12]  and dc=0.5 hc=2"),
                                      QStringLiteral(" [1] ini=-2 lim=0.3 deg=0.1 dif=0"),
                                      QStringLiteral(" [2] ini=-3 lim=0.7 deg=0.4 dif=0"),
                                      QStringLiteral(" [3] ini=0 lim=0.2 deg=0.1 dif=0"),
                                      QStringLiteral("[12] ini=0 lim=0.6 deg=0.3 dif=0.2")}));
}

void TestModelForm::typingAfterClearReplacesTheText()
{
    auto form = makeForm();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();

    button(*form, QStringLiteral("Clear"))->click();
    // Clear leaves the new text selected, so the first key replaces it. Nothing is selected by
    // hand here, unlike in clearThenTypeRebuildsEverything.
    QCOMPARE(form->textEdit->textCursor().selectedText(), model.toString());
    const QString typed = QStringLiteral("(0 -1 0.5 0.2 0|1 -2 0.3 0.1 0|2 -3 0.7 0.4 0|3 0 0.2 0.1 0*)");
    QTest::keyClicks(form->textEdit, typed);
    QCOMPARE(form->textEdit->toPlainText(), typed);
    QCOMPARE(model.products.size(), 4);
}

void TestModelForm::typingDrawsTheEquationsWhenItPauses()
{
    auto form = makeForm();
    QVERIFY(!form->formula->renderPending());
    // The cache key identifies the pixmap's content, so an equal key later means that no new
    // picture was set.
    const qint64 pictureBefore = form->formula->pixmap(Qt::ReturnByValue).cacheKey();
    QTextCursor cursor = form->textEdit->textCursor();
    cursor.movePosition(QTextCursor::End);
    form->textEdit->setTextCursor(cursor);
    // Removing the last link: the text, the counts and the MathML follow at
    // once, the picture of the equations once the keys pause.
    const QString text = model.toString();
    // Cuts at the last bar, the one in front of the last link, and closes the bracket again so
    // that the text stays a complete model.
    form->textEdit->setPlainText(text.left(text.lastIndexOf(QLatin1Char('|'))) + QStringLiteral(")"));
    QCOMPARE(form->formula->mathML, modelMathML(model, {QStringLiteral("B-catenin inhibitor")}, {}));
    QVERIFY(form->formula->renderPending());
    QCOMPARE(form->formula->pixmap(Qt::ReturnByValue).cacheKey(), pictureBefore);
    // Runs the event loop until the delayed drawing is done; a plain check would fail before the
    // drawing had a chance to run.
    QTRY_VERIFY(!form->formula->renderPending());
    QVERIFY(form->formula->pixmap(Qt::ReturnByValue).cacheKey() != pictureBefore);
    // A change from the product list draws at once.
    form->formula->rebuild();
    QVERIFY(!form->formula->renderPending());
}

void TestModelForm::hideNotUsedRedrawsOnlyGraph()
{
    auto form = makeForm();
    const Views before = Views::of(*form);

    form->hideNotUsedBox->setChecked(true);
    Views after = Views::of(*form);
    QCOMPARE(after.dot, modelDotText(model, {QStringLiteral("B-catenin inhibitor")}, {}, true));
    // Product 5 is the unused one, so its node disappears.
    QVERIFY(!after.dot.contains(QStringLiteral("5 [")));
    after.dot = before.dot;
    QCOMPARE(after.list, before.list);
    QCOMPARE(after.mathML, before.mathML);
    QCOMPARE(after.text, before.text);
    QCOMPARE(after.products, before.products);

    // Later rebuilds keep the box's choice.
    form->textEdit->setPlainText(model.toString());
    QCOMPARE(form->graph->dotText, modelDotText(model, {QStringLiteral("B-catenin inhibitor")}, {}, true));
    form->hideNotUsedBox->setChecked(false);
    // The model is the same as at the start, so unchecking the box must bring back the first graph
    // text exactly.
    QCOMPARE(form->graph->dotText, before.dot);
}

void TestModelForm::listChangeSkipsFormula()
{
    auto form = makeForm();
    const QString formulaBefore = form->formula->mathML;
    // A list that changed the model reports it through modified().
    model.removeProduct(4);
    // Sent by hand after the model was changed directly, so the form learns of the removal through
    // this signal alone.
    emit form->prodList->modified();
    QCOMPARE(form->textEdit->toPlainText(), model.toString());
    QCOMPARE(form->graph->dotText, modelDotText(model, {QStringLiteral("B-catenin inhibitor")}, {}, false));
    // Without 4 the used products are 0 to 3, and the unused 5 is still there.
    QCOMPARE(form->productsLabel->text(), QStringLiteral("4 (5)"));
    // The equations keep their earlier text on this path, although product 4 is gone from the
    // model.
    QCOMPARE(form->formula->mathML, formulaBefore);
}

void TestModelForm::copyMathML()
{
    auto form = makeForm();
    // Emptied first, so that the check cannot pass on text that was there before.
    QApplication::clipboard()->clear();
    button(*form, QStringLiteral("Copy MathML"))->click();
    QCOMPARE(QApplication::clipboard()->text(), form->formula->mathML);
    QVERIFY(QApplication::clipboard()->text().startsWith(QStringLiteral("<math xmlns='http://www.w3.org/1998/Math/MathML'>")));
}

void TestModelForm::acceptAndCancelClose_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("result");
    QTest::newRow("OK accepts") << int(QDialogButtonBox::Ok) << int(QDialog::Accepted);
    QTest::newRow("Cancel rejects") << int(QDialogButtonBox::Cancel) << int(QDialog::Rejected);
}

void TestModelForm::acceptAndCancelClose()
{
    QFETCH(int, which);
    QFETCH(int, result);
    auto form = makeForm();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const QString before = model.toString();
    form->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::StandardButton(which))->click();
    // The window is closed but the form object lives on in its unique_ptr, so result() can still
    // be read.
    QVERIFY(!form->isVisible());
    QCOMPARE(form->result(), result);
    QCOMPARE(model.toString(), before);
}

// A form has stored its geometry by the time it is destroyed, and a new one reads it when built.
// The inner scopes therefore end one form before the settings are checked or the next form opens.
void TestModelForm::settingsRoundTrip()
{
    {
        auto form = makeForm();
        QCOMPARE(form->size(), QSize(450, 600));
        form->resize(700, 520);
        form->move(40, 30);
    }
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("ModelForm/size")).toSize(), QSize(700, 520));
    QCOMPARE(settings.value(QStringLiteral("ModelForm/pos")).toPoint(), QPoint(40, 30));
    QCOMPARE(settings.value(QStringLiteral("ModelForm/maximized")).toBool(), false);
    {
        auto form = makeForm();
        QCOMPARE(form->size(), QSize(700, 520));
        QCOMPARE(form->pos(), QPoint(40, 30));
        form->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Maximizing is up to the window system and may arrive late, so this waits for the state
        // instead of testing it once.
        QTRY_VERIFY(form->isMaximized());
    }
    settings.sync();
    QCOMPARE(settings.value(QStringLiteral("ModelForm/maximized")).toBool(), true);
    // A maximized window keeps the last normal size and position.
    QCOMPARE(settings.value(QStringLiteral("ModelForm/size")).toSize(), QSize(700, 520));
    // The stored flag must already be set on a newly built form, before it is shown.
    auto form = makeForm();
    QVERIFY(form->windowState() & Qt::WindowMaximized);
}

void TestModelForm::ownsModelDeletesIt()
{
    // Leak checking (sanitizer builds) proves the owned model is deleted.
    auto* owned = new Model;
    QVERIFY(owned->fromString(QString::fromLatin1(modelText)));
    // The form gets a heap model of its own because it deletes it; passing the shared member with
    // true would free memory that belongs to the test object.
    delete new ModelForm(owned, {}, {}, nullptr, nullptr, true, QStringLiteral("Owned"));
}

// Supplies main() with the application object that widgets need. The moc output is included after
// it because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestModelForm)
#include "tst_ModelForm.moc"
