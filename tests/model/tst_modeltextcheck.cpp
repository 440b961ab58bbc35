// The strict check of a model text from outside: every text the writer
// makes passes, and each kind of damage the lenient reader would turn into
// 0 (or into another field) is named.

#include "model/Model.h"
#include "model/ModelTextCheck.h"

#include <QtTest>

using namespace Vermalia;

class TestModelTextCheck : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row,
    // so a new case needs only a new row there.
    void writtenTextsPass_data();
    void writtenTextsPass();
    void damageIsNamed_data();
    void damageIsNamed();
};

void TestModelTextCheck::writtenTextsPass_data()
{
    QTest::addColumn<QString>("text");
    // Products 0 to 3 carry five fields each, id, ini, lim, deg and dif, and nothing follows the
    // star: a model without links has to pass.
    QTest::newRow("the do-nothing network") << QStringLiteral("(0 -1 0 0 0|1 -2 0 0 0|2 -3 0 0 0|3 0 0 0 0*)");
    QTest::newRow("links, exponents, negative zero")
        << QStringLiteral("(0 -1 0.5 0.2 0|1 -2 0.3 0.1 0|5 0 0.8 0.4 0.05*5 0 0.25 2 1|1 5 0.6 -3.5 0|1 1 1e-07 -0 0)");
    // Both extremes are still normal doubles: 1e-300 lies above the lower limit of 2.22507e-308
    // and 1.7e308 below the upper one of 1.79769e+308.
    QTest::newRow("tiny and huge numbers") << QStringLiteral("(0 1e-300 1.7e308 0 0*)");
}

// A text is exactly what the writer makes of the model it reads into.
void TestModelTextCheck::writtenTextsPass()
{
    // An empty string means that no problem was found. The text is checked, read into a model, and
    // the model's own writing of it is checked again.
    QFETCH(QString, text);
    QCOMPARE(modelTextProblem(text), QString());
    Model model;
    QVERIFY(model.fromString(text));
    QCOMPARE(modelTextProblem(model.toString()), QString());
}

// The messages are compared word for word, and products and links are counted from 1 in them, so a
// changed wording in the check needs the same change here.
void TestModelTextCheck::damageIsNamed_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("problem");
    QTest::newRow("nan") << QStringLiteral("(0 -1 nan 0 0*)")
                         << QStringLiteral("product 1's lim is \"nan\", which is not a finite number.");
    QTest::newRow("infinity") << QStringLiteral("(0 -1 0 inf 0*)")
                              << QStringLiteral("product 1's deg is \"inf\", which is not a finite number.");
    QTest::newRow("overflow") << QStringLiteral("(0 -1 0 0 1e999*)")
                              << QStringLiteral("product 1's dif is \"1e999\", which is beyond the largest number, 1.79769e+308.");
    // 1e-320 is a subnormal double, neither 0 nor malformed, and is still refused because it lies
    // below the smallest normal number.
    QTest::newRow("underflow") << QStringLiteral("(0 -1 0 0 0*0 0 1e-320 1 0)")
                               << QStringLiteral("link 1's dc is \"1e-320\", which is too small to be told from 0 (below 2.22507e-308).");
    // Splitting at single spaces gives "0", "-1", "1", "" and "0". The count of five is right, so
    // the empty deg has to be noticed by itself.
    QTest::newRow("doubled space") << QStringLiteral("(0 -1 1  0|1 -2 0 0 0*)")
                                   << QStringLiteral("product 1's deg is empty (two separators in a row).");
    QTest::newRow("six fields") << QStringLiteral("(0 -1 1 0 0 0*)")
                                << QStringLiteral("product 1 has 6 fields separated by single spaces, not 5 (\"0 -1 1 0 0 0\").");
    QTest::newRow("empty field before a separator") << QStringLiteral("(0 -1 1 0 *)")
                                                    << QStringLiteral("product 1's dif is empty (two separators in a row).");
    // Between the two bars stands an empty product, which splits into one empty field. It is
    // therefore the field count that names it.
    QTest::newRow("doubled bar") << QStringLiteral("(0 -1 0 0 0||1 -2 0 0 0*)")
                                 << QStringLiteral("product 2 has 1 fields separated by single spaces, not 5 (\"\").");
    QTest::newRow("fractional id") << QStringLiteral("(0.5 -1 0 0 0*)")
                                   << QStringLiteral("product 1's id is \"0.5\", which is not a whole number.");
    QTest::newRow("text in a number") << QStringLiteral("(0 -1 0 0 0*0 0 0.5 2x 1)")
                                      << QStringLiteral("link 1's hc is \"2x\", which is not a finite number.");
    // C's strtod() reads 0x1p3 as 8, so the check has to refuse this form itself.
    QTest::newRow("hexadecimal float") << QStringLiteral("(0 -1 0x1p3 0 0*)")
                                       << QStringLiteral("product 1's lim is \"0x1p3\", which is not a finite number.");
    QTest::newRow("no star") << QStringLiteral("(0 -1 0 0 0)")
                             << QStringLiteral("the model text needs exactly one \"*\" between its products and its links.");
    QTest::newRow("unclosed") << QStringLiteral("(0 -1 0 0 0*")
                              << QStringLiteral("the model text needs to start with \"(\" and end with \")\".");
}

void TestModelTextCheck::damageIsNamed()
{
    QFETCH(QString, text);
    QFETCH(QString, problem);
    QCOMPARE(modelTextProblem(text), problem);
}

// No application object is created, as nothing here needs an event loop. The moc include below is
// required because the class with Q_OBJECT is defined in this source file.
QTEST_APPLESS_MAIN(TestModelTextCheck)
#include "tst_modeltextcheck.moc"
