/*
 * Tests the program log from two sides: inside this process, and in child processes started from
 * the same binary. main picks the role from an environment variable: if it holds a message, the
 * process logs that message and exits, otherwise it runs the Qt tests. Tests that need a fresh
 * program run go through runChildWithDataHome, which gives the child its own working directory and
 * data location, and then look at the exit code, output or files it left. The in-process tests
 * share one log and read it back through test::logLines.
 */
#include "db/LogFile.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstdio>

using namespace Vermalia;

namespace {

// A non-empty value turns the process into a child and is also the message to log. Unset and empty
// both mean a normal test run, so a child cannot be asked to log an empty message.
const char* const childModeVariable = "VERMALIA_LOGFILE_CHILD";
const QString logStart = QStringLiteral("###################### LOG START ########################");

// Matches one whole line. The message is escaped, so the # signs of logStart and other special
// characters are taken literally, and the closing $ keeps "count 3" from matching a line that ends
// in "count 30".
QRegularExpression linePattern(const QString& message)
{
    return QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}Z : ")
                              + QRegularExpression::escape(message) + QLatin1Char('$'));
}

// exitCode stays -1 if the child did not start, crashed or ran out of time, so comparing it with 0
// catches those cases too. Both texts are then empty.
struct ChildRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs this test binary as a "program run" that writes one entry in dir, with
// XDG_DATA_HOME (the root of the user's data location) set to dataHome.
ChildRun runChildWithDataHome(const QString& dir, const QString& message, const QString& dataHome)
{
    QProcess child;
    // Starts from the parent's environment so that the child keeps settings such as library paths;
    // only two variables are replaced.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(childModeVariable), message);
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(dir);
    // The message travels in the environment, not as an argument, because main hands its arguments
    // to QTest.
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    ChildRun run;
    // waitForFinished also returns false when the process could not be started. The untouched run
    // is returned then, with exit code -1.
    if (!child.waitForFinished(30000) || child.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = child.exitCode();
    run.out = QString::fromUtf8(child.readAllStandardOutput());
    run.err = QString::fromUtf8(child.readAllStandardError());
    return run;
}

// Runs this test binary as a "program run" that writes one entry in dir; a
// log that falls back to the data location stays inside dir.
int runChild(const QString& dir, const QString& message)
{
    return runChildWithDataHome(dir, message, dir + QStringLiteral("/data")).exitCode;
}

// Logs 200 pieces, each as a statement of its own. The thread's number is part of the text, so the
// pieces of two writers can be told apart.
class PieceWriter : public QThread
{
public:
    explicit PieceWriter(int number_) : number(number_) {}
    void run() override
    {
        for (int i = 0; i < 200; ++i)
            log() << QStringLiteral("piece-%1-%2").arg(number).arg(i) << Qt::endl;
    }
    // Set before start and only read in run, so it needs no lock.
    int number;
};

} // namespace

class TestLogFile : public QObject
{
    Q_OBJECT

private slots:
    void entryLineFormat();
    void timeStampIsUtc();
    void twoRunsAppend();
    void unopenableLogIsDropped();
    void blockedWorkingDirectoryLogsElsewhere_data();
    void blockedWorkingDirectoryLogsElsewhere();
    void concurrentWritesKeepPiecesWhole();
};

// An entry built from several << parts, text or number, must come out as one line. Other tests may
// have written to the same log, so the two entries are looked up from its end.
void TestLogFile::entryLineFormat()
{
    log() << "DBElementData:endSubmit: error: " << QStringLiteral("disk full") << Qt::endl;
    log() << "count " << 3 << Qt::endl;
    const QStringList lines = test::logLines();
    // The start line plus the two entries; this also makes the index size() - 2 valid below.
    QVERIFY(lines.size() >= 3);
    QVERIFY(lines.filter(linePattern(logStart)).size() >= 1);
    QVERIFY2(linePattern(QStringLiteral("DBElementData:endSubmit: error: disk full"))
                 .match(lines[lines.size() - 2]).hasMatch(),
             qPrintable(lines[lines.size() - 2]));
    QVERIFY2(linePattern(QStringLiteral("count 3")).match(lines.last()).hasMatch(), qPrintable(lines.last()));
}

void TestLogFile::timeStampIsUtc()
{
    // The stamp has whole milliseconds, so the allowed span is widened by one on each side.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    const QString stamp = LogFile::timeStamp();
    const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);
    QVERIFY(stamp.endsWith(QStringLiteral("Z : ")));
    // 23 characters are 10 for the date, the T and 12 for the time. Without the Z the text is
    // parsed as local time, and setTimeSpec then relabels it as UTC without moving the clock.
    QDateTime parsed = QDateTime::fromString(stamp.left(23), QStringLiteral("yyyy-MM-dd'T'hh:mm:ss.zzz"));
    parsed.setTimeSpec(Qt::UTC);
    QVERIFY2(parsed >= before && parsed <= after, qPrintable(stamp));
}

// The second run must add to the file and not truncate it, so both start lines and both messages
// have to be there in order.
void TestLogFile::twoRunsAppend()
{
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("runs-XXXXXX")));
    QVERIFY(dir.isValid());
    QCOMPARE(runChild(dir.path(), QStringLiteral("first run")), 0);
    QCOMPARE(runChild(dir.path(), QStringLiteral("second run")), 0);

    QFile file(dir.filePath(QStringLiteral("out.log")));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList expected{logStart, QStringLiteral("first run"), logStart, QStringLiteral("second run")};
    // Equal sizes are checked first, so expected[i] stays in range in the loop.
    QCOMPARE(lines.size(), expected.size());
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(linePattern(expected[i]).match(lines[i]).hasMatch(), qPrintable(lines[i]));
}

void TestLogFile::unopenableLogIsDropped()
{
    // A directory named out.log cannot be opened as the log, even by root.
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("blocked-XXXXXX")));
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out.log")));
    QCOMPARE(runChild(dir.path(), QStringLiteral("dropped")), 0);
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("out.log"))).isDir());
}

void TestLogFile::blockedWorkingDirectoryLogsElsewhere_data()
{
    QTest::addColumn<bool>("dataLocationWritable");
    QTest::newRow("into the user's data location") << true;
    QTest::newRow("to the standard error output") << false;
}

// With out.log taken by a directory, the entry must go to a file below dataHome or, if that is
// blocked too, to standard error. The message "elsewhere" also makes the child print
// LogFile::path().
void TestLogFile::blockedWorkingDirectoryLogsElsewhere()
{
    QFETCH(bool, dataLocationWritable);
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("elsewhere-XXXXXX")));
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("work")));
    const QString work = dir.filePath(QStringLiteral("work"));
    QVERIFY(QDir(work).mkdir(QStringLiteral("out.log")));
    // A plain file where the data location's root should be cannot hold a directory.
    const QString dataHome = dir.filePath(QStringLiteral("data"));
    // The blocker is closed at the end of this block but the file stays, so it is in place when
    // the child starts.
    if (!dataLocationWritable) {
        QFile blocker(dataHome);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }

    const ChildRun run = runChildWithDataHome(work, QStringLiteral("elsewhere"), dataHome);
    QCOMPARE(run.exitCode, 0);
    if (dataLocationWritable) {
        // The child prints where its log went.
        const QString path = run.out.trimmed();
        // Only the two ends of the path are fixed; the directories between them are left open.
        QVERIFY2(path.startsWith(dataHome + QLatin1Char('/')) && path.endsWith(QStringLiteral("/out.log")),
                 qPrintable(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY(linePattern(logStart).match(lines.at(0)).hasMatch());
        QVERIFY2(linePattern(QStringLiteral("elsewhere")).match(lines.at(1)).hasMatch(), qPrintable(lines.at(1)));
        // An entry that reached the file must not show up on standard error as well, but other
        // output there is accepted.
        QVERIFY(run.err.isEmpty() || !run.err.contains(QStringLiteral("elsewhere")));
    } else {
        QCOMPARE(run.out.trimmed(), QString());
        // Standard error may carry other lines, so only those with the entry are counted, and
        // there must be exactly one.
        const QStringList lines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts).filter(linePattern(QStringLiteral("elsewhere")));
        QCOMPARE(lines.size(), 1);
    }
}

void TestLogFile::concurrentWritesKeepPiecesWhole()
{
    PieceWriter a(1);
    PieceWriter b(2);
    a.start();
    b.start();
    // Both threads must have ended before the log is read and before a and b are destroyed, since
    // destroying a running QThread aborts the program.
    QVERIFY(a.wait(30000));
    QVERIFY(b.wait(30000));
    // Joined into one text because the check is about unbroken pieces, not about their order.
    const QString text = test::logLines().join(QLatin1Char('\n'));
    for (int number = 1; number <= 2; ++number) {
        for (int i = 0; i < 200; ++i)
            QVERIFY(text.contains(QStringLiteral("piece-%1-%2").arg(number).arg(i)));
    }
}

int main(int argc, char** argv)
{
    const QString childMessage = qEnvironmentVariable(childModeVariable);
    if (!childMessage.isEmpty()) {
        // One program run writing one entry; the blocked case writes a second
        // one to prove that a log that could not be opened keeps working.
        QCoreApplication app(argc, argv);
        log() << childMessage << Qt::endl;
        if (childMessage == QLatin1String("dropped"))
            log() << childMessage << Qt::endl;
        // Asked for after the entry was written, when the log has already settled on its place.
        if (childMessage == QLatin1String("elsewhere"))
            std::printf("%s\n", qPrintable(LogFile::path()));
        return 0;
    }
    // runChild needs this object, because applicationFilePath depends on it.
    QCoreApplication app(argc, argv);
    TestLogFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logfile.moc"
