// Fixture helpers for tests of the records: small records made from the
// type catalogue. Everything returned is owned by the caller.
#pragma once

#include <QString>

namespace Vermalia {

class Morphology;

namespace test {

// The catalogue's default morphology under another name.
Morphology* namedMorphology(const QString& name);

} // namespace test
} // namespace Vermalia
