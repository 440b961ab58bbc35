// vermalia-cli sensitivity under mpirun: two processes print what one prints.

#include "cluster/Cluster.h"
#include "tests/tools/cli/CliFixture.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace Vermalia;
using namespace Vermalia::test;

// Runs one sensitivity command as a plain child process, then again as two processes under mpirun,
// and compares the two standard outputs byte for byte. Both runs get the same dataset, arguments
// and environment. The test skips before it builds the dataset when mpirun or MPI support is
// absent.
class TestSensitivityMpi : public QObject
{
    Q_OBJECT

private slots:
    void twoProcessesPrintWhatOnePrints();
};

void TestSensitivityMpi::twoProcessesPrintWhatOnePrints()
{
    const QString mpirun = QStandardPaths::findExecutable(QStringLiteral("mpirun"));
    if (mpirun.isEmpty())
        QSKIP("mpirun is absent (install openmpi-bin to run this test)");
    if (!Cluster::mpiBuilt())
        QSKIP("vermalia-cli was built without MPI (install libopenmpi-dev and configure again)");
    // An absolute path names the same file whatever directory the launched processes work in.
    const QString dataset = QDir::current().absoluteFilePath(QStringLiteral("sensitivity-mpi.dat"));
    QVERIFY(CliFixture::build(dataset));
    const QStringList command = {QStringLiteral(VERMALIA_CLI_EXECUTABLE), QStringLiteral("sensitivity"), dataset,
                                 QStringLiteral("--rel"), QStringLiteral("0.1"), QStringLiteral("--threads"),
                                 QStringLiteral("2"), QStringLiteral("--json")};

    const QProcessEnvironment environment = mpirunEnvironment();
    QProcess single;
    single.setProcessEnvironment(environment);
    single.start(command.first(), command.mid(1));
    QVERIFY(single.waitForFinished(120000));
    QVERIFY2(single.exitCode() == 0, single.readAllStandardError().constData());
    const QByteArray one = single.readAllStandardOutput();
    // Checked before the second run, so that two empty outputs cannot count as a match.
    QVERIFY(one.startsWith("{\"error\":"));

    QProcess spread;
    spread.setProcessEnvironment(environment);
    // Lets Open MPI start both processes on a machine that offers fewer than two slots.
    spread.start(mpirun, QStringList{QStringLiteral("--oversubscribe"), QStringLiteral("-np"), QStringLiteral("2")}
                             + command);
    QVERIFY(spread.waitForFinished(120000));
    QVERIFY2(spread.exitCode() == 0, spread.readAllStandardError().constData());
    QCOMPARE(spread.readAllStandardOutput(), one);
}

QTEST_MAIN(TestSensitivityMpi)
#include "tst_sensitivitympi.moc"
