/*
 * Runs a table in which a combo box in the first cell of a row selects the stored item of that
 * row's treatment. A hash from combo box to treatment, not the row number, links a row to its
 * record. The derived kind supplies, through virtual calls, how items are read, set and created
 * and how rows are appended. After an item is stored, the shared list model is rerun and the combo
 * boxes are pointed at their items again.
 */
#include "gui/experiment/ExperimentTreatmentsWidget.h"

#include "db/DB.h"
#include "gui/experiment/NameDialog.h"
#include "gui/experiment/TreatmentTable.h"
#include "records/DBElement.h"
#include "records/NamedElement.h"

#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTableWidget>

namespace Vermalia {

ExperimentTreatmentsWidget::ExperimentTreatmentsWidget(const QString& title, const QStringList& headers,
                                                       const QString& listTable, int currentColumn_,
                                                       Experiment* experiment_, DB* db_, QWidget* parent)
    : QGroupBox(title, parent)
    , table(new QTableWidget(0, headers.size()))
    , addButton(new QPushButton(tr("Add")))
    , removeButton(new QPushButton(tr("Remove")))
    , editButton(new QPushButton(tr("Edit")))
    , newButton(new QPushButton(tr("New")))
    , listModel(internal::treatmentListModel(db_, listTable, this))
    , experiment(experiment_)
    , db(db_)
    , currentColumn(currentColumn_)
{
    table->setHorizontalHeaderLabels(headers);
}

ExperimentTreatmentsWidget::~ExperimentTreatmentsWidget() = default;

void ExperimentTreatmentsWidget::finishTable(const QList<int>& widths)
{
    // Sorting comes after the stored rows are filled, since a sorting table may move a row as soon
    // as an item is set in it.
    table->setSortingEnabled(true);
    internal::sizeTreatmentTable(table, widths);
    internal::layOutTreatmentTable(this, table, {addButton, removeButton, editButton, newButton});
}

QComboBox* ExperimentTreatmentsWidget::comboOfRow(int row) const
{
    return row < 0 ? nullptr : qobject_cast<QComboBox*>(table->cellWidget(row, 0));
}

DBElement* ExperimentTreatmentsWidget::treatmentAt(int row) const
{
    // A row of -1 or one without a combo box gives a null key, which the hash does not hold, so
    // the result is null.
    return comboTreatments.value(comboOfRow(row));
}

QComboBox* ExperimentTreatmentsWidget::insertCombo(int row, DBElement* treatment)
{
    const NamedElement* item = itemOf(treatment);
    QComboBox* combo = internal::treatmentCombo(listModel, db, item ? item->id() : 0);
    table->setCellWidget(row, 0, combo);
    // Until this entry exists, changeItem() finds no treatment for the combo box and does nothing.
    comboTreatments.insert(combo, treatment);
    return combo;
}

void ExperimentTreatmentsWidget::removeCurrent()
{
    const int row = table->currentRow();
    QComboBox* combo = comboOfRow(row);
    if (!combo)
        return;
    // The entry goes first because removeRow() deletes the combo box, and refreshCombos() would
    // otherwise follow a dangling key. forgetRow() needs the row still in place.
    DBElement* treatment = comboTreatments.take(combo);
    forgetRow(row);
    table->removeRow(row);
    removeFromExperiment(treatment);
}

void ExperimentTreatmentsWidget::addFirstListed(const QString& emptyTitle, const QString& emptyText)
{
    if (listModel->rowCount() == 0) {
        QMessageBox::warning(this, emptyTitle, emptyText, QMessageBox::Ok);
        return;
    }
    addTreatment(newItem(listModel->index(0, 0).data().toInt()));
}

void ExperimentTreatmentsWidget::createItem()
{
    const QString name = nameDialog(true).ask(this, db, QString());
    if (name.isEmpty())
        return;
    // Created only once a name is confirmed, so a cancelled dialog leaves no item behind.
    NamedElement* item = newItem(0);
    item->setName(name);
    // Stored before the list is rerun, so that the new row's combo box can find the item by its
    // id.
    item->submit(db);
    refreshCombos();
    addTreatment(item);
}

void ExperimentTreatmentsWidget::editCurrent()
{
    DBElement* treatment = treatmentAt(table->currentRow());
    NamedElement* item = treatment ? itemOf(treatment) : nullptr;
    if (!item)
        return;
    const QString name = nameDialog(false).ask(this, db, item->name());
    if (name.isEmpty())
        return;
    item->setName(name);
    item->submit(db);
    // Every other copy of that item in the experiment takes the new name too,
    // so that storing the experiment does not write the old one back.
    for (DBElement* other : treatments()) {
        if (NamedElement* otherItem = itemOf(other)) {
            if (otherItem->id() == item->id())
                otherItem->setName(name);
        }
    }
    refreshCombos();
}

void ExperimentTreatmentsWidget::changeItem(QComboBox* combo, int row)
{
    // The flag is up while refreshCombos() moves the selections; reacting then could overwrite a
    // treatment's item.
    if (row < 0 || refreshing)
        return;
    DBElement* treatment = comboTreatments.value(combo);
    if (!treatment)
        return;
    const int id = listModel->index(row, 0).data().toInt();
    const NamedElement* item = itemOf(treatment);
    if (item && item->id() == id)
        return;
    setItem(treatment, id);
}

void ExperimentTreatmentsWidget::addTreatment(NamedElement* item)
{
    // The experiment gets the treatment before the table does, as the row is built on the record
    // it returns.
    DBElement* treatment = addToExperiment(item);
    const int row = appendRow(treatment, false);
    table->setCurrentCell(row, currentColumn);
    // The keys typed next go into the new row, not to the buttons (where
    // Return would press the one that has the focus).
    table->setFocus();
    if (QTableWidgetItem* cell = table->item(row, currentColumn))
        table->editItem(cell);
}

void ExperimentTreatmentsWidget::refreshCombos()
{
    if (!db)
        return;
    refreshing = true;
    db->refreshModel(listModel);
    for (auto it = comboTreatments.cbegin(); it != comboTreatments.cend(); ++it) {
        const NamedElement* item = itemOf(it.value());
        // An index of -1 leaves the combo box without a selection when the treatment has no item.
        it.key()->setCurrentIndex(item ? db->rowOfId(listModel, item->id()) : -1);
    }
    refreshing = false;
}

} // namespace Vermalia
