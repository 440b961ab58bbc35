#pragma once

// GUI thread only. The table edits the experiment's drug treatments in place;
// it owns neither the experiment nor the database. Drugs named here are
// stored at once.

#include <QGroupBox>
#include <QHash>

class QComboBox;
class QPushButton;
class QSqlQueryModel;
class QTableWidget;
class QTableWidgetItem;

namespace Vermalia {

class DB;
class Drug;
class Experiment;
class ExperimentDrug;

// The drug treatments of an experiment: one row per treatment with a combo
// box over every stored drug and the start and end time in days.
class ExperimentDrugsWidget : public QGroupBox
{
    Q_OBJECT

public:
    ExperimentDrugsWidget(Experiment* experiment, DB* db, QWidget* parent = nullptr);
    ~ExperimentDrugsWidget() override;

    // The treatment a row shows, or null.
    ExperimentDrug* treatmentOfRow(int row) const;
    QComboBox* comboOfRow(int row) const;

    QTableWidget* table;
    QPushButton* addButton;
    QPushButton* removeButton;
    QPushButton* editButton;
    QPushButton* newButton;
    QSqlQueryModel* drugModel;

public slots:
    void removeDrug();
    void addDrug();
    void newDrug();
    void editDrug();
    void comboChanged(int row);
    void itemChanged(QTableWidgetItem* item);

private:
    // A row for the treatment at the end; returns its row.
    int appendRow(ExperimentDrug* treatment, bool withTimes);
    // Adds a treatment on drug (taken over) as a new current last row.
    void addTreatment(Drug* drug);
    // Reruns the drug list and points every combo box at its treatment's drug.
    void refreshCombos();

    Experiment* experiment;
    DB* db;
    QHash<QComboBox*, ExperimentDrug*> comboTreatments;
    QHash<QTableWidgetItem*, ExperimentDrug*> cellTreatments;
    bool refreshing = false;
};

} // namespace Vermalia
