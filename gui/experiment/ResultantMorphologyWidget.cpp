/*
 * Edits one outcome of a result set by wrapping a MorphologyChooser and adding a frequency and a
 * remove button. The chooser's buttons and combo box are rewired to this widget's slots, which
 * check the state and then delegate to it. Edits go straight into the resultant morphology.
 * Notices of stored morphologies leave through relayStored() and arrive through
 * morphologyHasChanged(), and both set relaying so that neither sets off the other or looks like a
 * user's choice.
 */
#include "gui/experiment/ResultantMorphologyWidget.h"

#include "db/DB.h"
#include "gui/experiment/NoWheelWidgets.h"
#include "gui/manipulation/MorphologyChooser.h"
#include "gui/morphology/MorphologyView.h"
#include "records/Morphology.h"
#include "records/ResultantMorphology.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QVBoxLayout>

namespace Vermalia {

ResultantMorphologyWidget::ResultantMorphologyWidget(ResultantMorphology* resultant_, DB* db_, QWidget* parent)
    : QGroupBox(parent)
    // A no-wheel combo box, so that wheeling over it scrolls the list of result sets.
    , chooser(new MorphologyChooser(db_, nullptr, MorphologyChooser::Arrangement::ViewBesideButtons,
                                    new ComboBoxNoWheel))
    , frequencySpin(new DoubleSpinBoxNoWheel)
    , removeButton(new QPushButton(tr("Remove")))
    , resultant(resultant_)
    , db(db_)
{
    QComboBox* combo = chooser->comboBox;
    combo->setMinimumContentsLength(5);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    chooser->view->setMinimumHeight(100);
    chooser->setAdopter([this](Morphology* morphology) { resultant->setMorphology(morphology); });

    frequencySpin->setRange(0.0, 1.0);
    frequencySpin->setSingleStep(0.05);
    // The spin box clamps to its range: a stored 1.2 would show as 1.0. Since freqChanged() is
    // connected only later, showing the value does not write it back.
    frequencySpin->setValue(resultant->frequency());
    chooser->sideColumn()->addWidget(new QLabel(tr("Frequency:")));
    chooser->sideColumn()->addWidget(frequencySpin);
    chooser->sideColumn()->addWidget(removeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chooser);

    // This comes before the connections below, so the initial selection does not run
    // morphologyComboBoxChanged().
    chooser->setMorphology(resultant->morphology());

    // The buttons and the combo box run this widget's slots, which hand over
    // to the chooser.
    combo->disconnect(chooser);
    chooser->editButton->disconnect(chooser);
    chooser->copyButton->disconnect(chooser);
    chooser->newButton->disconnect(chooser);
    // With a direct connection to the chooser still in place, one click would run its slot twice.
    connect(chooser->editButton, &QPushButton::clicked, this, &ResultantMorphologyWidget::editMorphology);
    connect(chooser->copyButton, &QPushButton::clicked, this, &ResultantMorphologyWidget::copyMorphology);
    connect(chooser->newButton, &QPushButton::clicked, this, &ResultantMorphologyWidget::newMorphology);
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ResultantMorphologyWidget::morphologyComboBoxChanged);
    connect(chooser, &MorphologyChooser::morphologyChanged, this, &ResultantMorphologyWidget::relayStored);
    connect(frequencySpin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &ResultantMorphologyWidget::freqChanged);
    connect(removeButton, &QPushButton::clicked, this, &ResultantMorphologyWidget::removeResultantMorphology);
}

ResultantMorphologyWidget::~ResultantMorphologyWidget() = default;

void ResultantMorphologyWidget::morphologyHasChanged(int id)
{
    // A notice that this widget sent itself may come back while it is still being emitted, and is
    // dropped here.
    if (relaying || !db)
        return;
    relaying = true;
    // Refreshing the list can move the combo box's current row. The flag makes
    // morphologyComboBoxChanged() ignore such changes.
    chooser->morphologyStored(id);
    relaying = false;
}

void ResultantMorphologyWidget::freqChanged(double frequency)
{
    resultant->setFrequency(frequency);
}

void ResultantMorphologyWidget::editMorphology()
{
    // The index is -1 when no morphology is selected, and then there is nothing to edit.
    if (chooser->comboBox->currentIndex() >= 0)
        chooser->editMorphology();
}

void ResultantMorphologyWidget::copyMorphology()
{
    if (chooser->comboBox->currentIndex() >= 0)
        chooser->copyMorphology();
}

void ResultantMorphologyWidget::newMorphology()
{
    chooser->newMorphology();
}

void ResultantMorphologyWidget::morphologyComboBoxChanged(int row)
{
    // A negative row means the selection was cleared, which leaves the entry's morphology as it
    // is.
    if (row < 0 || relaying || !db)
        return;
    if (resultant->morphology()) {
        chooser->morphologyComboBoxChanged(row);
        return;
    }
    // An entry without morphology (a damaged row) takes the one chosen.
    const int id = chooser->listModel()->index(row, 0).data().toInt();
    chooser->view->clear();
    Morphology* loaded = new Morphology(id, db);
    // The entry receives the morphology, and with it the ownership, before the chooser shows the
    // same object.
    resultant->setMorphology(loaded);
    chooser->setMorphology(loaded);
}

void ResultantMorphologyWidget::removeResultantMorphology()
{
    // Nothing is removed here: the receiver of the signal has to drop both the entry and this
    // widget.
    emit removeMe(this);
}

void ResultantMorphologyWidget::relayStored(int id)
{
    relaying = true;
    emit morphologyChanged(id);
    relaying = false;
}

} // namespace Vermalia
