/*
 * Edits one Experiment in place. Each of its three combo boxes is bound to a table model, and
 * choosing a row loads that record by its id and hands it to the experiment. The edit, copy and
 * new buttons instead fill a separate record in a form of its own; only when that form is accepted
 * is the record submitted, the combo box refreshed and the record given to the experiment. The
 * selecting flag keeps the combo handlers quiet during that refresh. formAccepted() checks the
 * references, the name and the result sets before it closes the form.
 */
#include "gui/experiment/ExperimentForm.h"

#include "db/DB.h"
#include "gui/experiment/ExperimentDrugsWidget.h"
#include "gui/experiment/ExperimentRNAiWidget.h"
#include "gui/experiment/PublicationForm.h"
#include "gui/experiment/ResultSetsWidget.h"
#include "gui/experiment/SpeciesForm.h"
#include "gui/manipulation/ManipulationForm.h"
#include "gui/manipulation/ManipulationView.h"
#include "records/Experiment.h"
#include "records/Manipulation.h"
#include "records/Publication.h"
#include "records/Species.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <memory>

namespace Vermalia {

namespace {

RecordForm::Texts experimentTexts()
{
    RecordForm::Texts t;
    t.settingsGroup = QStringLiteral("ExperimentForm");
    t.table = QStringLiteral("Experiment");
    t.nameColumn = QStringLiteral("Name");
    t.editTitle = ExperimentForm::tr("Edit experiment");
    t.newTitle = ExperimentForm::tr("New experiment");
    t.emptyTitle = ExperimentForm::tr("Name is empty");
    t.emptyText = ExperimentForm::tr(
        "The name of an experiment cannot be left blank. Please, specify a name for this experiment.");
    t.duplicateTitle = ExperimentForm::tr("Experiment with same name found");
    t.duplicateText = ExperimentForm::tr("The database already contains an experiment with the same name. "
                                         "Please, specify a different name for this experiment.");
    return t;
}

// A record counts as chosen once it names a stored row: a reference to a
// missing row loads as an empty record with Id 0.
bool stored(const DBElement* record)
{
    return record && record->id() != 0;
}

// The returned layout has no parent yet, so the caller must add it to another layout, which then
// owns it. The stretch of 1 gives the combo box all the spare width and leaves the buttons at
// their own size.
QHBoxLayout* comboRow(QComboBox* combo, QPushButton* edit, QPushButton* create)
{
    auto* row = new QHBoxLayout;
    row->addWidget(combo, 1);
    row->addWidget(edit);
    row->addWidget(create);
    return row;
}

} // namespace

ExperimentForm::ExperimentForm(Experiment* experiment_, DB* database_, QWidget* parent)
    : RecordForm(experimentTexts(), database_, experiment_->id(), experiment_->name(), parent)
    , urlOpener(&ExperimentForm::openInBrowser)
    , experiment(experiment_)
    , publicationLabel(new QLabel)
    , publicationCombo(new QComboBox)
    , editPublicationButton(new QPushButton(tr("Edit")))
    , newPublicationButton(new QPushButton(tr("New")))
    , speciesCombo(new QComboBox)
    , editSpeciesButton(new QPushButton(tr("Edit")))
    , newSpeciesButton(new QPushButton(tr("New")))
    , manipulationBox(new QGroupBox(tr("Manipulation")))
    , manipulationCombo(new QComboBox)
    , manipulationView(new ManipulationView)
    , editManipulationButton(new QPushButton(tr("Edit")))
    , copyManipulationButton(new QPushButton(tr("Copy")))
    , newManipulationButton(new QPushButton(tr("New")))
    , drugsWidget(new ExperimentDrugsWidget(experiment_, database_))
    , rnaiWidget(new ExperimentRNAiWidget(experiment_, database_))
    , resultSetsWidget(new ResultSetsWidget(experiment_, database_))
{
    publicationModel = bindTableCombo(publicationCombo, QStringLiteral("Publication"), QStringLiteral("Title"));
    speciesModel = bindTableCombo(speciesCombo, QStringLiteral("Species"), QStringLiteral("Name"));
    manipulationModel = bindTableCombo(manipulationCombo, QStringLiteral("Manipulation"), QStringLiteral("Name"));
    // The models must be bound before a row can be looked up by id. Selecting happens before the
    // signals are connected, so showing the present choices does not run the handlers and load the
    // records a second time.
    selectComboId(publicationCombo, experiment->publication() ? experiment->publication()->id() : 0);
    selectComboId(speciesCombo, experiment->species() ? experiment->species()->id() : 0);
    selectComboId(manipulationCombo, experiment->manipulation() ? experiment->manipulation()->id() : 0);

    publicationLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The label emits linkActivated only while it does not open links itself;
    // openPublicationLink() then decides what is opened.
    publicationLabel->setOpenExternalLinks(false);
    updatePublicationLabel();

    auto* fields = new QFormLayout;
    fields->addRow(tr("Name:"), nameEdit);
    fields->addRow(publicationLabel, comboRow(publicationCombo, editPublicationButton, newPublicationButton));
    fields->addRow(tr("Species:"), comboRow(speciesCombo, editSpeciesButton, newSpeciesButton));

    manipulationView->setMinimumWidth(50);
    manipulationView->setManipulation(experiment->manipulation());
    auto* manipulationLeft = new QVBoxLayout;
    manipulationLeft->addWidget(manipulationCombo);
    manipulationLeft->addWidget(manipulationView, 1);
    auto* manipulationButtons = new QVBoxLayout;
    manipulationButtons->addStretch();
    manipulationButtons->addWidget(editManipulationButton);
    manipulationButtons->addWidget(copyManipulationButton);
    manipulationButtons->addWidget(newManipulationButton);
    auto* manipulationLayout = new QHBoxLayout(manipulationBox);
    manipulationLayout->addLayout(manipulationLeft, 1);
    manipulationLayout->addLayout(manipulationButtons);

    // Long titles would otherwise set the width of the combo boxes and push the form apart. With
    // this policy the size hint follows 16 characters plus an icon, whatever the rows hold.
    for (QComboBox* combo : {publicationCombo, speciesCombo}) {
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(16);
    }
    auto* top = new QHBoxLayout;
    top->addLayout(fields, 1);
    top->addWidget(drugsWidget);
    top->addWidget(rnaiWidget);
    top->addWidget(manipulationBox, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    // With stretch 10 against 1 for the top row, the result sets get about ten elevenths of the
    // spare height.
    layout->addWidget(resultSetsWidget, 10);
    layout->addWidget(buttonBox);

    connect(publicationLabel, &QLabel::linkActivated, this, &ExperimentForm::openPublicationLink);
    connect(publicationCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ExperimentForm::publicationComboChanged);
    connect(editPublicationButton, &QPushButton::clicked, this, &ExperimentForm::editPublication);
    connect(newPublicationButton, &QPushButton::clicked, this, &ExperimentForm::newPublication);
    connect(speciesCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ExperimentForm::speciesComboChanged);
    connect(editSpeciesButton, &QPushButton::clicked, this, &ExperimentForm::editSpecies);
    connect(newSpeciesButton, &QPushButton::clicked, this, &ExperimentForm::newSpecies);
    connect(manipulationCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ExperimentForm::manipulationComboChanged);
    connect(editManipulationButton, &QPushButton::clicked, this, &ExperimentForm::editActionsManipulation);
    connect(copyManipulationButton, &QPushButton::clicked, this, &ExperimentForm::copyActionsManipulation);
    connect(newManipulationButton, &QPushButton::clicked, this, &ExperimentForm::newActionsManipulation);
    connect(resultSetsWidget, &ResultSetsWidget::morphologyChanged, this, &ExperimentForm::morphologyHasChanged);

    // Room for the result sets, the treatment tables and the combo boxes' texts.
    restoreSettings(QSize(1100, 720));
}

ExperimentForm::~ExperimentForm() = default;

// Gives back the address only if it is http or https and names a host; otherwise the result is an
// empty QUrl, which callers test with isEmpty(). A bare host name is parsed as a path, so its host
// is empty and it is turned down. A file address that names a server passes the host test and is
// stopped by the scheme test.
QUrl ExperimentForm::safeLink(const QString& url)
{
    const QUrl link(url.trimmed(), QUrl::TolerantMode);
    if (!link.isValid() || link.host().isEmpty())
        return QUrl();
    const QString scheme = link.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QUrl();
    return link;
}

// Loads the manipulation again under the same id, because the record already in memory was read
// before the morphology changed. This happens whichever morphology it was.
void ExperimentForm::morphologyHasChanged(int /*id*/)
{
    if (manipulationCombo->currentIndex() < 0 || !database())
        return;
    // The experiment's own manipulation wins over the combo box, whose row is used only when the
    // experiment has no stored one. The id must be read here, before setManipulation() replaces
    // the record it comes from.
    const int id = stored(experiment->manipulation()) ? experiment->manipulation()->id()
                                                      : idOfRow(manipulationModel, manipulationCombo->currentIndex());
    // The view lets go of the old record before the experiment swaps it for the new one.
    manipulationView->clear();
    experiment->setManipulation(new Manipulation(id, database()));
    showManipulation();
}

// Ignores a cleared selection and the changes refreshAndSelect() makes, since runPublicationForm()
// sets the record itself. Choosing the id the experiment already has keeps its present object
// instead of loading another.
void ExperimentForm::publicationComboChanged(int row)
{
    if (row < 0 || selecting || !database())
        return;
    const int id = idOfRow(publicationModel, row);
    if (experiment->publication() && experiment->publication()->id() == id)
        return;
    experiment->setPublication(new Publication(id, database()));
    updatePublicationLabel();
}

// Works on a new object loaded by id, not on the experiment's own, so cancelling the form leaves
// the experiment's record as it was. runPublicationForm() takes ownership of the object.
void ExperimentForm::editPublication()
{
    const int row = publicationCombo->currentIndex();
    if (row >= 0 && database())
        runPublicationForm(new Publication(idOfRow(publicationModel, row), database()));
}

void ExperimentForm::newPublication()
{
    runPublicationForm(new Publication);
}

// Follows the same rules as publicationComboChanged(), but has no label to bring up to date.
void ExperimentForm::speciesComboChanged(int row)
{
    if (row < 0 || selecting || !database())
        return;
    const int id = idOfRow(speciesModel, row);
    if (experiment->species() && experiment->species()->id() == id)
        return;
    experiment->setSpecies(new Species(id, database()));
}

void ExperimentForm::editSpecies()
{
    const int row = speciesCombo->currentIndex();
    if (row >= 0 && database())
        runSpeciesForm(new Species(idOfRow(speciesModel, row), database()));
}

void ExperimentForm::newSpecies()
{
    runSpeciesForm(new Species);
}

// Unlike the other two combo handlers, this one shows the record again even when the id is
// unchanged; only the loading and swapping are skipped then.
void ExperimentForm::manipulationComboChanged(int row)
{
    if (row < 0 || selecting || !database())
        return;
    const int id = idOfRow(manipulationModel, row);
    if (!experiment->manipulation() || experiment->manipulation()->id() != id) {
        manipulationView->clear();
        experiment->setManipulation(new Manipulation(id, database()));
    }
    showManipulation();
}

void ExperimentForm::editActionsManipulation()
{
    const int row = manipulationCombo->currentIndex();
    if (row >= 0 && database())
        runManipulationForm(new Manipulation(idOfRow(manipulationModel, row), database()));
}

void ExperimentForm::copyActionsManipulation()
{
    const int row = manipulationCombo->currentIndex();
    if (row < 0 || !database())
        return;
    // The source row is only read and lives until this method returns. The copy is a separate heap
    // object that runManipulationForm() takes over, so cancelling discards it. A manipulation
    // named "A" is offered as "A - copy", and the name can still be changed in the form.
    const Manipulation loaded(idOfRow(manipulationModel, row), database());
    auto* copy = new Manipulation(loaded, false);
    copy->setName(copy->name() + QStringLiteral(" - copy"));
    runManipulationForm(copy);
}

void ExperimentForm::newActionsManipulation()
{
    runManipulationForm(new Manipulation(database()));
}

// Stops at the first failure, so the user gets one message and the focus goes to the field it is
// about. A reference with id 0 counts as missing, just like a null one. The result sets are not
// validated until the name has passed.
void ExperimentForm::formAccepted()
{
    if (!stored(experiment->manipulation())) {
        refuse(tr("Manipulation is empty"),
               tr("The manipulation of an experiment cannot be left blank. Please, specify a manipulation for "
                  "the experiment."),
               manipulationCombo);
        return;
    }
    if (!stored(experiment->publication())) {
        refuse(tr("Publication is empty"),
               tr("The publication of an experiment cannot be left blank. Please, specify a publication for "
                  "the experiment."),
               publicationCombo);
        return;
    }
    if (!stored(experiment->species())) {
        refuse(tr("Species is empty"),
               tr("The species of an experiment cannot be left blank. Please, specify a species for the "
                  "experiment."),
               speciesCombo);
        return;
    }
    if (!validateName() || !resultSetsWidget->validate())
        return;
    accept();
}

bool ExperimentForm::openInBrowser(const QUrl& url)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The opener's exit code can tell that no browser was started, which openPublicationLink()
    // needs for its message. Each of the two waits in openWithProgram() is limited to 1500 ms, so
    // the answer comes after about 3 seconds at most. Without xdg-open the desktop services are
    // used.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty())
        return openWithProgram(opener, url, 1500);
#endif
    return QDesktopServices::openUrl(url);
}

// Returns false when the program does not start in time, crashes or ends with a code other than 0.
// It returns true when the program ends with 0, or is still running after the second wait.
bool ExperimentForm::openWithProgram(const QString& program, const QUrl& url, int waitMs)
{
    // Owned by the application, so that a browser still starting outlives
    // the form; it deletes itself when it ends.
    auto* process = new QProcess(QCoreApplication::instance());
    // deleteLater() takes effect only back in the event loop. The exit status and code can
    // therefore still be read below, although finished() is emitted inside waitForFinished().
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
                     &QObject::deleteLater);
    // The address is passed as a single argument without a shell, so characters such as & or ; in
    // it have no special meaning.
    process->start(program, {url.toString(QUrl::FullyEncoded)});
    if (!process->waitForStarted(waitMs)) {
        // A process that failed to start never emits finished(), so the connection above would not
        // delete it.
        process->deleteLater();
        return false;
    }
    // A program still running by now may be the browser itself in the foreground, so this counts
    // as success, and the process is left to delete itself later.
    if (!process->waitForFinished(waitMs))
        return true;
    return process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
}

void ExperimentForm::openPublicationLink()
{
    // The address is taken from the record and checked again, not read from the link that was
    // clicked. Nothing happens when it is refused or when no opener is set.
    const QUrl link = experiment->publication() ? safeLink(experiment->publication()->url()) : QUrl();
    if (link.isEmpty() || !urlOpener || urlOpener(link))
        return;
    // No browser could be started: the address is shown so it can be copied.
    QMessageBox box(QMessageBox::Information, tr("Cannot open the link"),
                    tr("No web browser could be started. The publication's address is: %1")
                        .arg(link.toString(QUrl::FullyEncoded)),
                    QMessageBox::Ok, this);
    // Plain text keeps the message box from reading anything in the address as markup, so what is
    // shown is exactly what gets copied.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

void ExperimentForm::keyPressEvent(QKeyEvent* event)
{
    // Escape would make a dialog cancel. It is swallowed here so that a stray key press does not
    // throw away the edits.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    RecordForm::keyPressEvent(event);
}

QString ExperimentForm::recordName() const
{
    return experiment->name();
}

void ExperimentForm::applyName(const QString& name)
{
    experiment->setName(name);
}

void ExperimentForm::updatePublicationLabel()
{
    const QString url = experiment->publication() ? experiment->publication()->url() : QString();
    const QUrl link = safeLink(url);
    // Only an http or https link is offered; any other URL from the dataset
    // is shown as plain text that does nothing.
    if (!link.isEmpty()) {
        // The format is set before the text so that the text is read the right way. The address is
        // percent-encoded and then HTML-escaped, because a quote or an ampersand in it could
        // otherwise break the href attribute.
        publicationLabel->setTextFormat(Qt::RichText);
        publicationLabel->setText(QStringLiteral("<a href=\"%1\">Publication</a>:")
                                      .arg(link.toString(QUrl::FullyEncoded).toHtmlEscaped()));
    } else {
        publicationLabel->setTextFormat(Qt::PlainText);
        publicationLabel->setText(tr("Publication:"));
    }
    // A tooltip guesses whether its text is rich. The paragraph tag settles that, and the escaping
    // makes the raw address appear literally, including one that safeLink() refused.
    publicationLabel->setToolTip(url.isEmpty() ? QString()
                                               : QStringLiteral("<p>%1</p>").arg(url.toHtmlEscaped()));
}

void ExperimentForm::showManipulation()
{
    manipulationView->setManipulation(experiment->manipulation());
}

// Relies on column 0 of the model holding the id. A row outside the model gives an invalid value,
// which toInt() turns into 0, the id that stored() treats as missing.
int ExperimentForm::idOfRow(QSqlQueryModel* model, int row) const
{
    return model ? model->index(row, 0).data().toInt() : 0;
}

// Reads the table again so that a new or renamed row appears, then selects it by id. Both steps
// can change the current index; without the flag the combo handlers would load yet another record
// and replace the experiment's while the caller is about to set its own.
void ExperimentForm::refreshAndSelect(QSqlQueryModel* model, QComboBox* combo, int id)
{
    if (!database() || !model)
        return;
    selecting = true;
    database()->refreshModel(model);
    combo->setCurrentIndex(database()->rowOfId(model, id));
    selecting = false;
}

// Takes ownership of the record. If the form is cancelled, the record is deleted and neither the
// database nor the experiment is touched here.
void ExperimentForm::runPublicationForm(Publication* publication)
{
    std::unique_ptr<Publication> edited(publication);
    {
        // The inner block destroys the form, which holds a plain pointer to the record, before the
        // record is submitted and handed on.
        PublicationForm form(edited.get(), database(), this);
        if (form.exec() != QDialog::Accepted)
            return;
    }
    edited->submit(database());
    // The order matters: submit() comes first so that the refreshed model contains the row, and
    // the id is read before release() leaves the pointer null.
    refreshAndSelect(publicationModel, publicationCombo, edited->id());
    experiment->setPublication(edited.release());
    updatePublicationLabel();
}

// Runs the same sequence as runPublicationForm(), with the same ownership rule.
void ExperimentForm::runSpeciesForm(Species* species)
{
    std::unique_ptr<Species> edited(species);
    {
        SpeciesForm form(edited.get(), database(), this);
        if (form.exec() != QDialog::Accepted)
            return;
    }
    edited->submit(database());
    refreshAndSelect(speciesModel, speciesCombo, edited->id());
    experiment->setSpecies(edited.release());
}

void ExperimentForm::runManipulationForm(Manipulation* manipulation)
{
    std::unique_ptr<Manipulation> edited(manipulation);
    {
        ManipulationForm form(edited.get(), database(), this);
        // Passed on while the form is still open, so the result sets hear of a changed morphology
        // even if the form is cancelled afterwards. The connection ends with the form.
        connect(&form, &ManipulationForm::morphologyChanged, resultSetsWidget,
                &ResultSetsWidget::morphologyHasChanged);
        if (form.exec() != QDialog::Accepted)
            return;
    }
    edited->submit(database());
    refreshAndSelect(manipulationModel, manipulationCombo, edited->id());
    // As in manipulationComboChanged(), the view is emptied before the experiment's record is
    // replaced, and then shows the new one.
    manipulationView->clear();
    experiment->setManipulation(edited.release());
    showManipulation();
}

// The warning blocks until it is dismissed, so the focus is moved only afterwards and stays on the
// field to correct.
void ExperimentForm::refuse(const QString& title, const QString& text, QWidget* field)
{
    QMessageBox::warning(this, title, text, QMessageBox::Ok);
    field->setFocus();
}

} // namespace Vermalia
