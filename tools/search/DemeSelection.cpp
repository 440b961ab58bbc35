/*
 * Ranks the members of one deme on error and complexity and cuts a pool down to the deme size.
 * Selection drops repeated ids, sets clones of a model text aside, sorts the rest into fronts,
 * fills the places front by front and then ranks the survivors among themselves. Dominance and the
 * best order share one tie test, whereas the positional order reads rank and crowding, which
 * sorting must have set first. The early-stop bound rests on the same dominance rule, so the two
 * have to change together.
 */
#include "tools/search/DemeSelection.h"

#include <QSet>
#include <QString>

#include <algorithm>
#include <cmath>

namespace Vermalia {

bool DemeSelection::tie(double a, double b) const
{
    // The allowance scales with the larger magnitude: in fast mode, errors near 50 tie when at
    // most 5e-8 apart.
    return a == b || (fast && std::abs(a - b) <= fastTieTolerance * std::max(std::abs(a), std::abs(b)));
}

bool DemeSelection::dominates(const Member& a, const Member& b) const
{
    const bool errorTie = tie(a.error, b.error);
    if (!errorTie && a.error > b.error)
        return false;
    if (a.complexity > b.complexity)
        return false;
    // Neither objective is worse here, so one strict advantage decides; tied errors with equal
    // complexity leave both members undominated by each other.
    return !errorTie || a.complexity < b.complexity;
}

bool DemeSelection::better(const Member& a, const Member& b) const
{
    if (!tie(a.error, b.error))
        return a.error < b.error;
    if (a.complexity != b.complexity)
        return a.complexity < b.complexity;
    if (a.error != b.error)
        return a.error < b.error;
    return a.id < b.id;
}

QVector<QVector<int>> DemeSelection::sort(QVector<Member>& pool) const
{
    const int n = pool.size();
    QVector<int> dominators(n, 0);
    QVector<QVector<int>> dominated(n);
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (dominates(pool[i], pool[j])) {
                dominated[i].append(j);
                ++dominators[j];
            } else if (dominates(pool[j], pool[i])) {
                dominated[j].append(i);
                ++dominators[i];
            }
        }
    }
    QVector<QVector<int>> fronts;
    QVector<int> current;
    for (int i = 0; i < n; ++i) {
        if (dominators[i] == 0)
            current.append(i);
    }
    while (!current.isEmpty()) {
        fronts.append(current);
        QVector<int> next;
        for (const int i : current) {
            // The front was appended before this line, so the first one gives rank 1.
            pool[i].rank = fronts.size();
            for (const int j : dominated[i]) {
                // A member joins the next front once its last dominator is ranked; with three
                // dominators that takes three decrements.
                if (--dominators[j] == 0)
                    next.append(j);
            }
        }
        // Back to pool order, whatever order the counts reached zero in.
        std::sort(next.begin(), next.end());
        crowd(pool, current);
        current = next;
    }
    return fronts;
}

// For each objective, the normalised gap between a member's neighbours in
// the front; the ends get endCrowding.
void DemeSelection::crowd(QVector<Member>& pool, QVector<int> front)
{
    for (const int i : front)
        pool[i].crowding = front.size() <= 2 ? endCrowding : 0.0;
    if (front.size() <= 2)
        return;
    for (int objective = 0; objective < 2; ++objective) {
        auto value = [&](int i) { return objective == 0 ? pool[i].error : double(pool[i].complexity); };
        std::sort(front.begin(), front.end(), [&](int a, int b) {
            return value(a) != value(b) ? value(a) < value(b) : pool[a].id < pool[b].id;
        });
        const double range = value(front.last()) - value(front.first());
        pool[front.first()].crowding = endCrowding;
        pool[front.last()].crowding = endCrowding;
        for (int k = 1; k + 1 < front.size(); ++k) {
            Member& member = pool[front[k]];
            // An end of the first objective keeps its endCrowding in the second. Equal values give
            // a range of 0 and add nothing. Errors 1, 2 and 5 give the middle member (5 - 1) / 4 =
            // 1.
            if (member.crowding < endCrowding && range > 0)
                member.crowding += (value(front[k + 1]) - value(front[k - 1])) / range;
        }
    }
}

bool DemeSelection::precedes(const Member& a, const Member& b)
{
    if (a.rank != b.rank)
        return a.rank < b.rank;
    if (a.crowding != b.crowding)
        return a.crowding > b.crowding;
    if (a.error != b.error)
        return a.error < b.error;
    if (a.complexity != b.complexity)
        return a.complexity < b.complexity;
    return a.id < b.id;
}

void DemeSelection::order(QVector<Member>& members) const
{
    sort(members);
    std::sort(members.begin(), members.end(), precedes);
}

QVector<DemeSelection::Member> DemeSelection::select(QVector<Member> pool, int size) const
{
    // Sorting by id puts copies side by side for std::unique and makes the oldest holder of a text
    // the distinct one.
    std::sort(pool.begin(), pool.end(), [](const Member& a, const Member& b) { return a.id < b.id; });
    pool.erase(std::unique(pool.begin(), pool.end(), [](const Member& a, const Member& b) { return a.id == b.id; }),
               pool.end());
    QVector<Member> distinct;
    QVector<Member> clones;
    QSet<QString> texts;
    for (const Member& member : pool) {
        if (texts.contains(member.model)) {
            clones.append(member);
        } else {
            texts.insert(member.model);
            distinct.append(member);
        }
    }
    QVector<Member> kept;
    const QVector<QVector<int>> fronts = sort(distinct);
    for (QVector<int> front : fronts) {
        if (kept.size() >= size)
            break;
        std::sort(front.begin(), front.end(), [&](int a, int b) { return precedes(distinct[a], distinct[b]); });
        for (int k = 0; k < front.size() && kept.size() < size; ++k)
            kept.append(distinct[front[k]]);
    }
    for (int k = 0; k < clones.size() && kept.size() < size; ++k)
        kept.append(clones[k]);
    // Ranks so far refer to the larger pool, and clones have none, so the survivors are ranked
    // afresh.
    order(kept);
    return kept;
}

double DemeSelection::bound(const QVector<Member>& parents, const Member& child, int size) const
{
    QSet<QString> texts;
    double worst = 0.0;
    for (const Member& parent : parents) {
        if (parent.complexity > child.complexity)
            continue;
        texts.insert(parent.model);
        worst = std::max(worst, parent.error);
    }
    // Fewer than size distinct texts could leave a place open, and a child repeating a parent's
    // text is a clone, not a dominated member.
    if (texts.size() < size || texts.contains(child.model))
        return Evaluator::defaultMaxError;
    // Beyond the tolerance four times over: a member that ties the child is
    // then still dominated by every one of those parents.
    const double limit = fast ? worst * (1.0 + 4.0 * fastTieTolerance) : worst;
    return limit < Evaluator::boundError ? limit : Evaluator::defaultMaxError;
}

} // namespace Vermalia
