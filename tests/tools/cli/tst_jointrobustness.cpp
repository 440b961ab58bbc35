// Joint robustness: the factors are fixed by the seed and the draw, no noise
// keeps every reproduced experiment, and the thread count changes nothing.

#include "records/Individual.h"
#include "records/Search.h"
#include "tests/tools/cli/CliFixture.h"
#include "session/CliDataset.h"
#include "tools/cli/JointRobustness.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>

using namespace Vermalia;
using namespace Vermalia::test;

// Check joint robustness at three levels: the bare factors, a whole run of the class, and the JSON
// that the command prints. initTestCase builds one dataset file and leaves its path in a member.
// The tests that need the file open it through a CliDataset of their own, while the factor test
// needs no file. In the constructor calls the last four arguments are sigma, the number of draws,
// the seed and the thread count, in the order in which the command test passes its options.
class TestJointRobustness : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void factorsAreFixedBySeedAndDraw_data();
    void factorsAreFixedBySeedAndDraw();
    void noNoiseKeepsEveryReproducedExperiment();
    void drawsDoNotDependOnTheThreadCount();
    void commandPrintsTheDraws();

private:
    QString dataset;
};

void TestJointRobustness::initTestCase()
{
    // The absolute path names the same file for the CliDataset calls and for the commands run
    // later.
    dataset = QDir::current().absoluteFilePath(QStringLiteral("robustness.dat"));
    // Phases long enough for the settling model to settle on the uncut worm.
    CliPhases phases;
    // The three phases after the first get new lengths; the first keeps the default of CliPhases.
    phases.preMan = 300;
    phases.postMan = 300;
    phases.finalGrowth = 50;
    QVERIFY(CliFixture::build(dataset, settlingModelText(), phases));
}

void TestJointRobustness::factorsAreFixedBySeedAndDraw_data()
{
    QTest::addColumn<quint64>("seed");
    QTest::newRow("seed 1") << quint64(1);
    QTest::newRow("seed 0") << quint64(0);
    // All 64 bits set. The test also asks for seed + 1, which wraps round to 0 in unsigned
    // arithmetic, so this row compares the two ends of the seed range.
    QTest::newRow("largest seed") << ~quint64(0);
}

// The same seed and draw give the same factors; another draw or seed others;
// their logarithms have about the asked spread, and sigma 0 gives ones.
void TestJointRobustness::factorsAreFixedBySeedAndDraw()
{
    QFETCH(quint64, seed);
    const QVector<double> first = JointRobustness::factors(seed, 3, 2001, 0.1);
    QCOMPARE(first.size(), 2001);
    // Vectors are compared element by element with ==, so a repeated call must give the same bits
    // and not merely close values.
    QCOMPARE(JointRobustness::factors(seed, 3, 2001, 0.1), first);
    QVERIFY(JointRobustness::factors(seed, 4, 2001, 0.1) != first);
    QVERIFY(JointRobustness::factors(seed + 1, 3, 2001, 0.1) != first);
    // A prefix of a longer draw: the count does not change the stream.
    QCOMPARE(JointRobustness::factors(seed, 3, 7, 0.1), first.mid(0, 7));
    double sum = 0.0;
    double squares = 0.0;
    for (double factor : first) {
        // Checked before the logarithm, which has no finite value for 0 or less.
        QVERIFY(factor > 0.0);
        sum += std::log(factor);
        squares += std::log(factor) * std::log(factor);
    }
    const double mean = sum / first.size();
    // The spread is the root of the mean square less the squared mean, so one pass over the
    // factors is enough.
    const double spread = std::sqrt(squares / first.size() - mean * mean);
    // With 2001 values of spread 0.1 the mean has a standard error of 0.1 / sqrt(2001), about
    // 0.0022. The bound of 0.01 is more than four times that, and as the factors are fixed by the
    // seed the outcome does not vary from run to run.
    QVERIFY2(std::fabs(mean) < 0.01, qPrintable(QString::number(mean)));
    QVERIFY2(std::fabs(spread - 0.1) < 0.01, qPrintable(QString::number(spread)));
    for (double factor : JointRobustness::factors(seed, 0, 50, 0.0))
        QCOMPARE(factor, 1.0);
}

void TestJointRobustness::noNoiseKeepsEveryReproducedExperiment()
{
    CliDataset opened;
    QString error;
    QVERIFY2(opened.open(dataset, &error), qPrintable(error));
    JointRobustness robustness(opened.search(), *opened.individual()->model(), 0.0, 3, 7, 2);
    QVERIFY2(robustness.run(&error), qPrintable(error));
    QCOMPARE(robustness.experimentTerms(), 4);
    // With nothing reproduced at the start, the comparisons of kept counts below would hold as 0 =
    // 0 and prove nothing.
    QVERIFY(robustness.baseReproduced() > 0);
    QCOMPARE(robustness.draws().size(), 3);
    for (const JointRobustness::Draw& draw : robustness.draws()) {
        QCOMPARE(draw.kept, robustness.baseReproduced());
        QCOMPARE(draw.reproduced, robustness.baseReproduced());
        QCOMPARE(draw.error, robustness.baseError());
    }
    QCOMPARE(robustness.meanKept(), double(robustness.baseReproduced()));
    QVERIFY(robustness.weakest().isEmpty());
}

void TestJointRobustness::drawsDoNotDependOnTheThreadCount()
{
    CliDataset opened;
    QString error;
    QVERIFY2(opened.open(dataset, &error), qPrintable(error));
    JointRobustness one(opened.search(), *opened.individual()->model(), 0.5, 4, 11, 1);
    // Differs from the first object in the thread count alone. Four draws do not divide evenly
    // among three threads, so the threads cannot all get equal work.
    JointRobustness three(opened.search(), *opened.individual()->model(), 0.5, 4, 11, 3);
    QVERIFY2(one.run(&error), qPrintable(error));
    QVERIFY2(three.run(&error), qPrintable(error));
    QCOMPARE(three.draws().size(), one.draws().size());
    bool changed = false;
    for (int d = 0; d < one.draws().size(); ++d) {
        QCOMPARE(three.draws().at(d).error, one.draws().at(d).error);
        QCOMPARE(three.draws().at(d).kept, one.draws().at(d).kept);
        changed = changed || one.draws().at(d).error != one.baseError();
    }
    // At least one draw must move the error away from the base. Otherwise both objects could agree
    // simply because the noise was never applied.
    QVERIFY(changed);
    QCOMPARE(three.worstDraw(), one.worstDraw());
    QCOMPARE(three.weakest().size(), one.weakest().size());
    for (int k = 0; k < one.weakest().size(); ++k) {
        QCOMPARE(three.weakest().at(k).id, one.weakest().at(k).id);
        QVERIFY(one.weakest().at(k).kept < one.baseReproduced());
    }
}

// The command's JSON is the class's result under the same seed.
void TestJointRobustness::commandPrintsTheDraws()
{
    const CliOutcome outcome = runCli({QStringLiteral("robustness"), dataset, QStringLiteral("--sigma"),
                                       QStringLiteral("0.5"), QStringLiteral("--draws"), QStringLiteral("4"),
                                       QStringLiteral("--seed"), QStringLiteral("11"), QStringLiteral("--threads=2"),
                                       QStringLiteral("--json")});
    QCOMPARE(outcome.status, 0);
    const QJsonObject object = QJsonDocument::fromJson(outcome.out.toUtf8()).object();
    CliDataset opened;
    QString error;
    QVERIFY2(opened.open(dataset, &error), qPrintable(error));
    JointRobustness robustness(opened.search(), *opened.individual()->model(), 0.5, 4, 11, 2);
    QVERIFY2(robustness.run(&error), qPrintable(error));
    // The seed is text in the JSON: a JSON number is read as a double, which is exact for whole
    // numbers up to 2^53, while a seed has 64 bits.
    QCOMPARE(object.value(QStringLiteral("seed")).toString(), QStringLiteral("11"));
    QCOMPARE(object.value(QStringLiteral("reproduced")).toInt(), robustness.baseReproduced());
    QCOMPARE(object.value(QStringLiteral("meanKept")).toDouble(), robustness.meanKept());
    const QJsonArray draws = object.value(QStringLiteral("draws")).toArray();
    QCOMPARE(draws.size(), 4);
    for (int d = 0; d < draws.size(); ++d)
        QCOMPARE(draws.at(d).toObject().value(QStringLiteral("kept")).toInt(), robustness.draws().at(d).kept);
    QCOMPARE(object.value(QStringLiteral("weakest")).toArray().size(), robustness.weakest().size());

    // The word after --sigma starts with a dash and must still be read as its value, so that the
    // message is about the range and not about an unknown option.
    const CliOutcome bad = runCli({QStringLiteral("robustness"), dataset, QStringLiteral("--sigma"), QStringLiteral("-1")});
    QCOMPARE(bad.status, 2);
    QCOMPARE(bad.err, QStringLiteral("vermalia-cli: --sigma needs a number from 0 to below 1, not \"-1\".\n"));
}

QTEST_MAIN(TestJointRobustness)
#include "tst_jointrobustness.moc"
