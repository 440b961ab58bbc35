// Selection inside a deme: fronts and crowding, ties under the evaluator's
// accuracy, one member per model, and bounds that never drop a member that
// selection would keep (randomised, the seed printed and taken back from
// VERMALIA_TEST_SEED).

#include "tools/search/DemeSelection.h"

#include <QtTest>

#include <random>

using namespace Vermalia;

using Member = DemeSelection::Member;

// Lets a QVector<Member> be stored in a QVariant, which is how QtTest carries a column's value to
// QFETCH. The macro has to stand outside any namespace and ahead of the first use of the column
// type.
Q_DECLARE_METATYPE(QVector<Member>)

namespace {

// Without a model text the member gets one made from its id, such as "model 3", so two members are
// clones only where a case gives both the same text.
Member member(int id, double error, int complexity, const QString& model = QString())
{
    Member m;
    m.id = id;
    m.error = error;
    m.complexity = complexity;
    m.model = model.isEmpty() ? QStringLiteral("model %1").arg(id) : model;
    return m;
}

// Keeps the order of the members, so that comparing two id lists also checks the order selection
// returns.
QList<int> ids(const QVector<Member>& members)
{
    QList<int> result;
    for (const Member& m : members)
        result.append(m.id);
    return result;
}

} // namespace

class TestDemeSelection : public QObject
{
    Q_OBJECT

private slots:
    void select_data();
    void select();
    void ranksAndCrowding();
    void bestUnderTies_data();
    void bestUnderTies();
    void boundNeverDropsAKeptChild();
};

void TestDemeSelection::select_data()
{
    QTest::addColumn<bool>("fast");
    QTest::addColumn<QVector<Member>>("pool");
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("kept"); // in deme order
    // Member 1 (0.5, 10) dominates member 3 (0.6, 11), so the front is 1, 2 and 4 and fills the
    // three places exactly. Its two ends come first, lowest error leading, then the inner member
    // 2.
    QTest::newRow("the first front whole, before any dominated member")
        << false << QVector<Member>{member(1, 0.5, 10), member(2, 0.3, 20), member(3, 0.6, 11), member(4, 0.2, 30)}
        << 3 << QList<int>{4, 1, 2};
    // No member dominates another here. Over an error range of 0.8 and a complexity range of 40,
    // the inner crowding is 0.4125 for member 2, 0.875 for member 3 and 1.5875 for member 4, so
    // member 4 takes the place left beside the ends.
    QTest::newRow("the front cut by crowding keeps its ends and the loneliest inner member")
        << false
        << QVector<Member>{member(1, 0.1, 50), member(2, 0.2, 40), member(3, 0.21, 39), member(4, 0.5, 20),
                           member(5, 0.9, 10)}
        << 3 << QList<int>{1, 5, 4};
    QTest::newRow("an error gain below 1e-9 in fast mode does not buy complexity")
        << true << QVector<Member>{member(1, 0.3, 12), member(2, 0.3 - 1e-12, 16), member(3, 0.4, 10)} << 2
        << QList<int>{1, 3};
    // Now all three are on one front, with members 2 and 3 at its ends, and member 1 between them
    // is the one cut.
    QTest::newRow("the same gain in exact mode is a gain")
        << false << QVector<Member>{member(1, 0.3, 12), member(2, 0.3 - 1e-12, 16), member(3, 0.4, 10)} << 2
        << QList<int>{2, 3};
    // Member 3 is dominated by member 1 and still gets the second place, because a new model goes
    // before a second copy of one already kept.
    QTest::newRow("a clone is kept once, the oldest")
        << false
        << QVector<Member>{member(1, 0.3, 12, QStringLiteral("a")), member(2, 0.3, 12, QStringLiteral("a")),
                           member(3, 0.4, 20)}
        << 2 << QList<int>{1, 3};
    QTest::newRow("clones fill up when too few models differ")
        << false
        << QVector<Member>{member(1, 0.3, 12, QStringLiteral("a")), member(2, 0.3, 12, QStringLiteral("a")),
                           member(3, 0.4, 20)}
        << 3 << QList<int>{1, 2, 3};
}

void TestDemeSelection::select()
{
    QFETCH(bool, fast);
    QFETCH(QVector<Member>, pool);
    QFETCH(int, size);
    QFETCH(QList<int>, kept);
    QCOMPARE(ids(DemeSelection(fast).select(pool, size)), kept);
}

void TestDemeSelection::ranksAndCrowding()
{
    QVector<Member> pool{member(1, 0.1, 30), member(2, 0.2, 20), member(3, 0.4, 10), member(4, 0.3, 25),
                         member(5, 0.5, 26)};
    // The fronts hold positions in the pool, not ids: position 3 is member 4. Sorting also writes
    // rank and crowding into the pool itself, which the lines below read.
    const QVector<QVector<int>> fronts = DemeSelection(false).sort(pool);
    QCOMPARE(fronts, (QVector<QVector<int>>{{0, 1, 2}, {3}, {4}}));
    QCOMPARE(pool[0].rank, 1);
    QCOMPARE(pool[3].rank, 2);
    QCOMPARE(pool[4].rank, 3);
    QCOMPARE(pool[0].crowding, DemeSelection::endCrowding);
    QCOMPARE(pool[2].crowding, DemeSelection::endCrowding);
    // The inner member: (0.4 - 0.1) / 0.3 + (30 - 10) / 20.
    QCOMPARE(pool[1].crowding, 2.0);
    // A front of one member is both of its own ends.
    QCOMPARE(pool[3].crowding, DemeSelection::endCrowding);
}

void TestDemeSelection::bestUnderTies_data()
{
    QTest::addColumn<bool>("fast");
    QTest::addColumn<double>("gain"); // error of b below a's 0.25
    QTest::addColumn<bool>("bBetter"); // b (complexity 16) better than a (complexity 12)
    // Doubles just below 0.25 lie about 2.8e-17 apart, so 0.25 - 1e-16 really is a smaller number
    // and the tie comes from the tolerance, not from rounding.
    QTest::newRow("fast: a gain of 1e-16 is a tie, lower complexity wins") << true << 1e-16 << false;
    QTest::newRow("fast: a gain of 2e-10 (relative 8e-10) is a tie") << true << 2e-10 << false;
    QTest::newRow("fast: a gain of 1e-6 counts") << true << 1e-6 << true;
    QTest::newRow("exact: any gain counts") << false << 1e-16 << true;
}

void TestDemeSelection::bestUnderTies()
{
    QFETCH(bool, fast);
    QFETCH(double, gain);
    QFETCH(bool, bBetter);
    const Member a = member(1, 0.25, 12);
    const Member b = member(2, 0.25 - gain, 16);
    const DemeSelection selection(fast);
    QCOMPARE(selection.better(b, a), bBetter);
    QCOMPARE(selection.better(a, b), !bBetter);
    // In a tie a dominates through its lower complexity. Once the gain counts, a is simpler and b
    // more accurate, so neither dominates the other.
    QCOMPARE(selection.dominates(a, b), !bBetter);
}

// Random demes and children: a child whose error is above its bound is never
// among the kept, and the kept members are the same whether it is in the pool
// or not.
void TestDemeSelection::boundNeverDropsAKeptChild()
{
    bool given = false;
    // A variable that is unset or not a number leaves given false, and a random seed is drawn
    // instead.
    const quint64 seed = qEnvironmentVariable("VERMALIA_TEST_SEED").toULongLong(&given);
    const quint64 used = given ? seed : quint64(std::random_device{}());
    qInfo("seed %llu (VERMALIA_TEST_SEED replays it)", static_cast<unsigned long long>(used));
    std::mt19937_64 random(used);
    int bounded = 0;
    for (int round = 0; round < 2000; ++round) {
        const bool fast = round % 2 == 1;
        const DemeSelection selection(fast);
        const int size = std::uniform_int_distribution<int>(1, 6)(random);
        std::uniform_int_distribution<int> complexity(1, 8);
        // Errors on a coarse grid, nudged below 1e-9 now and then, for ties.
        auto error = [&] {
            double e = std::uniform_int_distribution<int>(1, 12)(random) / 10.0;
            if (fast && std::uniform_int_distribution<int>(0, 3)(random) == 0)
                e *= 1.0 + std::uniform_real_distribution<double>(-1e-9, 1e-9)(random);
            return e;
        };
        int id = 1;
        QVector<Member> parents;
        for (int k = 0; k < size; ++k)
            parents.append(member(id++, error(), complexity(random)));
        // The bound is asked of a deme as selection leaves it, so the random parents go through
        // selection first.
        parents = selection.select(parents, size);
        QVector<Member> children;
        for (int k = 0; k < size; ++k)
            children.append(member(id++, error(), complexity(random)));
        for (int c = 0; c < children.size(); ++c) {
            const double limit = selection.bound(parents, children[c], size);
            // The promise concerns a child whose error lies above a bound that is itself below
            // Evaluator::boundError; the others are passed over and not counted.
            if (limit >= Evaluator::boundError || children[c].error <= limit)
                continue;
            ++bounded;
            const QVector<Member> with = selection.select(parents + children, size);
            QVector<Member> others = children;
            others.remove(c);
            const QVector<Member> without = selection.select(parents + others, size);
            QVERIFY2(!ids(with).contains(children[c].id), qPrintable(QStringLiteral("round %1").arg(round)));
            // Leaving the child out of the kept is not enough: its presence must not change which
            // others are kept, or their order.
            QCOMPARE(ids(with), ids(without));
        }
    }
    // Guards against a pass that tested nothing, as a bound too loose to exclude children would
    // give.
    QVERIFY(bounded > 100);
}

QTEST_MAIN(TestDemeSelection)
#include "tst_demeselection.moc"
