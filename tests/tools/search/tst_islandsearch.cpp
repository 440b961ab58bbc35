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
#include "sim/Evaluator.h"
#include "sim/ValidationSearch.h"
#include "tests/tools/search/SearchFixture.h"
#include "session/DatasetChecker.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QtTest>

#include "tools/search/IslandSearch.h"

#include <algorithm>
#include <limits>

#include <signal.h>

using namespace Vermalia;
using namespace Vermalia::test;

namespace {

// Overwrites page (1-based, 4096 bytes) of an SQLite file with zeros, as a
// failing disk would.
bool zeroPage(const QString& path, int page)
{
    // ReadWrite keeps the existing content, where WriteOnly would truncate the file. Pages count
    // from 1, so page 3 starts at byte 8192.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek(qint64(page - 1) * 4096))
        return false;
    return file.write(QByteArray(4096, '\0')) == 4096;
}

} // namespace

// QtTest runs the slots in the order declared here, and a slot ending in _data supplies the rows
// for the one it is named after. The slots share the dataset and the finished search made in
// initTestCase(). An OUT that already exists would be resumed, so the tests remove their output
// files before a run that has to start afresh.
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
    void resumeRefusesWhatItCannotTrust_data();
    void resumeRefusesWhatItCannotTrust();
    void resumeStartsAfreshFromWhatAKillLeft_data();
    void resumeStartsAfreshFromWhatAKillLeft();
    void resumeSaysThatStartIsIgnored();
    void jsonLinesCarryTimeReproducedAndBest();
    void validationOfTheBestInJsonAndStatus();
    void plainProgressLinesWithoutATerminal();
    void statusPrintsWhatOutHolds();
    void infoListsTheFront();
    void helpIsQuietAndStdoutIsChecked();
    void ranksAreFrontsAndCrowdingIsFinite_data();
    void ranksAreFrontsAndCrowdingIsFinite();
    void stagnantDemesRestartFromTheirBest();
    void boundsKeepThePopulationOfAFullEvaluation_data();
    void boundsKeepThePopulationOfAFullEvaluation();

private:
    // The uninterrupted short search (one thread), made once.
    QString reference;
    // What searchRows() reads from the reference, ids included and measured times left out. Runs
    // with other thread counts, resumed runs and restarted runs are compared with it.
    QStringList referenceRows;
    // The dataset the searches start from. Later tests depend on its content, so those that need a
    // changed IN work on a copy.
    QString in;
};

// Runs before the other slots; if it fails, QtTest runs none of them, so they may rely on the
// dataset and the reference being there.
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
    // searchRows() answers a file it cannot open with a single row of text. Two such failures on
    // one path would compare as equal, so the yardstick must first be shown to hold real rows; the
    // members alone give 24.
    QVERIFY(referenceRows.size() > 20);
}

void TestIslandSearch::sameRowsWhateverTheThreads()
{
    const QString out = QStringLiteral("threads4.dat");
    QFile::remove(out);
    // The hash is taken before the run, so that the comparison below shows the search left IN byte
    // for byte as it was.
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
    // 2 demes x 3 generations x 4 members.
    QCOMPARE(count(&db, QStringLiteral("GenerationIndividual")), 24);
    QCOMPARE(scalar(&db, QStringLiteral("SELECT NumDemes || ' ' || DemesSize || ' ' || MigrationPeriod FROM SearchParams")).toString(),
             QStringLiteral("2 4 2"));
    QCOMPARE(scalar(&db, QStringLiteral("SELECT RandSeed FROM Search WHERE Id = 1")).toInt(), 7);
}

// The two fast runs are compared with each other and not with referenceRows, which come from the
// exact mode.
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
    // Keeps two equally empty or unreadable results from passing as equal.
    QVERIFY(rows[0].size() > 20);
    QCOMPARE(rows[1], rows[0]);
}

// The rows differ in how the first run ends; the second run is the same for all of them, the full
// short search on the same OUT.
void TestIslandSearch::resumedRunEqualsUninterrupted_data()
{
    QTest::addColumn<QString>("killIn");     // generation the first run dies in ("" for none)
    QTest::addColumn<int>("firstGenerations"); // --generations of the first run
    QTest::addColumn<int>("keptGenerations");  // generations OUT holds after the first run
    // Generations count from 0, so a kill in generation 2 leaves generations 0 and 1, that is 2
    // kept generations and, with two demes, 4 rows in Generation.
    QTest::newRow("killed while writing generation 2") << QStringLiteral("2") << 3 << 2;
    // With no generation completed, OUT must not exist at all, and the second run has nothing to
    // resume.
    QTest::newRow("killed while writing generation 0") << QStringLiteral("0") << 3 << 0;
    QTest::newRow("ended after 2 generations, then extended") << QString() << 2 << 2;
}

// The first run is the real program in a process of its own, because the kill would otherwise end
// the test as well. The second runs in-process on what the first left behind, and the result has
// to match a run that was never interrupted.
void TestIslandSearch::resumedRunEqualsUninterrupted()
{
    QFETCH(QString, killIn);
    QFETCH(int, firstGenerations);
    QFETCH(int, keptGenerations);
    const QString out = QStringLiteral("resumed.dat");
    QFile::remove(out);
    QStringList first = shortSearch(in, out);
    // Replaces the value that follows the option. In the two kill cases it puts back the 3 that
    // was there.
    first[first.indexOf(QStringLiteral("--generations")) + 1] = QString::number(firstGenerations);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set in the environment of the child process alone, so the resumed run inside the test is not
    // killed too.
    if (!killIn.isEmpty())
        environment.insert(QStringLiteral("VERMALIA_SEARCH_KILL_IN_GENERATION"), killIn);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VERMALIA_SEARCH_EXECUTABLE), first);
    QVERIFY(process.waitForFinished(120000));
    // QProcess reports a process ended by a signal as CrashExit; this shows that the kill really
    // took place and the run did not simply finish.
    QCOMPARE(process.exitStatus(), killIn.isEmpty() ? QProcess::NormalExit : QProcess::CrashExit);

    // What survived the kill is a dataset holding the completed generations.
    QCOMPARE(QFile::exists(out), keptGenerations > 0);
    if (keptGenerations > 0) {
        // The connection lives in this block, so it is gone before the resumed run writes to the
        // same file.
        DB db;
        QCOMPARE(db.open(out), int(DB::Opened));
        QCOMPARE(count(&db, QStringLiteral("Generation")), 2 * keptGenerations);
        // The catalogue is read from this OUT, so the call comes after open() and before the
        // checker looks at the rows.
        TypeCatalogue::reload(&db);
        QCOMPARE(DatasetChecker(&db).check(), QStringList());
    }

    // Two threads here against the reference's one: resuming and the thread count together must
    // leave the rows unchanged.
    const SearchOutcome resumed = runSearch(shortSearch(in, out) << QStringLiteral("--threads") << QStringLiteral("2"));
    QCOMPARE(resumed.status, 0);
    QCOMPARE(searchRows(out), referenceRows);
}

void TestIslandSearch::stopWritesTheGenerationInProgress()
{
    const QString out = QStringLiteral("stopped.dat");
    QFile::remove(out);
    // The stop is requested before the search begins. Generation 0 must still be computed and
    // stored whole, or there would be nothing to resume from.
    const std::atomic<bool> stop{true};
    const SearchOutcome outcome = runSearch(shortSearch(in, out), &stop);
    QCOMPARE(outcome.status, int(SearchCommand::Interrupted));
    QCOMPARE(outcome.err.count(QLatin1Char('\n')), 1);
    DB db;
    QCOMPARE(db.open(out), int(DB::Opened));
    // One row for each of the two demes, so exactly one generation was written.
    QCOMPARE(count(&db, QStringLiteral("Generation")), 2);
    // Closed before the next run, which opens the same OUT to continue it.
    db.close();
    QCOMPARE(runSearch(shortSearch(in, out)).status, 0);
    QCOMPARE(searchRows(out), referenceRows);
}

// The real signal on the real program: SIGINT once a generation is on
// stdout ends the run with status 130 after the generation in progress, and
// every generation reported is a generation stored. While it runs, it holds
// OUT against a second search.
void TestIslandSearch::ctrlCStopsTheProgramAfterAGeneration()
{
    const QString out = QStringLiteral("interrupted.dat");
    QFile::remove(out);
    QStringList arguments = shortSearch(in, out);
    // Far more generations than the run will reach before the signal, so that the end seen below
    // comes from SIGINT and not from the search being done.
    arguments[arguments.indexOf(QStringLiteral("--generations")) + 1] = QStringLiteral("1000");
    arguments << QStringLiteral("--json") << QStringLiteral("--threads") << QStringLiteral("1");
    QProcess process;
    QByteArray reported;
    // The output is collected as it arrives. The lambda runs when the process signals new output,
    // which happens while the waits below handle its events.
    connect(&process, &QProcess::readyReadStandardOutput, this,
            [&] { reported += process.readAllStandardOutput(); });
    process.start(QStringLiteral(VERMALIA_SEARCH_EXECUTABLE), arguments);
    QVERIFY(process.waitForStarted());
    // Waits for the first whole line, because a signal sent earlier could reach the program before
    // a generation is finished. The macro keeps the event loop running, and without that nothing
    // would be added to reported.
    QTRY_VERIFY_WITH_TIMEOUT(reported.contains('\n'), 60000);
    // Meanwhile a second search on the same OUT ends at once, OUT untouched by it.
    const SearchOutcome second = runSearch(shortSearch(in, out));
    QCOMPARE(second.status, int(SearchCommand::BadUsage));
    // The sentence names the process that holds OUT, so it is compared with the id of the program
    // started above.
    QVERIFY2(second.err.contains(QStringLiteral("is being written by another search (process %1)").arg(process.processId())),
             qPrintable(second.err));
    QCOMPARE(second.err.count(QLatin1Char('\n')), 1);
    QCOMPARE(::kill(pid_t(process.processId()), SIGINT), 0);
    QVERIFY(process.waitForFinished(60000));
    // Picks up the output still waiting in the process object; a missed line would break the count
    // of generations below.
    reported += process.readAllStandardOutput();
    // A process that SIGINT kills by default would show up as CrashExit. NormalExit means the
    // program took the signal and ended by itself.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), int(SearchCommand::Interrupted));
    QVERIFY(!QFile::exists(out + QStringLiteral(".lock")));
    const int lines = reported.count('\n');
    // Fewer than 1000 lines shows that the run was cut short.
    QVERIFY2(lines >= 1 && lines < 1000, reported.constData());

    DB db;
    QCOMPARE(db.open(out), int(DB::Opened));
    // Each JSON line stands for one generation, and a generation is one row for each of the two
    // demes.
    QCOMPARE(count(&db, QStringLiteral("Generation")), 2 * lines);
    TypeCatalogue::reload(&db);
    QCOMPARE(DatasetChecker(&db).check(), QStringList());
}

void TestIslandSearch::fastModeIsASearchOfItsOwn()
{
    const QString one = QStringLiteral("fast1.dat");
    const QString four = QStringLiteral("fast4.dat");
    // Both names are removed because an earlier run of the tests may have left them, and fast1.dat
    // is also written by the thread test of the fast mode.
    QFile::remove(one);
    QFile::remove(four);
    // The list ends with an option that still lacks its value; the two calls below append 1 and 4.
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
    // On the heap because the objects made from it are deleted by hand in a fixed order: the
    // searches first, then the individual, and the database they were loaded from last.
    auto* db = new DB;
    QCOMPARE(db->open(reference), int(DB::Opened));
    TypeCatalogue::reload(db);
    QCOMPARE(DatasetChecker(db).check(), QStringList());

    // Individual 1 is the best of every stored individual, and the front of
    // the stored population starts with it.
    auto* individual = new Individual(1, db);
    auto* search = new Search(1, db, true);
    QVERIFY(!search->individuals().isEmpty());
    // Best means the lowest error and, at equal errors, the lowest complexity. Individual 1 may
    // meet itself in the list, which the <= on complexity allows.
    for (const Individual* other : search->individuals())
        QVERIFY(individual->error() < other->error()
                || (individual->error() == other->error() && individual->complexity() <= other->complexity()));
    QVERIFY(!search->front().isEmpty());
    QCOMPARE(search->front().first()->error(), individual->error());
    // Individual 1 repeats the best model under an id of its own, and its Parent1 names the
    // individual it was taken from. The front lists that original, so the ids are compared through
    // parent1().
    QCOMPARE(search->front().first()->id(), individual->parent1());
    delete search;

#ifdef QT_WIDGETS_LIB
    // The window only where there is one (not in the headless build).
    search = new Search(1, db, false);
    {
        // The window is given the individual, the search and the database, so it has a block of
        // its own and is destroyed before any of them is deleted.
        SimulatorWindow window(QStringLiteral("searched"), individual, search, db);
        window.show();
        // The simulator need not exist as soon as show() returns; the macro handles events until
        // it does or the wait runs out.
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
    // Both names have to agree with those in badOptions(), which makes the copy and checks that no
    // bad-out.dat appears.
    const QString copy = QStringLiteral("bad-in.dat");
    const QString out = QStringLiteral("bad-out.dat");
    QTest::newRow("no experiments") << shortSearch(copy, out) << QStringLiteral("DELETE FROM SearchExperiment")
                                    << QStringLiteral("has no experiments");
    QTest::newRow("start model that does not compile")
        << (shortSearch(copy, out) << QStringLiteral("--start") << QStringLiteral("(0 -1 1 1 0|1 -2 1 1 0*0 9 0.5 2 0)"))
        << QString() << QStringLiteral("does not compile");
    QTest::newRow("no living cell, once a perfect score")
        << shortSearch(copy, out) << QStringLiteral("DELETE FROM Region") << QStringLiteral("has no living cell on the grid");
    QTest::newRow("start model with nan")
        << (shortSearch(copy, out) << QStringLiteral("--start") << QStringLiteral("(0 -1 nan 1 0|1 -2 1 1 0|2 -3 1 1 0|3 0 0 1 0*)"))
        << QString() << QStringLiteral("product 1's lim is \"nan\", which is not a finite number.");
    QTest::newRow("deme size of 0") << (shortSearch(copy, out) << QStringLiteral("--deme-size") << QStringLiteral("0"))
                                    << QString() << QStringLiteral("deme size of 0");
    // Here the copy is both IN and OUT, so the hash check on the copy is what proves that the
    // refusal came before any write.
    QTest::newRow("OUT equal to IN") << shortSearch(copy, copy) << QString() << QStringLiteral("never writes IN");
    // OUT is the shared dataset itself. A search that wrote to it would spoil the later tests, and
    // the hash of IN taken in badOptions() would show it.
    QTest::newRow("OUT another dataset") << shortSearch(copy, in) << QString() << QStringLiteral("another search");
    QTest::newRow("unknown option") << (shortSearch(copy, out) << QStringLiteral("--speed")) << QString()
                                    << QStringLiteral("no option \"--speed\"");
    // 2147483647 is the largest 32-bit int. It is read as a number without trouble and is refused
    // for its range, with a sentence that repeats the value.
    QTest::newRow("demes beyond memory and sense")
        << (shortSearch(copy, out) << QStringLiteral("--demes") << QStringLiteral("2147483647")) << QString()
        << QStringLiteral("The number of demes is 2147483647; give --demes from 1 to 10000.");
    QTest::newRow("0 demes, in the words of a negative count")
        << (shortSearch(copy, out) << QStringLiteral("--demes") << QStringLiteral("0")) << QString()
        << QStringLiteral("give --demes from 1 to 10000.");
    // -1 is refused while the option's text is read, so the sentence quotes what was typed instead
    // of stating a number of demes.
    QTest::newRow("a negative count of demes")
        << (shortSearch(copy, out) << QStringLiteral("--demes") << QStringLiteral("-1")) << QString()
        << QStringLiteral("--demes needs a whole number from 1 to 10000, not \"-1\".");
    QTest::newRow("a deme size beyond sorting")
        << (shortSearch(copy, out) << QStringLiteral("--deme-size") << QStringLiteral("2147483647")) << QString()
        << QStringLiteral("give --deme-size from 1 to 1000.");
    // Both values are within their own limits, but 1000 x 1000 gives 1000000 models, ten times
    // what is allowed in all.
    QTest::newRow("more models in all than memory allows")
        << (shortSearch(copy, out) << QStringLiteral("--demes") << QStringLiteral("1000") << QStringLiteral("--deme-size")
                                   << QStringLiteral("1000"))
        << QString() << QStringLiteral("more than 100000 models");
    // The damage text is not SQL here; badOptions() recognises it and overwrites the page with
    // zeros.
    QTest::newRow("a damaged IN is named") << shortSearch(copy, out) << QStringLiteral("zero page 3")
                                           << QStringLiteral("\"bad-in.dat\" is damaged");
}

// Every row must end the same way: status BadUsage, one sentence on stderr, no OUT created, and
// neither dataset changed.
void TestIslandSearch::badOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, damage);
    QFETCH(QString, sentence);
    const QString copy = QStringLiteral("bad-in.dat");
    // QFile::copy does not overwrite, so a copy left by the previous row has to go first, and with
    // it that row's damage.
    QFile::remove(copy);
    QFile::remove(QStringLiteral("bad-out.dat"));
    QVERIFY(QFile::copy(in, copy));
    if (damage == QLatin1String("zero page 3"))
        QVERIFY(zeroPage(copy, 3));
    else if (!damage.isEmpty())
        QVERIFY(CliFixture::damage(copy, {damage}));
    // Taken after the damage, so the hashes describe the files exactly as the search finds them.
    const QByteArray inHash = CliFixture::fileHash(in);
    const QByteArray copyHash = CliFixture::fileHash(copy);

    const SearchOutcome outcome = runSearch(arguments);
    QCOMPARE(outcome.status, int(SearchCommand::BadUsage));
    QVERIFY2(outcome.err.contains(sentence), qPrintable(outcome.err));
    // One newline and a full stop at the end are how the test recognises a single whole sentence.
    QCOMPARE(outcome.err.count(QLatin1Char('\n')), 1);
    QVERIFY(outcome.err.trimmed().endsWith(QLatin1Char('.')));
    QVERIFY(!QFile::exists(QStringLiteral("bad-out.dat")));
    QCOMPARE(CliFixture::fileHash(copy), copyHash);
    QCOMPARE(CliFixture::fileHash(in), inHash);
}

// A resume reads OUT as the rows the search needs and checks them first:
// every case ends with status 2 and one sentence naming the faulty file,
// and neither file changes.
void TestIslandSearch::resumeRefusesWhatItCannotTrust_data()
{
    QTest::addColumn<QString>("outDamage"); // SQL on the copy of OUT, or "zero page N", or "locked"
    QTest::addColumn<QString>("inDamage");  // SQL on the copy of IN
    QTest::addColumn<QString>("sentence");
    // The newest generation is the one with the highest id. In the reference that is the last of
    // the second deme, which the expected sentence calls generation 2 of deme 2: generations count
    // from 0 and demes from 1.
    const QString lastMembers = QStringLiteral("DELETE FROM GenerationIndividual WHERE Generation = (SELECT MAX(Id) FROM Generation)");
    // A subquery in parentheses, to be put after "WHERE Id =": the individual named by the last
    // member row.
    const QString lastMember = QStringLiteral("(SELECT Individual FROM GenerationIndividual ORDER BY Id DESC LIMIT 1)");
    QTest::newRow("a generation whose member rows are gone")
        << lastMembers << QString() << QStringLiteral("\"resume-out.dat\" is damaged (generation 2 of deme 2 holds 0 members)");
    QTest::newRow("one member row gone")
        << QStringLiteral("DELETE FROM GenerationIndividual WHERE Id = (SELECT MAX(Id) FROM GenerationIndividual)") << QString()
        << QStringLiteral("are not those it was written with");
    // Half an error is still a plausible number and the row count is right, so this can be noticed
    // only by comparing the rows with something recorded when they were written.
    QTest::newRow("a member's error edited")
        << (QStringLiteral("UPDATE Individual SET Error = Error / 2 WHERE Id = ") + lastMember) << QString()
        << QStringLiteral("are not those it was written with");
    QTest::newRow("a member's model cut short")
        << (QStringLiteral("UPDATE Individual SET Model = '(0 -1 0' WHERE Id = ") + lastMember) << QString()
        << QStringLiteral("holds no model a search makes");
    // Individual 1 holds the best. The expected sentence sets the stored error against the one the
    // model evaluates to, so the refusal depends on evaluating the best again.
    QTest::newRow("the best's error edited to 0")
        << QStringLiteral("UPDATE Individual SET Error = 0 WHERE Id = 1") << QString()
        << QStringLiteral("gives its best model the error 0, which evaluates to");
    QTest::newRow("a zeroed page") << QStringLiteral("zero page 5") << QString()
                                   << QStringLiteral("\"resume-out.dat\" is damaged (it fails SQLite's integrity check)");
    QTest::newRow("another search writing OUT") << QStringLiteral("locked") << QString()
                                                << QStringLiteral("\"resume-out.dat\" is being written by another search (process");
    // OUT is intact in this case and the next. It is IN that no longer matches what OUT was
    // computed from, so the sentence names IN.
    QTest::newRow("IN with other simulation parameters")
        << QString() << QStringLiteral("UPDATE SimParams SET PostManNumSteps = PostManNumSteps + 1")
        << QStringLiteral("The dataset \"resume-in.dat\" has other experiments or simulation parameters");
    QTest::newRow("IN with an experiment less")
        << QString() << QStringLiteral("DELETE FROM SearchExperiment WHERE Id = (SELECT MAX(Id) FROM SearchExperiment)")
        << QStringLiteral("The dataset \"resume-in.dat\" has other experiments or simulation parameters");
}

// Works on copies of IN and of the finished reference, damages one of them or locks OUT, and then
// asks for the search to go on.
void TestIslandSearch::resumeRefusesWhatItCannotTrust()
{
    QFETCH(QString, outDamage);
    QFETCH(QString, inDamage);
    QFETCH(QString, sentence);
    const QString inCopy = QStringLiteral("resume-in.dat");
    const QString out = QStringLiteral("resume-out.dat");
    QFile::remove(inCopy);
    QFile::remove(out);
    QVERIFY(QFile::copy(in, inCopy));
    QVERIFY(QFile::copy(reference, out));
    // A copy made by QFile takes over the permissions of its source, so the owner's write
    // permission is added before the file is damaged.
    QFile(out).setPermissions(QFile(out).permissions() | QFileDevice::WriteOwner);
    if (!inDamage.isEmpty())
        QVERIFY(CliFixture::damage(inCopy, {inDamage}));
    // Declared outside the branches so that in the locked case the lock is still held while the
    // search runs.
    std::unique_ptr<QLockFile> lock;
    if (outDamage == QLatin1String("locked")) {
        lock = std::make_unique<QLockFile>(out + QStringLiteral(".lock"));
        // A timeout of 0 means no waiting: the lock must be free at this point, or the case would
        // test somebody else's lock.
        QVERIFY(lock->tryLock(0));
    } else if (outDamage.startsWith(QLatin1String("zero page "))) {
        // Takes the number after the last space: "zero page 5" gives 5.
        QVERIFY(zeroPage(out, outDamage.section(QLatin1Char(' '), -1).toInt()));
    } else if (!outDamage.isEmpty()) {
        QVERIFY(CliFixture::damage(out, {outDamage}));
    }
    // As in badOptions(), the hashes follow the damage; the damaged state is what must be left
    // alone.
    const QByteArray outHash = CliFixture::fileHash(out);
    const QByteArray inHash = CliFixture::fileHash(inCopy);
    QStringList arguments = shortSearch(inCopy, out);
    // The reference already holds 3 generations. Asking for 4 leaves work to do, so a search that
    // accepted OUT would have to write to it.
    arguments[arguments.indexOf(QStringLiteral("--generations")) + 1] = QStringLiteral("4");
    const SearchOutcome outcome = runSearch(arguments);
    QCOMPARE(outcome.status, int(SearchCommand::BadUsage));
    QVERIFY2(outcome.err.contains(sentence), qPrintable(outcome.err));
    QCOMPARE(outcome.err.count(QLatin1Char('\n')), 1);
    QVERIFY(outcome.err.trimmed().endsWith(QLatin1Char('.')));
    QCOMPARE(CliFixture::fileHash(out), outHash);
    QCOMPARE(CliFixture::fileHash(inCopy), inHash);
    // The refused run leaves no lock of its own behind.
    lock.reset();
    // In the locked case the file belonged to the test. reset() has just released that lock, and
    // QLockFile removes its file on unlocking, so one found now would come from the refused run.
    QVERIFY(!QFile::exists(out + QStringLiteral(".lock")));
}

// What a kill can leave before generation 0 is in OUT: the same command
// again starts afresh and ends with the rows of an uninterrupted run.
void TestIslandSearch::resumeStartsAfreshFromWhatAKillLeft_data()
{
    QTest::addColumn<QString>("leftover");
    QTest::newRow("an empty OUT") << QStringLiteral("empty");
    QTest::newRow("an OUT without generations") << QStringLiteral("no generations");
    QTest::newRow("a stale lock of a dead process") << QStringLiteral("stale lock");
}

void TestIslandSearch::resumeStartsAfreshFromWhatAKillLeft()
{
    QFETCH(QString, leftover);
    const QString out = QStringLiteral("leftover.dat");
    QFile::remove(out);
    QFile::remove(out + QStringLiteral(".lock"));
    if (leftover == QLatin1String("empty")) {
        // Opening for writing creates the file with no bytes in it, and it is closed again at the
        // end of this branch.
        QFile file(out);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (leftover == QLatin1String("no generations")) {
        QVERIFY(QFile::copy(reference, out));
        QFile(out).setPermissions(QFile(out).permissions() | QFileDevice::WriteOwner);
        // The search, its demes and its individuals stay in OUT. The rows must still equal the
        // reference at the end, ids included, so these leftovers may neither be doubled nor shift
        // the numbering.
        QVERIFY(CliFixture::damage(out, {QStringLiteral("DELETE FROM GenerationIndividual"), QStringLiteral("DELETE FROM Generation")}));
    } else {
        // A lock file naming a process that has ended.
        QProcess done;
        // A short run of the real program supplies a process id that did exist and is no longer in
        // use by it.
        done.start(QStringLiteral(VERMALIA_SEARCH_EXECUTABLE), {QStringLiteral("--help")});
        QVERIFY(done.waitForStarted(60000));
        // Read while the process is running, because QProcess gives 0 once it has ended.
        const qint64 pid = done.processId();
        QVERIFY(done.waitForFinished(60000));
        QFile lock(out + QStringLiteral(".lock"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // The layout QLockFile writes: process id, application name and host name, one to a line.
        // The host name has to be this machine's, since a process id can be checked only on the
        // machine it belongs to.
        lock.write(QByteArray::number(pid) + "\nvermalia-search\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    const SearchOutcome outcome = runSearch(shortSearch(in, out));
    QCOMPARE(outcome.status, 0);
    QCOMPARE(searchRows(out), referenceRows);
    // The stale lock was taken over and then released like one the run had made itself.
    QVERIFY(!QFile::exists(out + QStringLiteral(".lock")));
}

void TestIslandSearch::resumeSaysThatStartIsIgnored()
{
    const QString out = QStringLiteral("restarted.dat");
    QFile::remove(out);
    QStringList first = shortSearch(in, out);
    // Stops one generation short of the reference, so the second command has exactly one left to
    // compute.
    first[first.indexOf(QStringLiteral("--generations")) + 1] = QStringLiteral("2");
    QCOMPARE(runSearch(first).status, 0);
    const SearchOutcome resumed = runSearch(shortSearch(in, out) << QStringLiteral("--start") << settlingModelText());
    QCOMPARE(resumed.status, 0);
    QCOMPARE(resumed.err.count(QLatin1Char('\n')), 1);
    // Two generations were stored, 0 and 1, so the search goes on after generation 1.
    QVERIFY2(resumed.err.contains(QStringLiteral("after generation 1: --start is ignored")), qPrintable(resumed.err));
    // The rows of a search without --start: the option was not just reported as ignored, it had no
    // effect on the result.
    QCOMPARE(searchRows(out), referenceRows);
}

void TestIslandSearch::jsonLinesCarryTimeReproducedAndBest()
{
    const QString out = QStringLiteral("json.dat");
    QFile::remove(out);
    const SearchOutcome outcome = runSearch(shortSearch(in, out) << QStringLiteral("--json"));
    QCOMPARE(outcome.status, 0);
    const QStringList lines = outcome.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line for each generation and nothing else on stdout.
    QCOMPARE(lines.size(), 3);
    DB db;
    QCOMPARE(db.open(out), int(DB::Opened));
    for (const QString& text : lines) {
        const QJsonObject line = QJsonDocument::fromJson(text.toUtf8()).object();
        // The key itself is the failure message, so a missing one is named in the log.
        for (const char* key : {"generation", "generations", "bestError", "bestComplexity", "evaluations", "seconds",
                                "evaluationsPerSecond", "processes", "time", "reproduced", "bestId"})
            QVERIFY2(line.contains(QLatin1String(key)), key);
        const QDateTime time = QDateTime::fromString(line[QStringLiteral("time")].toString(), Qt::ISODate);
        QVERIFY(time.isValid());
        QCOMPARE(time.timeSpec(), Qt::UTC);
        // An hour either way leaves room for a slow run and still catches a clock time that is
        // plainly wrong.
        QVERIFY(qAbs(time.secsTo(QDateTime::currentDateTimeUtc())) < 3600);
        QVERIFY(line[QStringLiteral("reproduced")].toInt() >= 0);
        QVERIFY(line[QStringLiteral("reproduced")].toInt() <= line[QStringLiteral("experiments")].toInt());
        // IN has no validation experiments: no validation keys.
        QVERIFY(!line.contains(QStringLiteral("validationError")));
        QVERIFY(!line.contains(QStringLiteral("validationReproduced")));
    }
    // The last line's best is Individual 1 of OUT.
    const QJsonObject last = QJsonDocument::fromJson(lines.last().toUtf8()).object();
    // bestId names the individual that was evaluated, not row 1, which repeats it; Parent1 of row
    // 1 leads back to it.
    QCOMPARE(last[QStringLiteral("bestId")].toInt(), scalar(&db, QStringLiteral("SELECT Parent1 FROM Individual WHERE Id = 1")).toInt());
    QCOMPARE(last[QStringLiteral("bestError")].toDouble(), scalar(&db, QStringLiteral("SELECT Error FROM Individual WHERE Id = 1")).toDouble());
}

// Runs the same search from two datasets that differ only in the added validation search, then
// recomputes the validation figures from OUT and compares them with the JSON lines and with
// --status.
void TestIslandSearch::validationOfTheBestInJsonAndStatus()
{
    // IN with search 2 naming two of its experiments.
    const QString validated = QStringLiteral("validated-in.dat");
    QFile::remove(validated);
    QVERIFY(QFile::copy(in, validated));
    QFile(validated).setPermissions(QFile(validated).permissions() | QFileDevice::WriteOwner);
    QVERIFY(CliFixture::addValidationSearch(validated, {2, 3}));
    // The JSON lines of the short search from IN into OUT, on two threads.
    const auto jsonLines = [](const QString& from, const QString& into) {
        // With an old file in place the search would resume it and print fewer lines, or none.
        QFile::remove(into);
        const SearchOutcome outcome = runSearch(shortSearch(from, into) << QStringLiteral("--json")
                                                                        << QStringLiteral("--threads")
                                                                        << QStringLiteral("2"));
        // A failed run gives an empty list, which the size checks below turn into a test failure.
        return outcome.status == 0 ? outcome.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
    };
    const QString out = QStringLiteral("validated-out.dat");
    const QStringList lines = jsonLines(validated, out);
    const QStringList plainLines = jsonLines(in, QStringLiteral("unvalidated-out.dat"));

    // The search selects on search 1 alone: the same individuals as without
    // search 2, and every line as without it but for the validation keys.
    const auto individuals = [](const QStringList& rows) {
        // Rows begin with the name of their table. The ^ matters: "GenerationIndividual:" also
        // contains "Individual:".
        return rows.filter(QRegularExpression(QStringLiteral("^Individual:")));
    };
    QCOMPARE(individuals(searchRows(out)), individuals(referenceRows));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(plainLines.size(), 3);
    for (int g = 0; g < 3; ++g) {
        QJsonObject shown = QJsonDocument::fromJson(lines[g].toUtf8()).object();
        QJsonObject without = QJsonDocument::fromJson(plainLines[g].toUtf8()).object();
        // Measured values differ from run to run even when the search is the same, so they are
        // taken out of both lines.
        for (const char* measured : {"seconds", "evaluationsPerSecond", "time"}) {
            shown.remove(QLatin1String(measured));
            without.remove(QLatin1String(measured));
        }
        // take() removes the key and returns its value. A missing key gives an undefined value,
        // which is not a double, so this one step checks the key and leaves the rest ready for
        // comparison.
        for (const char* added : {"validationError", "validationReproduced", "validationExperiments"})
            QVERIFY(shown.take(QLatin1String(added)).isDouble());
        // Whatever remains must be equal, so any further effect of the validation search on the
        // output would show here.
        QCOMPARE(shown, without);
    }

    // Each line's validation is that of its best individual on search 2.
    DB db;
    db.setReadOnly(true);
    QCOMPARE(db.open(out), int(DB::Opened));
    TypeCatalogue::reload(&db);
    const std::unique_ptr<Search> validation = ValidationSearch::load(&db);
    QVERIFY(validation);
    // The evaluator works on the validation search, so that object is declared first and outlives
    // it.
    Evaluator evaluator(validation.get());
    // Declared outside the loop because the --status checks below need the last line after the
    // loop has ended.
    QJsonObject line;
    for (const QString& text : lines) {
        line = QJsonDocument::fromJson(text.toUtf8()).object();
        QCOMPARE(line[QStringLiteral("validationExperiments")].toInt(), 2);
        const Individual best(line[QStringLiteral("bestId")].toInt(), &db);
        QVERIFY(best.model());
        QList<EvaluationTerm> terms;
        // With infinity as the limit no sum can exceed it, so the evaluation is not cut short and
        // terms covers both experiments.
        const double sum = evaluator.calcError(*best.model(), std::numeric_limits<double>::infinity(), &terms);
        // The raw sum is brought onto the scale of the reported errors before it is compared.
        QCOMPARE(line[QStringLiteral("validationError")].toDouble(),
                 Evaluator::boundedError(sum, Evaluator::defaultMaxError));
        int reproduced = 0;
        int experiments = 0;
        IslandSearch::countReproduced(terms, &reproduced, &experiments);
        QCOMPARE(experiments, 2);
        QCOMPARE(line[QStringLiteral("validationReproduced")].toInt(), reproduced);
    }

    // --status prints the last best's validation after its reproduced count.
    const SearchOutcome status = runSearch({QStringLiteral("--status"), out});
    QCOMPARE(status.status, 0);
    const QStringList printed = status.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Checked before the lines are indexed: the seventh, printed[6], must exist.
    QVERIFY2(printed.size() >= 7, qPrintable(status.out));
    // Nine significant digits, the form in which --status prints errors.
    QCOMPARE(printed[4], QStringLiteral("validation error: %1").arg(line[QStringLiteral("validationError")].toDouble(), 0, 'g', 9));
    QCOMPARE(printed[5], QStringLiteral("validation reproduced: %1 of 2 experiments")
                             .arg(line[QStringLiteral("validationReproduced")].toInt()));
    QCOMPARE(printed[6], QStringLiteral("front (error, complexity, id):"));
}

void TestIslandSearch::plainProgressLinesWithoutATerminal()
{
    const QString out = QStringLiteral("plain.dat");
    QFile::remove(out);
    QString printed;
    QString logged;
    QTextStream outStream(&printed);
    QTextStream errStream(&logged);
    Cluster single;
    // Calls the command directly, because runSearch() has no parameter for the last argument,
    // which is true here.
    QCOMPARE(SearchCommand::run(shortSearch(in, out), &single, outStream, errStream, nullptr, false, true), 0);
    // The stream may still hold text in its buffer; only after the flush does logged contain all
    // of it.
    errStream.flush();
    const QStringList lines = logged.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    for (int g = 0; g < 3; ++g) {
        // Generations count from 0, so a search of 3 runs from "0/2" to "2/2".
        QVERIFY2(lines[g].contains(QStringLiteral(" generation %1/2: best error ").arg(g)), qPrintable(lines[g]));
        QVERIFY2(lines[g].contains(QStringLiteral("experiments reproduced")), qPrintable(lines[g]));
        // A carriage return would rewrite the current line, which makes sense on a terminal but
        // not in a log.
        QVERIFY(!lines[g].contains(QLatin1Char('\r')));
    }
}

// The program prints its help and nothing of Qt's (XDG_RUNTIME_DIR notes),
// and fails with a sentence when stdout cannot take what it prints.
void TestIslandSearch::helpIsQuietAndStdoutIsChecked()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const QString lsan = environment.value(QStringLiteral("LSAN_OPTIONS"));
    // A build with the leak sanitizer may report its suppressions on stderr, which has to stay
    // empty here. The setting is joined with a colon, so options already in the environment stay
    // in force.
    environment.insert(QStringLiteral("LSAN_OPTIONS"),
                       lsan.isEmpty() ? QStringLiteral("print_suppressions=0") : lsan + QStringLiteral(":print_suppressions=0"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VERMALIA_SEARCH_EXECUTABLE), {QStringLiteral("--help")});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), QString());
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), SearchCommand::usage());
    // Writing to /dev/full always fails as if the disk were full. It does not exist on every
    // system, and without it the second half is skipped after the help has been checked.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("this system has no /dev/full");
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(QStringLiteral(VERMALIA_SEARCH_EXECUTABLE), {QStringLiteral("--status"), reference});
    QVERIFY(process.waitForFinished(120000));
    // A failed write ends with 1, apart from the status for bad usage, although the arguments and
    // the dataset are in order.
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), QStringLiteral("vermalia-search: The output could not be written.\n"));
}

// vermalia-cli info on an OUT ends with the population's error/complexity
// front: rising error, falling complexity, the best model first.
void TestIslandSearch::infoListsTheFront()
{
    const CliOutcome outcome = runCli({QStringLiteral("info"), reference});
    QCOMPARE(outcome.status, 0);
    const QStringList lines = outcome.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    int start = -1;
    for (int k = 0; k < lines.size(); ++k) {
        if (lines[k].startsWith(QLatin1String("front (error, complexity, individual): ")))
            start = k;
    }
    QVERIFY2(start >= 0, qPrintable(outcome.out));
    // The heading ends with the number of models on the front.
    const int size = lines[start].section(QLatin1Char(' '), -1).toInt();
    QVERIFY(size >= 1);
    // Nothing may follow the front, so the heading and its count fix the total number of lines.
    QCOMPARE(lines.size(), start + 1 + size);
    // Starting values that the first model passes whatever its figures: errors are not negative,
    // and no int is above the maximum.
    double lastError = -1.0;
    int lastComplexity = std::numeric_limits<int>::max();
    for (int k = start + 1; k < lines.size(); ++k) {
        const QStringList fields = lines[k].trimmed().split(QLatin1Char('\t'));
        QCOMPARE(fields.size(), 3);
        QVERIFY(fields[0].toDouble() >= lastError && fields[1].toInt() <= lastComplexity);
        lastError = fields[0].toDouble();
        lastComplexity = fields[1].toInt();
    }
    DB db;
    db.setReadOnly(true);
    QCOMPARE(db.open(reference), int(DB::Opened));
    // The listing shows the error rounded to nine digits, so the stored value is rounded the same
    // way before the two are compared.
    QCOMPARE(lines[start + 1].trimmed().split(QLatin1Char('\t')).first().toDouble(),
             QString::number(Individual(1, &db).error(), 'g', 9).toDouble());
}

void TestIslandSearch::statusPrintsWhatOutHolds()
{
    const SearchOutcome status = runSearch({QStringLiteral("--status"), reference});
    QCOMPARE(status.status, 0);
    DB db;
    db.setReadOnly(true);
    QCOMPARE(db.open(reference), int(DB::Opened));
    const QStringList lines = status.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(lines.size() >= 6, qPrintable(status.out));
    // Generation 2 is the last of three, counted from 0.
    QVERIFY2(lines[0].contains(QStringLiteral(": generation 2 of a search of 2 demes x 4 (seed 7, exact evaluation)")),
             qPrintable(lines[0]));
    // Row 1 repeats the best and was not an evaluation of its own, so it is taken off the count of
    // individuals.
    QCOMPARE(lines[1], QStringLiteral("evaluations: %1").arg(count(&db, QStringLiteral("Individual")) - 1));
    const double bestError = scalar(&db, QStringLiteral("SELECT Error FROM Individual WHERE Id = 1")).toDouble();
    const int bestId = scalar(&db, QStringLiteral("SELECT Parent1 FROM Individual WHERE Id = 1")).toInt();
    QVERIFY2(lines[2].startsWith(QStringLiteral("best error: %1 (").arg(bestError, 0, 'g', 9)), qPrintable(lines[2]));
    QVERIFY2(lines[2].endsWith(QStringLiteral("individual %1)").arg(bestId)), qPrintable(lines[2]));
    QVERIFY2(lines[3].startsWith(QStringLiteral("reproduced: ")) && lines[3].endsWith(QStringLiteral(" of 4 experiments")),
             qPrintable(lines[3]));
    QCOMPARE(lines[4], QStringLiteral("front (error, complexity, id):"));
    // The front starts with the best model.
    QVERIFY2(lines[5].trimmed().endsWith(QStringLiteral("  %1").arg(bestId)), qPrintable(lines[5]));

    const SearchOutcome missing = runSearch({QStringLiteral("--status"), QStringLiteral("nowhere.dat")});
    QCOMPARE(missing.status, int(SearchCommand::BadUsage));
    QCOMPARE(missing.err.count(QLatin1Char('\n')), 1);
    // The file is a valid dataset, but no island search wrote it, so there is no status to print.
    const SearchOutcome notSearched = runSearch({QStringLiteral("--status"), in});
    QCOMPARE(notSearched.status, int(SearchCommand::BadUsage));
}

namespace {

// One member row joined with its individual, holding just what the checks on ranks and crowding
// need.
struct Stored
{
    int id;
    double error;
    int complexity;
    int rank;
    double crowding;
};

// The members of every generation, from OUT's rows.
QMap<int, QVector<Stored>> generations(DB* db)
{
    // The key is the id of a row in Generation, which belongs to one deme. Two demes with 6
    // generations therefore give 12 entries, each holding a single deme's members.
    QMap<int, QVector<Stored>> result;
    const std::unique_ptr<QSqlQuery> query(db->exec(QStringLiteral(
        "SELECT g.Generation, i.Id, i.Error, i.Complexity, g.Rank, g.CrowdDist FROM GenerationIndividual g "
        "JOIN Individual i ON i.Id = g.Individual ORDER BY g.Id")));
    while (query->next())
        result[query->value(0).toInt()].append({query->value(1).toInt(), query->value(2).toDouble(),
                                                query->value(3).toInt(), query->value(4).toInt(),
                                                query->value(5).toDouble()});
    return result;
}

// The rule is written out here instead of calling DemeSelection, so the stored ranks are checked
// against a second statement of it. In fast mode 0.3 and 0.3 - 1e-12 tie, and the lower complexity
// decides.
bool dominates(const Stored& a, const Stored& b, bool fast)
{
    const bool tie = a.error == b.error
                     || (fast && std::abs(a.error - b.error) <= 1e-9 * std::max(std::abs(a.error), std::abs(b.error)));
    // A higher error outside the tolerance rules domination out, however simple a is.
    if (!tie && a.error > b.error)
        return false;
    // With a truly lower error, equal complexity is enough. In a tie the complexity must be
    // strictly lower, so two members with equal figures do not dominate each other.
    return a.complexity <= b.complexity && (!tie || a.complexity < b.complexity);
}

// An island search run in-process, with or without bounds on the evaluations.
int searchWith(const QString& in, const QString& out, quint32 seed, int generations, bool earlyStop,
               int restartAfter = 15, QVector<GenerationReport>* reports = nullptr)
{
    // OUT is not removed here. A caller that passes an existing file gets a resumed search, and
    // generations is then the total to reach, not a number to add.
    SearchOptions options;
    options.in = in;
    options.out = out;
    options.hasSeed = true;
    options.seed = seed;
    options.demes = 2;
    options.demeSize = 4;
    options.migrationPeriod = 3;
    options.generations = generations;
    options.threads = 2;
    options.earlyStop = earlyStop;
    options.restartAfter = restartAfter;
    Cluster single;
    IslandSearch search(options, &single);
    // prepare() has to succeed before run(). The -1 reaches the callers as a value different from
    // Finished, and their comparison fails.
    if (search.prepare() != IslandSearch::Finished)
        return -1;
    return int(search.run([&](const GenerationReport& report) {
        if (reports)
            reports->append(report);
    }, nullptr));
}

} // namespace

// Rank is the front number inside the deme's generation (1: no member
// dominates it), each member of a later front is dominated by one of the
// front before, a front's members do not dominate each other, and the
// crowding distance is finite, 1e9 at the ends of a front.
void TestIslandSearch::ranksAreFrontsAndCrowdingIsFinite_data()
{
    QTest::addColumn<bool>("fast");
    QTest::newRow("exact errors") << false;
    QTest::newRow("fast errors, ties within 1e-9") << true;
}

void TestIslandSearch::ranksAreFrontsAndCrowdingIsFinite()
{
    QFETCH(bool, fast);
    const QString out = QStringLiteral("ranked.dat");
    QFile::remove(out);
    QStringList arguments = shortSearch(in, out);
    arguments[arguments.indexOf(QStringLiteral("--generations")) + 1] = QStringLiteral("6");
    if (fast)
        arguments << QStringLiteral("--fast");
    QCOMPARE(runSearch(arguments).status, 0);
    DB db;
    QCOMPARE(db.open(out), int(DB::Opened));
    const QMap<int, QVector<Stored>> all = generations(&db);
    // 2 demes x 6 generations.
    QCOMPARE(all.size(), 12);
    int laterFronts = 0;
    for (const QVector<Stored>& members : all) {
        for (const Stored& m : members) {
            QVERIFY(m.rank >= 1);
            QVERIFY(std::isfinite(m.crowding) && m.crowding >= 0 && m.crowding <= 1e9);
            // The first front needs no dominator; a member of a later one has to find its own
            // among the others.
            bool dominatedByFrontBefore = m.rank == 1;
            for (const Stored& other : members) {
                // Members two or more fronts ahead are left out. They may well dominate m, but
                // that says nothing about whether its rank is exactly one more than the front
                // before.
                if (other.rank < m.rank - 1 || other.id == m.id)
                    continue;
                if (other.rank == m.rank - 1 && dominates(other, m, fast))
                    dominatedByFrontBefore = true;
                // A member of the same front or a later one that dominated m would mean that m was
                // ranked too early.
                if (other.rank >= m.rank)
                    QVERIFY2(!dominates(other, m, fast), qPrintable(QStringLiteral("%1 over %2").arg(other.id).arg(m.id)));
            }
            QVERIFY2(dominatedByFrontBefore, qPrintable(QString::number(m.id)));
            laterFronts += m.rank > 1;
        }
        // The lowest error of the deme is on the first front, at one of its ends.
        const Stored lowest = *std::min_element(members.begin(), members.end(), [](const Stored& a, const Stored& b) {
            return a.error != b.error ? a.error < b.error : a.complexity < b.complexity;
        });
        // Exact mode only: in fast mode the lowest error can tie with a slightly higher one of
        // lower complexity and so be dominated.
        if (!fast) {
            QCOMPARE(lowest.rank, 1);
            QCOMPARE(lowest.crowding, 1e9);
        }
    }
    // If every member had rank 1, the checks on later fronts would have had nothing to look at.
    QVERIFY(laterFronts > 0);
}

// A deme whose best has not improved for the given number of generations
// keeps its best and breeds mutants of it only; the restarts depend on the
// stored generations alone, so a resumed run restarts as an uninterrupted one.
void TestIslandSearch::stagnantDemesRestartFromTheirBest()
{
    const QString whole = QStringLiteral("restart-whole.dat");
    const QString resumed = QStringLiteral("restart-resumed.dat");
    QFile::remove(whole);
    QFile::remove(resumed);
    QVector<GenerationReport> reports;
    // Restarts after 2 stagnant generations instead of the helper's usual 15, so that some happen
    // within 14 generations.
    QCOMPARE(searchWith(in, whole, 7, 14, true, 2, &reports), int(IslandSearch::Finished));
    QCOMPARE(reports.size(), 14);
    int restarts = 0;
    DB db;
    QCOMPARE(db.open(whole), int(DB::Opened));
    for (const GenerationReport& report : reports) {
        // The demes are named by position from 0, which is why d serves as the OFFSET in the query
        // and is printed as d + 1.
        for (const int d : report.restarted) {
            ++restarts;
            QCOMPARE(report.notes.size(), report.restarted.size());
            QVERIFY2(report.notes.first().contains(QStringLiteral("had not improved for 2 generations")),
                     qPrintable(report.notes.first()));
            // The restarted generation: the deme's best and children of it.
            const std::unique_ptr<QSqlQuery> query(db.exec(QStringLiteral(
                "SELECT i.Id, i.Parent1 FROM GenerationIndividual m JOIN Individual i ON i.Id = m.Individual "
                "JOIN Generation g ON g.Id = m.Generation WHERE g.Ind = %1 AND g.Deme = (SELECT Id FROM Deme ORDER BY Id "
                "LIMIT 1 OFFSET %2)").arg(report.generation).arg(d)));
            // Holds the members' ids, so that a parent can be looked up among the members of the
            // same generation.
            QSet<int> ids;
            QList<int> parents;
            while (query->next()) {
                ids.insert(query->value(0).toInt());
                parents.append(query->value(1).toInt());
            }
            QVERIFY(!ids.isEmpty());
            // Counts the members whose first parent is itself in this generation. The best's own
            // parent is not, so 4 members give 3, and 2 or 3 where a migrant may have come in.
            int fromOne = 0;
            for (const int parent : parents)
                fromOne += ids.contains(parent) ? 1 : 0;
            // Besides the best, a migrant in a generation of migration (every third).
            const int migrants = report.generation % 3 == 0 ? 1 : 0;
            QVERIFY2(fromOne >= parents.size() - 1 - migrants && fromOne <= parents.size() - 1,
                     qPrintable(QStringLiteral("generation %1, deme %2").arg(report.generation).arg(d + 1)));
        }
    }
    // Without a restart the checks in the loop would not have run at all.
    QVERIFY(restarts > 0);
    // Resumed at generations 5 and 10, where some children step around the first front.
    QCOMPARE(searchWith(in, resumed, 7, 5, true, 2), int(IslandSearch::Finished));
    // The third argument from the end of the list is a total: this call adds generations 5 to 9,
    // and the next adds 10 to 13.
    QCOMPARE(searchWith(in, resumed, 7, 10, true, 2), int(IslandSearch::Finished));
    QCOMPARE(searchWith(in, resumed, 7, 14, true, 2), int(IslandSearch::Finished));
    // Equal rows mean that the count of stagnant generations survived both interruptions; starting
    // it again from zero would move the restarts.
    QCOMPARE(searchRows(resumed), searchRows(whole));
}

// A child evaluated up to its bound only is never one that selection would
// keep: with and without bounds the kept populations, their ranks and the
// best are the same, and the stopped children are stored with error 1000.
void TestIslandSearch::boundsKeepThePopulationOfAFullEvaluation_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("generations");
    // The u suffix is needed: QtTest checks that a value has the type of its column, and a plain 7
    // is an int, not a quint32.
    QTest::newRow("seed 7, 12 generations") << 7u << 12;
    QTest::newRow("seed 11, 12 generations") << 11u << 12;
}

void TestIslandSearch::boundsKeepThePopulationOfAFullEvaluation()
{
    QFETCH(quint32, seed);
    QFETCH(int, generations);
    const QString bounded = QStringLiteral("bounded.dat");
    const QString full = QStringLiteral("full.dat");
    QFile::remove(bounded);
    QFile::remove(full);
    // The two runs share the seed and all options except the early stop, so any difference between
    // them comes from the bounds.
    QCOMPARE(searchWith(in, bounded, seed, generations, true), int(IslandSearch::Finished));
    QCOMPARE(searchWith(in, full, seed, generations, false), int(IslandSearch::Finished));
    // Joins each member into one text. %.17g writes a double with enough digits to tell it from
    // its neighbours, so even a difference in the last bit shows.
    const QString members = QStringLiteral(
        "SELECT g.Id || '|' || g.Generation || '|' || g.Rank || '|' || printf('%.17g', g.CrowdDist) || '|' || i.Model "
        "|| '|' || printf('%.17g', i.Error) FROM GenerationIndividual g JOIN Individual i ON i.Id = g.Individual ORDER BY g.Id");
    const QString shown = QStringLiteral("SELECT Model || '|' || printf('%.17g', Error) || '|' || Parent1 FROM Individual WHERE Id = 1");
    DB a;
    DB b;
    QCOMPARE(a.open(bounded), int(DB::Opened));
    QCOMPARE(b.open(full), int(DB::Opened));
    auto rows = [](DB* db, const QString& select) {
        QStringList result;
        const std::unique_ptr<QSqlQuery> query(db->exec(select));
        while (query->next())
            result.append(query->value(0).toString());
        return result;
    };
    QCOMPARE(rows(&a, members), rows(&b, members));
    QCOMPARE(rows(&a, shown), rows(&b, shown));
    // Two empty results would have compared as equal above.
    QVERIFY(!rows(&a, members).isEmpty());
    // Some children stopped early, and none of them is a member or the best.
    const int stopped = scalar(&a, QStringLiteral("SELECT COUNT(*) FROM Individual WHERE Error = 1000")).toInt();
    qDebug() << "stopped children:" << stopped;
    // At least one child must have been stopped, or the two runs would have been the same
    // computation and their equality would prove nothing.
    QVERIFY(stopped > 0);
    QCOMPARE(scalar(&a, QStringLiteral("SELECT COUNT(*) FROM GenerationIndividual g JOIN Individual i ON i.Id = g.Individual "
                                       "WHERE i.Error = 1000")).toInt(), 0);
    // The full run stores no error of 1000, which confirms that in the bounded run this value
    // marks the stopped children.
    QCOMPARE(scalar(&b, QStringLiteral("SELECT COUNT(*) FROM Individual WHERE Error = 1000")).toInt(), 0);
}

// Makes the application object as well as main(): a QApplication where Qt Widgets is linked, which
// the window test needs.
QTEST_MAIN(TestIslandSearch)
#include "tst_islandsearch.moc"
