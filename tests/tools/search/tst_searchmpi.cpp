// The search under mpirun: three processes write the same rows as one.

#include "tests/tools/search/SearchFixture.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace Vermalia;
using namespace Vermalia::test;

class TestSearchMpi : public QObject
{
    Q_OBJECT

private slots:
    void threeProcessesWriteTheRowsOfOne();
};

void TestSearchMpi::threeProcessesWriteTheRowsOfOne()
{
    // A machine without mpirun, or a build without MPI, skips the test and does not fail it.
    const QString mpirun = QStandardPaths::findExecutable(QStringLiteral("mpirun"));
    if (mpirun.isEmpty())
        QSKIP("mpirun is absent (install openmpi-bin to run this test)");
    if (!Cluster::mpiBuilt())
        QSKIP("vermalia-search was built without MPI (install libopenmpi-dev and configure again)");
    const QString in = QStringLiteral("in.dat");
    QVERIFY(CliFixture::build(in));
    const QString single = QStringLiteral("single.dat");
    const QString spread = QStringLiteral("spread.dat");
    // Rows left over from an earlier run in the same folder must not be compared in place of fresh
    // ones.
    QFile::remove(single);
    QFile::remove(spread);
    QCOMPARE(runSearch(shortSearch(in, single) << QStringLiteral("--threads") << QStringLiteral("1")).status, 0);

    // Open MPI refuses more processes than it counts slots, so a machine with two cores needs this
    // option to start three.
    QStringList arguments = {QStringLiteral("--oversubscribe"), QStringLiteral("-np"), QStringLiteral("3")};
    arguments << QStringLiteral(VERMALIA_SEARCH_EXECUTABLE)
              << (shortSearch(in, spread) << QStringLiteral("--threads") << QStringLiteral("2"));
    QProcess process;
    process.setProcessEnvironment(mpirunEnvironment());
    process.start(mpirun, arguments);
    // The limit is three minutes; a run that hangs fails here.
    QVERIFY(process.waitForFinished(180000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    // Three processes with two threads each are compared with one process on one thread, so
    // neither number may influence the rows.
    QCOMPARE(searchRows(spread), searchRows(single));
}

QTEST_MAIN(TestSearchMpi)
#include "tst_searchmpi.moc"
