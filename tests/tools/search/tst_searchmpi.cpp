// The search under mpirun: three processes write the same rows as one, a
// process that cannot search ends every process, and a stop passed on by
// mpirun ends the run after a written generation.

#include "tests/tools/search/SearchFixture.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>

using namespace Vermalia;
using namespace Vermalia::test;

// Runs the search program under mpirun as real processes and judges it by exit status, error text
// and the rows in the files it writes. initTestCase has to come first: it finds mpirun and builds
// the small input files that the tests share, and a skip there skips the whole class. Each test
// removes its own output file before the run, so a leftover from an earlier run can be neither
// resumed nor mistaken for a result.
class TestSearchMpi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void threeProcessesWriteTheRowsOfOne();
    void aFailingProcessEndsEveryProcess_data();
    void aFailingProcessEndsEveryProcess();
    void aStopPassedOnByMpirunEndsAfterAWrittenGeneration();

private:
    QString mpirun;
    const QString in = QStringLiteral("in.dat");
};

void TestSearchMpi::initTestCase()
{
    mpirun = QStandardPaths::findExecutable(QStringLiteral("mpirun"));
    if (mpirun.isEmpty())
        QSKIP("mpirun is absent (install openmpi-bin to run this test)");
    if (!Cluster::mpiBuilt())
        QSKIP("vermalia-search was built without MPI (install libopenmpi-dev and configure again)");
    QVERIFY(CliFixture::build(in));
    // Built from a different model text, so it is a dataset in its own right and is refused only
    // because it differs from the one rank 0 reads.
    QVERIFY(CliFixture::build(QStringLiteral("other.dat"), stillModelText()));
    QFile junk(QStringLiteral("junk.dat"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    QVERIFY(junk.write("not a dataset\n") > 0);
    // A file of this name left in the working directory would turn the missing-file rows into a
    // different failure.
    QFile::remove(QStringLiteral("missing.dat"));
}

void TestSearchMpi::threeProcessesWriteTheRowsOfOne()
{
    const QString single = QStringLiteral("single.dat");
    const QString spread = QStringLiteral("spread.dat");
    QFile::remove(single);
    QFile::remove(spread);
    QCOMPARE(runSearch(shortSearch(in, single) << QStringLiteral("--threads") << QStringLiteral("1")).status, 0);

    // Without --oversubscribe, Open MPI refuses to start three ranks on a machine that offers
    // fewer slots.
    QStringList arguments = {QStringLiteral("--oversubscribe"), QStringLiteral("-np"), QStringLiteral("3")};
    // Three ranks with two threads each are compared with one process on one thread, so the rows
    // may depend on neither number.
    arguments << QStringLiteral(VERMALIA_SEARCH_EXECUTABLE)
              << (shortSearch(in, spread) << QStringLiteral("--threads") << QStringLiteral("2"));
    QProcess process;
    process.setProcessEnvironment(mpirunEnvironment());
    process.start(mpirun, arguments);
    QVERIFY(process.waitForFinished(180000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    QCOMPARE(searchRows(spread), searchRows(single));
}

void TestSearchMpi::aFailingProcessEndsEveryProcess_data()
{
    QTest::addColumn<QString>("firstIn");
    QTest::addColumn<QString>("secondIn");
    QTest::addColumn<QStringList>("secondOptions");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("rank 1 cannot open IN")
        << in << "missing.dat" << QStringList() << "The file \"missing.dat\" does not exist.";
    QTest::newRow("rank 1 reads a file that is no dataset")
        << in << "junk.dat" << QStringList() << "The file \"junk.dat\" is not a dataset with a search.";
    QTest::newRow("rank 1 reads another dataset")
        << in << "other.dat" << QStringList()
        << "Process 1 of mpirun reads another \"other.dat\" than process 0; give every process the same dataset.";
    QTest::newRow("rank 1 refuses its options")
        << in << in << QStringList{"--demes", "x"} << "--demes needs a whole number from 1 to 10000, not \"x\".";
    // The mirrored case: rank 0 fails while rank 1 has a good dataset, so the end must spread in
    // both directions.
    QTest::newRow("rank 0 cannot open IN")
        << "missing.dat" << in << QStringList() << "The file \"missing.dat\" does not exist.";
}

// Every process ends with status 2 within the time limit, and the failing
// process's sentence is printed once.
void TestSearchMpi::aFailingProcessEndsEveryProcess()
{
    QFETCH(QString, firstIn);
    QFETCH(QString, secondIn);
    QFETCH(QStringList, secondOptions);
    QFETCH(QString, sentence);
    const QString out = QStringLiteral("fault.dat");
    QFile::remove(out);
    const QString search = QStringLiteral(VERMALIA_SEARCH_EXECUTABLE);
    // Each list is the command line of one rank, rank 0 first. Both name the same OUT; only IN and
    // the extra options differ.
    const MpirunOutcome outcome = runMpirun(
        mpirun, {QStringList{search} << shortSearch(firstIn, out), QStringList{search} << shortSearch(secondIn, out) << secondOptions},
        60000);
    // A rank left waiting for the failed one would use up the 60 seconds and show here as
    // unfinished.
    QVERIFY2(outcome.finished, qPrintable(outcome.err));
    QCOMPARE(outcome.status, 2);
    QVERIFY2(outcome.err.count(sentence) == 1, qPrintable(outcome.err));
    // The rank with good input must not leave an OUT behind either.
    QVERIFY(!QFile::exists(out));
}

// Open MPI's mpirun passes SIGUSR1 on to every rank (a Ctrl-C it answers by
// ending the ranks itself); the search then stops as after a Ctrl-C.
void TestSearchMpi::aStopPassedOnByMpirunEndsAfterAWrittenGeneration()
{
    const QString out = QStringLiteral("stopped.dat");
    QFile::remove(out);
    QStringList arguments = {QStringLiteral("--oversubscribe"), QStringLiteral("-np"), QStringLiteral("2"),
                             QStringLiteral(VERMALIA_SEARCH_EXECUTABLE)};
    // The generation count is set far too high to be reached within the time limits, so the run
    // has to end through the signal.
    arguments << shortSearch(in, out) << QStringLiteral("--generations") << QStringLiteral("100000")
              << QStringLiteral("--threads") << QStringLiteral("1") << QStringLiteral("--json");
    QProcess process;
    process.setProcessEnvironment(mpirunEnvironment());
    process.start(mpirun, arguments);
    // The first generation's line shows that the ranks run.
    QVERIFY(process.waitForReadyRead(60000));
    // The signal goes to mpirun alone, which hands it to the ranks. Sent before the ranks handle
    // SIGUSR1, it would simply kill them, hence the wait for output above.
    QCOMPARE(::kill(pid_t(process.processId()), SIGUSR1), 0);
    QVERIFY(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // 130 is 128 + 2, the shell's status for an end by SIGINT, although the signal sent here is
    // SIGUSR1.
    QVERIFY2(process.exitCode() == 130, qPrintable(err));
    // Two ranks stop, but the sentence may appear only once.
    QCOMPARE(err.count(QStringLiteral("Stopped after a written generation; run the same command again to resume.")), 1);
    DB db;
    db.setReadOnly(true);
    QCOMPARE(db.open(out), DB::Opened);
    const std::unique_ptr<QSqlQuery> query(db.exec(QStringLiteral("SELECT COUNT(*) FROM Generation")));
    QVERIFY(query->next());
    QVERIFY(query->value(0).toInt() > 0);
}

QTEST_MAIN(TestSearchMpi)
#include "tst_searchmpi.moc"
