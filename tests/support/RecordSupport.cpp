/*
 * Builds the type catalogue's default morphology anew on each call and renames it before the
 * caller takes ownership.
 */
#include "tests/support/RecordSupport.h"

#include "records/Morphology.h"
#include "records/TypeCatalogue.h"

namespace Vermalia {
namespace test {

Morphology* namedMorphology(const QString& name)
{
    Morphology* morphology = TypeCatalogue::instance()->buildDefaultMorphology();
    morphology->setName(name);
    return morphology;
}

} // namespace test
} // namespace Vermalia
