// The breeding operators on random streams: children keep the fixed
// products, compile, and depend only on their stream. Prints its seed;
// VERMALIA_TEST_SEED replays a run.

#include "model/Model.h"
#include "model/ModelLink.h"
#include "model/ModelProd.h"
#include "tools/search/ModelBreeding.h"

#include <QSet>
#include <QtTest>

#include <random>

using namespace Vermalia;

namespace {

// Products 0 to 5 (4 and 5 treatment targets) and a hidden product 9.
const QString parentText = QStringLiteral("(0 -1 1 1 0|1 -2 1 1 0|2 -3 1 1 0|3 0 0 1 0|4 0.5 0.2 0.5 0.1|5 0 1 1 0"
                                          "|9 0 0.4 0.4 0*0 0 0.5 8 0|1 1 0.5 8 0|2 2 0.5 8 0|0 4 0.3 2 1|9 5 0.5 -3 0)");
// This parent shares products 0 to 5 with the first one, but has 12 where the other has 9 and
// three links against five. A crossover therefore meets ids and links that exist on one side only.
const QString otherText = QStringLiteral("(0 -1 1 1 0|1 -2 1 1 0|2 -3 1 1 0|3 0 0 1 0|4 0 1 1 0|5 0 1 1 0|12 0 1 1 0.5"
                                         "*12 0 0.5 4 0|3 12 0.5 2 1|5 1 0.2 -2 0)");
// Ids 0 to 5 are the products a child may not lose. breed() hands this count to ModelBreeding and
// children() checks the same ids, so both parent texts have to contain them.
constexpr int fixedCount = 6;
constexpr int childCount = 300;

} // namespace

class TestModelBreeding : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void children_data();
    void children();
    void sameStreamSameChild();

private:
    // Returns the child as text, so that two children can be compared with a plain string
    // comparison.
    QString breed(const QString& kind, quint32 childSeed, int child) const;
    quint32 seed = 0;
};

void TestModelBreeding::initTestCase()
{
    // An unset or non-numeric variable leaves ok false and a random seed is drawn. A seed of 0 is
    // valid, which is why ok is tested and not the number.
    bool ok = false;
    seed = quint32(qEnvironmentVariable("VERMALIA_TEST_SEED").toULong(&ok));
    if (!ok)
        seed = std::random_device()();
    qInfo("seed %u (replay with VERMALIA_TEST_SEED=%u)", seed, seed);
}

QString TestModelBreeding::breed(const QString& kind, quint32 childSeed, int child) const
{
    const ModelBreeding breeding(fixedCount);
    // Child 7 asks for the stream (seed, 1, 2, 7). The last number differs from child to child, so
    // no two children of a seed use the same arguments.
    std::mt19937_64 random = ModelBreeding::stream(childSeed, child % 3, child / 3, child);
    Model model;
    if (kind == QLatin1String("random")) {
        breeding.randomModel(model, random);
    } else if (kind == QLatin1String("crossover")) {
        Model first;
        Model second;
        first.fromString(parentText);
        second.fromString(otherText);
        breeding.crossover(first, second, model, random);
    } else {
        model.fromString(parentText);
        // One to five mutations in a row, three for child 7 (1 + 7 % 5), so that harm which builds
        // up over several steps is seen too.
        for (int k = 0; k < 1 + child % 5; ++k)
            breeding.mutate(model, random);
    }
    return model.toString();
}

void TestModelBreeding::children_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("mutants of one parent") << QStringLiteral("mutation");
    QTest::newRow("crossovers of two parents") << QStringLiteral("crossover");
    QTest::newRow("random networks") << QStringLiteral("random");
}

void TestModelBreeding::children()
{
    QFETCH(QString, kind);
    for (int child = 0; child < childCount; ++child) {
        Model model;
        // The checks run on the model read back from its text, so the text form has to carry the
        // child whole.
        model.fromString(breed(kind, seed, child));
        const QString context = QStringLiteral("%1 child %2, seed %3").arg(kind).arg(child).arg(seed);
        QString why;
        QVERIFY2(ModelBreeding::compiles(model, &why), qPrintable(context + QStringLiteral(": ") + why));
        for (int id = 0; id < fixedCount; ++id)
            QVERIFY2(model.product(id), qPrintable(context + QStringLiteral(" lost product %1").arg(id)));
        // The set has to be complete before the links are looked at, since a link may name any
        // product of the model.
        QSet<int> ids;
        for (const ModelProd* product : model.products) {
            QVERIFY2(!ids.contains(product->id), qPrintable(context + QStringLiteral(" repeats an id")));
            ids.insert(product->id);
        }
        for (const ModelLink* link : model.links)
            QVERIFY2(ids.contains(link->regulator) && ids.contains(link->target),
                     qPrintable(context + QStringLiteral(" has a dangling link")));
    }
}

void TestModelBreeding::sameStreamSameChild()
{
    for (const QString& kind : {QStringLiteral("mutation"), QStringLiteral("crossover"), QStringLiteral("random")}) {
        QStringList first;
        QStringList again;
        for (int child = 0; child < 20; ++child)
            first.append(breed(kind, seed, child));
        // Other draws of the thread's random source in between change nothing.
        Model noise;
        noise.products.append(new ModelProd(7));
        for (int child = 0; child < 20; ++child)
            again.append(breed(kind, seed, child));
        QCOMPARE(again, first);
        // An operator that ignored its stream would pass the comparison above by repeating one
        // child. More than half of the 20 must differ; a few equal ones are accepted.
        QVERIFY(QSet<QString>(first.begin(), first.end()).size() > 10);
    }
}

QTEST_MAIN(TestModelBreeding)
#include "tst_modelbreeding.moc"
