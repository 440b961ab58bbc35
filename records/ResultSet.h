// Owned by its Experiment; owns its resultant morphologies.
#pragma once

#include "records/DBElement.h"
#include "records/DBElementData.h"

#include <QList>

namespace Vermalia {

class Experiment;
class Morphology;
class ResultantMorphology;

// The outcomes observed after one regeneration period.
class ResultSet : public DBElement
{
public:
    // num 0, regenPeriod 0, no outcomes.
    explicit ResultSet(Experiment* experiment);
    // As child of an experiment.
    ResultSet(Experiment* experiment, const DBElementData& experimentStorage);
    // Deep copy; the outcomes' morphologies still name the same rows.
    ResultSet(const ResultSet& other, Experiment* experiment, bool keepId);
    ~ResultSet() override;
    ResultSet(const ResultSet&) = delete;
    ResultSet& operator=(const ResultSet&) = delete;

    int id() const override { return storage.id; }
    // The row, then the resultant morphologies.
    int submit(DB* db) override;
    // The resultant morphologies, then the row.
    bool erase() override;

    Experiment* experiment() const { return experiment_; }
    // The owner, after the experiment took this over from its edited copy.
    void setExperiment(Experiment* experiment) { experiment_ = experiment; }
    int num() const { return num_; }
    void setNum(int num) { num_ = num; }
    double regenPeriod() const { return regenPeriod_; }
    void setRegenPeriod(double period) { regenPeriod_ = period; }

    const QList<ResultantMorphology*>& resultantMorphologies() const { return resultantMorphologies_; }
    // A new outcome on morphology (taken over), appended.
    ResultantMorphology* addResultantMorphology(Morphology* morphology);
    // False when absent; otherwise detached and its row queued for erase.
    bool removeResultantMorphology(ResultantMorphology* resultant);
    // Leaves the experiment (queued for erase there).
    void detach();

private:
    Experiment* experiment_;
    int num_ = 0;
    double regenPeriod_ = 0.0;
    QList<ResultantMorphology*> resultantMorphologies_;
    DBElementData storage;
};

} // namespace Vermalia
