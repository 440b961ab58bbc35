#pragma once

// GUI thread only. The table edits the experiment's drug treatments in place;
// it owns neither the experiment nor the database. Drugs named here are
// stored at once.

#include "gui/experiment/ExperimentTreatmentsWidget.h"

#include <QHash>

class QTableWidgetItem;

namespace Vermalia {

class ExperimentDrug;

// The drug treatments of an experiment: one row per treatment with a combo
// box over every stored drug and the start and end time in days.
class ExperimentDrugsWidget : public ExperimentTreatmentsWidget
{
    Q_OBJECT

public:
    ExperimentDrugsWidget(Experiment* experiment, DB* db, QWidget* parent = nullptr);
    ~ExperimentDrugsWidget() override;

    // The treatment a row shows, or null.
    ExperimentDrug* treatmentOfRow(int row) const;

    QSqlQueryModel* drugModel;

public slots:
    void removeDrug();
    void addDrug();
    void newDrug();
    void editDrug();
    void comboChanged(int row);
    void itemChanged(QTableWidgetItem* item);

private:
    NamedElement* itemOf(DBElement* treatment) const override;
    void setItem(DBElement* treatment, int id) override;
    NamedElement* newItem(int id) const override;
    DBElement* addToExperiment(NamedElement* item) override;
    void removeFromExperiment(DBElement* treatment) override;
    QList<DBElement*> treatments() const override;
    NameDialog nameDialog(bool creating) const override;
    int appendRow(DBElement* treatment, bool withTimes) override;
    void forgetRow(int row) override;

    QHash<QTableWidgetItem*, ExperimentDrug*> cellTreatments;
};

} // namespace Vermalia
