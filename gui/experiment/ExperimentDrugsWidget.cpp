#include "gui/experiment/ExperimentDrugsWidget.h"

#include "db/DB.h"
#include "gui/experiment/NameDialog.h"
#include "gui/experiment/TreatmentTable.h"
#include "records/Drug.h"
#include "records/Experiment.h"
#include "records/ExperimentDrug.h"

#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTableWidget>

namespace Vermalia {

ExperimentDrugsWidget::ExperimentDrugsWidget(Experiment* experiment_, DB* db_, QWidget* parent)
    : QGroupBox(tr("Drugs"), parent)
    , table(new QTableWidget(0, 3))
    , addButton(new QPushButton(tr("Add")))
    , removeButton(new QPushButton(tr("Remove")))
    , editButton(new QPushButton(tr("Edit")))
    , newButton(new QPushButton(tr("New")))
    , drugModel(internal::treatmentListModel(db_, QStringLiteral("Drug"), this))
    , experiment(experiment_)
    , db(db_)
{
    table->setHorizontalHeaderLabels({tr("Name"), tr("Start (d)"), tr("End (d)")});
    for (ExperimentDrug* treatment : experiment->drugTreatments())
        appendRow(treatment, true);
    table->setSortingEnabled(true);
    internal::sizeTreatmentTable(table, {120, 50, 50});
    internal::layOutTreatmentTable(this, table, {addButton, removeButton, editButton, newButton});

    connect(table, &QTableWidget::itemChanged, this, &ExperimentDrugsWidget::itemChanged);
    connect(addButton, &QPushButton::clicked, this, &ExperimentDrugsWidget::addDrug);
    connect(removeButton, &QPushButton::clicked, this, &ExperimentDrugsWidget::removeDrug);
    connect(editButton, &QPushButton::clicked, this, &ExperimentDrugsWidget::editDrug);
    connect(newButton, &QPushButton::clicked, this, &ExperimentDrugsWidget::newDrug);
}

ExperimentDrugsWidget::~ExperimentDrugsWidget() = default;

ExperimentDrug* ExperimentDrugsWidget::treatmentOfRow(int row) const
{
    return comboTreatments.value(comboOfRow(row));
}

QComboBox* ExperimentDrugsWidget::comboOfRow(int row) const
{
    return row < 0 ? nullptr : qobject_cast<QComboBox*>(table->cellWidget(row, 0));
}

void ExperimentDrugsWidget::removeDrug()
{
    const int row = table->currentRow();
    QComboBox* combo = comboOfRow(row);
    if (!combo)
        return;
    ExperimentDrug* treatment = comboTreatments.take(combo);
    for (int column = 1; column < 3; ++column)
        cellTreatments.remove(table->item(row, column));
    table->removeRow(row);
    experiment->removeDrug(treatment);
}

void ExperimentDrugsWidget::addDrug()
{
    if (drugModel->rowCount() == 0) {
        QMessageBox::warning(this, tr("No drugs found in the database"),
                             tr("The database contains no drugs. Please, create a new drug first."),
                             QMessageBox::Ok);
        return;
    }
    addTreatment(new Drug(drugModel->index(0, 0).data().toInt(), db));
}

void ExperimentDrugsWidget::newDrug()
{
    const QString name = NameDialog::drug(true).ask(this, db, QString());
    if (name.isEmpty())
        return;
    auto* drug = new Drug;
    drug->setName(name);
    drug->submit(db);
    refreshCombos();
    addTreatment(drug);
}

void ExperimentDrugsWidget::editDrug()
{
    ExperimentDrug* treatment = treatmentOfRow(table->currentRow());
    if (!treatment || !treatment->drug())
        return;
    Drug* drug = treatment->drug();
    const QString name = NameDialog::drug(false).ask(this, db, drug->name());
    if (name.isEmpty())
        return;
    drug->setName(name);
    drug->submit(db);
    // Every other copy of that drug in the experiment takes the new name too,
    // so that storing the experiment does not write the old one back.
    for (ExperimentDrug* other : experiment->drugTreatments()) {
        if (other->drug() && other->drug()->id() == drug->id())
            other->drug()->setName(name);
    }
    refreshCombos();
}

void ExperimentDrugsWidget::comboChanged(int row)
{
    if (row < 0 || refreshing)
        return;
    ExperimentDrug* treatment = comboTreatments.value(qobject_cast<QComboBox*>(sender()));
    if (!treatment)
        return;
    const int id = drugModel->index(row, 0).data().toInt();
    if (treatment->drug() && treatment->drug()->id() == id)
        return;
    treatment->setDrug(new Drug(id, db));
}

void ExperimentDrugsWidget::itemChanged(QTableWidgetItem* item)
{
    ExperimentDrug* treatment = cellTreatments.value(item);
    if (!treatment)
        return;
    const double value = item->data(Qt::DisplayRole).toDouble();
    if (item->column() == 1)
        treatment->setStartTime(value);
    else
        treatment->setEndTime(value);
}

int ExperimentDrugsWidget::appendRow(ExperimentDrug* treatment, bool withTimes)
{
    // Rows go in unsorted, so that the row index stays that of the new row.
    const bool sorting = table->isSortingEnabled();
    table->setSortingEnabled(false);
    const int row = table->rowCount();
    table->insertRow(row);
    QComboBox* combo = internal::treatmentCombo(drugModel, db, treatment->drug() ? treatment->drug()->id() : 0);
    table->setCellWidget(row, 0, combo);
    comboTreatments.insert(combo, treatment);
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ExperimentDrugsWidget::comboChanged);
    QTableWidgetItem* startCell = nullptr;
    for (int column = 1; column < 3; ++column) {
        auto* cell = new QTableWidgetItem;
        if (withTimes)
            cell->setData(Qt::DisplayRole, column == 1 ? treatment->startTime() : treatment->endTime());
        table->setItem(row, column, cell);
        cellTreatments.insert(cell, treatment);
        if (column == 1)
            startCell = cell;
    }
    table->setSortingEnabled(sorting);
    // Sorting may have moved the row.
    return table->row(startCell);
}

void ExperimentDrugsWidget::addTreatment(Drug* drug)
{
    ExperimentDrug* treatment = experiment->addDrug(drug);
    int row = appendRow(treatment, false);
    table->setCurrentCell(row, 1);
}

void ExperimentDrugsWidget::refreshCombos()
{
    if (!db)
        return;
    refreshing = true;
    db->refreshModel(drugModel);
    for (auto it = comboTreatments.cbegin(); it != comboTreatments.cend(); ++it) {
        const Drug* drug = it.value()->drug();
        it.key()->setCurrentIndex(drug ? db->rowOfId(drugModel, drug->id()) : -1);
    }
    refreshing = false;
}

} // namespace Vermalia
