// Only in the ThreadSanitizer build: the suppressions applied to every test
// hide reports inside Qt's and the system's libraries, never a race in this
// project's code, even when that code runs below a Qt frame.

#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

class TestThreadSanitizer : public QObject
{
    Q_OBJECT

private slots:
    void racesInOurCodeAreReported_data();
    void racesInOurCodeAreReported();
};

void TestThreadSanitizer::racesInOurCodeAreReported_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("racy");

    QTest::newRow("race between two plain threads") << QStringLiteral("plain") << true;
    QTest::newRow("race called through QtCore") << QStringLiteral("through-qt") << true;
    QTest::newRow("locked writes are no race") << QStringLiteral("locked") << false;
}

void TestThreadSanitizer::racesInOurCodeAreReported()
{
    QFETCH(QString, mode);
    QFETCH(bool, racy);

    // The probe gets this test's environment, so the same TSAN_OPTIONS and suppressions.
    const QString options = QProcessEnvironment::systemEnvironment().value(QStringLiteral("TSAN_OPTIONS"));
    QVERIFY2(options.contains(QLatin1String("suppressions=")), qPrintable(options));

    QProcess probe;
    probe.start(QStringLiteral(VERMALIA_TSAN_PROBE), {mode});
    QVERIFY(probe.waitForFinished(60000));
    const QString report = QString::fromLocal8Bit(probe.readAllStandardError());
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    if (!racy) {
        QVERIFY2(!report.contains(QLatin1String("ThreadSanitizer")), qPrintable(report));
        QCOMPARE(probe.exitCode(), 0);
        return;
    }
    QVERIFY2(report.contains(QLatin1String("WARNING: ThreadSanitizer: data race")), qPrintable(report));
    QVERIFY2(report.contains(QLatin1String("raceProbeBump")), qPrintable(report));
    QCOMPARE(probe.exitCode(), 66); // TSan's exit code after a report
}

QTEST_MAIN(TestThreadSanitizer)
#include "tst_ThreadSanitizer.moc"
