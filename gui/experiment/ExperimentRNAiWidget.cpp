/*
 * Fits the shared treatments table to RNAi injections. The button slots hand straight over to the
 * base class, which does the work and calls back through the overrides here to reach an
 * injection's RNAi or to change the experiment. Treatments travel as DBElement pointers, so the
 * casts back to ExperimentRNAi hold only while appendRow is given injections of this kind. A combo
 * box change runs from comboChanged through changeItem to setItem.
 */
#include "gui/experiment/ExperimentRNAiWidget.h"

#include "gui/experiment/NameDialog.h"
#include "records/Experiment.h"
#include "records/ExperimentRNAi.h"
#include "records/RNAi.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>

namespace Vermalia {

ExperimentRNAiWidget::ExperimentRNAiWidget(Experiment* experiment_, DB* db_, QWidget* parent)
    : ExperimentTreatmentsWidget(tr("RNAi injections"), {tr("Name")}, QStringLiteral("RNAi"), 0, experiment_, db_,
                                 parent)
    , rnaiModel(listModel)
{
    // The rows are built here and not in the base constructor, where a call of appendRow could not
    // yet reach this class.
    for (ExperimentRNAi* treatment : experiment->rnaiTreatments())
        appendRow(treatment, true);
    finishTable({120});

    connect(addButton, &QPushButton::clicked, this, &ExperimentRNAiWidget::addRNAi);
    connect(removeButton, &QPushButton::clicked, this, &ExperimentRNAiWidget::removeRNAi);
    connect(editButton, &QPushButton::clicked, this, &ExperimentRNAiWidget::editRNAi);
    connect(newButton, &QPushButton::clicked, this, &ExperimentRNAiWidget::newRNAi);
}

ExperimentRNAiWidget::~ExperimentRNAiWidget() = default;

ExperimentRNAi* ExperimentRNAiWidget::treatmentOfRow(int row) const
{
    return static_cast<ExperimentRNAi*>(treatmentAt(row));
}

void ExperimentRNAiWidget::removeRNAi()
{
    removeCurrent();
}

void ExperimentRNAiWidget::addRNAi()
{
    addFirstListed(tr("No RNAis found in the database"),
                   tr("The database contains no RNAi. Please, create a new RNAi first."));
}

void ExperimentRNAiWidget::newRNAi()
{
    createItem();
}

void ExperimentRNAiWidget::editRNAi()
{
    editCurrent();
}

// sender() tells which combo box changed, so this works only as a slot; called outside a signal it
// gives null and changeItem does nothing.
void ExperimentRNAiWidget::comboChanged(int row)
{
    changeItem(qobject_cast<QComboBox*>(sender()), row);
}

NamedElement* ExperimentRNAiWidget::itemOf(DBElement* treatment) const
{
    return static_cast<ExperimentRNAi*>(treatment)->rnai();
}

void ExperimentRNAiWidget::setItem(DBElement* treatment, int id)
{
    static_cast<ExperimentRNAi*>(treatment)->setRNAi(new RNAi(id, db));
}

NamedElement* ExperimentRNAiWidget::newItem(int id) const
{
    return id == 0 ? new RNAi : new RNAi(id, db);
}

DBElement* ExperimentRNAiWidget::addToExperiment(NamedElement* item)
{
    return experiment->addRNAi(static_cast<RNAi*>(item));
}

void ExperimentRNAiWidget::removeFromExperiment(DBElement* treatment)
{
    experiment->removeRNAi(static_cast<ExperimentRNAi*>(treatment));
}

QList<DBElement*> ExperimentRNAiWidget::treatments() const
{
    // Copied pointer by pointer, because a QList of ExperimentRNAi pointers does not convert to
    // one of DBElement pointers.
    QList<DBElement*> all;
    for (ExperimentRNAi* treatment : experiment->rnaiTreatments())
        all.append(treatment);
    return all;
}

NameDialog ExperimentRNAiWidget::nameDialog(bool creating) const
{
    return NameDialog::rnai(creating);
}

int ExperimentRNAiWidget::appendRow(DBElement* treatment, bool)
{
    // One column: the row has no times to show.
    const int row = table->rowCount();
    table->insertRow(row);
    QComboBox* combo = insertCombo(row, treatment);
    // Connected after insertCombo has pointed the box at its item, so that this first selection
    // does not come back as a user's change.
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ExperimentRNAiWidget::comboChanged);
    return row;
}

} // namespace Vermalia
