#pragma once

#include "records/NamedElement.h"

namespace Vermalia {

// The species of worm an experiment was performed on.
class Species : public NamedElement
{
public:
    Species() : NamedElement("Species") {}
    Species(int id, DB* db) : NamedElement("Species", id, db) {}
    Species(const Species& other, bool keepId) : NamedElement(other, keepId) {}
    Species& operator=(const Species&) = delete;
};

} // namespace Vermalia
