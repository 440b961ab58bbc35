// The headless experiment run: the phase sequence of "Run Exper." with a
// convergence check after every step, the CSV of the displayed worm, and the
// worm images taken from the window's renderers.

#include "records/SearchExperiment.h"
#include "model/SimNetwork.h"
#include "sim/Simulator.h"
#include "sim/Worm.h"
#include "tests/tools/cli/CliFixture.h"
#include "session/CliDataset.h"
#include "sim/ExperimentRun.h"
#include "sim/WormImages.h"

#include <QtTest>

#include <memory>

using namespace Vermalia;
using namespace Vermalia::test;

Q_DECLARE_METATYPE(Vermalia::test::CliPhases)

namespace {

// A dataset built from a model text and phase lengths, opened, and a run of
// its experiment at index (0 the first, 1 "Cropped").
struct BuiltRun
{
    CliDataset dataset;
    std::unique_ptr<ExperimentRun> run;

    bool build(const QString& path, const QString& model, const CliPhases& phases, int index, QString* error)
    {
        if (!CliFixture::build(path, model, phases)) {
            *error = QStringLiteral("the dataset could not be built");
            return false;
        }
        if (!dataset.open(path, error))
            return false;
        run = std::make_unique<ExperimentRun>(dataset.search(), dataset.search()->experiments().at(index)->experiment(),
                                              *dataset.individual()->model());
        return true;
    }
};

} // namespace


class TestExperimentRun : public QObject
{
    Q_OBJECT

private slots:
    void phases_data();
    void phases();
    void manipulationAskedForFirstIsTheOnlyOne();
    void refusedStepStopsTheRun();
    void csvOfTheDisplayedWorm();
    void imagesOfTheDisplayedWorm();
    void enlargedKeepsCellsSquare();
};

void TestExperimentRun::phases_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<CliPhases>("phases");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QList<int>>("stepCounts"); // the simulator's steps at each phase end

    const QStringList all = {QStringLiteral("Frozen"), QStringLiteral("Pre Man"), QStringLiteral("Post Man"),
                             QStringLiteral("Final Growth"), QStringLiteral("End")};
    QTest::newRow("a still model settles after one step of every phase")
        << stillModelText() << CliPhases{5, 40, 40, 10} << all << QList<int>{1, 2, 3, 4, 4};
    QTest::newRow("a phase of 0 steps is passed at once")
        << stillModelText() << CliPhases{5, 0, 40, 10} << all << QList<int>{1, 1, 2, 3, 3};
    QTest::newRow("all phases of 0 steps go straight to End")
        << stillModelText() << CliPhases{0, 0, 0, 0} << all << QList<int>{0, 0, 0, 0, 0};
    QTest::newRow("a moving model uses up every phase")
        << settlingModelText() << CliPhases{2, 3, 4, 1} << all << QList<int>{2, 5, 9, 10, 10};
}

void TestExperimentRun::phases()
{
    QFETCH(QString, model);
    QFETCH(CliPhases, phases);
    QFETCH(QStringList, statuses);
    QFETCH(QList<int>, stepCounts);
    const QString path = QStringLiteral("phases.dat");
    BuiltRun built;
    QString error;
    QVERIFY2(built.build(path, model, phases, 1, &error), qPrintable(error));

    // "Cropped": the manipulation must be applied at the end of Pre Man.
    ExperimentRun& run = *built.run;
    QVERIFY(run.load().ok);
    QStringList seen;
    QList<int> counts;
    QList<bool> manipulated;
    int lastDone = -1;
    run.run(
        [&](const ExperimentRun::PhaseEnd& end) {
            seen.append(end.status);
            counts.append(run.simulator()->stepCount());
            manipulated.append(run.simulator()->manipulated());
        },
        [&](int done, int total) {
            QVERIFY(done > lastDone);
            QVERIFY(done <= total);
            lastDone = done;
        });
    QCOMPARE(seen, statuses);
    QCOMPARE(counts, stepCounts);
    QCOMPARE(manipulated, (QList<bool>{false, false, true, true, true}));
}

void TestExperimentRun::manipulationAskedForFirstIsTheOnlyOne()
{
    const QString path = QStringLiteral("manipulate.dat");
    BuiltRun built;
    QString error;
    QVERIFY2(built.build(path, settlingModelText(), CliPhases{2, 3, 4, 1}, 1, &error), qPrintable(error));
    ExperimentRun& run = *built.run;
    QVERIFY(run.load().ok);
    QStringList seen;
    QList<int> counts;
    run.begin([&](const ExperimentRun::PhaseEnd& end) {
        seen.append(end.status);
        counts.append(run.simulator()->stepCount());
    });
    Simulator* simulator = run.simulator();
    // Frozen, then one step of Pre Man; the caller asks for the cut there.
    for (int i = 0; i < 3; ++i)
        run.cycleDone(1, simulator->step());
    QCOMPARE(run.status(), QStringLiteral("Pre Man"));
    QVERIFY(run.manipulate());
    QVERIFY(simulator->manipulated());
    const Worm* result = simulator->resultWorm();
    QCOMPARE(run.status(), QStringLiteral("Post Man"));
    QCOMPARE(run.remainingSteps(), 4);
    QVERIFY(!run.manipulate());

    // The walk goes on from Post Man and never cuts again.
    for (int guard = 0; !run.isOver() && guard < 100; ++guard)
        run.cycleDone(1, simulator->step());
    QVERIFY(run.isOver());
    QCOMPARE(seen, (QStringList{QStringLiteral("Frozen"), QStringLiteral("Pre Man"), QStringLiteral("Post Man"),
                                QStringLiteral("Final Growth"), QStringLiteral("End")}));
    QCOMPARE(counts, (QList<int>{2, 3, 7, 8, 8}));
    QCOMPARE(simulator->resultWorm(), result);
    QCOMPARE(run.displayedWorm(), result);
}

void TestExperimentRun::refusedStepStopsTheRun()
{
    const QString path = QStringLiteral("refused.dat");
    BuiltRun built;
    QString error;
    QVERIFY2(built.build(path, settlingModelText(), CliPhases{2, 3, 4, 1}, 1, &error), qPrintable(error));
    ExperimentRun& run = *built.run;
    QVERIFY(run.load().ok);
    QStringList seen;
    run.begin([&](const ExperimentRun::PhaseEnd& end) { seen.append(end.status); });
    Simulator* simulator = run.simulator();
    run.cycleDone(1, simulator->step());
    QCOMPARE(run.remainingSteps(), 1);

    // A refused step does not settle the phase; the run stays where it is
    // and takes no later cycle until it begins again.
    run.cycleDone(1, SimNetwork::refusedStep);
    QVERIFY(run.refused());
    QCOMPARE(run.status(), QStringLiteral("Frozen"));
    QCOMPARE(run.remainingSteps(), 1);
    run.cycleDone(1, 0.0);
    QCOMPARE(run.status(), QStringLiteral("Frozen"));
    QVERIFY(seen.isEmpty());

    // Loaded again, with a worm that no longer fits the grid: the whole run
    // stops at its first step and says so.
    QVERIFY(run.load().ok);
    simulator = run.simulator();
    simulator->worms()[0]->fields[0].resize(0, 0);
    QVERIFY(!run.run([&](const ExperimentRun::PhaseEnd& end) { seen.append(end.status); }));
    QVERIFY(run.refused());
    QVERIFY(!run.isOver());
    QCOMPARE(run.status(), QStringLiteral("Frozen"));
    QCOMPARE(simulator->stepCount(), 0);
    QVERIFY(seen.isEmpty());
}

void TestExperimentRun::csvOfTheDisplayedWorm()
{
    const QString path = QStringLiteral("csv.dat");
    BuiltRun built;
    QString error;
    QVERIFY2(built.build(path, stillModelText(), CliPhases{1, 1, 1, 1}, 0, &error), qPrintable(error));
    ExperimentRun& run = *built.run;
    QVERIFY(run.load().ok);
    run.run([](const ExperimentRun::PhaseEnd&) {});
    const Worm* worm = run.displayedWorm();
    QVERIFY(worm);
    const QStringList lines = run.displayedWormCsv().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.first(), QStringLiteral("x,y,alive,0,1,2,3"));
    QCOMPARE(lines.size(), 1 + worm->dimX * worm->dimY);
    // Every line carries the cell's own values, y outer and x inner.
    for (int y = 0; y < worm->dimY; ++y) {
        for (int x = 0; x < worm->dimX; ++x) {
            const QStringList cells = lines.at(1 + x + y * worm->dimX).split(QLatin1Char(','));
            QCOMPARE(cells.at(0).toInt(), x);
            QCOMPARE(cells.at(1).toInt(), y);
            QCOMPARE(cells.at(2), QLatin1String(worm->isAlive(x, y) ? "1" : "0"));
            for (int k = 0; k < 4; ++k)
                QCOMPARE(cells.at(3 + k).toDouble(), worm->fields[size_t(k)](x, y));
        }
    }
}

void TestExperimentRun::imagesOfTheDisplayedWorm()
{
    const QString path = QStringLiteral("images.dat");
    BuiltRun built;
    QString error;
    QVERIFY2(built.build(path, stillModelText(), CliPhases{1, 1, 1, 1}, 0, &error), qPrintable(error));
    ExperimentRun& run = *built.run;
    QVERIFY(run.load().ok);
    const WormImages images = drawWormImages(run.simulator());
    const Worm* worm = run.displayedWorm();
    QCOMPARE(images.cells.size(), QSize(worm->dimX, worm->dimY));
    QCOMPARE(images.concentrations.size(), QSize(worm->dimX, worm->dimY));
    // Dead cells are transparent in the cell image and black in the other.
    for (int y = 0; y < worm->dimY; ++y) {
        for (int x = 0; x < worm->dimX; ++x) {
            QCOMPARE(qAlpha(images.cells.pixel(x, y)) != 0, worm->isAlive(x, y));
            if (!worm->isAlive(x, y))
                QCOMPARE(images.concentrations.pixel(x, y), qRgb(0, 0, 0));
        }
    }
}

void TestExperimentRun::enlargedKeepsCellsSquare()
{
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Qt::black);
    image.setPixel(1, 0, qRgb(255, 255, 255));
    const QImage large = enlargedForViewing(image, 480);
    QCOMPARE(large.size(), QSize(480, 320));
    QCOMPARE(large.pixel(8, 0), qRgb(255, 255, 255));
    QCOMPARE(large.pixel(15, 7), qRgb(255, 255, 255));
    QCOMPARE(large.pixel(16, 0), qRgb(0, 0, 0));
}

QTEST_MAIN(TestExperimentRun)
#include "tst_experimentrun.moc"
