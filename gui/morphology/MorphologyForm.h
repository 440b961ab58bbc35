#pragma once

// The form edits its morphology in place (name, graph, images) and never
// writes to the database; the caller stores the morphology when the form is
// accepted. Neither the morphology nor the database is owned.

#include "gui/morphology/RecordForm.h"

#include <QList>

class QAction;
class QHBoxLayout;
class QMenuBar;
class QPushButton;
class QSplitter;

namespace Vermalia {

class Morphology;
class MorphologyImage;
class MorphologyImageWidget;
class MorphologyView;
class MorphoGraphView;

// The record dialog of a morphology: its name, its graph beside its drawing
// as a worm (redrawn after every graph edit) and its attached pictures.
class MorphologyForm : public RecordForm
{
    Q_OBJECT

public:
    // morphology must not be null; db is used for the name check only.
    MorphologyForm(Morphology* morphology, DB* db, QWidget* parent = nullptr);
    // Also stores "showAllParameters".
    ~MorphologyForm() override;

    // Steps after the file was chosen: read, check that it decodes, add the raw
    // bytes as a new image. False (with its message box) when refused.
    bool addImageFile(const QString& fileName);

    Morphology* morphology;
    MorphoGraphView* graph;
    MorphologyView* drawing;
    QSplitter* splitter;
    // Holds one MorphologyImageWidget per image; hidden while there is none.
    QWidget* imagesPanel;
    QHBoxLayout* imagesLayout;
    QList<MorphologyImageWidget*> imageWidgets;
    QPushButton* addImageButton;
    QMenuBar* menuBar;
    // "&All parameters": shows every organ node in the graph.
    QAction* allParametersAction;

public slots:
    void addImage();
    void imageDeleted();

protected:
    QString recordName() const override;
    void applyName(const QString& name) override;

private:
    MorphologyImageWidget* addImageWidget(MorphologyImage* image);
};

} // namespace Vermalia
