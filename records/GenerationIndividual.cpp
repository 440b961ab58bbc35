/*
 * Stores the rank and crowding distance of one individual in one generation. The generation is
 * written as the parent link, but the individual as a plain id value, so submit must obtain that
 * id itself.
 */
#include "records/GenerationIndividual.h"

#include "records/Generation.h"
#include "records/Individual.h"

namespace Vermalia {

GenerationIndividual::GenerationIndividual(Generation* generation, Individual* individual)
    : generation_(generation), individual_(individual), storage("GenerationIndividual")
{
}

GenerationIndividual::GenerationIndividual(Generation* generation, Individual* individual,
                                           const DBElementData& generationStorage)
    : generation_(generation), individual_(individual),
      storage("GenerationIndividual", generationStorage)
{
    rank_ = storage.value(3).toInt();
    crowdDist_ = storage.value(4).toDouble();
    storage.releaseQueries();
}

int GenerationIndividual::submit(DB* db)
{
    if (!db)
        return 0;
    int individualId = individual_ ? individual_->id() : 0;
    // Submitting the individual also submits the memberships it has adopted, so this method can
    // run again inside this call.
    if (individual_ && individualId == 0)
        individualId = individual_->submit(db);
    // An id still 0, with no individual or after a failed submit, is stored as a null integer.
    const ColumnValues values{
        {QStringLiteral("Individual"),
         individualId > 0 ? QVariant(individualId) : QVariant(QVariant::Int)},
        {QStringLiteral("Rank"), rank_},
        {QStringLiteral("CrowdDist"), crowdDist_},
    };
    return storage.submit(db, ParentLink(QStringLiteral("Generation"), generation_), values);
}

} // namespace Vermalia
