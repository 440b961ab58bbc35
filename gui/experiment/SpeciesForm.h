#pragma once

// The form edits its species in place and never writes to the database; the
// caller stores the species when the form is accepted and discards it
// otherwise. Neither the species nor the database is owned.

#include "gui/morphology/RecordForm.h"

namespace Vermalia {

class Species;

// The record dialog of a species: its (unique) name.
class SpeciesForm : public RecordForm
{
    Q_OBJECT

public:
    // species must not be null; db is used for the name check only.
    SpeciesForm(Species* species, DB* db, QWidget* parent = nullptr);
    ~SpeciesForm() override;

    Species* species;

protected:
    QString recordName() const override;
    void applyName(const QString& name) override;
};

} // namespace Vermalia
