// vermalia-cli sensitivity under mpirun: two processes print what one prints.

#include "cluster/Cluster.h"
#include "tests/tools/cli/CliFixture.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <unistd.h>

using namespace Vermalia;
using namespace Vermalia::test;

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
    const QString dataset = QDir::current().absoluteFilePath(QStringLiteral("sensitivity-mpi.dat"));
    QVERIFY(CliFixture::build(dataset));
    const QStringList command = {QStringLiteral(VERMALIA_CLI_EXECUTABLE), QStringLiteral("sensitivity"), dataset,
                                 QStringLiteral("--rel"), QStringLiteral("0.1"), QStringLiteral("--threads"),
                                 QStringLiteral("2"), QStringLiteral("--json")};

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Open MPI keeps buffers until its processes end, in plugins it has
    // unloaded by then: the ranks skip the leak check (tst_researchcommands
    // checks the same code for leaks in-process).
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    if (!asan.isEmpty())
        environment.insert(QStringLiteral("ASAN_OPTIONS"), asan + QStringLiteral(":detect_leaks=0"));
    if (geteuid() == 0) {
        environment.insert(QStringLiteral("OMPI_ALLOW_RUN_AS_ROOT"), QStringLiteral("1"));
        environment.insert(QStringLiteral("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM"), QStringLiteral("1"));
    }

    QProcess single;
    single.setProcessEnvironment(environment);
    single.start(command.first(), command.mid(1));
    QVERIFY(single.waitForFinished(120000));
    QVERIFY2(single.exitCode() == 0, single.readAllStandardError().constData());
    const QByteArray one = single.readAllStandardOutput();
    QVERIFY(one.startsWith("{\"error\":"));

    QProcess spread;
    spread.setProcessEnvironment(environment);
    spread.start(mpirun, QStringList{QStringLiteral("--oversubscribe"), QStringLiteral("-np"), QStringLiteral("2")}
                             + command);
    QVERIFY(spread.waitForFinished(120000));
    QVERIFY2(spread.exitCode() == 0, spread.readAllStandardError().constData());
    QCOMPARE(spread.readAllStandardOutput(), one);
}

QTEST_MAIN(TestSensitivityMpi)
#include "tst_sensitivitympi.moc"
