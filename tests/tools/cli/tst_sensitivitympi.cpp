// vermalia-cli sensitivity under mpirun: two processes print what one prints.

#include "cluster/Cluster.h"
#include "tests/tools/cli/CliFixture.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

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

    QByteArray one;
    QByteArray spread;
    QString error;
    QVERIFY2(runAloneAndUnderMpirun(mpirun, command, &one, &spread, &error), qPrintable(error));
    QVERIFY(one.startsWith("{\"error\":"));
    QCOMPARE(spread, one);
}

QTEST_MAIN(TestSensitivityMpi)
#include "tst_sensitivitympi.moc"
