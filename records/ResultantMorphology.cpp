/*
 * Ties one morphology and its frequency to a result set, and owns that morphology from
 * construction, load or copy until it is replaced or the record is destroyed. The result set is
 * only pointed to: detach() clears the pointer and then has the set drop its entry.
 */
#include "records/ResultantMorphology.h"

#include "records/Morphology.h"
#include "records/ResultSet.h"

namespace Vermalia {

ResultantMorphology::ResultantMorphology(Morphology* morphology, ResultSet* resultSet)
    : resultSet_(resultSet), morphology_(morphology), storage("ResultantMorphology")
{
}

ResultantMorphology::ResultantMorphology(ResultSet* resultSet, const DBElementData& resultSetStorage)
    : resultSet_(resultSet), storage("ResultantMorphology", resultSetStorage)
{
    morphology_ = new Morphology(storage.value(2).toInt(), storage.db, false);
    frequency_ = storage.value(3).toDouble();
    storage.releaseQueries();
}

// keepId decides only about this record's own row. A null morphology stays null in the copy.
ResultantMorphology::ResultantMorphology(const ResultantMorphology& other, ResultSet* resultSet,
                                         bool keepId)
    : DBElement(), resultSet_(resultSet),
      morphology_(other.morphology_ ? new Morphology(*other.morphology_, true) : nullptr),
      frequency_(other.frequency_), storage(other.storage, keepId)
{
}

ResultantMorphology::~ResultantMorphology()
{
    delete morphology_;
}

void ResultantMorphology::setMorphology(Morphology* morphology)
{
    // Setting the current morphology again must not reach the delete, which would leave
    // morphology_ pointing to a freed object.
    if (morphology == morphology_)
        return;
    delete morphology_;
    morphology_ = morphology;
}

void ResultantMorphology::detach()
{
    if (!resultSet_)
        return;
    ResultSet* resultSet = resultSet_;
    // Null before the call, because removeResultantMorphology() calls detach() again.
    resultSet_ = nullptr;
    resultSet->removeResultantMorphology(this);
}

int ResultantMorphology::submit(DB* db)
{
    if (!db)
        return 0;
    return storage.submit(db, ParentLink(QStringLiteral("ResultSet"), resultSet_),
                          ColumnRefs{{QStringLiteral("Morphology"), morphology_}},
                          ColumnValues{{QStringLiteral("Frequency"), frequency_}});
}

} // namespace Vermalia
