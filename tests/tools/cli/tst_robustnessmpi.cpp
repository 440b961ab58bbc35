// vermalia-cli robustness under mpirun: two processes print what one prints.

#include "cluster/Cluster.h"
#include "tests/tools/cli/CliFixture.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace Vermalia;
using namespace Vermalia::test;

// Builds a dataset, hands one robustness command line to runAloneAndUnderMpirun and requires the
// two captured outputs to match byte for byte. The output in one is checked for content before the
// comparison, because two equally empty results would also match.
class TestRobustnessMpi : public QObject
{
    Q_OBJECT

private slots:
    void twoProcessesPrintWhatOnePrints();
};

void TestRobustnessMpi::twoProcessesPrintWhatOnePrints()
{
    // Both skips come before the dataset is built. QSKIP leaves the test function, so a machine
    // without mpirun or an MPI build reports a skip rather than a failure.
    const QString mpirun = QStandardPaths::findExecutable(QStringLiteral("mpirun"));
    if (mpirun.isEmpty())
        QSKIP("mpirun is absent (install openmpi-bin to run this test)");
    if (!Cluster::mpiBuilt())
        QSKIP("vermalia-cli was built without MPI (install libopenmpi-dev and configure again)");
    const QString dataset = QDir::current().absoluteFilePath(QStringLiteral("robustness-mpi.dat"));
    // Phases long enough for the settling model to reproduce experiments, so
    // that draws lose some and the weakest products are evaluated too.
    CliPhases phases;
    phases.preMan = 300;
    phases.postMan = 300;
    phases.finalGrowth = 50;
    QVERIFY(CliFixture::build(dataset, settlingModelText(), phases));
    // Both runs share this single argument list, so an output difference cannot come from
    // differing options. The seed is fixed at 3 for the five draws; changing sigma, draws or seed
    // can also change whether the weakest list gets filled, which is checked below.
    const QStringList command = {QStringLiteral(VERMALIA_CLI_EXECUTABLE), QStringLiteral("robustness"), dataset,
                                 QStringLiteral("--sigma"), QStringLiteral("0.5"), QStringLiteral("--draws"),
                                 QStringLiteral("5"), QStringLiteral("--seed"), QStringLiteral("3"),
                                 QStringLiteral("--threads"), QStringLiteral("2"), QStringLiteral("--json")};

    QByteArray one;
    QByteArray spread;
    QString error;
    QVERIFY2(runAloneAndUnderMpirun(mpirun, command, &one, &spread, &error), qPrintable(error));
    QVERIFY(one.startsWith("{\"draws\":"));
    QVERIFY2(!one.contains("\"weakest\":[]"), one.constData());
    QCOMPARE(spread, one);
}

QTEST_MAIN(TestRobustnessMpi)
#include "tst_robustnessmpi.moc"
