// SearchSimulator::defaultThreadCount() under a restricted CPU affinity: the
// process narrows its own mask, asks, and puts the mask back.

#include "sim/SearchSimulator.h"

#include <QProcess>
#include <QtTest>

#include <sched.h>

#include <vector>

using namespace Vermalia;

namespace {

// The CPUs in the process's current mask, lowest first.
std::vector<int> allowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    // On failure the list stays empty, so followsTheAffinity skips its row and the other two tests
    // fail their own checks.
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            cpus.push_back(cpu);
    return cpus;
}

// An empty list builds an empty mask, which the kernel refuses: the call returns false and the old
// mask stays in force.
bool restrictTo(const std::vector<int>& cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus)
        CPU_SET(cpu, &set);
    // Pid 0 means the calling thread; threads and child processes it starts later inherit the
    // mask.
    return sched_setaffinity(0, sizeof(set), &set) == 0;
}

// Restores the mask the test started with, whatever the test does.
class AffinityGuard
{
public:
    AffinityGuard() : saved_(allowedCpus()) {}
    ~AffinityGuard() { restrictTo(saved_); }
    AffinityGuard(const AffinityGuard&) = delete;
    AffinityGuard& operator=(const AffinityGuard&) = delete;

private:
    std::vector<int> saved_;
};

} // namespace

class TestThreadCount : public QObject
{
    Q_OBJECT

private slots:
    void followsTheAffinity_data();
    void followsTheAffinity();
    void theWholeMaskGivesItsSizeUpToTheLimit();
    void programsInheritTheRestrictedDefault_data();
    void programsInheritTheRestrictedDefault();
};

void TestThreadCount::followsTheAffinity_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("one CPU gives one thread") << 1;
    // The expected value is the bare count, with no cap applied, so a row must not exceed
    // SearchSimulator::maxThreadCount.
    QTest::newRow("two CPUs give two threads") << 2;
    QTest::newRow("three CPUs give three threads") << 3;
}

void TestThreadCount::followsTheAffinity()
{
    QFETCH(int, count);
    const std::vector<int> cpus = allowedCpus();
    // This check also keeps cpus.end() - count inside the list below.
    if (int(cpus.size()) < count)
        QSKIP("The process may run on fewer CPUs than this row needs.");
    // Must come before restrictTo, as it saves the mask in force now. A failed QVERIFY or QCOMPARE
    // returns early, and the destructor still restores the mask.
    AffinityGuard guard;
    // The highest CPUs of the mask, so that CPU 0 is not the only one tried.
    QVERIFY(restrictTo(std::vector<int>(cpus.end() - count, cpus.end())));
    // With CPUs 0 to 7 allowed and a count of 3, the mask is now 5, 6 and 7, so 3 is expected.
    QCOMPARE(SearchSimulator::defaultThreadCount(), count);
}

void TestThreadCount::theWholeMaskGivesItsSizeUpToTheLimit()
{
    const int cpus = int(allowedCpus().size());
    QVERIFY(cpus > 0);
    QCOMPARE(SearchSimulator::defaultThreadCount(), std::min(cpus, SearchSimulator::maxThreadCount));
}

void TestThreadCount::programsInheritTheRestrictedDefault_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::newRow("vermalia-cli's evaluate help names one thread")
        << QStringLiteral(VERMALIA_CLI_EXECUTABLE) << QStringList{QStringLiteral("help"), QStringLiteral("evaluate")}
        << QStringLiteral("here 1)");
}

void TestThreadCount::programsInheritTheRestrictedDefault()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    const std::vector<int> cpus = allowedCpus();
    QVERIFY(!cpus.empty());
    AffinityGuard guard;
    // Narrowed before the start, because the child takes its mask from this thread.
    QVERIFY(restrictTo({cpus.back()}));
    QProcess process;
    process.start(program, arguments);
    QVERIFY2(process.waitForFinished(60000), qPrintable(process.errorString()));
    // Both streams are joined, so the help text may arrive on either one.
    const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    QVERIFY2(output.contains(expected), qPrintable(output));
}

QTEST_GUILESS_MAIN(TestThreadCount)
#include "tst_threadcount.moc"
