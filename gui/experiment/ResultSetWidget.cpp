/*
 * Shows a result set and writes changes of its boxes straight into it. Adding or removing an
 * outcome changes the set first, then the list of child widgets, and finally rebuilds the row from
 * that list. Copying, removing or creating a whole set is only signalled, for the receiver to
 * carry out. News of a changed morphology passes through here in both directions, between the
 * outcome widgets and whoever listens outside.
 */
#include "gui/experiment/ResultSetWidget.h"

#include "gui/experiment/NoWheelWidgets.h"
#include "gui/experiment/ResultantMorphologyWidget.h"
#include "records/ResultSet.h"
#include "records/ResultantMorphology.h"
#include "records/TypeCatalogue.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Vermalia {

ResultSetWidget::ResultSetWidget(ResultSet* resultSet, int /*position*/, DB* db_, QWidget* parent)
    : QGroupBox(parent)
    , numSpin(new SpinBoxNoWheel)
    , periodSpin(new DoubleSpinBoxNoWheel)
    , addMorphButton(new QPushButton(tr("Add morph.")))
    , removeButton(new QPushButton(tr("Remove")))
    , copyButton(new QPushButton(tr("Copy")))
    , newButton(new QPushButton(tr("New")))
    , frame(new QWidget)
    , set(resultSet)
    , db(db_)
{
    // The range comes before the value: a QSpinBox starts with a maximum of 99, so 250 worms would
    // be cut to 99. The same holds for the period.
    numSpin->setRange(1, 100000);
    numSpin->setValue(set->num());
    periodSpin->setRange(0.0, 100000.0);
    periodSpin->setValue(set->regenPeriod());

    auto* column = new QVBoxLayout;
    column->addWidget(new QLabel(tr("Num worms:")));
    column->addWidget(numSpin);
    column->addSpacing(5);
    column->addWidget(new QLabel(tr("Reg. period (d):")));
    column->addWidget(periodSpin);
    column->addSpacing(5);
    column->addWidget(addMorphButton);
    column->addSpacing(5);
    column->addStretch();
    column->addWidget(removeButton);
    column->addWidget(copyButton);
    column->addWidget(newButton);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(column);
    layout->addWidget(frame, 1);

    // The most frequent outcome first.
    QList<ResultantMorphology*> ordered = set->resultantMorphologies();
    // Only a copy of the list is sorted. Equal frequencies keep their order: 0.2, 0.5, 0.2 is
    // shown as 0.5 followed by the two 0.2 entries as they stood.
    std::stable_sort(ordered.begin(), ordered.end(), [](const ResultantMorphology* a, const ResultantMorphology* b) {
        return a->frequency() > b->frequency();
    });
    for (ResultantMorphology* resultant : ordered)
        addWidget(resultant);
    relayout();

    // Connected after the boxes got the record's values: a new set keeps its
    // stored number of worms until the box is changed.
    connect(numSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, &ResultSetWidget::nChanged);
    connect(periodSpin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &ResultSetWidget::regPeriodChanged);
    connect(addMorphButton, &QPushButton::clicked, this, &ResultSetWidget::addResultantMorphology);
    connect(removeButton, &QPushButton::clicked, this, &ResultSetWidget::removeResultSet);
    connect(copyButton, &QPushButton::clicked, this, &ResultSetWidget::copyResultSet);
    connect(newButton, &QPushButton::clicked, this, &ResultSetWidget::newResultSet);
}

ResultSetWidget::~ResultSetWidget() = default;

void ResultSetWidget::morphologyHasChanged(int id)
{
    // The outcome widgets are connected to this object both ways, so one that signals again while
    // being told would come back here without end. The flag ends that round, and it relies on the
    // slots running directly within the emit.
    if (relaying)
        return;
    relaying = true;
    emit morphologyChanged(id);
    relaying = false;
}

void ResultSetWidget::nChanged(int num)
{
    set->setNum(num);
}

void ResultSetWidget::regPeriodChanged(double period)
{
    set->setRegenPeriod(period);
}

void ResultSetWidget::copyResultSet()
{
    emit copyMe(this);
}

void ResultSetWidget::removeResultSet()
{
    emit removeMe(this);
}

void ResultSetWidget::addResultantMorphology()
{
    Morphology* morphology = TypeCatalogue::instance(db)->defaultMorphology(db);
    // The set creates the entry first, because the widget needs a record to show. The row is not
    // sorted again.
    addWidget(set->addResultantMorphology(morphology));
    relayout();
}

void ResultSetWidget::removeResultantMorphology(ResultantMorphologyWidget* widget)
{
    // A widget that is not in the list, such as one already removed, is ignored, so a repeated
    // signal does not touch the set twice.
    if (!resultants.removeOne(widget))
        return;
    set->removeResultantMorphology(widget->resultantMorphology());
    widget->hide();
    // Deleted later because the call usually comes from the widget's own signal, and destroying it
    // now would pull the sender away in mid-call. Hiding it makes it vanish at once.
    widget->deleteLater();
    relayout();
}

ResultantMorphologyWidget* ResultSetWidget::addWidget(ResultantMorphology* resultant)
{
    // The frame owns the widget, but it gets its place only when the caller runs relayout().
    auto* widget = new ResultantMorphologyWidget(resultant, db, frame);
    connect(this, &ResultSetWidget::morphologyChanged, widget, &ResultantMorphologyWidget::morphologyHasChanged);
    connect(widget, &ResultantMorphologyWidget::morphologyChanged, this, &ResultSetWidget::morphologyHasChanged);
    connect(widget, &ResultantMorphologyWidget::removeMe, this, &ResultSetWidget::removeResultantMorphology);
    resultants.append(widget);
    return widget;
}

void ResultSetWidget::relayout()
{
    // A widget takes only one layout, so the old one must go before the new one is set. Deleting
    // it leaves the outcome widgets alive as children of the frame; on the first call it is null
    // and nothing happens.
    delete frame->layout();
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    for (ResultantMorphologyWidget* widget : resultants)
        row->addWidget(widget);
    // The stretch takes up the spare width and keeps the widgets together at the start of the row.
    row->addStretch();
}

} // namespace Vermalia
