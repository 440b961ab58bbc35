/*
 * Lets the user edit one model in place through a text box, a product list and buttons. A handler
 * changes the model first, or is told that the list has, and then refreshes other views from it.
 * Writing the text box from code would fire textChanged() and parse the text back into the model,
 * so handlers that do so set updating around it. clearModel() leaves the flag unset because it
 * relies on that call.
 */
#include "gui/model/ModelForm.h"

#include "gui/common/WindowSettings.h"

#include "gui/model/ModelFormulaWidget.h"
#include "gui/model/ModelGraphView.h"
#include "gui/model/ModelProdListWidget.h"
#include "model/Model.h"
#include "model/ModelProd.h"
#include "model/SimNetwork.h"
#include "records/Drug.h"
#include "records/RNAi.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

namespace Vermalia {

namespace {

// Null records are left out, so a list of A, null, B gives two names.
template <class Record>
QStringList namesOf(const QList<Record*>& records)
{
    QStringList names;
    for (const Record* record : records)
        if (record)
            names.append(record->name());
    return names;
}

// The first number covers the part reached from the anchor products, the one in brackets the whole
// model: 5 used products out of 8 read as "5 (8)".
QString countText(int within, int all)
{
    return QStringLiteral("%1 (%2)").arg(within).arg(all);
}

} // namespace

ModelForm::ModelForm(Model* model_, const QList<Drug*>& drugs, const QList<RNAi*>& rnais, DB* /*db*/,
                     QWidget* parent, bool ownsModel_, const QString& title)
    : QDialog(parent, Qt::Window)
    , model(model_)
    , ownsModel(ownsModel_)
{
    setWindowTitle(title);
    const QStringList drugNames = namesOf(drugs);
    const QStringList rnaiNames = namesOf(rnais);

    productsLabel = new QLabel;
    linksLabel = new QLabel;
    complexityLabel = new QLabel;
    addProductButton = new QPushButton(tr("Add prod."));
    addProductButton->setToolTip(tr("Add a product with the lowest free id and new parameters, "
                                    "as the search adds products"));
    auto* removeButton = new QPushButton(tr("Remove prod."));
    connect(addProductButton, &QPushButton::clicked, this, &ModelForm::addProduct);
    connect(removeButton, &QPushButton::clicked, this, &ModelForm::removeProduct);

    auto* countsRow = new QHBoxLayout;
    countsRow->addWidget(new QLabel(tr("Prod:")));
    countsRow->addWidget(productsLabel);
    countsRow->addWidget(new QLabel(tr("Links:")));
    countsRow->addWidget(linksLabel);
    countsRow->addWidget(new QLabel(tr("Complex:")));
    countsRow->addWidget(complexityLabel);
    countsRow->addStretch();
    // The buttons sit below the counts, so that the left side stays narrow
    // enough for the graph to be readable at the form's first size.
    auto* buttonsRow = new QHBoxLayout;
    buttonsRow->addWidget(addProductButton);
    buttonsRow->addWidget(removeButton);
    buttonsRow->addStretch();

    formula = new ModelFormulaWidget(model, drugNames, rnaiNames);
    prodList = new ModelProdListWidget(model);
    textEdit = new QPlainTextEdit;
    // Filled before textChanged() is connected below, so opening the form neither parses the text
    // back nor reports an edit.
    textEdit->setPlainText(model ? model->toString() : QString());

    // The equations scroll both ways: model 8 is wider and taller than the pane.
    auto* formulaScroll = new QScrollArea;
    formulaScroll->setWidget(formula);
    // The formula label sizes itself to its picture on each render; a resizable scroll area would
    // override that size.
    formulaScroll->setWidgetResizable(false);
    formulaScroll->setBackgroundRole(QPalette::Base);
    auto* verticalSplitter = new QSplitter(Qt::Vertical);
    verticalSplitter->addWidget(formulaScroll);
    verticalSplitter->addWidget(prodList);
    verticalSplitter->addWidget(textEdit);
    // The equations, the list and the text each have room to be read: a
    // large model opens with several equations in view.
    verticalSplitter->setSizes({270, 230, 90});

    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addLayout(countsRow);
    leftLayout->addLayout(buttonsRow);
    leftLayout->addWidget(verticalSplitter, 1);

    graph = new ModelGraphView(model, drugNames, rnaiNames, false);
    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(graph);

    auto* horizontalSplitter = new QSplitter(Qt::Horizontal);
    horizontalSplitter->addWidget(left);
    horizontalSplitter->addWidget(right);
    // The splitter treats these as weights when it shares out its width, so the graph gets about
    // four times the left side.
    horizontalSplitter->setSizes({100, 400});

    auto* clearButton = new QPushButton(tr("Clear"));
    auto* copyButton = new QPushButton(tr("Copy MathML"));
    hideNotUsedBox = new QCheckBox(tr("Hide not used products"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(clearButton, &QPushButton::clicked, this, &ModelForm::clearModel);
    connect(copyButton, &QPushButton::clicked, this, &ModelForm::copyMathML);
    connect(hideNotUsedBox, &QCheckBox::stateChanged, this, &ModelForm::hideNotUsedCheckBoxChanged);
    connect(buttons, &QDialogButtonBox::accepted, this, &ModelForm::formAccepted);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(clearButton);
    bottomRow->addWidget(copyButton);
    bottomRow->addStretch();
    bottomRow->addWidget(hideNotUsedBox);
    bottomRow->addWidget(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(horizontalSplitter, 1);
    layout->addLayout(bottomRow);

    connect(textEdit, &QPlainTextEdit::textChanged, this, &ModelForm::textChanged);
    connect(prodList, &ModelProdListWidget::modified, this, &ModelForm::modelProdListWidgetChanged);

    // Both calls come last: the splitters must exist before the window is restored, and the counts
    // need their labels and the add button.
    readSettings();
    updateCounts();
}

// The settings are saved on destruction, so they are kept whether the form was accepted or
// cancelled.
ModelForm::~ModelForm()
{
    writeSettings();
    if (ownsModel)
        delete model;
}

// The edits are already in the model when a button is pressed, so accepting only closes the form
// with its result.
void ModelForm::formAccepted()
{
    accept();
}

void ModelForm::modelProdListWidgetChanged()
{
    // Without the flag, setPlainText() would run textChanged(), which would refill the list that
    // is just reporting its edit and emit modelEdited() a second time.
    updating = true;
    textEdit->setPlainText(model->toString());
    graph->updateModel(hideNotUsedBox->isChecked());
    updateCounts();
    updating = false;
    emit modelEdited();
}

// Runs on each change of the text. The text box itself is not rewritten from the model here, so
// the cursor and half-typed input stay as they are.
void ModelForm::textChanged()
{
    if (updating)
        return;
    model->fromString(textEdit->toPlainText());
    updateCounts();
    prodList->refill();
    // Typing waits neither for the equations' picture nor for the layout.
    formula->rebuildWhenIdle();
    graph->followModel(hideNotUsedBox->isChecked());
    emit modelEdited();
}

void ModelForm::addProduct()
{
    // The button is disabled at the limit, but this is a public slot and can be called without it.
    if (model->products.size() >= SimNetwork::maxProducts)
        return;
    // Finds the first gap in the ids: with 0, 1 and 3 in use the new id is 2. The loop ends
    // because the set is finite.
    const QSet<int> ids = model->productIds();
    int id = 0;
    while (ids.contains(id))
        ++id;
    // Kept in id order, so that the text and the list read as before.
    int position = 0;
    // The new id is not in the list, so no equal id can occur. For 0, 1 and 3 the loop stops at
    // position 2, which puts product 2 before product 3.
    while (position < model->products.size() && model->products.at(position)->id < id)
        ++position;
    model->products.insert(position, new ModelProd(id));
    showEditedProducts();
}

void ModelForm::removeProduct()
{
    if (model->products.isEmpty())
        return; // nothing to choose from
    bool ok = false;
    // The range comes from the number of products, not from their ids: ids 0, 1 and 3 offer 0 to
    // 2. A model without products would give an upper bound of -1, hence the check above.
    const int index = QInputDialog::getInt(this, tr("Select Product to Remove"), tr("Product ind:"), 0, 0,
                                           model->products.size() - 1, 1, &ok);
    // A cancelled dialog returns the starting value 0, which only this flag tells apart from a
    // chosen 0.
    if (!ok)
        return;
    model->removeProduct(index);
    showEditedProducts();
}

void ModelForm::showEditedProducts()
{
    // Held until the text is written, so that the edit is not parsed back and modelEdited() goes
    // out once.
    updating = true;
    updateCounts();
    prodList->refill();
    formula->rebuild();
    graph->updateModel(hideNotUsedBox->isChecked());
    textEdit->setPlainText(model->toString());
    updating = false;
    emit modelEdited();
}

// The form's own refresh comes from the text change, and so does modelEdited(). The model must be
// cleared before toString() is called, as textChanged() reads that text back into it.
void ModelForm::clearModel()
{
    model->clear();
    prodList->update();
    formula->rebuild();
    // Runs textChanged(), which refreshes the counts, the list and the graph.
    textEdit->setPlainText(model->toString());
    // The empty model's text is selected, so that typing replaces it.
    textEdit->selectAll();
    textEdit->setFocus();
}

void ModelForm::hideNotUsedCheckBoxChanged(int state)
{
    graph->updateModel(state > 0);
}

void ModelForm::copyMathML()
{
    // The MathML is stored before its delayed picture is drawn, so text just typed is already in
    // the copy.
    QApplication::clipboard()->setText(formula->mathML);
}

void ModelForm::updateCounts()
{
    // An anchor removed from the model is no longer one of its used products.
    const QSet<int> used = model->usedProducts(anchorProductCount) & model->productIds();
    // The intersection above keeps the first number within the second: used products 0, 1, 2 and 5
    // with product 2 removed count as 3.
    productsLabel->setText(countText(used.size(), model->products.size()));
    linksLabel->setText(countText(model->linksWithin(anchorProductCount).size(), model->links.size()));
    complexityLabel->setText(countText(model->complexityWithin(anchorProductCount), model->complexity()));
    // Uses the same limit as addProduct(), so the button comes back once a product is removed.
    addProductButton->setEnabled(model->products.size() < SimNetwork::maxProducts);
}

// The key must stay the same as in writeSettings(), or the saved window state is not found.
void ModelForm::readSettings()
{
    WindowSettings::restore(this, QStringLiteral("ModelForm"), true, std::nullopt, QSize(450, 600));
}

void ModelForm::writeSettings()
{
    WindowSettings::save(this, QStringLiteral("ModelForm"), true);
}

} // namespace Vermalia
