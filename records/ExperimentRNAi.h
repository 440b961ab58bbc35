// Owned by its Experiment; owns its private copy of the RNAi.
#pragma once

#include "records/DBElement.h"
#include "records/DBElementData.h"

namespace Vermalia {

class Experiment;
class RNAi;

// An RNAi injection of an experiment.
class ExperimentRNAi : public DBElement
{
public:
    // Takes rnai over.
    ExperimentRNAi(Experiment* experiment, RNAi* rnai);
    // As child of an experiment.
    ExperimentRNAi(Experiment* experiment, const DBElementData& experimentStorage);
    ExperimentRNAi(const ExperimentRNAi& other, Experiment* experiment, bool keepId);
    ~ExperimentRNAi() override;
    ExperimentRNAi(const ExperimentRNAi&) = delete;
    ExperimentRNAi& operator=(const ExperimentRNAi&) = delete;

    int id() const override { return storage.id; }
    int submit(DB* db) override;
    // The row only: the RNAi row stays.
    bool erase() override { return storage.erase(); }

    Experiment* experiment() const { return experiment_; }
    // The owner, after the experiment took this over from its edited copy.
    void setExperiment(Experiment* experiment) { experiment_ = experiment; }
    RNAi* rnai() const { return rnai_; }
    // Deletes the previous RNAi and takes rnai.
    void setRNAi(RNAi* rnai);
    // Leaves the experiment (queued for erase there).
    void detach();

private:
    Experiment* experiment_;
    RNAi* rnai_ = nullptr;
    DBElementData storage;
};

} // namespace Vermalia
