#pragma once

// GUI thread only. The table edits the experiment's RNAi injections in place;
// it owns neither the experiment nor the database. RNAi named here are stored
// at once.

#include "gui/experiment/ExperimentTreatmentsWidget.h"

namespace Vermalia {

class ExperimentRNAi;

// The RNAi injections of an experiment: one row per injection with a combo
// box over every stored RNAi.
class ExperimentRNAiWidget : public ExperimentTreatmentsWidget
{
    Q_OBJECT

public:
    ExperimentRNAiWidget(Experiment* experiment, DB* db, QWidget* parent = nullptr);
    ~ExperimentRNAiWidget() override;

    // The injection a row shows, or null.
    ExperimentRNAi* treatmentOfRow(int row) const;

    QSqlQueryModel* rnaiModel;

public slots:
    void removeRNAi();
    void addRNAi();
    void newRNAi();
    void editRNAi();
    void comboChanged(int row);

private:
    NamedElement* itemOf(DBElement* treatment) const override;
    void setItem(DBElement* treatment, int id) override;
    NamedElement* newItem(int id) const override;
    DBElement* addToExperiment(NamedElement* item) override;
    void removeFromExperiment(DBElement* treatment) override;
    QList<DBElement*> treatments() const override;
    NameDialog nameDialog(bool creating) const override;
    int appendRow(DBElement* treatment, bool withTimes) override;
};

} // namespace Vermalia
