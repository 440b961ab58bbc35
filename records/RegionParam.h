// One radius of a region. The region owns its parameters and keeps paramInd
// equal to the parameter's position in its list.
#pragma once

#include "records/DBElement.h"
#include "records/DBElementData.h"

namespace Vermalia {

class Region;

class RegionParam : public DBElement
{
public:
    ~RegionParam() override = default;

    RegionParam(const RegionParam&) = delete;
    RegionParam& operator=(const RegionParam&) = delete;

    int id() const override { return storage.id; }
    int submit(DB* db) override;
    bool erase() override { return storage.erase(); }

    // The owning region; null once the parameter was removed from it.
    Region* region() const { return region_; }

    // Position in the region's params list (maintained by the region).
    int paramInd = 0;
    // The radius.
    double value = 60.0;

private:
    friend class Region;
    RegionParam(Region* region, int paramInd, double value);
    RegionParam(Region* region, DBElementData& regionStorage);
    RegionParam(const RegionParam& other, Region* region, bool keepId);

    Region* region_ = nullptr;
    DBElementData storage;
};

} // namespace Vermalia
