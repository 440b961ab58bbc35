// --version and --help of the three programs, run as a user runs them: the
// window program must answer both without a display and without a window.

#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

// Each data row starts one child process, and the test sees only what a user would: exit status,
// exit code, standard output and standard error.
class TestProgramOptions : public QObject
{
    Q_OBJECT

private slots:
    void answersAndExits_data();
    void answersAndExits();
};

void TestProgramOptions::answersAndExits_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected"); // the output's first line
    // The version and the program paths are macros that must expand to string literals, since
    // QStringLiteral accepts nothing else.
    const QString version = QStringLiteral(VERMALIA_VERSION);
    QTest::newRow("vermalia-cli --version names program and version")
        << QStringLiteral(VERMALIA_CLI_EXECUTABLE) << QStringLiteral("--version")
        << QStringLiteral("vermalia-cli ") + version;
    QTest::newRow("vermalia-search --version names program and version")
        << QStringLiteral(VERMALIA_SEARCH_EXECUTABLE) << QStringLiteral("--version")
        << QStringLiteral("vermalia-search ") + version;
#ifdef VERMALIA_WINDOW_EXECUTABLE
    // These rows exist only when the build defines the window program's path; without it the test
    // runs the two rows above alone.
    QTest::newRow("vermalia --version prints without a display")
        << QStringLiteral(VERMALIA_WINDOW_EXECUTABLE) << QStringLiteral("--version")
        << QStringLiteral("vermalia ") + version;
    QTest::newRow("vermalia --help prints without a display")
        << QStringLiteral(VERMALIA_WINDOW_EXECUTABLE) << QStringLiteral("--help")
        << QStringLiteral("Usage: vermalia [Qt options]");
    QTest::newRow("vermalia -h prints without a display")
        << QStringLiteral(VERMALIA_WINDOW_EXECUTABLE) << QStringLiteral("-h")
        << QStringLiteral("Usage: vermalia [Qt options]");
#endif
}

void TestProgramOptions::answersAndExits()
{
    QFETCH(QString, program);
    QFETCH(QString, option);
    QFETCH(QString, expected);
    // No display and no platform choice: a program that started a GUI
    // application here would abort instead of printing.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only the child's copy of the environment changes. A QT_QPA_PLATFORM=offscreen left over from
    // the caller's session would let a GUI start succeed and hide the failure this test looks for.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, {option});
    // The wait is also false when the program could not be started, so a wrong path ends here with
    // errorString() as the message. The limit is 60000 ms.
    QVERIFY2(process.waitForFinished(60000), qPrintable(process.errorString()));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // This comes before the exit code because exitCode() means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 0, qPrintable(err));
    // Section 0 to 0 is the text before the first newline, or the whole output if there is none,
    // so further help lines may change freely.
    QCOMPARE(out.section(QLatin1Char('\n'), 0, 0), expected);
    // A warning on standard error fails the row even when the exit code is 0.
    QVERIFY2(err.isEmpty(), qPrintable(err));
}

QTEST_GUILESS_MAIN(TestProgramOptions)
#include "tst_programoptions.moc"
