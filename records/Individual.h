// An Individual owns its Model and its GenerationIndividual memberships; the
// generations it belongs to list it through plain pointers.
#pragma once

#include "records/DBElement.h"
#include "records/DBElementData.h"

#include <QList>

namespace Vermalia {

class GenerationIndividual;
class Model;

// One model found by a search, with its error and complexity.
class Individual : public DBElement
{
public:
    // A new individual on model (taken over; an empty model when null). The
    // complexity is the model's; no parents.
    explicit Individual(Model* model = nullptr);
    Individual(int id, DB* db);
    // As child: reads the current row of the parent's child query.
    explicit Individual(const DBElementData& parentStorage);
    ~Individual() override;
    Individual(const Individual&) = delete;
    Individual& operator=(const Individual&) = delete;

    int id() const override { return storage.id; }
    // Writes the row, then the memberships.
    int submit(DB* db) override;
    // The memberships, then the row.
    bool erase() override;

    Model* model() const { return model_; }
    // Deletes the previous model, takes model and takes its complexity.
    void setModel(Model* model);
    int complexity() const { return complexity_; }
    void setComplexity(int complexity) { complexity_ = complexity; }
    double error() const { return error_; }
    void setError(double error) { error_ = error; }
    double simTime() const { return simTime_; }
    void setSimTime(double simTime) { simTime_ = simTime; }
    // 0 (or negative) means no parent; stored as NULL.
    int parent1() const { return parent1_; }
    int parent2() const { return parent2_; }
    void setParents(int parent1, int parent2);

    const QList<GenerationIndividual*>& memberships() const { return memberships_; }
    // Takes ownership of a membership of this individual.
    void adoptMembership(GenerationIndividual* membership);

private:
    void readRow();

    Model* model_ = nullptr;
    int complexity_ = 0;
    double error_ = 0.0;
    double simTime_ = 0.0;
    int parent1_ = 0;
    int parent2_ = 0;
    QList<GenerationIndividual*> memberships_;
    // Set while submit runs: a membership of an unsaved individual submits it
    // first, and must not re-enter it.
    bool submitting = false;
    DBElementData storage;
};

} // namespace Vermalia
