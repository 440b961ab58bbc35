/*
 * Adapts the general RecordForm to species: it supplies the wording and the table and column
 * names, lays out the name field above the buttons, and connects the form to the record through
 * recordName() and applyName().
 */
#include "gui/experiment/SpeciesForm.h"

#include "records/Species.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace Vermalia {

namespace {

RecordForm::Texts speciesTexts()
{
    // Only the texts shown to the user go through tr(). The settings group, table and column are
    // fixed keys and must stay the same in every language.
    RecordForm::Texts t;
    t.settingsGroup = QStringLiteral("SpeciesForm");
    t.table = QStringLiteral("Species");
    t.nameColumn = QStringLiteral("Name");
    t.editTitle = SpeciesForm::tr("Edit species");
    t.newTitle = SpeciesForm::tr("New species");
    t.emptyTitle = SpeciesForm::tr("Name is empty");
    t.emptyText = SpeciesForm::tr(
        "The name of a species cannot be left blank. Please, specify a name for the species.");
    t.duplicateTitle = SpeciesForm::tr("Species with same name found");
    t.duplicateText = SpeciesForm::tr("The database already contains a species with the same name. "
                                      "Please, specify a different name for this species.");
    return t;
}

} // namespace

// The base class is initialised before the member species, so its arguments have to come from the
// parameter species_.
SpeciesForm::SpeciesForm(Species* species_, DB* database, QWidget* parent)
    : RecordForm(speciesTexts(), database, species_->id(), species_->name(), parent)
    , species(species_)
{
    auto* form = new QFormLayout;
    // The ampersand makes Alt+N a shortcut that moves the focus to the name field.
    form->addRow(tr("&Name:"), nameEdit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttonBox);
    restoreSettings(QSize(360, 0));
}

SpeciesForm::~SpeciesForm() = default;

QString SpeciesForm::recordName() const
{
    return species->name();
}

void SpeciesForm::applyName(const QString& name)
{
    species->setName(name);
}

} // namespace Vermalia
