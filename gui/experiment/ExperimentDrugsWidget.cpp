/*
 * Supplies the drug side of the generic treatments table. The button slots hand over to base class
 * operations, and the private overrides translate between the general DBElement and NamedElement
 * pointers and the ExperimentDrug and Drug objects behind them. Edits of the time cells take
 * another path: appendRow registers each such cell in cellTreatments, itemChanged looks the cell
 * up there and writes to its treatment, and forgetRow drops the entries.
 */
#include "gui/experiment/ExperimentDrugsWidget.h"

#include "gui/experiment/NameDialog.h"
#include "records/Drug.h"
#include "records/Experiment.h"
#include "records/ExperimentDrug.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>

namespace Vermalia {

// drugModel is a second pointer to the base class's listModel, not a model of its own.
ExperimentDrugsWidget::ExperimentDrugsWidget(Experiment* experiment_, DB* db_, QWidget* parent)
    : ExperimentTreatmentsWidget(tr("Drugs"), {tr("Name"), tr("Start (d)"), tr("End (d)")}, QStringLiteral("Drug"), 1,
                                 experiment_, db_, parent)
    , drugModel(listModel)
{
    for (ExperimentDrug* treatment : experiment->drugTreatments())
        appendRow(treatment, true);
    finishTable({120, 50, 50});

    // Connected after the rows are filled, so that loading the stored times does not count as
    // editing.
    connect(table, &QTableWidget::itemChanged, this, &ExperimentDrugsWidget::itemChanged);
    connect(addButton, &QPushButton::clicked, this, &ExperimentDrugsWidget::addDrug);
    connect(removeButton, &QPushButton::clicked, this, &ExperimentDrugsWidget::removeDrug);
    connect(editButton, &QPushButton::clicked, this, &ExperimentDrugsWidget::editDrug);
    connect(newButton, &QPushButton::clicked, this, &ExperimentDrugsWidget::newDrug);
}

ExperimentDrugsWidget::~ExperimentDrugsWidget() = default;

ExperimentDrug* ExperimentDrugsWidget::treatmentOfRow(int row) const
{
    // The cast is unchecked and relies on the table holding drug treatments, as appendRow does
    // too.
    return static_cast<ExperimentDrug*>(treatmentAt(row));
}

void ExperimentDrugsWidget::removeDrug()
{
    removeCurrent();
}

void ExperimentDrugsWidget::addDrug()
{
    addFirstListed(tr("No drugs found in the database"),
                   tr("The database contains no drugs. Please, create a new drug first."));
}

void ExperimentDrugsWidget::newDrug()
{
    createItem();
}

void ExperimentDrugsWidget::editDrug()
{
    editCurrent();
}

void ExperimentDrugsWidget::comboChanged(int row)
{
    // sender() is the combo box whose signal is being handled, so this slot depends on being run
    // by that signal; a plain call would pass null. The row is the one chosen in the combo box's
    // list, not a table row.
    changeItem(qobject_cast<QComboBox*>(sender()), row);
}

void ExperimentDrugsWidget::itemChanged(QTableWidgetItem* item)
{
    // Cells that are not registered, such as one still being placed by appendRow, give null and
    // are ignored.
    ExperimentDrug* treatment = cellTreatments.value(item);
    if (!treatment)
        return;
    // Text that is not a number reads as 0. Registered cells lie in columns 1 and 2, so anything
    // but column 1 is the end time.
    const double value = item->data(Qt::DisplayRole).toDouble();
    if (item->column() == 1)
        treatment->setStartTime(value);
    else
        treatment->setEndTime(value);
}

NamedElement* ExperimentDrugsWidget::itemOf(DBElement* treatment) const
{
    return static_cast<ExperimentDrug*>(treatment)->drug();
}

void ExperimentDrugsWidget::setItem(DBElement* treatment, int id)
{
    static_cast<ExperimentDrug*>(treatment)->setDrug(new Drug(id, db));
}

NamedElement* ExperimentDrugsWidget::newItem(int id) const
{
    // Id 0 asks for a blank drug; another id names a database row.
    return id == 0 ? new Drug : new Drug(id, db);
}

DBElement* ExperimentDrugsWidget::addToExperiment(NamedElement* item)
{
    return experiment->addDrug(static_cast<Drug*>(item));
}

void ExperimentDrugsWidget::removeFromExperiment(DBElement* treatment)
{
    experiment->removeDrug(static_cast<ExperimentDrug*>(treatment));
}

QList<DBElement*> ExperimentDrugsWidget::treatments() const
{
    // A list of derived pointers does not convert to a list of base pointers, so the elements are
    // copied one by one.
    QList<DBElement*> all;
    for (ExperimentDrug* treatment : experiment->drugTreatments())
        all.append(treatment);
    return all;
}

NameDialog ExperimentDrugsWidget::nameDialog(bool creating) const
{
    return NameDialog::drug(creating);
}

int ExperimentDrugsWidget::appendRow(DBElement* element, bool withTimes)
{
    auto* treatment = static_cast<ExperimentDrug*>(element);
    // Rows go in unsorted, so that the row index stays that of the new row.
    const bool sorting = table->isSortingEnabled();
    table->setSortingEnabled(false);
    const int row = table->rowCount();
    table->insertRow(row);
    QComboBox* combo = insertCombo(row, treatment);
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ExperimentDrugsWidget::comboChanged);
    // Serves as a handle on the row: the pointer stays valid when sorting changes the row's index.
    QTableWidgetItem* startCell = nullptr;
    for (int column = 1; column < 3; ++column) {
        auto* cell = new QTableWidgetItem;
        // Times are set as values rather than text, so that 9 sorts before 10. Without withTimes
        // both cells stay blank.
        if (withTimes)
            cell->setData(Qt::DisplayRole, column == 1 ? treatment->startTime() : treatment->endTime());
        table->setItem(row, column, cell);
        // Registering comes after the cell is filled and placed, so the change signals of those
        // steps find no treatment to write to.
        cellTreatments.insert(cell, treatment);
        if (column == 1)
            startCell = cell;
    }
    table->setSortingEnabled(sorting);
    // Sorting may have moved the row.
    return table->row(startCell);
}

// Has to run while the row still exists, since the hash keys are found through its cells. A key
// left behind would dangle and could match a later cell at the same address.
void ExperimentDrugsWidget::forgetRow(int row)
{
    for (int column = 1; column < 3; ++column)
        cellTreatments.remove(table->item(row, column));
}

} // namespace Vermalia
