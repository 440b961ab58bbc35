// Owned by its Individual; the generation and the individual are plain pointers.
#pragma once

#include "records/DBElement.h"
#include "records/DBElementData.h"

namespace Vermalia {

class Generation;
class Individual;

// Membership of an individual in a generation, with its rank and crowding distance.
class GenerationIndividual : public DBElement
{
public:
    GenerationIndividual(Generation* generation, Individual* individual);
    // As child of a generation: reads the current row of its child query.
    GenerationIndividual(Generation* generation, Individual* individual,
                         const DBElementData& generationStorage);
    GenerationIndividual(const GenerationIndividual&) = delete;
    GenerationIndividual& operator=(const GenerationIndividual&) = delete;

    int id() const override { return storage.id; }
    // Submits an individual that has no row yet first, for its id.
    int submit(DB* db) override;
    bool erase() override { return storage.erase(); }

    Generation* generation() const { return generation_; }
    Individual* individual() const { return individual_; }
    int rank() const { return rank_; }
    void setRank(int rank) { rank_ = rank; }
    double crowdDist() const { return crowdDist_; }
    void setCrowdDist(double crowdDist) { crowdDist_ = crowdDist; }

private:
    Generation* generation_;
    Individual* individual_;
    int rank_ = 0;
    double crowdDist_ = 0.0;
    DBElementData storage;
};

} // namespace Vermalia
