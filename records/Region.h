// A node of a morphology graph. The morphology owns its regions; a region owns
// its parameters and organs. Its links list and its type are plain,
// non-owning pointers (links belong to the morphology, types to the catalogue).
#pragma once

#include "records/DBElement.h"
#include "records/DBElementData.h"

#include <QList>
#include <QPointF>
#include <QVariant>

namespace Vermalia {

class LineOrgan;
class LineOrganType;
class Morphology;
class Organ;
class RegionParam;
class RegionType;
class RegionsLink;
class SpotOrgan;
class SpotOrganType;

class Region : public DBElement
{
public:
    ~Region() override;

    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;

    int id() const override { return storage.id; }
    int submit(DB* db) override;
    // Parameters, organs, then the row.
    bool erase() override;

    // Null once the region was removed from its morphology.
    Morphology* morphology() const { return morphology_; }
    // A catalogue entry, or null when the stored type names none.
    RegionType* type() const { return type_; }
    void setType(RegionType* type) { type_ = type; }

    // The radii, in ParamInd order: 4 without links, 3 with one, n with n >= 2.
    const QList<RegionParam*>& params() const { return params_; }
    // Ignored when i is not a parameter position.
    void setParam(int i, double value);

    // Sorted by increasing angle seen from this region.
    const QList<RegionsLink*>& links() const { return links_; }
    // The morphology's addLink(this, other, dist, ang, ratio).
    RegionsLink* linkTo(Region* other, double dist, double ang, double ratio);
    // The first link whose other end is other, or null.
    RegionsLink* linkWith(const Region* other) const;

    const QList<Organ*>& organs() const { return organs_; }
    SpotOrgan* addSpotOrgan(SpotOrganType* type, const QPointF& position, double rot);
    LineOrgan* addLineOrgan(LineOrganType* type, const QPointF& position, const QPointF& end1,
                            const QPointF& end2);
    // False when organ is not one of this region's organs; otherwise queued for erase.
    bool removeOrgan(Organ* organ);

    // Removes the region with all its links from its morphology (queued for erase);
    // the region keeps its parameters and organs.
    void detach();

    // Maintenance of the sorted links list and the parameter count; called by
    // the links and the morphology only. adjust is true only for a new link.
    void insertLinkEntry(RegionsLink* link, bool adjust);
    // 1 when the entry was removed, 0 otherwise.
    int removeLinkEntry(RegionsLink* link);
    // Re-sorts after the link's angle seen from this region became angle.
    void linkAngleChanged(RegionsLink* link, double angle);

private:
    friend class Morphology;
    Region(Morphology* morphology, RegionType* type);
    Region(Morphology* morphology, DBElementData& morphologyStorage);
    Region(const Region& other, Morphology* morphology, bool keepId);

    void insertParam(int q);
    void removeParam(int q);
    void renumberParams(int from);
    double linkKey(const RegionsLink* link) const;

    Morphology* morphology_ = nullptr;
    RegionType* type_ = nullptr;
    // The stored Type value when it named no catalogue entry; written back unchanged.
    QVariant rawType;
    QList<RegionParam*> params_;
    QList<RegionsLink*> links_;
    QList<Organ*> organs_;
    DBElementData storage;
};

} // namespace Vermalia
