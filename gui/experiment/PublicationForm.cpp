/*
 * Binds the fields of a dialog to a publication. URL and year are written to the record by their
 * own slots as they are edited, while the title goes through the base class, which reads and sets
 * it with recordName and applyName. The record therefore changes before the dialog is accepted.
 */
#include "gui/experiment/PublicationForm.h"

#include "records/Publication.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace Vermalia {

namespace {

RecordForm::Texts publicationTexts()
{
    RecordForm::Texts t;
    t.settingsGroup = QStringLiteral("PublicationForm");
    t.table = QStringLiteral("Publication");
    t.nameColumn = QStringLiteral("Title");
    // tr() is called through the class because this is a free function; the texts thus share the
    // form's translation context.
    t.editTitle = PublicationForm::tr("Edit publication");
    t.newTitle = PublicationForm::tr("New publication");
    t.emptyTitle = PublicationForm::tr("Title is empty");
    t.emptyText = PublicationForm::tr(
        "The title of a publication cannot be left blank. Please, specify a title for the publication.");
    t.duplicateTitle = PublicationForm::tr("Publication with same title found");
    t.duplicateText = PublicationForm::tr("The database already contains a publication with the same title. "
                                          "Please, specify a different title for this publication.");
    return t;
}

} // namespace

// The id and title are passed to the base as values, since its constructor runs before the
// publication member is set and before recordName can be called on this class.
PublicationForm::PublicationForm(Publication* publication_, DB* database, QWidget* parent)
    : RecordForm(publicationTexts(), database, publication_->id(), publication_->title(), parent)
    , publication(publication_)
    , urlEdit(new QLineEdit(publication_->url()))
    , yearSpin(new QSpinBox)
{
    yearSpin->setRange(1, 9999);
    connect(urlEdit, &QLineEdit::editingFinished, this, &PublicationForm::urlChanged);
    // Connected first, so the record's year passes through the box's range.
    connect(yearSpin, QOverload<int>::of(&QSpinBox::valueChanged), this, &PublicationForm::yearChanged);
    // A year above the range is cut on the way: 12000 becomes 9999 in the box, and yearChanged
    // writes 9999 to the record.
    yearSpin->setValue(publication->year());

    auto* form = new QFormLayout;
    form->addRow(tr("&Title:"), nameEdit);
    form->addRow(tr("&URL:"), urlEdit);
    form->addRow(tr("&Year:"), yearSpin);
    // The fields were created without a parent; the layout installed on the form makes them its
    // children.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttonBox);
    restoreSettings(QSize(480, 0));
}

PublicationForm::~PublicationForm() = default;

void PublicationForm::titleChanged()
{
    nameChanged();
}

void PublicationForm::urlChanged()
{
    // Runs on editingFinished, that is on Enter or when the field loses the focus, and not at each
    // keystroke.
    publication->setUrl(urlEdit->text());
}

void PublicationForm::yearChanged(int year)
{
    publication->setYear(year);
}

QString PublicationForm::recordName() const
{
    return publication->title();
}

void PublicationForm::applyName(const QString& name)
{
    publication->setTitle(name);
}

} // namespace Vermalia
