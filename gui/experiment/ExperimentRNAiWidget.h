#pragma once

// GUI thread only. The table edits the experiment's RNAi injections in place;
// it owns neither the experiment nor the database. RNAi named here are stored
// at once.

#include <QGroupBox>
#include <QHash>

class QComboBox;
class QPushButton;
class QSqlQueryModel;
class QTableWidget;

namespace Vermalia {

class DB;
class Experiment;
class ExperimentRNAi;
class RNAi;

// The RNAi injections of an experiment: one row per injection with a combo
// box over every stored RNAi.
class ExperimentRNAiWidget : public QGroupBox
{
    Q_OBJECT

public:
    ExperimentRNAiWidget(Experiment* experiment, DB* db, QWidget* parent = nullptr);
    ~ExperimentRNAiWidget() override;

    // The injection a row shows, or null.
    ExperimentRNAi* treatmentOfRow(int row) const;
    QComboBox* comboOfRow(int row) const;

    QTableWidget* table;
    QPushButton* addButton;
    QPushButton* removeButton;
    QPushButton* editButton;
    QPushButton* newButton;
    QSqlQueryModel* rnaiModel;

public slots:
    void removeRNAi();
    void addRNAi();
    void newRNAi();
    void editRNAi();
    void comboChanged(int row);

private:
    int appendRow(ExperimentRNAi* treatment);
    // Adds an injection of rnai (taken over) as a new current last row.
    void addTreatment(RNAi* rnai);
    // Reruns the RNAi list and points every combo box at its injection's RNAi.
    void refreshCombos();

    Experiment* experiment;
    DB* db;
    QHash<QComboBox*, ExperimentRNAi*> comboTreatments;
    bool refreshing = false;
};

} // namespace Vermalia
