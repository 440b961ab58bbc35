#pragma once

// The form edits its publication in place and never writes to the database;
// the caller stores the publication when the form is accepted and discards it
// otherwise. Neither the publication nor the database is owned.

#include "gui/morphology/RecordForm.h"

class QLineEdit;
class QSpinBox;

namespace Vermalia {

class Publication;

// The record dialog of a publication: title (unique), URL and year.
class PublicationForm : public RecordForm
{
    Q_OBJECT

public:
    // publication must not be null; db is used for the title check only.
    PublicationForm(Publication* publication, DB* db, QWidget* parent = nullptr);
    ~PublicationForm() override;

    Publication* publication;
    // The title field is the base's nameEdit.
    QLineEdit* urlEdit;
    QSpinBox* yearSpin;

public slots:
    void titleChanged();
    void urlChanged();
    void yearChanged(int year);

protected:
    QString recordName() const override;
    void applyName(const QString& name) override;
};

} // namespace Vermalia
