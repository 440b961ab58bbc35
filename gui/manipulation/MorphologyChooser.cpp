/*
 * Keeps a combo box, a drawing and the current morphology in step. A row picked by the user is
 * loaded from the database; the three buttons run a form on a separate object, which replaces the
 * current one only on acceptance. Both paths go through adopt(), which passes ownership on, and
 * then update the drawing. The updating flag separates the user's choices from selections made by
 * the code, which must not load anything.
 */
#include "gui/manipulation/MorphologyChooser.h"

#include "db/DB.h"
#include "gui/morphology/MorphologyForm.h"
#include "gui/morphology/MorphologyView.h"
#include "records/Morphology.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QVBoxLayout>

namespace Vermalia {

MorphologyChooser::MorphologyChooser(DB* db_, QWidget* parent, Arrangement arrangement, QComboBox* combo)
    : QWidget(parent)
    , comboBox(combo ? combo : new QComboBox)
    , editButton(new QPushButton(tr("Edit")))
    , copyButton(new QPushButton(tr("Copy")))
    , newButton(new QPushButton(tr("New")))
    , view(new MorphologyView)
    , db(db_)
    , model(db ? db->tableModel(QStringLiteral("Morphology"), QStringLiteral("Name")) : new QSqlQueryModel)
{
    model->setParent(this);
    // Setting a model makes the combo box select its first row. The selection is removed again
    // before the signal is connected, so construction loads nothing.
    comboBox->setModel(model);
    comboBox->setModelColumn(1);
    comboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    comboBox->setCurrentIndex(-1);

    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(comboBox);
    if (arrangement == Arrangement::Stacked) {
        QHBoxLayout* buttons = new QHBoxLayout;
        buttons->addWidget(editButton);
        buttons->addWidget(copyButton);
        buttons->addWidget(newButton);
        layout->addLayout(buttons);
        layout->addWidget(view, 1);
    } else {
        QHBoxLayout* row = new QHBoxLayout;
        row->addWidget(view, 1);
        side = new QVBoxLayout;
        side->addWidget(editButton);
        side->addWidget(copyButton);
        side->addWidget(newButton);
        side->addStretch(1);
        row->addLayout(side);
        layout->addLayout(row, 1);
    }

    connect(comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MorphologyChooser::morphologyComboBoxChanged);
    connect(editButton, &QPushButton::clicked, this, &MorphologyChooser::editMorphology);
    connect(copyButton, &QPushButton::clicked, this, &MorphologyChooser::copyMorphology);
    connect(newButton, &QPushButton::clicked, this, &MorphologyChooser::newMorphology);
}

MorphologyChooser::~MorphologyChooser() = default;

void MorphologyChooser::setAdopter(Adopter adopter_)
{
    adopter = std::move(adopter_);
}

void MorphologyChooser::setMorphology(Morphology* morphology)
{
    morphology_ = morphology;
    selectRowOf(morphology_ ? morphology_->id() : 0);
    view->setMorphology(morphology_);
}

void MorphologyChooser::clear()
{
    view->clear();
    morphology_ = nullptr;
}

void MorphologyChooser::morphologyComboBoxChanged(int row)
{
    // Picking a row only replaces a morphology that is already set; with none there is no entry to
    // change.
    if (!morphology_ || row < 0 || updating || !db)
        return;
    // Column 0 holds the id, while the combo box displays column 1.
    const int id = model->index(row, 0).data().toInt();
    if (id == morphology_->id())
        return;
    Morphology* loaded = new Morphology(id, db);
    adopt(loaded);
    view->setMorphology(loaded);
    emit morphologySelectedChanged();
}

void MorphologyChooser::editMorphology()
{
    // The form gets a copy, so cancelling leaves the morphology shown as it was.
    if (morphology_)
        runForm(new Morphology(*morphology_, true));
}

void MorphologyChooser::copyMorphology()
{
    if (!morphology_)
        return;
    Morphology* copy = new Morphology(*morphology_, false);
    copy->setName(copy->name() + QStringLiteral(" - copy"));
    runForm(copy);
}

void MorphologyChooser::newMorphology()
{
    runForm(new Morphology);
}

void MorphologyChooser::refreshList()
{
    if (!db)
        return;
    // Rerunning the query can move the combo box's current row; the flag keeps that from being
    // taken for a choice.
    updating = true;
    db->refreshModel(model);
    selectRowOf(morphology_ ? morphology_->id() : 0);
    updating = false;
}

void MorphologyChooser::morphologyStored(int id)
{
    refreshList();
    // An id of 0 stands for a morphology that is not stored, so there is nothing to reload.
    if (!db || !morphology_ || morphology_->id() != id || id == 0)
        return;
    Morphology* reloaded = new Morphology(id, db);
    adopt(reloaded);
    view->setMorphology(reloaded);
}

void MorphologyChooser::runForm(Morphology* morphology)
{
    // Owns the morphology until adoption, so a cancelled form deletes it. The inner block ends the
    // form's life first, as the form holds a plain pointer to it.
    std::unique_ptr<Morphology> edited(morphology);
    {
        MorphologyForm form(edited.get(), db, this);
        if (form.exec() != QDialog::Accepted)
            return;
    }
    // A failed write is in the log; the edit stays with the entry and is
    // written again with it, but it is not announced as stored.
    const int id = db ? edited->submit(db) : 0;
    Morphology* stored = edited.release();
    adopt(stored);
    if (db) {
        updating = true;
        db->refreshModel(model);
        selectRowOf(stored->id());
        updating = false;
    }
    view->setMorphology(stored);
    // Announced last, when the list, the selection and the drawing already agree with the stored
    // morphology.
    if (id != 0)
        emit morphologyChanged(id);
}

void MorphologyChooser::adopt(Morphology* morphology)
{
    // Without an adopter, reset() deletes the morphology kept before, so callers must not use the
    // old pointer after this call.
    morphology_ = morphology;
    if (adopter) {
        adopter(morphology);
    } else {
        kept.reset(morphology);
    }
}

void MorphologyChooser::selectRowOf(int id)
{
    // The former value is restored, not false: called from refreshList() the flag is already set
    // and has to stay set until that method ends.
    const bool wasUpdating = updating;
    updating = true;
    comboBox->setCurrentIndex(db && id != 0 ? db->rowOfId(model, id) : -1);
    updating = wasUpdating;
}

} // namespace Vermalia
