#pragma once

#include "records/NamedElement.h"

namespace Vermalia {

// An RNAi construct injected in RNAi treatments.
class RNAi : public NamedElement
{
public:
    RNAi() : NamedElement("RNAi") {}
    RNAi(int id, DB* db) : NamedElement("RNAi", id, db) {}
    RNAi(const RNAi& other, bool keepId) : NamedElement(other, keepId) {}
    RNAi& operator=(const RNAi&) = delete;
};

} // namespace Vermalia
