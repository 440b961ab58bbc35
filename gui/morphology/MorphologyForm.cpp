/*
 * Lets the user edit a morphology through a name field, an editable graph, a drawing and a row of
 * pictures, all working on the one record passed in. A graph edit makes the drawing rebuild
 * itself, while a new picture is read, checked, added to the record and only then given a widget.
 * Deleting a picture starts in its widget, which signals back so that an empty panel can be
 * hidden. The name travels through the two overrides that the base dialog calls, and the menu
 * option is stored in the base's settings group.
 */
#include "gui/morphology/MorphologyForm.h"
#include "gui/common/FileChooser.h"

#include "gui/morphology/MorphoGraphView.h"
#include "gui/morphology/MorphologyImageWidget.h"
#include "gui/morphology/MorphologyView.h"
#include "records/Morphology.h"
#include "records/MorphologyImage.h"
#include "resources/Resources.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QVBoxLayout>

namespace Vermalia {

namespace {

// keepsPosition is left at its default of false, so the base handles only the size and the
// maximized state for this dialog.
RecordForm::Texts morphologyTexts()
{
    RecordForm::Texts t;
    t.settingsGroup = QStringLiteral("MorphologyForm");
    t.table = QStringLiteral("Morphology");
    t.nameColumn = QStringLiteral("Name");
    t.editTitle = MorphologyForm::tr("Edit morphology");
    t.newTitle = MorphologyForm::tr("New morphology");
    t.emptyTitle = MorphologyForm::tr("Name is empty");
    t.emptyText = MorphologyForm::tr(
        "The name of a morphology cannot be left blank. Please, specify a name for the morphology.");
    t.duplicateTitle = MorphologyForm::tr("Morphology with same name found");
    t.duplicateText = MorphologyForm::tr("The database already contains a morphology with the same name. "
                                         "Please, specify a different name for this morphology.");
    return t;
}

const char* const showAllKey = "showAllParameters";

} // namespace

MorphologyForm::MorphologyForm(Morphology* morphology_, DB* db, QWidget* parent)
    : RecordForm(morphologyTexts(), db, morphology_->id(), morphology_->name(), parent)
    , morphology(morphology_)
{
    initResources();
    resize(800, 700);

    auto* nameLabel = new QLabel(tr("Name:"));
    nameLabel->setBuddy(nameEdit);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(nameEdit);

    graph = new MorphoGraphView(morphology);
    drawing = new MorphologyView(morphology);
    connect(graph, &MorphoGraphView::signMorphologyChanged, drawing, &MorphologyView::morphologyChanged);

    imagesPanel = new QWidget;
    imagesLayout = new QHBoxLayout(imagesPanel);
    imagesLayout->setContentsMargins(0, 0, 0, 0);
    const int count = morphology->imageCount();
    for (int i = 0; i < count; ++i)
        addImageWidget(morphology->image(i));
    imagesPanel->setVisible(count > 0);

    splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(graph);
    splitter->addWidget(drawing);
    splitter->addWidget(imagesPanel);
    splitter->setSizes({100, 100, 100});

    addImageButton = new QPushButton(tr("Add image"));
    connect(addImageButton, &QPushButton::clicked, this, &MorphologyForm::addImage);
    auto* bottomRow = new QHBoxLayout;
    bottomRow->addWidget(addImageButton);
    bottomRow->addStretch();
    bottomRow->addWidget(buttonBox);

    allParametersAction = new QAction(QIcon(QStringLiteral(":/Images/famfamfam_silk_icons/application_view_detail.png")),
                                      tr("&All parameters"), this);
    allParametersAction->setCheckable(true);
    allParametersAction->setShortcut(QKeySequence(tr("Ctrl+A")));
    allParametersAction->setStatusTip(tr("Show all the parameters in the graph."));
    connect(allParametersAction, &QAction::toggled, graph, &MorphoGraphView::updateParamsVisibility);
    menuBar = new QMenuBar;
    QMenu* viewMenu = menuBar->addMenu(tr("&View"));
    viewMenu->addAction(allParametersAction);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar);
    layout->addLayout(nameRow);
    layout->addSpacing(10);
    layout->addWidget(splitter, 1);
    layout->addSpacing(10);
    layout->addLayout(bottomRow);

    restoreSettings();
    QSettings settings;
    settings.beginGroup(texts().settingsGroup);
    // This comes after the toggled connection, so a stored true reaches the graph through
    // updateParamsVisibility(). A stored false needs no call, because the action starts unchecked.
    if (settings.value(QLatin1String(showAllKey), false).toBool())
        allParametersAction->setChecked(true);
}

// Runs before the base destructor and before the child objects are deleted, so the action can
// still be read. The option is kept after Cancel as well as after OK.
MorphologyForm::~MorphologyForm()
{
    QSettings settings;
    settings.beginGroup(texts().settingsGroup);
    settings.setValue(QLatin1String(showAllKey), allParametersAction->isChecked());
}

// Reads the record, not the name field, so validation sees the text last handed over through
// applyName().
QString MorphologyForm::recordName() const
{
    return morphology->name();
}

void MorphologyForm::applyName(const QString& name)
{
    morphology->setName(name);
}

MorphologyImageWidget* MorphologyForm::addImageWidget(MorphologyImage* image)
{
    auto* widget = new MorphologyImageWidget(image);
    connect(widget, &MorphologyImageWidget::deleted, this, &MorphologyForm::imageDeleted);
    // The widget is made without a parent; adding it to the installed layout gives it to
    // imagesPanel. The equal stretch of 1 shares the width evenly among the visible pictures.
    imagesLayout->addWidget(widget, 1);
    imageWidgets.append(widget);
    return widget;
}

void MorphologyForm::addImage()
{
    const QString fileName
        = chooseOpenFile(this, tr("Add image"), QDir::currentPath(), tr("Images (*.bmp *.jpg *.jpeg *.png)"));
    if (fileName.isEmpty())
        return;
    addImageFile(fileName);
}

bool MorphologyForm::addImageFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        QMessageBox::critical(this, tr("Cannot open file"), tr("Unable to open the file."), QMessageBox::Cancel);
        return false;
    }
    const QByteArray bytes = file.readAll();
    // The decoded image serves only as a test and is dropped; the record gets the file's own
    // bytes, so nothing is re-encoded. Testing first keeps an undecodable file out of the
    // morphology.
    if (QImage::fromData(bytes).isNull()) {
        QMessageBox::critical(this, tr("Cannot understand file"),
                              tr("Unable to understand the format of the image file."), QMessageBox::Cancel);
        return false;
    }
    MorphologyImage* image = morphology->addImage(bytes);
    if (!image)
        return false;
    addImageWidget(image);
    imagesPanel->show();
    return true;
}

void MorphologyForm::imageDeleted()
{
    // The widget takes its image out of the morphology before it emits deleted(), so the count is
    // read after the removal. When one of two images goes, the panel stays visible; the hidden
    // widget remains in imageWidgets.
    if (morphology->imageCount() == 0)
        imagesPanel->hide();
}

} // namespace Vermalia
