#pragma once

#include "records/NamedElement.h"

namespace Vermalia {

// A drug given in drug treatments; its target product is chosen by position in the search's drug list.
class Drug : public NamedElement
{
public:
    Drug() : NamedElement("Drug") {}
    Drug(int id, DB* db) : NamedElement("Drug", id, db) {}
    Drug(const Drug& other, bool keepId) : NamedElement(other, keepId) {}
    Drug& operator=(const Drug&) = delete;
};

} // namespace Vermalia
