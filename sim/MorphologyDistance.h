#pragma once

// Edit distance between two morphologies: an optimal matching of their regions
// (and, inside each matched pair, of their organs) found by a uniform-cost
// search over partial matchings with a bounded beam of open states.

#include <iterator>
#include <map>
#include <utility>
#include <vector>

namespace Vermalia {

class Morphology;
class Organ;
class Region;

// Cost of turning a into b; 0 for identical morphologies. Not symmetric in
// general: the regions of a are taken in list order.
double morphologyDistance(const Morphology& a, const Morphology& b);

namespace internal {

// Open states the search keeps at most; beyond it the most expensive go.
constexpr int searchBeam = 5000;

// What one search did, for tests and tuning.
struct SearchStats
{
    int expanded = 0;
    // Largest number of open states after an expansion (and its pruning).
    int maxOpen = 0;
    // States dropped by the beam.
    int pruned = 0;
};

// Costs of one region, link or organ pair; a null item has no partner.
// takenA, takenB are the two lists of the parent state (equally long;
// position p pairs takenA[p] with takenB[p]).
double regionCost(const Region* a, const Region* b, const std::vector<const Region*>& takenA,
                  const std::vector<const Region*>& takenB);
double linkCost(const Region* a, const Region* b, const std::vector<const Region*>& takenA,
                const std::vector<const Region*>& takenB);
double organCost(const Organ* a, const Organ* b);

// morphologyDistance with the search's figures written to stats (may be null).
double morphologyDistance(const Morphology& a, const Morphology& b, SearchStats* stats);

// Cheapest complete matching of a against b. pairCost(e, f, takenA, takenB)
// prices the pair (e, f) given the parent state's lists, e or f null for an
// item without partner. The open states sit in cost order, the most recently
// inserted first among equal costs; after each expansion only the beam
// cheapest stay. With pruning the result can exceed the true optimum.
template <typename T, typename PairCost>
double matchingCost(const std::vector<const T*>& a, const std::vector<const T*>& b,
                    PairCost pairCost, int beam = searchBeam, SearchStats* stats = nullptr)
{
    struct State
    {
        std::vector<const T*> takenA;
        std::vector<const T*> takenB;
        // Non-null entries of both lists.
        int present = 0;
    };
    using Open = std::multimap<double, State>;

    const int total = int(a.size() + b.size());
    Open open;
    open.emplace(0.0, State());
    // A hint at the first state of equal cost puts the new state before it.
    auto insert = [&open](double cost, State&& s) {
        open.emplace_hint(open.lower_bound(cost), cost, std::move(s));
    };

    while (!open.empty()) {
        auto first = open.begin();
        const double cost = first->first;
        if (first->second.present == total)
            return cost;
        State state = std::move(first->second);
        open.erase(first);
        if (stats)
            ++stats->expanded;

        std::vector<const T*> remaining;
        remaining.reserve(b.size());
        for (const T* f : b) {
            bool taken = false;
            for (const T* t : state.takenB)
                if (t == f) {
                    taken = true;
                    break;
                }
            if (!taken)
                remaining.push_back(f);
        }

        auto child = [&](const T* e, const T* f) {
            const double c = cost + pairCost(e, f, state.takenA, state.takenB);
            State s;
            s.takenA = state.takenA;
            s.takenB = state.takenB;
            s.takenA.push_back(e);
            s.takenB.push_back(f);
            s.present = state.present + (e ? 1 : 0) + (f ? 1 : 0);
            insert(c, std::move(s));
        };

        const std::size_t k = state.takenA.size();
        if (k < a.size()) {
            const T* e = a[k];
            for (const T* f : remaining)
                child(e, f);
            child(e, nullptr);
        } else {
            for (const T* d : remaining)
                child(nullptr, d);
        }

        while (int(open.size()) > beam) {
            open.erase(std::prev(open.end()));
            if (stats)
                ++stats->pruned;
        }
        if (stats && int(open.size()) > stats->maxOpen)
            stats->maxOpen = int(open.size());
    }
    // Not reached: every open state that is not complete has a child.
    return 0.0;
}

} // namespace internal
} // namespace Vermalia
