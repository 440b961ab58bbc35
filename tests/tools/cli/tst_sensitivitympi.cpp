// vermalia-cli sensitivity under mpirun: two processes print what one prints,
// and a process that cannot take its share ends every process.

#include "cluster/Cluster.h"
#include "tests/tools/cli/CliFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace Vermalia;
using namespace Vermalia::test;

// Compares the sensitivity output of a run alone with that of a run under mpirun, then checks how
// a run ends when one process is given an unusable file. The failure test is driven by a table:
// QtTest calls it once per row, with the file for each of the two processes and the sentence
// expected on stderr. The test functions write their files in the current directory under
// different names, so neither depends on the other having run.
class TestSensitivityMpi : public QObject
{
    Q_OBJECT

private slots:
    void twoProcessesPrintWhatOnePrints();
    void aFailingProcessEndsEveryProcess_data();
    void aFailingProcessEndsEveryProcess();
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
    // Checked before the comparison, since two empty outputs would be equal and pass.
    QVERIFY(one.startsWith("{\"error\":"));
    QCOMPARE(spread, one);
}

// In each row, first goes to rank 0 and second to rank 1. The file names are relative because the
// expected sentences quote them exactly so; an absolute path on the command line would call for
// different sentences. The last row swaps the roles, so that a failure on rank 0 is covered as
// well as one on rank 1.
void TestSensitivityMpi::aFailingProcessEndsEveryProcess_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("rank 1 cannot open its file")
        << "faults.dat" << "missing.dat" << "vermalia-cli: The file \"missing.dat\" does not exist.";
    QTest::newRow("rank 1 reads a file that is no dataset")
        << "faults.dat" << "junk.dat"
        << "vermalia-cli: The file \"junk.dat\" is not a dataset: it cannot be read as an SQLite database.";
    // Here both files are built as datasets and differ in their model text, so the row exercises
    // the comparison between processes rather than a failure to open or read.
    QTest::newRow("rank 1 reads another dataset")
        << "faults.dat" << "other.dat"
        << "vermalia-cli: Process 1 of mpirun reads another \"other.dat\" than process 0; give every process the same dataset.";
    QTest::newRow("rank 0 cannot open its file")
        << "missing.dat" << "faults.dat" << "vermalia-cli: The file \"missing.dat\" does not exist.";
}

// Every process ends with status 2 within the time limit, nothing on stdout,
// and the failing process's sentence is printed once.
void TestSensitivityMpi::aFailingProcessEndsEveryProcess()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, sentence);
    const QString mpirun = QStandardPaths::findExecutable(QStringLiteral("mpirun"));
    if (mpirun.isEmpty())
        QSKIP("mpirun is absent (install openmpi-bin to run this test)");
    if (!Cluster::mpiBuilt())
        QSKIP("vermalia-cli was built without MPI (install libopenmpi-dev and configure again)");
    // All files are prepared anew for each row, whichever two it uses, so no row relies on what an
    // earlier one left behind.
    QVERIFY(CliFixture::build(QStringLiteral("faults.dat")));
    QVERIFY(CliFixture::build(QStringLiteral("other.dat"), stillModelText()));
    QFile junk(QStringLiteral("junk.dat"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    QVERIFY(junk.write("not a dataset\n") > 0);
    // Closing flushes the buffered text to disk before the processes start; otherwise they might
    // find an empty file.
    junk.close();
    // Clears a leftover from an earlier run in the same directory. The result is ignored because
    // the file is normally absent already.
    QFile::remove(QStringLiteral("missing.dat"));

    auto command = [](const QString& file) {
        return QStringList{QStringLiteral(VERMALIA_CLI_EXECUTABLE), QStringLiteral("sensitivity"), file,
                           QStringLiteral("--rel"), QStringLiteral("0.1"), QStringLiteral("--threads"),
                           QStringLiteral("1")};
    };
    // The order of the list matters: the first command is meant for rank 0 and the second for rank
    // 1, as the row names say. For "rank 1 cannot open its file" that gives faults.dat to rank 0
    // and missing.dat to rank 1.
    const MpirunOutcome outcome = runMpirun(mpirun, {command(first), command(second)}, 60000);
    // Checked ahead of the status and output, so that a run that hangs fails here and shows its
    // stderr.
    QVERIFY2(outcome.finished, qPrintable(outcome.err));
    QCOMPARE(outcome.status, 2);
    QCOMPARE(outcome.out, QString());
    // Counts occurrences within the whole of stderr, so other text around the sentence is
    // tolerated. A count of 0 means the cause was lost, and 2 means it was reported twice, for
    // instance by both processes.
    QVERIFY2(outcome.err.count(sentence) == 1, qPrintable(outcome.err));
}

QTEST_MAIN(TestSensitivityMpi)
#include "tst_sensitivitympi.moc"
