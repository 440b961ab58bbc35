/*
 * Keeps one geometric edge between two regions and answers questions about it from either end.
 * Distance, ratio and angle are stored once, as seen from from_, and the methods that take a
 * region convert them for to_. Changing the angle or detaching the link is passed on to both
 * regions, so that their link lists follow the edge.
 */
#include "records/RegionsLink.h"

#include "records/Morphology.h"
#include "records/Region.h"

#include <cmath>

namespace Vermalia {

RegionsLink::RegionsLink(Morphology* morphology, Region* from, Region* to, double dist, double ang,
                         double ratio)
    : morphology_(morphology), from_(from), to_(to), dist_(dist), ratio_(ratio), ang_(ang),
      storage("RegionsLink")
{
}

RegionsLink::RegionsLink(Morphology* morphology, DBElementData& morphologyStorage,
                         const QHash<int, Region*>& regionsById)
    : morphology_(morphology), storage("RegionsLink", morphologyStorage)
{
    from_ = regionsById.value(storage.value(1).toInt(), nullptr);
    to_ = regionsById.value(storage.value(2).toInt(), nullptr);
    dist_ = storage.value(3).toDouble();
    ratio_ = storage.value(4).toDouble();
    ang_ = storage.value(5).toDouble();
    storage.releaseQueries();
}

RegionsLink::RegionsLink(const RegionsLink& other, Morphology* morphology, Region* from, Region* to,
                         bool keepId)
    : DBElement(), morphology_(morphology), from_(from), to_(to), dist_(other.dist_),
      ratio_(other.ratio_), ang_(other.ang_), storage(other.storage, keepId)
{
}

int RegionsLink::submit(DB* db)
{
    ColumnValues values;
    // A missing region is stored as a typed null. The ids are read at this moment, so both regions
    // need their rows before the link is submitted.
    values.insert(QStringLiteral("FromRegion"), from_ ? QVariant(from_->id()) : QVariant(QVariant::Int));
    values.insert(QStringLiteral("ToRegion"), to_ ? QVariant(to_->id()) : QVariant(QVariant::Int));
    values.insert(QStringLiteral("Dist"), dist_);
    values.insert(QStringLiteral("Ratio"), ratio_);
    values.insert(QStringLiteral("Ang"), ang_);
    return storage.submit(db, values);
}

double RegionsLink::opposite(double a)
{
    return a >= M_PI ? a - M_PI : a + M_PI;
}

double RegionsLink::normalized(double a)
{
    if (!std::isfinite(a))
        return 0.0;
    // floor() makes negative angles wrap upward: -pi/2 gives floor(-0.25) = -1 and so 3pi/2, while
    // 5pi gives floor(2.5) = 2 and so pi.
    const double r = a - std::floor(a / (2.0 * M_PI)) * (2.0 * M_PI);
    // Rounding can land exactly on 2pi (or a hair below 0) for tiny negative a.
    return (r >= 0.0 && r < 2.0 * M_PI) ? r : 0.0;
}

Region* RegionsLink::otherRegion(const Region* r) const
{
    return r == from_ ? to_ : from_;
}

double RegionsLink::angleFrom(const Region* r) const
{
    return r == from_ ? ang_ : opposite(ang_);
}

double RegionsLink::ratioFrom(const Region* r) const
{
    // With ratio_ 0.3 and dist_ 10, lengthFrom() gives 3 for from_ and 7 for to_, which add up to
    // dist_.
    return r == from_ ? ratio_ : 1.0 - ratio_;
}

double RegionsLink::lengthFrom(const Region* r) const
{
    return ratioFrom(r) * dist_;
}

void RegionsLink::setAngleFrom(double a, const Region* r)
{
    // The angle is stored as from_ sees it: pi/2 set from to_ becomes 3pi/2, and to_ is then told
    // pi/2 again.
    ang_ = r == from_ ? a : opposite(a);
    if (from_)
        from_->linkAngleChanged(this, ang_);
    if (to_)
        to_->linkAngleChanged(this, opposite(ang_));
}

void RegionsLink::detach()
{
    if (!morphology_)
        return;
    if (from_)
        from_->removeLinkEntry(this);
    if (to_)
        to_->removeLinkEntry(this);
    Morphology* morphology = morphology_;
    // Cleared before the call so that a nested detach() returns at once.
    morphology_ = nullptr;
    morphology->removeLink(this);
}

} // namespace Vermalia
