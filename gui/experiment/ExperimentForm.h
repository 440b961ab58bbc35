#pragma once

// The form edits its experiment in place (name, publication, species,
// manipulation, treatments, result sets) and never stores the experiment;
// that is the caller's decision. Records accepted in its sub-dialogs
// (publications, species, manipulations, drugs, RNAi, morphologies) are
// stored at once. Neither the experiment nor the database is owned.

#include "gui/morphology/RecordForm.h"

#include <QUrl>

#include <functional>

class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QSqlQueryModel;

namespace Vermalia {

class Experiment;
class ExperimentDrugsWidget;
class ExperimentRNAiWidget;
class Manipulation;
class ManipulationView;
class Publication;
class ResultSetsWidget;
class Species;

// The record dialog of an experiment: name, publication (with its link),
// species, drug and RNAi treatments, manipulation and result sets. OK checks
// the manipulation, publication, species, name and result sets, in this order.
class ExperimentForm : public RecordForm
{
    Q_OBJECT

public:
    // experiment must not be null.
    ExperimentForm(Experiment* experiment, DB* db, QWidget* parent = nullptr);
    ~ExperimentForm() override;

    // The http or https link of a publication URL; an empty QUrl for every
    // other text (other schemes, relative or malformed URLs).
    static QUrl safeLink(const QString& url);

    // Opens a publication link; by default the system browser. Only links that
    // pass safeLink() ever reach it.
    std::function<bool(const QUrl&)> urlOpener;

    // The default opener: the desktop's own, except where a desktop opener
    // program (xdg-open) is found; that one is run and waited for up to
    // waitMs, so that its failure to find any browser is seen (it ends with
    // a non-zero status). One still running by then counts as opened.
    static bool openInBrowser(const QUrl& url);
    static bool openWithProgram(const QString& program, const QUrl& url, int waitMs);

    Experiment* experiment;
    QLabel* publicationLabel;
    QComboBox* publicationCombo;
    QPushButton* editPublicationButton;
    QPushButton* newPublicationButton;
    QComboBox* speciesCombo;
    QPushButton* editSpeciesButton;
    QPushButton* newSpeciesButton;
    QGroupBox* manipulationBox;
    QComboBox* manipulationCombo;
    ManipulationView* manipulationView;
    QPushButton* editManipulationButton;
    QPushButton* copyManipulationButton;
    QPushButton* newManipulationButton;
    ExperimentDrugsWidget* drugsWidget;
    ExperimentRNAiWidget* rnaiWidget;
    ResultSetsWidget* resultSetsWidget;
    QSqlQueryModel* publicationModel;
    QSqlQueryModel* speciesModel;
    QSqlQueryModel* manipulationModel;

public slots:
    // A morphology was stored somewhere in the form: the experiment's
    // manipulation is reloaded and shown again.
    void morphologyHasChanged(int id);
    void publicationComboChanged(int row);
    void editPublication();
    void newPublication();
    void speciesComboChanged(int row);
    void editSpecies();
    void newSpecies();
    void manipulationComboChanged(int row);
    void editActionsManipulation();
    void copyActionsManipulation();
    void newActionsManipulation();
    void formAccepted() override;
    // Opens the publication's link through urlOpener when it is safe.
    void openPublicationLink();

protected:
    // Escape is swallowed, so that the form is never dropped by a key.
    void keyPressEvent(QKeyEvent* event) override;
    QString recordName() const override;
    void applyName(const QString& name) override;

private:
    void updatePublicationLabel();
    void showManipulation();
    // The row's Id in column 0.
    int idOfRow(QSqlQueryModel* model, int row) const;
    // Reruns model's query and selects id in combo, without reacting to it.
    void refreshAndSelect(QSqlQueryModel* model, QComboBox* combo, int id);
    void runPublicationForm(Publication* publication);
    void runSpeciesForm(Species* species);
    void runManipulationForm(Manipulation* manipulation);
    // Shows a warning box and puts the focus on field.
    void refuse(const QString& title, const QString& text, QWidget* field);

    // Set while the program itself changes a combo box.
    bool selecting = false;
};

} // namespace Vermalia
