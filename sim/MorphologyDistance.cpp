/*
 * Prices how far one morphology is from another by running the same matching search at two levels:
 * over the regions and, inside a region pair, over its organs. A region pair's cost has a fixed
 * part (type, parameters, organs), cached for the length of one search, and a link part worked out
 * anew from the regions matched so far. A link is charged when the later of its two regions is
 * placed, so none is paid for twice.
 */
#include "sim/MorphologyDistance.h"

#include "drawing/Geometry.h"
#include "records/ElementType.h"
#include "records/Morphology.h"
#include "records/Organ.h"
#include "records/Region.h"
#include "records/RegionParam.h"
#include "records/RegionsLink.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <cmath>

namespace Vermalia {
namespace internal {

namespace {

// Leaving two regions unpaired costs at least 2 * 1500 = 3000, so pairing regions of different
// type (1000) can win while parameters, organs and links add less than 2000.
constexpr double regionMissingCost = 1500.0;
constexpr double regionTypeCost = 1000.0;
constexpr double paramWeight = 0.1;
constexpr double organMissingCost = 50.0;
constexpr double organPositionWeight = 0.1;
// A spot paired with a line costs 30 plus 0.1 per unit of distance, which beats two missing organs
// (100) up to a distance of 700.
constexpr double spotLineCost = 30.0;
constexpr double spotTypeCost = 20.0;
constexpr double spotRotationWeight = 5.0;
constexpr double lineEndWeight = 0.1;
constexpr double linkMissingCost = 1000.0;
constexpr double linkLengthWeight = 0.1;
constexpr double linkAngleWeight = 100.0;
constexpr double linkAnglePenalty = 750.0;

// A missing type counts as a type of its own (id 0; stored ids start at 1).
template <typename Type>
int typeId(const Type* type)
{
    return type ? type->id() : 0;
}

double pointDistance(const QPointF& p, const QPointF& q)
{
    return Geometry::length(p - q);
}

// Position of r in taken, or -1.
int positionIn(const std::vector<const Region*>& taken, const Region* r)
{
    const auto it = std::find(taken.begin(), taken.end(), r);
    return it == taken.end() ? -1 : int(it - taken.begin());
}

bool isTaken(const std::vector<const Region*>& taken, const Region* r)
{
    // The lists hold null for items left without partner, so a null r could be found there; it is
    // ruled out first.
    return r && positionIn(taken, r) >= 0;
}

// Links of r whose other region is already taken on its side.
int takenLinkCount(const Region* r, const std::vector<const Region*>& taken)
{
    // A link to a region not placed yet is left out here and charged when that region's turn
    // comes.
    int n = 0;
    for (const RegionsLink* l : r->links())
        if (isTaken(taken, l->otherRegion(r)))
            ++n;
    return n;
}

std::vector<const Organ*> organList(const Region* r)
{
    return std::vector<const Organ*>(r->organs().cbegin(), r->organs().cend());
}

// The part of a region pair's cost that does not depend on the rest of the
// matching: type, parameters and the organ matching.
double pairCostWithoutLinks(const Region* a, const Region* b)
{
    double cost = typeId(a->type()) == typeId(b->type()) ? 0.0 : regionTypeCost;
    const QList<RegionParam*>& pa = a->params();
    const QList<RegionParam*>& pb = b->params();
    // Parameters are compared by position up to the end of the shorter list: with 4 against 3, the
    // fourth costs nothing. Values 20 and 50 add 0.1 * 30 = 3.
    const int n = std::min(pa.size(), pb.size());
    double params = 0.0;
    for (int i = 0; i < n; ++i)
        params += std::fabs(pa[i]->value - pb[i]->value);
    cost += paramWeight * params;
    // A complete search of its own with the default beam. organCost looks only at the pair, so the
    // lists of taken organs go unused.
    cost += matchingCost<Organ>(
        organList(a), organList(b),
        [](const Organ* e, const Organ* f, const std::vector<const Organ*>&,
           const std::vector<const Organ*>&) { return organCost(e, f); });
    return cost;
}

double regionCostCached(const Region* a, const Region* b, const std::vector<const Region*>& takenA,
                        const std::vector<const Region*>& takenB,
                        QHash<QPair<const Region*, const Region*>, double>* cache)
{
    // The cost of a region without partner depends on the lists through its links, so it is not
    // cached.
    if (!a || !b)
        return regionCost(a, b, takenA, takenB);
    const QPair<const Region*, const Region*> key(a, b);
    auto it = cache->constFind(key);
    if (it == cache->constEnd())
        it = cache->insert(key, pairCostWithoutLinks(a, b));
    return it.value() + linkCost(a, b, takenA, takenB);
}

} // namespace

double organCost(const Organ* a, const Organ* b)
{
    if (!a || !b)
        return organMissingCost;
    const double base = organPositionWeight * pointDistance(a->position(), b->position());
    const auto* spotA = dynamic_cast<const SpotOrgan*>(a);
    const auto* spotB = dynamic_cast<const SpotOrgan*>(b);
    if (spotA && spotB) {
        // Two spots 100 units apart, turned by pi / 2 and of different type, cost 10 + 2.5 + 20 =
        // 32.5.
        double cost = base + Geometry::angleDiff(spotA->rot, spotB->rot) * spotRotationWeight
                                 / Geometry::pi;
        if (typeId(spotA->type) != typeId(spotB->type))
            cost += spotTypeCost;
        return cost;
    }
    const auto* lineA = dynamic_cast<const LineOrgan*>(a);
    const auto* lineB = dynamic_cast<const LineOrgan*>(b);
    if (lineA && lineB)
        return lineEndWeight * pointDistance(lineA->end1, lineB->end1) + base
               + lineEndWeight * pointDistance(lineA->end2, lineB->end2);
    return base + spotLineCost;
}

double linkCost(const Region* a, const Region* b, const std::vector<const Region*>& takenA,
                const std::vector<const Region*>& takenB)
{
    // Working copies: links are taken off la one by one, and a link of b that finds its
    // counterpart leaves lb, so that the last loop charges only those without one.
    QList<RegionsLink*> la = a->links();
    QList<RegionsLink*> lb = b->links();
    double cost = 0.0;
    while (!la.isEmpty() && !lb.isEmpty()) {
        const RegionsLink* l = la.takeFirst();
        const Region* r = l->otherRegion(a);
        const int p = r ? positionIn(takenA, r) : -1;
        if (p < 0)
            continue;
        // The partner of r, null when r was left unmatched; the link of a then counts as missing.
        const Region* rb = p < int(takenB.size()) ? takenB[p] : nullptr;
        RegionsLink* l2 = rb ? b->linkWith(rb) : nullptr;
        if (!l2) {
            cost += linkMissingCost;
            continue;
        }
        lb.removeOne(l2);
        // The angle between the two links as a share of a half turn. Lengths 40 and 60 at pi / 4
        // cost 2 + 25 = 27; at 3 * pi / 4 they cost 2 + 75 + 750 = 827, still less than one
        // missing link.
        const double m = Geometry::angleDiff(l->angleFrom(a), l2->angleFrom(b)) / Geometry::pi;
        cost += linkLengthWeight * std::fabs(l2->dist() - l->dist()) + linkAngleWeight * m;
        if (m > 0.5)
            cost += linkAnglePenalty;
    }
    for (const RegionsLink* l : la)
        if (isTaken(takenA, l->otherRegion(a)))
            cost += linkMissingCost;
    for (const RegionsLink* l : lb)
        if (isTaken(takenB, l->otherRegion(b)))
            cost += linkMissingCost;
    return cost;
}

double regionCost(const Region* a, const Region* b, const std::vector<const Region*>& takenA,
                  const std::vector<const Region*>& takenB)
{
    if (a && b)
        return pairCostWithoutLinks(a, b) + linkCost(a, b, takenA, takenB);
    // With 2 organs and one link to a taken region: 1500 + 100 + 1000 = 2600.
    if (a)
        return regionMissingCost + organMissingCost * a->organs().size()
               + linkMissingCost * takenLinkCount(a, takenA);
    if (b)
        return regionMissingCost + organMissingCost * b->organs().size()
               + linkMissingCost * takenLinkCount(b, takenB);
    return 0.0;
}

double morphologyDistance(const Morphology& a, const Morphology& b, SearchStats* stats)
{
    const std::vector<const Region*> ra(a.regions().cbegin(), a.regions().cend());
    const std::vector<const Region*> rb(b.regions().cbegin(), b.regions().cend());
    // Type, parameter and organ costs of a pair never change during the
    // search; only the link part depends on the matching so far.
    QHash<QPair<const Region*, const Region*>, double> cache;
    return matchingCost<Region>(
        ra, rb,
        [&cache](const Region* e, const Region* f, const std::vector<const Region*>& takenA,
                 const std::vector<const Region*>& takenB) {
            return regionCostCached(e, f, takenA, takenB, &cache);
        },
        searchBeam, stats);
}

} // namespace internal

double morphologyDistance(const Morphology& a, const Morphology& b)
{
    return internal::morphologyDistance(a, b, nullptr);
}

} // namespace Vermalia
