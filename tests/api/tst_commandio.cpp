#include "api/CommandIO.h"

#include <QTextStream>
#include <QtTest>

#include <atomic>

using namespace Vermalia;

class TestCommandIO : public QObject
{
    Q_OBJECT

private slots:
    void progressShowsHoweverSoonTheWorkEnds_data();
    void progressShowsHoweverSoonTheWorkEnds();
};

void TestCommandIO::progressShowsHoweverSoonTheWorkEnds_data()
{
    QTest::addColumn<bool>("progress");
    QTest::newRow("asked for: the line shows, then is cleared") << true;
    QTest::newRow("not asked for: nothing on err") << false;
}

// Work that ends at once still shows its progress line when progress was
// asked for (the line is drawn before the work starts), and the line is
// cleared at the end.
void TestCommandIO::progressShowsHoweverSoonTheWorkEnds()
{
    QFETCH(bool, progress);
    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    const std::atomic<bool> cancel{false};
    CommandIO io(QStringLiteral("prog"), out, err, progress, &cancel);
    std::atomic<int> ran{0};
    int ranAtFirstLabel = -1;
    io.runWithProgress([&ran] { ++ran; },
                       [&] {
                           if (ranAtFirstLabel < 0)
                               ranAtFirstLabel = ran;
                           return QStringLiteral("work: 0 of 3");
                       });
    err.flush();
    QCOMPARE(ran.load(), 1);
    // With progress, the first line is drawn before the work starts.
    if (progress)
        QCOMPARE(ranAtFirstLabel, 0);
    QCOMPARE(errText, progress ? QStringLiteral("\r\x1b[Kwork: 0 of 3\r\x1b[K") : QString());
    QVERIFY(outText.isEmpty());
}

QTEST_GUILESS_MAIN(TestCommandIO)
#include "tst_commandio.moc"
