// Owned by its ResultSet; owns its private copy of the Morphology.
#pragma once

#include "records/DBElement.h"
#include "records/DBElementData.h"

namespace Vermalia {

class Morphology;
class ResultSet;

// One observed outcome of a result set and how often it was seen.
class ResultantMorphology : public DBElement
{
public:
    // Takes morphology over; frequency 0.
    ResultantMorphology(Morphology* morphology, ResultSet* resultSet);
    // As child of a result set; the morphology is loaded without images.
    ResultantMorphology(ResultSet* resultSet, const DBElementData& resultSetStorage);
    // The morphology is copied with keepId true: the copy names the same row.
    ResultantMorphology(const ResultantMorphology& other, ResultSet* resultSet, bool keepId);
    ~ResultantMorphology() override;
    ResultantMorphology(const ResultantMorphology&) = delete;
    ResultantMorphology& operator=(const ResultantMorphology&) = delete;

    int id() const override { return storage.id; }
    // The morphology first, then the row.
    int submit(DB* db) override;
    // The row only: the morphology row stays.
    bool erase() override { return storage.erase(); }

    ResultSet* resultSet() const { return resultSet_; }
    Morphology* morphology() const { return morphology_; }
    // Deletes the previous morphology and takes morphology.
    void setMorphology(Morphology* morphology);
    double frequency() const { return frequency_; }
    void setFrequency(double frequency) { frequency_ = frequency; }
    // Leaves the result set (queued for erase there).
    void detach();

private:
    ResultSet* resultSet_;
    Morphology* morphology_ = nullptr;
    double frequency_ = 0.0;
    DBElementData storage;
};

} // namespace Vermalia
