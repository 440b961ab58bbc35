// An edge between two regions of one morphology. The morphology owns its links;
// a link's morphology pointer and its two region pointers are plain,
// non-owning pointers (the regions belong to the same morphology).
#pragma once

#include "records/DBElement.h"
#include "records/DBElementData.h"

#include <QHash>

namespace Vermalia {

class Morphology;
class Region;

class RegionsLink : public DBElement
{
public:
    ~RegionsLink() override = default;

    RegionsLink(const RegionsLink&) = delete;
    RegionsLink& operator=(const RegionsLink&) = delete;

    int id() const override { return storage.id; }
    // Writes FromRegion and ToRegion from the regions' current ids.
    int submit(DB* db) override;
    bool erase() override { return storage.erase(); }

    // Null once the link was removed.
    Morphology* morphology() const { return morphology_; }
    Region* from() const { return from_; }
    Region* to() const { return to_; }
    double dist() const { return dist_; }
    double ratio() const { return ratio_; }
    // Direction from the from region's centre to the to region's centre.
    double ang() const { return ang_; }

    // Geometry seen from one of the two regions.
    Region* otherRegion(const Region* r) const;
    double angleFrom(const Region* r) const;
    double ratioFrom(const Region* r) const;
    // Distance from r's centre to the border between the regions.
    double lengthFrom(const Region* r) const;

    void setDist(double d) { dist_ = d; }
    void setRatio(double r) { ratio_ = r; }
    // Sets the direction seen from r and re-sorts both regions' link lists.
    void setAngleFrom(double a, const Region* r);

    // Removes the link from both regions and from its morphology (queued for erase).
    void detach();

    // The opposite direction: a - pi when a >= pi, else a + pi.
    static double opposite(double a);
    // a brought into [0, 2pi); 0 for a value that is not finite.
    static double normalized(double a);

private:
    friend class Morphology;
    RegionsLink(Morphology* morphology, Region* from, Region* to, double dist, double ang,
                double ratio);
    // As child of the morphology's link query; regions are resolved through regionsById
    // (a region that is not there stays null).
    RegionsLink(Morphology* morphology, DBElementData& morphologyStorage,
                const QHash<int, Region*>& regionsById);
    RegionsLink(const RegionsLink& other, Morphology* morphology, Region* from, Region* to,
                bool keepId);

    Morphology* morphology_ = nullptr;
    Region* from_ = nullptr;
    Region* to_ = nullptr;
    double dist_ = 0.0;
    double ratio_ = 0.5;
    double ang_ = 0.0;
    DBElementData storage;
};

} // namespace Vermalia
