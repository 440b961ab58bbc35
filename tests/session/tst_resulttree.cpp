/*
 * Checks how result values become JSON and how a row is reduced to chosen columns. A ResultTree
 * gathers single values, lists of rows, lists of bare values and named child trees, and json()
 * merges them into one object. The tests build such trees in memory and compare either the compact
 * text or the parsed members. A missing value runs through them all: it must leave no key behind.
 */
#include "session/ResultTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <limits>

using namespace Vermalia;

// QTest stores column data in QVariant, which needs the type declared as a metatype. The macro has
// to stand outside any namespace and before addColumn and QFETCH use the type.
Q_DECLARE_METATYPE(Vermalia::OutputValue)

class TestResultTree : public QObject
{
    Q_OBJECT

private slots:
    void valuesAsJson_data();
    void valuesAsJson();
    void listsAndChildrenNest();
    void projectedRenamesAndDropsMissing();
};

void TestResultTree::valuesAsJson_data()
{
    QTest::addColumn<OutputValue>("value");
    QTest::addColumn<QString>("expected"); // the compact JSON of {"v": value}

    const double infinite = std::numeric_limits<double>::infinity();
    // In doubles 0.1 + 0.2 is 0.30000000000000004. The 6 passed along must not shorten the number
    // in the JSON.
    QTest::newRow("number keeps every digit") << OutputValue::number(0.1 + 0.2, 6) << "{\"v\":0.30000000000000004}";
    // JSON has no notation for infinity, but the key stays, unlike that of a missing value.
    QTest::newRow("infinite number is null") << OutputValue::number(infinite) << "{\"v\":null}";
    QTest::newRow("whole number") << OutputValue::whole(12) << "{\"v\":12}";
    QTest::newRow("flag is a boolean") << OutputValue::flag(true) << "{\"v\":true}";
    QTest::newRow("name is a string, escaped") << OutputValue::name(QStringLiteral("a\"b\tc")) << "{\"v\":\"a\\\"b\\tc\"}";
    QTest::newRow("missing value has no key") << OutputValue() << "{}";
}

void TestResultTree::valuesAsJson()
{
    QFETCH(OutputValue, value);
    QFETCH(QString, expected);
    ResultTree tree;
    tree.values.set(QStringLiteral("v"), value);
    // The compact form has no whitespace, so the whole text can be compared exactly.
    QCOMPARE(QString::fromUtf8(QJsonDocument(tree.json()).toJson(QJsonDocument::Compact)), expected);
}

void TestResultTree::listsAndChildrenNest()
{
    ResultTree child;
    child.values.set(QStringLiteral("count"), OutputValue::whole(2));
    ResultTree tree;
    tree.values.set(QStringLiteral("mode"), OutputValue::word(QStringLiteral("exact")));
    OutputRow first;
    first.set(QStringLiteral("x"), OutputValue::whole(1));
    OutputRow second;
    // The missing y is set explicitly to show that it is dropped from a row inside a list as well.
    second.set(QStringLiteral("x"), OutputValue::whole(2)).set(QStringLiteral("y"), OutputValue());
    tree.lists.append({QStringLiteral("rows"), {first, second}});
    tree.children.emplace_back(QStringLiteral("inner"), child);
    // A value list becomes an array of bare values, [1,3], where a row list becomes an array of
    // objects.
    tree.valueLists.append({QStringLiteral("demes"), {OutputValue::whole(1), OutputValue::whole(3)}});
    tree.valueLists.append({QStringLiteral("none"), {}});

    const QJsonObject object = tree.json();
    // Members of all four sorts end up side by side in one object, sorted by key and not by the
    // order they were added.
    QCOMPARE(object.keys(), (QStringList{QStringLiteral("demes"), QStringLiteral("inner"), QStringLiteral("mode"),
                                         QStringLiteral("none"), QStringLiteral("rows")}));
    QCOMPARE(QJsonDocument(object.value(QStringLiteral("demes")).toArray()).toJson(QJsonDocument::Compact),
             QByteArray("[1,3]"));
    // Tested before the emptiness, because toArray() also returns an empty array for an absent
    // key.
    QVERIFY(object.value(QStringLiteral("none")).isArray());
    QVERIFY(object.value(QStringLiteral("none")).toArray().isEmpty());
    const QJsonArray rows = object.value(QStringLiteral("rows")).toArray();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(1).toObject().keys(), QStringList{QStringLiteral("x")});
    QCOMPARE(rows.at(1).toObject().value(QStringLiteral("x")).toInt(), 2);
    QCOMPARE(object.value(QStringLiteral("inner")).toObject().value(QStringLiteral("count")).toInt(), 2);
}

void TestResultTree::projectedRenamesAndDropsMissing()
{
    OutputRow row;
    row.set(QStringLiteral("a"), OutputValue::whole(1))
        .set(QStringLiteral("b"), OutputValue::whole(2))
        .set(QStringLiteral("c"), OutputValue::whole(3));
    // Each pair holds the shown name first and the row's key second, so C takes the value stored
    // under c.
    const OutputColumns columns{{QStringLiteral("C"), QStringLiteral("c")},
                                {QStringLiteral("gone"), QStringLiteral("nowhere")},
                                {QStringLiteral("a"), QStringLiteral("a")}};
    const OutputRow shown = projected(row, columns);
    // Of three columns, "gone" finds no value and drops out, and b is not asked for. The order is
    // that of the columns: C with 3 comes before a, though the row holds a first.
    QCOMPARE(shown.values().size(), 2);
    QCOMPARE(shown.values().at(0).first, QStringLiteral("C"));
    QCOMPARE(shown.values().at(0).second.text(), QStringLiteral("3"));
    QCOMPARE(shown.values().at(1).first, QStringLiteral("a"));
}

// Runs on a QCoreApplication, which is enough for JSON and needs no display.
QTEST_GUILESS_MAIN(TestResultTree)
#include "tst_resulttree.moc"
