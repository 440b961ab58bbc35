// The form edits its model in place and never writes to the dataset. It
// deletes the model on destruction only when ownsModel is set; the simulator
// window passes false and keeps the model with its individual.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace Vermalia {

class DB;
class Drug;
class Model;
class ModelFormulaWidget;
class ModelGraphView;
class ModelProdListWidget;
class RNAi;

// A top-level window showing one model as equations, as a graph, as a list of
// products and links and as its editable text form; every view follows edits.
class ModelForm : public QDialog
{
    Q_OBJECT

public:
    // model must not be null. drugs and rnais name the treatment products in the formula and the
    // graph (only their names are read, at construction). The database is not used.
    ModelForm(Model* model, const QList<Drug*>& drugs, const QList<RNAi*>& rnais, DB* db, QWidget* parent,
              bool ownsModel, const QString& title);
    ~ModelForm() override;

    Model* model;
    bool ownsModel;
    bool updating = false;
    QLabel* productsLabel;
    QLabel* linksLabel;
    QLabel* complexityLabel;
    ModelProdListWidget* prodList;
    ModelFormulaWidget* formula;
    ModelGraphView* graph;
    QPlainTextEdit* textEdit;
    QCheckBox* hideNotUsedBox;
    // Enabled while the model has room for one more product.
    QPushButton* addProductButton;

public slots:
    void formAccepted();
    void modelProdListWidgetChanged();
    void textChanged();
    // Adds a product with the lowest id not in use (a removed anchor comes
    // back first) and new parameters, as the search adds products.
    void addProduct();
    void removeProduct();
    void clearModel();
    void hideNotUsedCheckBoxChanged(int state);
    void copyMathML();

signals:
    // The model changed through the text, the list, "Add prod.", "Remove prod." or "Clear".
    void modelEdited();

private:
    void updateCounts();
    // Brings the counts, the list, the equations, the graph and the text up to
    // the model after "Add prod." or "Remove prod.".
    void showEditedProducts();
    void readSettings();
    void writeSettings();
};

} // namespace Vermalia
