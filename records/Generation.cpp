/*
 * Keeps one generation's row and a list of its individuals, while each individual holds the
 * membership object that joins the two. Loading matches GenerationIndividual child rows against
 * the hash passed in, so the individuals must exist before their generation is loaded. submit
 * writes the row alone, and submitWithMembers goes on to the listed individuals between the same
 * beginSubmit and endSubmit.
 */
#include "records/Generation.h"

#include "records/Deme.h"
#include "records/GenerationIndividual.h"
#include "records/Individual.h"

namespace Vermalia {

Generation::Generation(Deme* deme) : deme_(deme), storage("Generation") {}

Generation::Generation(Deme* deme, const DBElementData& demeStorage,
                       const QHash<int, Individual*>& individuals)
    : deme_(deme), storage("Generation", demeStorage)
{
    ind = storage.value(2).toInt();
    time = storage.value(3).toInt();
    storage.selectChildren(QStringLiteral("GenerationIndividual"));
    while (storage.nextChild()) {
        // Column 2 of the child row is the individual's id: with 5 and 7 in the hash, a row naming
        // 9 is passed over.
        Individual* individual = individuals.value(storage.childValue(2).toInt(), nullptr);
        if (!individual)
            continue;
        individuals_.append(individual);
        individual->adoptMembership(new GenerationIndividual(this, individual, storage));
    }
    storage.releaseQueries();
}

bool Generation::storeOwnRow()
{
    const ColumnValues values{
        {QStringLiteral("Ind"), ind},
        {QStringLiteral("Time"), time},
        {QStringLiteral("MinError"), minError},
        {QStringLiteral("MeanError"), meanError},
        {QStringLiteral("MaxError"), maxError},
        {QStringLiteral("MinComp"), minComp},
        {QStringLiteral("MeanComp"), meanComp},
        {QStringLiteral("MaxComp"), maxComp},
        {QStringLiteral("BestComp"), bestComp},
    };
    // SQLite column names are case-insensitive: "deme" is the Deme column.
    return storage.storeRow(ParentLink(QStringLiteral("deme"), deme_), values);
}

int Generation::submit(DB* db)
{
    if (!db)
        return 0;
    bool ok = storage.beginSubmit(db);
    // The call stands left of && so that it runs even when beginSubmit failed; endSubmit gets the
    // combined result.
    ok = storeOwnRow() && ok;
    return storage.endSubmit(ok) ? storage.id : 0;
}

int Generation::submitWithMembers(DB* db)
{
    if (!db)
        return 0;
    bool ok = storage.beginSubmit(db);
    ok = storeOwnRow() && ok;
    // Follows the generation's own row, which the membership rows name as their parent.
    ok = storage.submitAll(individuals_) && ok;
    return storage.endSubmit(ok) ? storage.id : 0;
}

GenerationIndividual* Generation::addIndividual(Individual* individual, int rank, double crowdDist)
{
    if (!individual)
        return nullptr;
    auto* membership = new GenerationIndividual(this, individual);
    membership->setRank(rank);
    membership->setCrowdDist(crowdDist);
    individuals_.append(individual);
    individual->adoptMembership(membership);
    return membership;
}

} // namespace Vermalia
