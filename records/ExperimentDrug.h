// Owned by its Experiment; owns its private copy of the Drug.
#pragma once

#include "records/DBElement.h"
#include "records/DBElementData.h"

namespace Vermalia {

class Drug;
class Experiment;

// A drug treatment of an experiment over a time window (days).
class ExperimentDrug : public DBElement
{
public:
    // Takes drug over; start and end time 0.
    ExperimentDrug(Experiment* experiment, Drug* drug);
    // As child of an experiment.
    ExperimentDrug(Experiment* experiment, const DBElementData& experimentStorage);
    ExperimentDrug(const ExperimentDrug& other, Experiment* experiment, bool keepId);
    ~ExperimentDrug() override;
    ExperimentDrug(const ExperimentDrug&) = delete;
    ExperimentDrug& operator=(const ExperimentDrug&) = delete;

    int id() const override { return storage.id; }
    int submit(DB* db) override;
    // The row only: the drug row stays.
    bool erase() override { return storage.erase(); }

    Experiment* experiment() const { return experiment_; }
    // The owner, after the experiment took this over from its edited copy.
    void setExperiment(Experiment* experiment) { experiment_ = experiment; }
    Drug* drug() const { return drug_; }
    // Deletes the previous drug and takes drug.
    void setDrug(Drug* drug);
    double startTime() const { return startTime_; }
    void setStartTime(double time) { startTime_ = time; }
    double endTime() const { return endTime_; }
    void setEndTime(double time) { endTime_ = time; }
    // Leaves the experiment (queued for erase there).
    void detach();

private:
    Experiment* experiment_;
    Drug* drug_ = nullptr;
    double startTime_ = 0.0;
    double endTime_ = 0.0;
    DBElementData storage;
};

} // namespace Vermalia
