/*
 * Handles the name, the check on OK and the window geometry for record dialogs. Text from the name
 * field goes into the record through applyName() when editing finishes; OK reads it back through
 * recordName() and closes the dialog only if it passes. Subclasses call restoreSettings() once
 * their widgets exist, and the destructor saves the geometry again.
 */
#include "gui/morphology/RecordForm.h"

#include "db/DB.h"
#include "gui/common/WindowSettings.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QSqlQueryModel>

namespace Vermalia {

RecordForm::RecordForm(const Texts& texts, DB* db, int recordId_, const QString& name, QWidget* parent)
    : QDialog(parent, Qt::Window)
    , nameEdit(new QLineEdit(name, this))
    , buttonBox(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
    , db_(db)
    , texts_(texts)
    , recordId(recordId_)
{
    setModal(true);
    if (recordId != 0) {
        setWindowTitle(texts_.editTitle);
        openingName_ = name;
    } else {
        setWindowTitle(texts_.newTitle);
    }
    connect(nameEdit, &QLineEdit::editingFinished, this, &RecordForm::nameChanged);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &RecordForm::formAccepted);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

RecordForm::~RecordForm()
{
    WindowSettings::save(this, texts_.settingsGroup, texts_.keepsPosition);
}

void RecordForm::nameChanged()
{
    applyName(nameEdit->text());
}

void RecordForm::formAccepted()
{
    if (validateName())
        accept();
}

bool RecordForm::validateName()
{
    const QString name = recordName();
    if (name.isEmpty()) {
        QMessageBox::warning(this, texts_.emptyTitle, texts_.emptyText, QMessageBox::Ok);
        nameEdit->setFocus();
        return false;
    }
    // An existing record that keeps its opening name skips the lookup, which would find its own
    // row. Opened as "A", it is looked up when renamed to "B" but not when set back to "A".
    // Without a database only the empty-name check applies.
    const bool lookUp = recordId == 0 || name != openingName_;
    if (lookUp && db_ && db_->exists(texts_.table, texts_.nameColumn, name)) {
        QMessageBox::warning(this, texts_.duplicateTitle, texts_.duplicateText, QMessageBox::Ok);
        nameEdit->setFocus();
        return false;
    }
    return true;
}

void RecordForm::restoreSettings(const QSize& firstSize)
{
    if (firstSize.width() > 0) {
        // The screen limit is applied last and so wins over the size hint: with 1000 x 800 free,
        // the dialog gets at most 900 x 720. The result becomes the current size, which is the
        // fallback when no size is stored.
        QSize size = firstSize.expandedTo(sizeHint());
        // Never larger than the screen's free area.
        if (const QScreen* shown = screen())
            size = size.boundedTo(shown->availableGeometry().size() * 0.9);
        resize(size);
    }
    WindowSettings::restore(this, texts_.settingsGroup, texts_.keepsPosition, pos());
}

QSqlQueryModel* RecordForm::bindTableCombo(QComboBox* combo, const QString& table, const QString& orderColumn)
{
    if (!db_)
        return nullptr;
    QSqlQueryModel* model = db_->tableModel(table, orderColumn);
    if (!model)
        return nullptr;
    model->setParent(this);
    combo->setModel(model);
    combo->setModelColumn(1);
    combo->setMinimumContentsLength(5);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return model;
}

void RecordForm::selectComboId(QComboBox* combo, int id)
{
    if (!db_ || !combo->model())
        return;
    // The row is looked up in the combo's own model, so it fits the order shown there.
    combo->setCurrentIndex(db_->rowOfId(combo->model(), id));
}

} // namespace Vermalia
