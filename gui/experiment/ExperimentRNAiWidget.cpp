#include "gui/experiment/ExperimentRNAiWidget.h"

#include "db/DB.h"
#include "gui/experiment/NameDialog.h"
#include "gui/experiment/TreatmentTable.h"
#include "records/Experiment.h"
#include "records/ExperimentRNAi.h"
#include "records/RNAi.h"

#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTableWidget>

namespace Vermalia {

ExperimentRNAiWidget::ExperimentRNAiWidget(Experiment* experiment_, DB* db_, QWidget* parent)
    : QGroupBox(tr("RNAi injections"), parent)
    , table(new QTableWidget(0, 1))
    , addButton(new QPushButton(tr("Add")))
    , removeButton(new QPushButton(tr("Remove")))
    , editButton(new QPushButton(tr("Edit")))
    , newButton(new QPushButton(tr("New")))
    , rnaiModel(internal::treatmentListModel(db_, QStringLiteral("RNAi"), this))
    , experiment(experiment_)
    , db(db_)
{
    table->setHorizontalHeaderLabels({tr("Name")});
    for (ExperimentRNAi* treatment : experiment->rnaiTreatments())
        appendRow(treatment);
    table->setSortingEnabled(true);
    internal::sizeTreatmentTable(table, {120});
    internal::layOutTreatmentTable(this, table, {addButton, removeButton, editButton, newButton});

    connect(addButton, &QPushButton::clicked, this, &ExperimentRNAiWidget::addRNAi);
    connect(removeButton, &QPushButton::clicked, this, &ExperimentRNAiWidget::removeRNAi);
    connect(editButton, &QPushButton::clicked, this, &ExperimentRNAiWidget::editRNAi);
    connect(newButton, &QPushButton::clicked, this, &ExperimentRNAiWidget::newRNAi);
}

ExperimentRNAiWidget::~ExperimentRNAiWidget() = default;

ExperimentRNAi* ExperimentRNAiWidget::treatmentOfRow(int row) const
{
    return comboTreatments.value(comboOfRow(row));
}

QComboBox* ExperimentRNAiWidget::comboOfRow(int row) const
{
    return row < 0 ? nullptr : qobject_cast<QComboBox*>(table->cellWidget(row, 0));
}

void ExperimentRNAiWidget::removeRNAi()
{
    const int row = table->currentRow();
    QComboBox* combo = comboOfRow(row);
    if (!combo)
        return;
    ExperimentRNAi* treatment = comboTreatments.take(combo);
    table->removeRow(row);
    experiment->removeRNAi(treatment);
}

void ExperimentRNAiWidget::addRNAi()
{
    if (rnaiModel->rowCount() == 0) {
        QMessageBox::warning(this, tr("No RNAis found in the database"),
                             tr("The database contains no RNAi. Please, create a new RNAi first."),
                             QMessageBox::Ok);
        return;
    }
    addTreatment(new RNAi(rnaiModel->index(0, 0).data().toInt(), db));
}

void ExperimentRNAiWidget::newRNAi()
{
    const QString name = NameDialog::rnai(true).ask(this, db, QString());
    if (name.isEmpty())
        return;
    auto* rnai = new RNAi;
    rnai->setName(name);
    rnai->submit(db);
    refreshCombos();
    addTreatment(rnai);
}

void ExperimentRNAiWidget::editRNAi()
{
    ExperimentRNAi* treatment = treatmentOfRow(table->currentRow());
    if (!treatment || !treatment->rnai())
        return;
    RNAi* rnai = treatment->rnai();
    const QString name = NameDialog::rnai(false).ask(this, db, rnai->name());
    if (name.isEmpty())
        return;
    rnai->setName(name);
    rnai->submit(db);
    // Every other copy of that RNAi in the experiment takes the new name too,
    // so that storing the experiment does not write the old one back.
    for (ExperimentRNAi* other : experiment->rnaiTreatments()) {
        if (other->rnai() && other->rnai()->id() == rnai->id())
            other->rnai()->setName(name);
    }
    refreshCombos();
}

void ExperimentRNAiWidget::comboChanged(int row)
{
    if (row < 0 || refreshing)
        return;
    ExperimentRNAi* treatment = comboTreatments.value(qobject_cast<QComboBox*>(sender()));
    if (!treatment)
        return;
    const int id = rnaiModel->index(row, 0).data().toInt();
    if (treatment->rnai() && treatment->rnai()->id() == id)
        return;
    treatment->setRNAi(new RNAi(id, db));
}

int ExperimentRNAiWidget::appendRow(ExperimentRNAi* treatment)
{
    const int row = table->rowCount();
    table->insertRow(row);
    QComboBox* combo = internal::treatmentCombo(rnaiModel, db, treatment->rnai() ? treatment->rnai()->id() : 0);
    table->setCellWidget(row, 0, combo);
    comboTreatments.insert(combo, treatment);
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ExperimentRNAiWidget::comboChanged);
    return row;
}

void ExperimentRNAiWidget::addTreatment(RNAi* rnai)
{
    ExperimentRNAi* treatment = experiment->addRNAi(rnai);
    table->setCurrentCell(appendRow(treatment), 0);
}

void ExperimentRNAiWidget::refreshCombos()
{
    if (!db)
        return;
    refreshing = true;
    db->refreshModel(rnaiModel);
    for (auto it = comboTreatments.cbegin(); it != comboTreatments.cend(); ++it) {
        const RNAi* rnai = it.value()->rnai();
        it.key()->setCurrentIndex(rnai ? db->rowOfId(rnaiModel, rnai->id()) : -1);
    }
    refreshing = false;
}

} // namespace Vermalia
