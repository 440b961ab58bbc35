#pragma once

// Selection inside one deme of the island search: non-dominated sorting on
// (error, complexity) with crowding distance, under the evaluator's accuracy.
// Works on copies of the members it is given; holds no state but the mode.

#include "tools/search/IslandSearch.h"

#include <QVector>

namespace Vermalia {

class DemeSelection
{
public:
    using Member = IslandSearch::Member;

    // Errors closer than this, relative, are ties in fast mode (the accuracy
    // of its vectorised Hill terms); exact mode ties exact equality only.
    static constexpr double fastTieTolerance = 1e-9;
    // The crowding distance of the ends of a front (and of every member of a
    // front of one or two): finite, above any inner distance (at most 2).
    static constexpr double endCrowding = 1e9;
    // The error stored for a child whose evaluation stopped at its bound:
    // the evaluator's default bound, no better than the error it would have had.
    static constexpr double stoppedError = Evaluator::defaultMaxError;

    explicit DemeSelection(bool fastMode) : fast(fastMode) {}

    bool tie(double a, double b) const;
    // a is no worse than b in both objectives and better in one.
    bool dominates(const Member& a, const Member& b) const;
    // The "best" order: lower error, a tie going to the lower complexity,
    // then to the lower error and the older individual.
    bool better(const Member& a, const Member& b) const;

    // Non-dominated sorting: sets rank (1 for the members no other one
    // dominates, 2 for those dominated by rank 1 only, ...) and the crowding
    // distance inside each front; returns the fronts as indices into pool.
    QVector<QVector<int>> sort(QVector<Member>& pool) const;
    // The members ranked among themselves and put in deme order: rank,
    // larger crowding, error, complexity, id (tournaments read positions).
    void order(QVector<Member>& members) const;
    // (mu + lambda) selection of size members from pool: one member per model
    // text (the oldest), fronts taken whole in rank order, the front that does
    // not fit cut by crowding distance, larger first. Clones fill up only when
    // too few distinct models remain. The result is in deme order.
    QVector<Member> select(QVector<Member> pool, int size) const;

    // The error above which select(parents + children, size) certainly
    // leaves child out: when size distinct parents have no higher complexity
    // than the child, one worse than all of them beyond the tie tolerance is
    // dominated by size members that stay in the pool. Evaluator::defaultMaxError
    // when there is no such bound, or when it would not lie below
    // Evaluator::boundError (so that a stop is told apart from an error).
    double bound(const QVector<Member>& parents, const Member& child, int size) const;

    static bool precedes(const Member& a, const Member& b);

private:
    static void crowd(QVector<Member>& pool, QVector<int> front);

    bool fast;
};

} // namespace Vermalia
