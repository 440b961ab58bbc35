// The cluster of a single process: distribute() hands items to its lanes and
// returns every item's values in item order; the collective checks pass a
// process's own failure through.

#include "cluster/Cluster.h"

#include <QtTest>

#include <atomic>
#include <mutex>
#include <set>

using namespace Vermalia;

class TestCluster : public QObject
{
    Q_OBJECT

private slots:
    void distributeReturnsTheValuesInItemOrder_data();
    void distributeReturnsTheValuesInItemOrder();
    void anItemWithAnotherNumberOfValuesFails();
    void aSingleProcessKeepsItsOwnFailure();
};

void TestCluster::distributeReturnsTheValuesInItemOrder_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("lanes");
    QTest::newRow("more items than lanes") << 200 << 4;
    QTest::newRow("more lanes than items") << 3 << 8;
    QTest::newRow("one lane") << 20 << 1;
    QTest::newRow("no item") << 0 << 4;
}

// Each item once, on a lane from 0 to lanes - 1, its values at its place.
void TestCluster::distributeReturnsTheValuesInItemOrder()
{
    QFETCH(int, count);
    QFETCH(int, lanes);
    Cluster single;
    std::mutex mutex;
    std::multiset<int> done;
    std::atomic<bool> laneInRange{true};
    auto work = [&](int item, int lane) {
        laneInRange = laneInRange && lane >= 0 && lane < lanes;
        {
            std::lock_guard<std::mutex> lock(mutex);
            done.insert(item);
        }
        return QVector<double>{double(item) * item, -double(item), 0.5};
    };
    QVector<double> all;
    QVERIFY(single.distribute(count, lanes, work, 3, &all));
    QVERIFY(laneInRange);
    QCOMPARE(int(done.size()), count);
    QCOMPARE(int(std::set<int>(done.begin(), done.end()).size()), count);
    QCOMPARE(all.size(), 3 * count);
    for (int item = 0; item < count; ++item) {
        QCOMPARE(all[3 * item], double(item) * item);
        QCOMPARE(all[3 * item + 1], -double(item));
        QCOMPARE(all[3 * item + 2], 0.5);
    }
}

void TestCluster::anItemWithAnotherNumberOfValuesFails()
{
    Cluster single;
    QVector<double> all;
    auto work = [](int item, int) { return item == 5 ? QVector<double>{1.0} : QVector<double>{1.0, 2.0}; };
    QVERIFY(!single.distribute(10, 3, work, 2, &all));
}

void TestCluster::aSingleProcessKeepsItsOwnFailure()
{
    Cluster single;
    QCOMPARE(single.firstFailure(QString()), QString());
    QCOMPARE(single.firstFailure(QStringLiteral("The file \"a.dat\" does not exist.")),
             QStringLiteral("The file \"a.dat\" does not exist."));
    // One process has nothing to compare: the file is not even read.
    QCOMPARE(single.checkSameFile(QStringLiteral("missing.dat")), QString());
}

QTEST_MAIN(TestCluster)
#include "tst_cluster.moc"
