#pragma once

// A record dialog edits the record it is given in place and never writes to
// the database; the caller submits the record when the dialog is accepted and
// discards it otherwise. Neither the record nor the database is owned.

#include <QDialog>
#include <QSize>
#include <QString>

class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QSqlQueryModel;

namespace Vermalia {

class DB;

// The common part of every record dialog: the edit or new title, the name
// field with its validation on OK, the OK/Cancel buttons and the window
// geometry in the settings group named after the dialog's class. A subclass
// passes its texts, builds its widgets (placing nameEdit and buttonBox),
// connects its record to recordName()/applyName() and calls restoreSettings()
// at the end of its constructor.
class RecordForm : public QDialog
{
    Q_OBJECT

public:
    struct Texts
    {
        // Settings group: the dialog's class name, e.g. "MorphologyForm".
        QString settingsGroup;
        // Table and column of the uniqueness check, e.g. "Morphology", "Name".
        QString table;
        QString nameColumn;
        QString editTitle;
        QString newTitle;
        QString emptyTitle;
        QString emptyText;
        QString duplicateTitle;
        QString duplicateText;
        // Also keep "pos" in the settings group.
        bool keepsPosition = false;
    };

    // Stores "size" and "maximized" (and "pos" when keepsPosition) in the settings group.
    ~RecordForm() override;

    DB* database() const { return db_; }
    const Texts& texts() const { return texts_; }
    bool isNewRecord() const { return recordId == 0; }
    // The record's name when the dialog opened (edit case; empty for a new record).
    const QString& openingName() const { return openingName_; }

    // Made by the base as children of the dialog: the name field shows the opening name, its
    // editingFinished() runs nameChanged(); OK runs formAccepted(), Cancel rejects.
    QLineEdit* nameEdit;
    QDialogButtonBox* buttonBox;

public slots:
    // Copies the name field's text into the record.
    virtual void nameChanged();
    // validateName(), then accept(). Subclasses with more checks override it.
    virtual void formAccepted();

protected:
    // recordId 0 means a new record; name is the record's current name.
    RecordForm(const Texts& texts, DB* db, int recordId, const QString& name, QWidget* parent);

    // The record's name as the dialog edits it.
    virtual QString recordName() const = 0;
    virtual void applyName(const QString& name) = 0;

    // The empty-name and duplicate-name checks with their warning boxes;
    // the name is looked up only for a new record or a changed name.
    // On failure the focus goes back to nameEdit.
    bool validateName();

    // Resizes to the stored "size" (default: the current size), moves to the
    // stored "pos" when keepsPosition (default: the current position) and
    // maximizes when "maximized" is set.
    // Without a stored size the dialog opens at firstSize (grown to its
    // size hint) when one is given, else at its current size.
    void restoreSettings(const QSize& firstSize = QSize());

    // A combo box over column 1 of table ordered by orderColumn, at least
    // 5 characters wide. The model belongs to the dialog.
    QSqlQueryModel* bindTableCombo(QComboBox* combo, const QString& table, const QString& orderColumn);
    // Selects the row whose column 0 holds id (none when absent).
    void selectComboId(QComboBox* combo, int id);

private:
    DB* db_;
    Texts texts_;
    int recordId;
    QString openingName_;
};

} // namespace Vermalia
