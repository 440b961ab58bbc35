// A Generation lists its individuals through plain pointers: they belong to the
// search's individuals list, and each owns its GenerationIndividual membership.
#pragma once

#include "records/DBElement.h"
#include "records/DBElementData.h"

#include <QHash>
#include <QList>

namespace Vermalia {

class Deme;
class GenerationIndividual;
class Individual;

// One generation of a deme with its statistics.
class Generation : public DBElement
{
public:
    explicit Generation(Deme* deme);
    // As child of a deme. Each membership row is attached to the individual of
    // that id in individuals; a row naming an individual that is not there is
    // skipped (its row stays in the file untouched).
    Generation(Deme* deme, const DBElementData& demeStorage,
               const QHash<int, Individual*>& individuals);
    Generation(const Generation&) = delete;
    Generation& operator=(const Generation&) = delete;

    int id() const override { return storage.id; }
    // The row only.
    int submit(DB* db) override;
    // Membership rows are erased through their individuals.
    bool erase() override { return storage.erase(); }
    // The row, then every individual of the generation with its memberships.
    virtual int submitWithMembers(DB* db);

    Deme* deme() const { return deme_; }
    const QList<Individual*>& individuals() const { return individuals_; }
    // Lists individual here and gives it a new membership (owned by the individual).
    GenerationIndividual* addIndividual(Individual* individual, int rank = 0, double crowdDist = 0.0);

    int ind = 0;
    int time = 0;
    // Written by submit, not read back (0 after loading).
    double minError = 0.0;
    double meanError = 0.0;
    double maxError = 0.0;
    double minComp = 0.0;
    double meanComp = 0.0;
    double maxComp = 0.0;
    double bestComp = 0.0;

private:
    bool storeOwnRow();

    Deme* deme_;
    QList<Individual*> individuals_;
    DBElementData storage;
};

} // namespace Vermalia
