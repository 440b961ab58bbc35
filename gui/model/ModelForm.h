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

public slots:
    void formAccepted();
    void modelProdListWidgetChanged();
    void textChanged();
    // Placeholder without an effect; its button is shown disabled.
    void addProduct();
    void removeProduct();
    void clearModel();
    void hideNotUsedCheckBoxChanged(int state);
    void copyMathML();

signals:
    // The model changed through the text, the list, "Remove prod." or "Clear".
    void modelEdited();

private:
    void updateCounts();
    void readSettings();
    void writeSettings();
};

} // namespace Vermalia
