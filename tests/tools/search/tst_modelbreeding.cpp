// The breeding operators on random streams: children keep the fixed
// products, compile, and depend only on their stream; every operator changes
// its parent; mutation builds a network from one that does nothing; polish
// samples within its elite. Prints its seed; VERMALIA_TEST_SEED replays a run.

#include "model/Model.h"
#include "model/ModelLink.h"
#include "model/ModelProd.h"
#include "tools/search/ModelBreeding.h"

#include <QSet>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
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

// The network that does nothing: the anchors, no production, no links.
const QString nothingText = QStringLiteral("(0 -1 0 0 0|1 -2 0 0 0|2 -3 0 0 0|3 0 0 0 0*)");
// As the search breeds for one drug and two RNAi: treatment targets 4 to 6.
constexpr int treatedFixedCount = 7;

// An elite that shares one structure (the first three) and one member of
// another structure with far larger parameters, which polish must ignore.
const QStringList eliteTexts = {
    QStringLiteral("(0 -1 0.5 0.5 0|1 -2 1 1 0|2 -3 1 1 0|3 0 0 0 0|4 0 0.02 0.02 1.5*0 4 0.4 3 0|4 2 0.3 -4 1|0 0 0.2 6 0)"),
    QStringLiteral("(0 -1 0.6 0.4 0|1 -2 1 1 0|2 -3 1 1 0|3 0 0 0 0|4 0 0.03 0.02 1.2*0 4 0.5 3.5 0|4 2 0.25 -5 1|0 0 0.25 5 0)"),
    QStringLiteral("(0 -1 0.4 0.5 0|1 -2 1 1 0|2 -3 1 1 0|3 0 0 0 0|4 0 0.02 0.03 1.8*0 4 0.35 2.5 0|4 2 0.35 -3 1|0 0 0.15 7 0)"),
    QStringLiteral("(0 -1 5 5 0|1 -2 1 1 0|2 -3 1 1 0|3 0 0 0 0|4 0 0.2 0.2 2.3*0 4 4 9 0|4 2 3 4 1|0 0 2 11 0)"),
};
// Used links, a treatment target and a hidden product: every operator applies.
const QString networkText = QStringLiteral("(0 -1 0.5 0.5 0|1 -2 1 1 0|2 -3 1 1 0|3 0 0 0 0|4 0 0.02 0.02 1.5|9 0.3 0.2 0.2 0"
                                           "*0 4 0.4 3 0|4 2 0.3 -4 1|0 0 0.2 6 0|3 9 0.5 2 0|9 1 0.5 -2 1)");

// Every positive continuous value of a model in text order, as |value|.
QList<double> magnitudes(const Model& model)
{
    QList<double> values;
    for (const ModelProd* p : model.products) {
        for (double v : {p->ini, p->lim, p->deg, p->dif}) {
            if (v > 0)
                values.append(v);
        }
    }
    for (const ModelLink* l : model.links) {
        values.append(l->dc);
        values.append(std::fabs(l->hc));
    }
    return values;
}

} // namespace

class TestModelBreeding : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void children_data();
    void children();
    void sameStreamSameChild();
    void everyOperatorChangesItsParent_data();
    void everyOperatorChangesItsParent();
    void mutationBuildsFromNothing();
    void polishSamplesWithinTheElite_data();
    void polishSamplesWithinTheElite();
    void polishIsDeterministic();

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

void TestModelBreeding::everyOperatorChangesItsParent_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("parent");
    // From the network that does nothing wherever the operator applies there;
    // the others need links, hidden products or products beyond the anchors.
    const QList<ModelBreeding::Operator> fromNothing = {
        ModelBreeding::Operator::AddLink,          ModelBreeding::Operator::ToggleDiffusion,
        ModelBreeding::Operator::AddProduct,       ModelBreeding::Operator::SignalMotif,
        ModelBreeding::Operator::SwitchMotif,      ModelBreeding::Operator::MutualRepression,
        ModelBreeding::Operator::RelayMotif,       ModelBreeding::Operator::RegionLatches,
        ModelBreeding::Operator::MemoryMotif,
    };
    for (int op = 0; op < ModelBreeding::operatorCount; ++op) {
        const auto kind = ModelBreeding::Operator(op);
        const bool nothing = fromNothing.contains(kind);
        const QString name = ModelBreeding::operatorName(kind) + (nothing ? QStringLiteral(" from nothing")
                                                                          : QStringLiteral(" on a network"));
        QTest::newRow(qPrintable(name)) << op << (nothing ? nothingText : networkText);
    }
}

void TestModelBreeding::everyOperatorChangesItsParent()
{
    QFETCH(int, op);
    QFETCH(QString, parent);
    const ModelBreeding breeding(treatedFixedCount);
    Model original;
    original.fromString(parent);
    for (int child = 0; child < 100; ++child) {
        std::mt19937_64 random = ModelBreeding::stream(seed, 0, op, child);
        Model model;
        model.fromString(parent);
        const QString context = QStringLiteral("child %1, seed %2").arg(child).arg(seed);
        QVERIFY2(breeding.apply(ModelBreeding::Operator(op), model, random), qPrintable(context + QStringLiteral(" did not apply")));
        QString why;
        QVERIFY2(ModelBreeding::compiles(model, &why), qPrintable(context + QStringLiteral(": ") + why));
        QVERIFY2(ModelBreeding::canonicalText(model) != ModelBreeding::canonicalText(original),
                 qPrintable(context + QStringLiteral(" is its parent")));
        for (const ModelProd* product : original.products) {
            if (product->id < treatedFixedCount)
                QVERIFY2(model.product(product->id), qPrintable(context + QStringLiteral(" lost %1").arg(product->id)));
        }
    }
    // An operator that does not apply leaves the model as it was.
    Model nothing;
    nothing.fromString(nothingText);
    std::mt19937_64 random = ModelBreeding::stream(seed, 1, op, 0);
    if (!breeding.apply(ModelBreeding::Operator(op), nothing, random))
        QCOMPARE(nothing.toString(), nothingText);
}

// Mutation alone, with no selection, turns the network that does nothing into
// one with used links, activations and repressions and every treatment target
// (the drug's diffusing). A random walk can undo a step, so all but two of 20
// lineages must get there within 60 mutations.
void TestModelBreeding::mutationBuildsFromNothing()
{
    const ModelBreeding breeding(treatedFixedCount);
    constexpr int lineages = 20;
    int built = 0;
    QStringList unbuilt;
    for (int lineage = 0; lineage < lineages; ++lineage) {
        std::mt19937_64 random = ModelBreeding::stream(seed, 2, 0, lineage);
        Model model;
        model.fromString(nothingText);
        bool drugTargetDiffused = false;
        for (int mutation = 0; mutation < 60; ++mutation) {
            breeding.mutate(model, random);
            const ModelProd* drugTarget = model.product(4);
            drugTargetDiffused = drugTargetDiffused || (drugTarget && drugTarget->dif > 0);
        }
        QVERIFY2(ModelBreeding::compiles(model), qPrintable(model.toString()));
        bool targets = true;
        for (int id = anchorProductCount; id < treatedFixedCount; ++id)
            targets = targets && model.product(id);
        const auto sign = [&model](bool positive) {
            return std::any_of(model.links.cbegin(), model.links.cend(),
                               [positive](const ModelLink* l) { return positive ? l->hc > 0 : l->hc < 0; });
        };
        if (targets && drugTargetDiffused && sign(true) && sign(false) && model.linksWithin(anchorProductCount).size() >= 3)
            ++built;
        else
            unbuilt.append(QStringLiteral("lineage %1: %2").arg(lineage).arg(model.toString()));
    }
    QVERIFY2(built >= lineages - 2, qPrintable(QStringLiteral("seed %1, %2 built; not built:\n").arg(seed).arg(built)
                                               + unbuilt.join(QLatin1Char('\n'))));
}

void TestModelBreeding::polishSamplesWithinTheElite_data()
{
    QTest::addColumn<int>("members");
    QTest::newRow("a lone best member moves by the default step") << 1;
    QTest::newRow("three members of one structure, another ignored") << 4;
}

// The child has the best member's structure; in log space each value lies
// within the range of the members that share it, widened by that range on
// each side (the weighted mean lies in the range, two spreads are at most the
// range), or within two default steps of a lone member.
void TestModelBreeding::polishSamplesWithinTheElite()
{
    QFETCH(int, members);
    const ModelBreeding breeding(treatedFixedCount);
    std::vector<std::unique_ptr<Model>> models;
    QVector<const Model*> elite;
    for (int m = 0; m < members; ++m) {
        models.push_back(std::make_unique<Model>());
        models.back()->fromString(eliteTexts.at(m));
        elite.append(models.back().get());
    }
    const int sharing = std::min(members, 3);
    QSet<QString> children;
    for (int child = 0; child < 200; ++child) {
        std::mt19937_64 random = ModelBreeding::stream(seed, 3, members, child);
        Model model;
        breeding.polish(elite, model, random);
        const QString context = QStringLiteral("child %1, seed %2: %3").arg(child).arg(seed).arg(model.toString());
        QVERIFY2(ModelBreeding::compiles(model), qPrintable(context));
        QCOMPARE(model.products.size(), elite[0]->products.size());
        QCOMPARE(model.links.size(), elite[0]->links.size());
        for (int i = 0; i < model.links.size(); ++i) {
            QCOMPARE(model.links[i]->regulator, elite[0]->links[i]->regulator);
            QCOMPARE(model.links[i]->target, elite[0]->links[i]->target);
            QCOMPARE(model.links[i]->isAnd, elite[0]->links[i]->isAnd);
            QCOMPARE(model.links[i]->hc < 0, elite[0]->links[i]->hc < 0);
        }
        const QList<double> values = magnitudes(model);
        for (int j = 0; j < values.size(); ++j) {
            double lo = 1e300;
            double hi = -1e300;
            for (int m = 0; m < sharing; ++m) {
                lo = std::min(lo, std::log(magnitudes(*elite[m]).at(j)));
                hi = std::max(hi, std::log(magnitudes(*elite[m]).at(j)));
            }
            const double margin = sharing == 1 ? 2 * ModelBreeding::defaultPolishStep
                                               : std::max(hi - lo, 2 * ModelBreeding::minPolishStep);
            const double x = std::log(values.at(j));
            QVERIFY2(x >= lo - margin - 1e-12 && x <= hi + margin + 1e-12,
                     qPrintable(context + QStringLiteral(" value %1 is %2").arg(j).arg(values.at(j))));
        }
        children.insert(model.toString());
    }
    QVERIFY(children.size() > 150);
}

void TestModelBreeding::polishIsDeterministic()
{
    const ModelBreeding breeding(treatedFixedCount);
    Model best;
    Model second;
    best.fromString(eliteTexts.at(0));
    second.fromString(eliteTexts.at(1));
    const QVector<const Model*> elite = {&best, &second};
    auto polished = [&](int child) {
        std::mt19937_64 random = ModelBreeding::stream(seed, 4, 0, child);
        Model model;
        breeding.polish(elite, model, random);
        return model.toString();
    };
    QCOMPARE(polished(5), polished(5));
    QVERIFY(polished(5) != polished(6));
}

QTEST_MAIN(TestModelBreeding)
#include "tst_modelbreeding.moc"
