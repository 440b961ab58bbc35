/*
 * Checks the model's text form, the counts over used products, product removal, the consistency
 * check, random construction and copying. Typically a test builds a Model from text with
 * fromString() or by hand with fill(), applies one operation, and compares fields or the text that
 * toString() gives back. The text holds the products, a star and the links inside one pair of
 * parentheses. A product is written as id, ini, lim, deg, dif, and a link as regulator, target,
 * dc, hc and the AND flag.
 */
#include "model/Model.h"
#include "model/ModelLink.h"
#include "model/ModelProd.h"

#include <QLocale>
#include <QTextStream>
#include <QtTest>

#include <clocale>

using namespace Vermalia;

namespace {

// Products 0, 1 and 5, then the links 5 to 0 and 1 to 5. The gap in the ids keeps id and list
// index apart: product 5 is at index 2. The numbers are in the form toString() writes, so the text
// also serves as expected output.
const char* const exampleText =
    "(0 -1 0.5 0.2 0|1 -2 0.3 0.1 0|5 0 0.8 0.4 0.05*5 0 0.25 2 1|1 5 0.6 -3.5 0)";

QList<int> sorted(const QSet<int>& set)
{
    // A QSet has no defined iteration order, so the values are sorted before they are compared
    // with a literal list.
    QList<int> list = set.values();
    std::sort(list.begin(), list.end());
    return list;
}

// Products 0 to 3 (plus any extra ids), no diffusion, and the given links.
void fill(Model& model, const QList<int>& extraIds, const QList<QPair<int, int>>& links)
{
    for (int id = 0; id < 4; ++id)
        model.products.append(new ModelProd(id, 0, 0.5, 0.5, 0));
    for (int id : extraIds)
        model.products.append(new ModelProd(id, 0, 0.5, 0.5, 0));
    for (const auto& link : links)
        model.links.append(new ModelLink(link.first, link.second, 0.5, 2, false));
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data is run before its namesake and
// supplies the rows that QFETCH reads there by column name.
class TestModel : public QObject
{
    Q_OBJECT

private slots:
    void textRoundTrip_data();
    void textRoundTrip();
    void exampleFields();
    void sixSignificantDigits_data();
    void sixSignificantDigits();
    void userLocaleIgnored();
    void streamStopsAtClosingParenthesis();
    void truncatedTextReportsIncomplete();
    void usedProducts_data();
    void usedProducts();
    void withinCounts();
    void complexity();
    void removeProduct();
    void invariants_data();
    void invariants();
    void randomConstruction();
    void copyIsExact();
};

// The rows must already be in the form toString() produces, because the output is compared with
// the input character for character. A 0.50 in a row would be read correctly but written as 0.5,
// and the test would fail.
void TestModel::textRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("productCount");
    QTest::addColumn<int>("linkCount");
    QTest::newRow("example model") << QString::fromLatin1(exampleText) << 3 << 2;
    QTest::newRow("two products, star then closing parenthesis")
        << QStringLiteral("(0 -1 0.5 0.2 0|1 -2 0.3 0.1 0*)") << 2 << 0;
    QTest::newRow("exponent forms and negatives")
        << QStringLiteral("(0 1e-05 2.34568 -1 1.23457e+08|3 0 0 0 1e-07*3 0 0.001 -2.5 1)") << 2 << 1;
    QTest::newRow("self-regulation") << QStringLiteral("(0 -1 0.5 0.2 0*0 0 0.5 1 0)") << 1 << 1;
    QTest::newRow("empty model") << QStringLiteral("(*)") << 0 << 0;
}

void TestModel::textRoundTrip()
{
    QFETCH(QString, text);
    QFETCH(int, productCount);
    QFETCH(int, linkCount);
    Model model;
    QVERIFY(model.fromString(text));
    QCOMPARE(model.products.size(), productCount);
    QCOMPARE(model.links.size(), linkCount);
    QCOMPARE(model.toString(), text);
}

void TestModel::exampleFields()
{
    Model model;
    QVERIFY(model.fromString(QString::fromLatin1(exampleText)));
    const ModelProd* p5 = model.products.at(2);
    QCOMPARE(p5->id, 5);
    QCOMPARE(p5->ini, 0.0);
    QCOMPARE(p5->lim, 0.8);
    QCOMPARE(p5->deg, 0.4);
    QCOMPARE(p5->dif, 0.05);
    QCOMPARE(model.products.at(1)->ini, -2.0);

    const ModelLink* first = model.links.at(0);
    QCOMPARE(first->regulator, 5);
    QCOMPARE(first->target, 0);
    QCOMPARE(first->dc, 0.25);
    QCOMPARE(first->hc, 2.0);
    QVERIFY(first->isAnd);
    const ModelLink* second = model.links.at(1);
    QCOMPARE(second->regulator, 1);
    QCOMPARE(second->target, 5);
    QCOMPARE(second->hc, -3.5);
    QVERIFY(!second->isAnd);

    // Reading again replaces the content entirely.
    QVERIFY(model.fromString(QStringLiteral("(0 0 0 0 0*)")));
    QCOMPARE(model.products.size(), 1);
    QCOMPARE(model.links.size(), 0);
}

void TestModel::sixSignificantDigits_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("written");
    QTest::addColumn<double>("readBack");
    // Digits count from the first nonzero one. Those lost in writing cannot come back, hence the
    // separate readBack column.
    QTest::newRow("rounded to 6 digits") << 0.123456789 << QStringLiteral("0.123457") << 0.123457;
    QTest::newRow("small stays exponent") << 1e-07 << QStringLiteral("1e-07") << 1e-07;
    QTest::newRow("fixed below 1e-4 limit") << 0.0001 << QStringLiteral("0.0001") << 0.0001;
    // Nine digits before the point are more than the six kept, so the number goes to exponent form
    // and reads back as 123457000, which is 211 too large.
    QTest::newRow("large goes exponent") << 123456789.0 << QStringLiteral("1.23457e+08") << 123457000.0;
    QTest::newRow("trailing zeros dropped") << 2.5 << QStringLiteral("2.5") << 2.5;
    QTest::newRow("integer valued") << -1.0 << QStringLiteral("-1") << -1.0;
}

void TestModel::sixSignificantDigits()
{
    QFETCH(double, value);
    QFETCH(QString, written);
    QFETCH(double, readBack);
    Model model;
    model.products.append(new ModelProd(0, value, 0, 0, 0));
    model.links.append(new ModelLink(0, 0, value, 1, true));
    const QString text = model.toString();
    QCOMPARE(text, QStringLiteral("(0 %1 0 0 0*0 0 %1 1 1)").arg(written));
    Model back;
    QVERIFY(back.fromString(text));
    QCOMPARE(back.products.at(0)->ini, readBack);
    QCOMPARE(back.links.at(0)->dc, readBack);
}

void TestModel::userLocaleIgnored()
{
    // A comma-decimal locale, both Qt's default and the C library's.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // setlocale() returns a pointer to storage that a later call may overwrite, so the old name is
    // copied before the locale is changed.
    const QByteArray savedC = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");

    Model model;
    QVERIFY(model.fromString(QString::fromLatin1(exampleText)));
    QCOMPARE(model.products.at(0)->lim, 0.5);
    QCOMPARE(model.toString(), QString::fromLatin1(exampleText));
    QString streamed;
    QTextStream stream(&streamed);
    // A QTextStream starts with the C locale whatever the default QLocale is, so the German one is
    // set here explicitly. write() must still use points and not commas in the numbers.
    stream.setLocale(QLocale(QLocale::German, QLocale::Germany));
    model.write(stream);
    stream.flush();
    QCOMPARE(streamed, QString::fromLatin1(exampleText));

    std::setlocale(LC_NUMERIC, savedC.constData());
    QLocale::setDefault(saved);
}

void TestModel::streamStopsAtClosingParenthesis()
{
    // Two models stand back to back in one stream. The first read() must take nothing beyond its
    // own closing parenthesis, or the second would start inside its text.
    QString text = QString::fromLatin1(exampleText) + QStringLiteral("(0 0 1 1 0*)");
    QTextStream stream(&text, QIODevice::ReadOnly);
    Model first;
    QVERIFY(first.read(stream));
    QCOMPARE(first.toString(), QString::fromLatin1(exampleText));
    Model second;
    QVERIFY(second.read(stream));
    QCOMPARE(second.toString(), QStringLiteral("(0 0 1 1 0*)"));
}

void TestModel::truncatedTextReportsIncomplete()
{
    const QString text = QString::fromLatin1(exampleText);
    // The loop stops one short of the full length, so each prefix lacks at least the final
    // parenthesis. Length 0 covers empty text.
    for (int length = 0; length < text.size(); ++length) {
        Model model;
        QVERIFY2(!model.fromString(text.left(length)), qPrintable(text.left(length)));
        // Whatever was kept is complete, never more than the full model.
        QVERIFY(model.products.size() <= 3);
        QVERIFY(model.links.size() <= 2);
    }
    Model cutInLinks;
    // Cuts two characters after the bar between the links, which leaves just the regulator 1 of
    // the second link. The search starts at the star because bars separate the products too.
    QVERIFY(!cutInLinks.fromString(text.left(text.indexOf(QLatin1Char('|'), text.indexOf(QLatin1Char('*'))) + 3)));
    QCOMPARE(cutInLinks.products.size(), 3);
    QCOMPARE(cutInLinks.links.size(), 1); // the cut second link is dropped
}

// A product is used when a path of links leads from it to one of the anchors 0 to 3; the anchors
// count even without links. Being regulated by an anchor is not enough.
void TestModel::usedProducts_data()
{
    QTest::addColumn<QList<int>>("extraIds");
    QTest::addColumn<QList<QPair<int, int>>>("links");
    QTest::addColumn<QList<int>>("used");
    using Links = QList<QPair<int, int>>;
    QTest::newRow("anchors without incoming links") << QList<int>{4, 5} << Links{{0, 4}, {1, 5}}
                                                    << QList<int>{0, 1, 2, 3};
    QTest::newRow("chain 7 -> 5 -> 2 used, 6 regulated by 2 not")
        << QList<int>{5, 6, 7} << Links{{7, 5}, {5, 2}, {2, 6}} << QList<int>{0, 1, 2, 3, 5, 7};
    QTest::newRow("self-regulation of an unused product") << QList<int>{6} << Links{{6, 6}, {0, 0}}
                                                          << QList<int>{0, 1, 2, 3};
    // 4 and 8 regulate each other and 4 regulates 1, so both are used. Following the links back
    // from 1 must come to an end despite the loop.
    QTest::newRow("cycle through an anchor") << QList<int>{4, 8} << Links{{4, 8}, {8, 4}, {4, 1}}
                                             << QList<int>{0, 1, 2, 3, 4, 8};
}

void TestModel::usedProducts()
{
    QFETCH(QList<int>, extraIds);
    using Links = QList<QPair<int, int>>;
    // The alias keeps a comma out of the macro argument, which the preprocessor would otherwise
    // split in two.
    QFETCH(Links, links);
    QFETCH(QList<int>, used);
    Model model;
    fill(model, extraIds, links);
    QCOMPARE(sorted(model.usedProducts(4)), used);
}

void TestModel::withinCounts()
{
    // 7 -> 5 -> 2, 2 -> 6, 6 diffuses; 5 diffuses.
    Model model;
    fill(model, {5, 6, 7}, {{7, 5}, {5, 2}, {2, 6}, {0, 1}});
    model.product(5)->dif = 0.2;
    model.product(6)->dif = 0.3;
    // The link 2 to 6 at index 2 drops out because 6 is unused. The others keep their order and
    // are the model's own objects, not copies.
    const QList<ModelLink*> within = model.linksWithin(4);
    QCOMPARE(within.size(), 3);
    QCOMPARE(within.at(0), model.links.at(0));
    QCOMPARE(within.at(1), model.links.at(1));
    QCOMPARE(within.at(2), model.links.at(3));
    // Used: 0 1 2 3 7 (1 each), 5 (2); links 7-5, 5-2, 0-1.
    QCOMPARE(model.complexityWithin(4), 4 + 1 + 2 + 3);
    // Over the whole model the diffusing product 6 adds 2 and the link 2 to 6 adds 1: 4 anchors, 1
    // for product 7, 2 each for 5 and 6, and 4 links make 13, against 10 above.
    QCOMPARE(model.complexity(), 4 + 1 + 2 + 2 + 4);
    // Missing anchors are still anchors.
    Model empty;
    QCOMPARE(sorted(empty.usedProducts(4)), (QList<int>{0, 1, 2, 3}));
    // The anchor ids are reported as used without any product, but only products that exist are
    // counted.
    QCOMPARE(empty.complexityWithin(4), 0);
}

void TestModel::complexity()
{
    Model model;
    QVERIFY(model.fromString(QStringLiteral("(0 0 1 1 0|1 0 1 1 0.3|2 0 1 1 0*0 1 1 1 0|1 2 1 1 0|2 0 1 1 1|0 0 1 1 0)")));
    // Three products, one more for the diffusion of product 1, and four links including the
    // self-regulation: 3 + 1 + 4 = 8.
    QCOMPARE(model.complexity(), 8);
}

void TestModel::removeProduct()
{
    Model model;
    // Four of the links touch product 4, as regulator, as target or, in 4 to 4, as both. They must
    // go with it, while 5 to 2 and 0 to 1 stay in their order.
    fill(model, {4, 5}, {{4, 0}, {1, 4}, {5, 2}, {4, 4}, {0, 1}, {5, 4}});
    int index = -1;
    QVERIFY(model.product(4, &index));
    QCOMPARE(index, 4);
    model.removeProduct(index);

    QVERIFY(!model.product(4));
    QList<int> ids;
    for (const ModelProd* p : model.products)
        ids.append(p->id);
    QCOMPARE(ids, (QList<int>{0, 1, 2, 3, 5})); // no renumbering
    QStringList links;
    for (const ModelLink* link : model.links)
        links.append(QStringLiteral("%1>%2").arg(link->regulator).arg(link->target));
    QCOMPARE(links, (QStringList{QStringLiteral("5>2"), QStringLiteral("0>1")}));
    model.removeProduct(99); // out of range: nothing
    QCOMPARE(model.products.size(), 5);
}

void TestModel::invariants_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    const QString anchors = QStringLiteral("0 -1 1 1 0|1 -2 1 1 0|2 -3 1 1 0|3 0 1 1 0");
    QTest::newRow("valid") << QStringLiteral("(%1|4 0.5 1 1 0*4 0 1 1 0)").arg(anchors) << true << QString();
    QTest::newRow("product 3 missing") << QStringLiteral("(0 -1 1 1 0|1 -2 1 1 0|2 -3 1 1 0*)") << false
                                       << QStringLiteral("The model has no product 3.");
    QTest::newRow("link from an absent product")
        << QStringLiteral("(%1*9 0 1 1 0)").arg(anchors) << false
        << QStringLiteral("The link from 9 to 0 names the product 9, which the model does not have.");
    QTest::newRow("link to an absent product")
        << QStringLiteral("(%1*0 8 1 1 0)").arg(anchors) << false
        << QStringLiteral("The link from 0 to 8 names the product 8, which the model does not have.");
    QTest::newRow("duplicate id") << QStringLiteral("(%1|2 0 1 1 0*)").arg(anchors) << false
                                  << QStringLiteral("The model has more than one product with the id 2.");
    QTest::newRow("negative id") << QStringLiteral("(%1|-4 0 1 1 0*)").arg(anchors) << false
                                 << QStringLiteral("The model has a product with the negative id -4.");
}

void TestModel::invariants()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    Model model;
    // Reading accepts models that break the rules, so this succeeds in the failing rows too; the
    // verdict comes from checkInvariants().
    QVERIFY(model.fromString(text));
    // The starting text shows that a valid model clears the message instead of leaving it
    // untouched.
    QString said = QStringLiteral("stale");
    QCOMPARE(model.checkInvariants(&said), ok);
    QCOMPARE(said, message);
}

void TestModel::randomConstruction()
{
    for (int id = 0; id < 4; ++id)
        QCOMPARE(ModelProd(id).ini, id == 3 ? 0.0 : -1.0 - id);
    int diffusing = 0;
    int codes = 0;
    // Of 4000 products about 400 should diffuse, and the test accepts counts between 200 and 600.
    // About 2000 should carry a code, with 1600 to 2400 accepted.
    const int count = 4000;
    for (int i = 0; i < count; ++i) {
        const ModelProd p(7);
        if (p.ini < 0) {
            QVERIFY(p.ini == -1 || p.ini == -2 || p.ini == -3);
            ++codes;
        } else {
            QVERIFY(p.ini < 1);
        }
        QVERIFY(p.lim >= 0 && p.lim < 1);
        QVERIFY(p.deg >= 0 && p.deg < 1);
        QVERIFY(p.dif >= 0 && p.dif < 1);
        diffusing += p.dif > 0;
    }
    // Expected 10 % diffusing and 50 % field codes; bounds far outside chance.
    QVERIFY2(diffusing > count / 20 && diffusing < count * 3 / 20, qPrintable(QString::number(diffusing)));
    QVERIFY(codes > count * 2 / 5 && codes < count * 3 / 5);

    int repressions = 0;
    for (int i = 0; i < count; ++i) {
        // The true flag rules out repression. With false the size of hc has the same range, but
        // its sign may be either.
        const ModelLink positive(1, 2, true);
        QVERIFY(positive.hc >= 1 && positive.hc < 5);
        QVERIFY(positive.dc >= 0 && positive.dc < 1);
        const ModelLink any(1, 2, false);
        QVERIFY(std::fabs(any.hc) >= 1 && std::fabs(any.hc) < 5);
        repressions += any.hc < 0;
    }
    QVERIFY(repressions > count * 2 / 5 && repressions < count * 3 / 5);
}

void TestModel::copyIsExact()
{
    Model model;
    QVERIFY(model.fromString(QString::fromLatin1(exampleText)));
    model.products.first()->lim = 0.1234567890123; // more digits than the text keeps
    model.links.first()->dc = 1.0 / 3.0;
    Model copy;
    QVERIFY(copy.fromString(QStringLiteral("(0 0 0 0 0*)")));
    copy.copyFrom(model);
    QCOMPARE(copy.toString(), model.toString());
    QCOMPARE(copy.products.size(), model.products.size());
    QCOMPARE(copy.links.size(), model.links.size());
    QVERIFY(copy.products.first() != model.products.first());
    // Compared with == because QCOMPARE lets doubles differ slightly, and the text comparison
    // above sees just six digits.
    QVERIFY(copy.products.first()->lim == 0.1234567890123);
    QVERIFY(copy.links.first()->dc == 1.0 / 3.0);
    QCOMPARE(copy.links.first()->isAnd, model.links.first()->isAnd);
    // Copying a model onto itself must keep its content, which clearing the target first would
    // destroy.
    copy.copyFrom(copy);
    QCOMPARE(copy.toString(), model.toString());
}

QTEST_GUILESS_MAIN(TestModel)
#include "tst_model.moc"
