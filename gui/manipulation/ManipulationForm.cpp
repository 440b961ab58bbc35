/*
 * Couples the action graph to a set of panels shown one at a time. Selecting a node sends its
 * action to actionSelecChanged, which shows the panel for that kind, clears the panel it replaces
 * and hands the action to the designer. With no node or several nodes selected, the resulting
 * piece is shown instead. Graph edits refresh that piece through updateManipulation, while the
 * name passes through the overrides recordName and applyName.
 */
#include "gui/manipulation/ManipulationForm.h"

#include "gui/manipulation/CropDesigner.h"
#include "gui/manipulation/IrradiationDesigner.h"
#include "gui/manipulation/JoinDesigner.h"
#include "gui/manipulation/ManipulationGraphView.h"
#include "gui/manipulation/ManipulationView.h"
#include "gui/manipulation/MorphologyActionDesigner.h"
#include "gui/manipulation/RemoveDesigner.h"
#include "records/Manipulation.h"
#include "records/ManipulationAction.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace Vermalia {

namespace {

// Each value is an index into panels, so the order here must match the order in which the
// constructor appends them. showPanel and clearPanel both depend on it.
enum Panel { ResultPanel, MorphologyPanel, RemovePanel, CropPanel, JoinPanel, IrradiationPanel };

// A free function, because the texts are needed for the base class before any member of the form
// exists. Qualifying tr keeps the strings in the form's translation context.
RecordForm::Texts formTexts()
{
    RecordForm::Texts texts;
    texts.settingsGroup = QStringLiteral("ManipulationForm");
    texts.table = QStringLiteral("Manipulation");
    texts.nameColumn = QStringLiteral("Name");
    texts.editTitle = ManipulationForm::tr("Edit worm manipulation");
    texts.newTitle = ManipulationForm::tr("New worm manipulation");
    texts.emptyTitle = ManipulationForm::tr("Name is empty");
    texts.emptyText = ManipulationForm::tr("The name of a manipulation cannot be left blank. Please, "
                                           "specify a name for the manipulation.");
    texts.duplicateTitle = ManipulationForm::tr("Manipulation with same name found");
    texts.duplicateText = ManipulationForm::tr("The database already contains a manipulation with the same "
                                               "name. Please, specify a different name for this manipulation.");
    return texts;
}

} // namespace

// The widgets are created without a parent. Adding their panels to the dialog's layout makes them
// its descendants, and so the dialog deletes them.
ManipulationForm::ManipulationForm(Manipulation* manipulation_, DB* database_, QWidget* parent)
    : RecordForm(formTexts(), database_, manipulation_->id(), manipulation_->name(), parent)
    , manipulation(manipulation_)
    , graph(new ManipulationGraphView(manipulation_, database_))
    , resultView(new ManipulationView)
    , morphologyDesigner(new MorphologyActionDesigner(database_))
    , removeDesigner(new RemoveDesigner)
    , cropDesigner(new CropDesigner)
    , joinDesigner(new JoinDesigner)
    , irradiationDesigner(new IrradiationDesigner)
{
    resize(600, 600);

    QHBoxLayout* nameRow = new QHBoxLayout;
    QLabel* nameLabel = new QLabel(tr("Name:"));
    nameLabel->setBuddy(nameEdit);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(nameEdit);

    QVBoxLayout* graphColumn = new QVBoxLayout;
    graphColumn->addWidget(new QLabel(tr("Manipulation:")));
    graphColumn->addWidget(graph, 1);

    // Appended in the order of the Panel values.
    panels << makePanel(tr("Resultant piece:"), resultView)
           << makePanel(tr("Morphology selector:"), morphologyDesigner)
           << makePanel(tr("Remove action:"), removeDesigner)
           << makePanel(tr("Crop action:"), cropDesigner)
           << makePanel(tr("Join action:"), joinDesigner)
           << makePanel(tr("Irradiation action:"), irradiationDesigner);

    QHBoxLayout* middle = new QHBoxLayout;
    // Only one panel is shown at a time, so the stretch factors 1 and 2 give the graph about a
    // third of the width and the panel the rest.
    middle->addLayout(graphColumn, 1);
    for (QWidget* panel : panels)
        middle->addWidget(panel, 2);

    QVBoxLayout* layout = new QVBoxLayout(this);
    layout->addLayout(nameRow);
    layout->addSpacing(10);
    layout->addLayout(middle, 1);
    layout->addSpacing(10);
    layout->addWidget(buttonBox);

    // The graph reports its first, empty selection from its own constructor, before the
    // connections below exist. The matching start state, with only the result panel shown, is
    // therefore set up here by hand.
    for (int i = 1; i < panels.size(); ++i)
        panels.at(i)->hide();
    resultView->setManipulation(manipulation);

    connect(graph, &ManipulationGraphView::signActionSelecChanged, this, &ManipulationForm::actionSelecChanged);
    connect(graph, &ManipulationGraphView::signManipulationGraphChanged, resultView,
            &ManipulationView::updateManipulation);
    connect(morphologyDesigner, &MorphologyActionDesigner::morphologyChanged, this,
            &ManipulationForm::morphologyHasChanged);

    restoreSettings();
}

ManipulationForm::~ManipulationForm()
{
    // The designers are children of this dialog; the graph must not report
    // selection changes to panels that are being destroyed.
    disconnect(graph, nullptr, this, nullptr);
}

// The layout makes the content a child of the new panel, which has no parent itself until the
// constructor adds it to the form.
QWidget* ManipulationForm::makePanel(const QString& title, QWidget* content)
{
    QWidget* panel = new QWidget;
    QVBoxLayout* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(title));
    layout->addWidget(content, 1);
    return panel;
}

QWidget* ManipulationForm::currentPanel() const
{
    // isHidden() is used because isVisible() would be false for every panel until the dialog
    // itself is on screen.
    for (QWidget* panel : panels) {
        if (!panel->isHidden())
            return panel;
    }
    return nullptr;
}

// Gives the name stored in the manipulation, not the text being typed into nameEdit.
QString ManipulationForm::recordName() const
{
    return manipulation->name();
}

void ManipulationForm::applyName(const QString& name)
{
    manipulation->setName(name);
}

void ManipulationForm::morphologyHasChanged(int id)
{
    emit morphologyChanged(id);
}

// The kind chooses both the panel and the cast, so kind() must agree with the object's real class.
// When another action of the same kind is selected, the panel stays up without being cleared and
// the designer's setter replaces the old action.
void ManipulationForm::actionSelecChanged(ManipulationAction* action)
{
    if (!action) {
        showPanel(ResultPanel);
        // Needed on every return to this panel, since showPanel clears the result view when
        // another panel takes its place.
        resultView->setManipulation(manipulation);
        return;
    }
    switch (action->kind()) {
    case ManipulationAction::KindMorphology:
        showPanel(MorphologyPanel);
        morphologyDesigner->setMorphologyAction(static_cast<MorphologyAction*>(action));
        break;
    case ManipulationAction::KindRemove:
        showPanel(RemovePanel);
        removeDesigner->setRemoveAction(static_cast<RemoveAction*>(action));
        break;
    case ManipulationAction::KindCrop:
        showPanel(CropPanel);
        cropDesigner->setCropAction(static_cast<CropAction*>(action));
        break;
    case ManipulationAction::KindJoin:
        showPanel(JoinPanel);
        joinDesigner->setJoinAction(static_cast<JoinAction*>(action));
        break;
    case ManipulationAction::KindIrradiation:
        showPanel(IrradiationPanel);
        irradiationDesigner->setIrradiationAction(static_cast<IrradiationAction*>(action));
        break;
    }
}

// Only a panel that was showing is cleared. Going from CropPanel to JoinPanel, index 3 is hidden
// and cleared, index 4 is shown and the others are left alone.
void ManipulationForm::showPanel(int index)
{
    for (int i = 0; i < panels.size(); ++i) {
        if (i == index) {
            panels.at(i)->show();
        } else if (!panels.at(i)->isHidden()) {
            panels.at(i)->hide();
            clearPanel(i);
        }
    }
}

// Empties a panel that has just been hidden, so that its designer does not hold on to an action
// that is no longer selected.
void ManipulationForm::clearPanel(int index)
{
    switch (index) {
    case ResultPanel:
        resultView->clear();
        break;
    case MorphologyPanel:
        morphologyDesigner->clear();
        break;
    case RemovePanel:
        removeDesigner->clear();
        break;
    case CropPanel:
        cropDesigner->clear();
        break;
    case JoinPanel:
        joinDesigner->clear();
        break;
    case IrradiationPanel:
        irradiationDesigner->clear();
        break;
    }
}

} // namespace Vermalia
