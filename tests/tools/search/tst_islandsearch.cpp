// The island-model search on a small dataset: reproducible whatever the
// threads, resumable after a kill, stoppable, readable by the checker and the
// simulator window, and refusing bad options with one sentence.

#include "db/DB.h"
#ifdef QT_WIDGETS_LIB
#include "gui/simulator/SimulatorWindow.h"
#endif
#include "model/Model.h"
#include "records/Individual.h"
#include "records/Search.h"
#include "records/TypeCatalogue.h"
#include "tests/tools/search/SearchFixture.h"
#include "tools/cli/DatasetChecker.h"

#include <QGuiApplication>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <algorithm>

#include <signal.h>

using namespace Vermalia;
using namespace Vermalia::test;

class TestIslandSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameRowsWhateverTheThreads();
    void fastModeSameRowsWhateverTheThreads();
    void resumedRunEqualsUninterrupted_data();
    void resumedRunEqualsUninterrupted();
    void stopWritesTheGenerationInProgress();
    void ctrlCStopsTheProgramAfterAGeneration();
    void fastModeIsASearchOfItsOwn();
    void outPassesCheckAndOpensInTheWindow();
    void badOptions_data();
    void badOptions();

private:
    // The uninterrupted short search (one thread), made once.
    QString reference;
    QStringList referenceRows;
    QString in;
};

void TestIslandSearch::initTestCase()
{
    in = QStringLiteral("in.dat");
    QVERIFY(CliFixture::build(in));
    reference = QStringLiteral("reference.dat");
    QFile::remove(reference);
    const SearchOutcome outcome = runSearch(shortSearch(in, reference) << QStringLiteral("--threads")
                                                                       << QStringLiteral("1"));
    QCOMPARE(outcome.status, 0);
    referenceRows = searchRows(reference);
    QVERIFY(referenceRows.size() > 20);
}

void TestIslandSearch::sameRowsWhateverTheThreads()
{
    const QString out = QStringLiteral("threads4.dat");
    QFile::remove(out);
    const QByteArray before = CliFixture::fileHash(in);
    const SearchOutcome outcome = runSearch(shortSearch(in, out) << QStringLiteral("--threads") << QStringLiteral("4"));
    QCOMPARE(outcome.status, 0);
    QCOMPARE(searchRows(out), referenceRows);
    QCOMPARE(CliFixture::fileHash(in), before);

    // Two demes of three generations; every generation lists a full deme.
    DB db;
    QCOMPARE(db.open(out), int(DB::Opened));
    QCOMPARE(count(&db, QStringLiteral("Deme")), 2);
    QCOMPARE(count(&db, QStringLiteral("Generation")), 6);
    QCOMPARE(count(&db, QStringLiteral("GenerationIndividual")), 24);
    QCOMPARE(scalar(&db, QStringLiteral("SELECT NumDemes || ' ' || DemesSize || ' ' || MigrationPeriod FROM SearchParams")).toString(),
             QStringLiteral("2 4 2"));
    QCOMPARE(scalar(&db, QStringLiteral("SELECT RandSeed FROM Search WHERE Id = 1")).toInt(), 7);
}

void TestIslandSearch::fastModeSameRowsWhateverTheThreads()
{
    QStringList rows[2];
    for (int k = 0; k < 2; ++k) {
        const QString out = QStringLiteral("fast%1.dat").arg(k);
        QFile::remove(out);
        const SearchOutcome outcome = runSearch(shortSearch(in, out) << QStringLiteral("--fast") << QStringLiteral("--threads")
                                                                     << QString::number(k == 0 ? 1 : 3));
        QCOMPARE(outcome.status, 0);
        rows[k] = searchRows(out);
    }
    QVERIFY(rows[0].size() > 20);
    QCOMPARE(rows[1], rows[0]);
}

void TestIslandSearch::resumedRunEqualsUninterrupted_data()
{
    QTest::addColumn<QString>("killIn");     // generation the first run dies in ("" for none)
    QTest::addColumn<int>("firstGenerations"); // --generations of the first run
    QTest::addColumn<int>("keptGenerations");  // generations OUT holds after the first run
    QTest::newRow("killed while writing generation 2") << QStringLiteral("2") << 3 << 2;
    QTest::newRow("killed while writing generation 0") << QStringLiteral("0") << 3 << 0;
    QTest::newRow("ended after 2 generations, then extended") << QString() << 2 << 2;
}

void TestIslandSearch::resumedRunEqualsUninterrupted()
{
    QFETCH(QString, killIn);
    QFETCH(int, firstGenerations);
    QFETCH(int, keptGenerations);
    const QString out = QStringLiteral("resumed.dat");
    QFile::remove(out);
    QStringList first = shortSearch(in, out);
    first[first.indexOf(QStringLiteral("--generations")) + 1] = QString::number(firstGenerations);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!killIn.isEmpty())
        environment.insert(QStringLiteral("VERMALIA_SEARCH_KILL_IN_GENERATION"), killIn);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VERMALIA_SEARCH_EXECUTABLE), first);
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitStatus(), killIn.isEmpty() ? QProcess::NormalExit : QProcess::CrashExit);

    // What survived the kill is a dataset holding the completed generations.
    QCOMPARE(QFile::exists(out), keptGenerations > 0);
    if (keptGenerations > 0) {
        DB db;
        QCOMPARE(db.open(out), int(DB::Opened));
        QCOMPARE(count(&db, QStringLiteral("Generation")), 2 * keptGenerations);
        TypeCatalogue::reload(&db);
        QCOMPARE(DatasetChecker(&db).check(), QStringList());
    }

    const SearchOutcome resumed = runSearch(shortSearch(in, out) << QStringLiteral("--threads") << QStringLiteral("2"));
    QCOMPARE(resumed.status, 0);
    QCOMPARE(searchRows(out), referenceRows);
}

void TestIslandSearch::stopWritesTheGenerationInProgress()
{
    const QString out = QStringLiteral("stopped.dat");
    QFile::remove(out);
    const std::atomic<bool> stop{true};
    const SearchOutcome outcome = runSearch(shortSearch(in, out), &stop);
    QCOMPARE(outcome.status, int(SearchCommand::Interrupted));
    QCOMPARE(outcome.err.count(QLatin1Char('\n')), 1);
    DB db;
    QCOMPARE(db.open(out), int(DB::Opened));
    QCOMPARE(count(&db, QStringLiteral("Generation")), 2);
    db.close();
    QCOMPARE(runSearch(shortSearch(in, out)).status, 0);
    QCOMPARE(searchRows(out), referenceRows);
}

// The real signal on the real program: SIGINT once a generation is on
// stdout ends the run with status 130 after the generation in progress, and
// every generation reported is a generation stored.
void TestIslandSearch::ctrlCStopsTheProgramAfterAGeneration()
{
    const QString out = QStringLiteral("interrupted.dat");
    QFile::remove(out);
    QStringList arguments = shortSearch(in, out);
    arguments[arguments.indexOf(QStringLiteral("--generations")) + 1] = QStringLiteral("1000");
    arguments << QStringLiteral("--json") << QStringLiteral("--threads") << QStringLiteral("1");
    QProcess process;
    QByteArray reported;
    connect(&process, &QProcess::readyReadStandardOutput, this,
            [&] { reported += process.readAllStandardOutput(); });
    process.start(QStringLiteral(VERMALIA_SEARCH_EXECUTABLE), arguments);
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(reported.contains('\n'), 60000);
    QCOMPARE(::kill(pid_t(process.processId()), SIGINT), 0);
    QVERIFY(process.waitForFinished(60000));
    reported += process.readAllStandardOutput();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), int(SearchCommand::Interrupted));
    const int lines = reported.count('\n');
    QVERIFY2(lines >= 1 && lines < 1000, reported.constData());

    DB db;
    QCOMPARE(db.open(out), int(DB::Opened));
    QCOMPARE(count(&db, QStringLiteral("Generation")), 2 * lines);
    TypeCatalogue::reload(&db);
    QCOMPARE(DatasetChecker(&db).check(), QStringList());
}

void TestIslandSearch::fastModeIsASearchOfItsOwn()
{
    const QString one = QStringLiteral("fast1.dat");
    const QString four = QStringLiteral("fast4.dat");
    QFile::remove(one);
    QFile::remove(four);
    const QStringList fast = {QStringLiteral("--fast"), QStringLiteral("--threads")};
    QCOMPARE(runSearch(shortSearch(in, one) << fast << QStringLiteral("1")).status, 0);
    QCOMPARE(runSearch(shortSearch(in, four) << fast << QStringLiteral("4")).status, 0);
    QCOMPARE(searchRows(four), searchRows(one));
    // OUT records the mode: the exact mode does not resume a fast search.
    const SearchOutcome exact = runSearch(shortSearch(in, one));
    QCOMPARE(exact.status, int(SearchCommand::BadUsage));
    QVERIFY2(exact.err.contains(QStringLiteral("another search")), qPrintable(exact.err));
}

void TestIslandSearch::outPassesCheckAndOpensInTheWindow()
{
    auto* db = new DB;
    QCOMPARE(db->open(reference), int(DB::Opened));
    TypeCatalogue::reload(db);
    QCOMPARE(DatasetChecker(db).check(), QStringList());

    // Individual 1 is the best of every stored individual, and the front of
    // the stored population starts with it.
    auto* individual = new Individual(1, db);
    auto* search = new Search(1, db, true);
    QVERIFY(!search->individuals().isEmpty());
    for (const Individual* other : search->individuals())
        QVERIFY(individual->error() < other->error()
                || (individual->error() == other->error() && individual->complexity() <= other->complexity()));
    QVERIFY(!search->front().isEmpty());
    QCOMPARE(search->front().first()->error(), individual->error());
    QCOMPARE(search->front().first()->id(), individual->parent1());
    delete search;

#ifdef QT_WIDGETS_LIB
    // The window only where there is one (not in the headless build).
    search = new Search(1, db, false);
    {
        SimulatorWindow window(QStringLiteral("searched"), individual, search, db);
        window.show();
        QTRY_VERIFY(window.currentSimulator() != nullptr);
        QCOMPARE(window.currentModel()->toString(), individual->model()->toString());
    }
    delete search;
#endif
    delete individual;
    delete db;
}

void TestIslandSearch::badOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("damage"); // SQL run on a copy of IN first ("" for none)
    QTest::addColumn<QString>("sentence"); // a part of the one sentence on stderr
    const QString copy = QStringLiteral("bad-in.dat");
    const QString out = QStringLiteral("bad-out.dat");
    QTest::newRow("no experiments") << shortSearch(copy, out) << QStringLiteral("DELETE FROM SearchExperiment")
                                    << QStringLiteral("has no experiments");
    QTest::newRow("start model that does not compile")
        << (shortSearch(copy, out) << QStringLiteral("--start") << QStringLiteral("(0 -1 1 1 0|1 -2 1 1 0*0 9 0.5 2 0)"))
        << QString() << QStringLiteral("does not compile");
    QTest::newRow("deme size of 0") << (shortSearch(copy, out) << QStringLiteral("--deme-size") << QStringLiteral("0"))
                                    << QString() << QStringLiteral("deme size of 0");
    QTest::newRow("OUT equal to IN") << shortSearch(copy, copy) << QString() << QStringLiteral("never writes IN");
    QTest::newRow("OUT another dataset") << shortSearch(copy, in) << QString() << QStringLiteral("another search");
    QTest::newRow("unknown option") << (shortSearch(copy, out) << QStringLiteral("--speed")) << QString()
                                    << QStringLiteral("no option \"--speed\"");
}

void TestIslandSearch::badOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, damage);
    QFETCH(QString, sentence);
    const QString copy = QStringLiteral("bad-in.dat");
    QFile::remove(copy);
    QFile::remove(QStringLiteral("bad-out.dat"));
    QVERIFY(QFile::copy(in, copy));
    if (!damage.isEmpty())
        QVERIFY(CliFixture::damage(copy, {damage}));
    const QByteArray inHash = CliFixture::fileHash(in);
    const QByteArray copyHash = CliFixture::fileHash(copy);

    const SearchOutcome outcome = runSearch(arguments);
    QCOMPARE(outcome.status, int(SearchCommand::BadUsage));
    QVERIFY2(outcome.err.contains(sentence), qPrintable(outcome.err));
    QCOMPARE(outcome.err.count(QLatin1Char('\n')), 1);
    QVERIFY(outcome.err.trimmed().endsWith(QLatin1Char('.')));
    QVERIFY(!QFile::exists(QStringLiteral("bad-out.dat")));
    QCOMPARE(CliFixture::fileHash(copy), copyHash);
    QCOMPARE(CliFixture::fileHash(in), inHash);
}

QTEST_MAIN(TestIslandSearch)
#include "tst_islandsearch.moc"
