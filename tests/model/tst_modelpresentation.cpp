/*
 * Checks how a model is shown to the reader: as MathML equations, as Graphviz DOT text, and
 * through the letters and colours given to its products. Most tests parse a compact model text
 * with Model::fromString, pass the model to modelMathML or modelDotText with lists of drug and
 * RNAi names, and compare the result with literal text, so a change in markup or number format
 * shows up here. Small helpers build the expected fractions and cut one equation out of a
 * document. The letter and colour functions are also tested directly, including their wrap and
 * carry points.
 */
#include "model/Model.h"
#include "model/ModelDot.h"
#include "model/ModelMathML.h"
#include "model/ProductColours.h"

#include <QtTest>

using namespace Vermalia;

namespace {

// Products 0 to 3 without links: head, trunk, tail, wound (3 diffuses).
const char* anchorsText = "(0 -1 0.5 0.2 0|1 -2 0.3 0.1 0|2 -3 0.7 0.4 0|3 0 0.25 0.15 0*)";

// The right-hand side of equation row `row` (0-based) of a MathML document.
QString rightHandSide(const QString& mathML, int row)
{
    // Only the right-hand cell of an equation is left-aligned, so counting this tag counts
    // equation rows.
    const QString open = QStringLiteral("<mtd columnalign='left'>");
    // Starting at -1 makes the first search begin at position 0, and each later one begins just
    // past the previous match.
    int start = -1;
    for (int i = 0; i <= row; ++i) {
        start = mathML.indexOf(open, start + 1);
        // A missing row comes back as readable text, so the comparison fails with the row number
        // instead of cutting at a bad position.
        if (start < 0)
            return QStringLiteral("<no row %1>").arg(row);
    }
    // The cell ends at the next closing of cell and row together; the two earlier cells of a row
    // are followed by another cell, so they cannot match.
    start += open.size();
    return mathML.mid(start, mathML.indexOf(QStringLiteral("</mtd></mtr>"), start) - start);
}

// Builds x^n / (k^n + x^n), which grows with x. For example, activation("tail", "3", "0.25")
// stands for tail^3 / (0.25^3 + tail^3). The numbers are strings and must be written exactly as
// the document prints them.
QString activation(const QString& x, const QString& n, const QString& k)
{
    // One arg() call with three strings fills all places at once, so a percent sign inside a name
    // is not taken for a place marker.
    return QStringLiteral("<mfrac><msup><mi mathvariant='italic'>%1</mi><mn>%2</mn></msup><mrow><msup><mn>%3</mn>"
                          "<mn>%2</mn></msup><mo>+</mo><msup><mi mathvariant='italic'>%1</mi><mn>%2</mn></msup>"
                          "</mrow></mfrac>")
        .arg(x, n, k);
}

// Builds k^n / (k^n + x^n), which falls as x grows. The exponent is given without its sign: a link
// with -3 is expected as repression(..., "3", ...).
QString repression(const QString& x, const QString& n, const QString& k)
{
    return QStringLiteral("<mfrac><msup><mn>%3</mn><mn>%2</mn></msup><mrow><msup><mn>%3</mn><mn>%2</mn></msup>"
                          "<mo>+</mo><msup><mi mathvariant='italic'>%1</mi><mn>%2</mn></msup></mrow></mfrac>")
        .arg(x, n, k);
}

} // namespace

// The _data slots fill the table for the slot with the same name, as Qt Test requires. In the
// model texts, products stand before the star and links after it, with bars between entries. A
// product gives its id first and its production limit, degradation and diffusion as the last three
// numbers. A link gives regulator, target, half-way constant, signed exponent and 1 for AND or 0
// for OR.
class TestModelPresentation : public QObject
{
    Q_OBJECT

private slots:
    void mathMLWholeDocument();
    void mathMLEquation_data();
    void mathMLEquation();
    void mathMLSkipsMissingAnchors();
    void dotWholeText_data();
    void dotWholeText();
    void dotNames_data();
    void dotNames();
    void productLetters_data();
    void productLetters();
    void productLettersNeverRepeat();
    void colourTables_data();
    void colourTables();
};

// Pins the complete markup, including the left-hand derivative cells that rightHandSide drops in
// the row tests.
void TestModelPresentation::mathMLWholeDocument()
{
    Model model;
    // The link "1 0 0.4 2 1" lets trunk activate head with constant 0.4 and exponent 2, which
    // becomes the fraction in the first row. Trunk has no regulator but diffuses with 0.05, so its
    // row ends in the Laplacian term.
    QVERIFY(model.fromString(QString::fromLatin1("(0 -1 0.5 0.2 0|1 -2 0.3 0.1 0.05*1 0 0.4 2 1)")));
    // Products 2 and 3 are used anchors that the model lacks: no rows for them.
    const QString expected = QStringLiteral(
        "<math xmlns='http://www.w3.org/1998/Math/MathML'><mtable>"
        "<mtr><mtd columnalign='right'><mfrac><mrow><mo>&#x2202;</mo><mi mathvariant='italic'>head</mi></mrow>"
        "<mrow><mo>&#x2202;</mo><mi>t</mi></mrow></mfrac></mtd><mtd columnalign='center'><mo>=</mo></mtd>"
        "<mtd columnalign='left'><mn>0.5</mn><mo>&#x22c5;</mo>"
        "<mfrac><msup><mi mathvariant='italic'>trunk</mi><mn>2</mn></msup><mrow><msup><mn>0.4</mn><mn>2</mn></msup>"
        "<mo>+</mo><msup><mi mathvariant='italic'>trunk</mi><mn>2</mn></msup></mrow></mfrac>"
        "<mo>-</mo><mn>0.2</mn><mo>&#x22c5;</mo><mi mathvariant='italic'>head</mi></mtd></mtr>"
        "<mtr><mtd columnalign='right'><mfrac><mrow><mo>&#x2202;</mo><mi mathvariant='italic'>trunk</mi></mrow>"
        "<mrow><mo>&#x2202;</mo><mi>t</mi></mrow></mfrac></mtd><mtd columnalign='center'><mo>=</mo></mtd>"
        "<mtd columnalign='left'><mn>0.3</mn><mo>-</mo><mn>0.1</mn><mo>&#x22c5;</mo>"
        "<mi mathvariant='italic'>trunk</mi><mo>+</mo><mn>0.05</mn><mo>&#x22c5;</mo><msup><mo>&#x2207;</mo>"
        "<mn>2</mn></msup><mi mathvariant='italic'>trunk</mi></mtd></mtr>"
        "</mtable></math>");
    QCOMPARE(modelMathML(model, {}, {}), expected);
}

void TestModelPresentation::mathMLEquation_data()
{
    QTest::addColumn<QString>("modelText");
    QTest::addColumn<QStringList>("drugs");
    QTest::addColumn<QStringList>("rnais");
    // This is the position among the printed equations, not a product id. In the last case, row 4
    // is product 5, because ids 0 to 3 come first and no product 4 exists.
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");

    // Product 2 is "2 -3 0.7 0.4 0": limit 0.7 and degradation 0.4. Without a regulator the limit
    // stands alone, with no multiplication sign.
    QTest::newRow("no regulators: limit then degradation, no dot")
        << QString::fromLatin1(anchorsText) << QStringList() << QStringList() << 2
        << QStringLiteral("<mn>0.7</mn><mo>-</mo><mn>0.4</mn><mo>&#x22c5;</mo><mi mathvariant='italic'>tail</mi>");
    // The single factor follows the limit directly; a min around one value would add nothing.
    QTest::newRow("one AND link alone: no min")
        << QStringLiteral("(0 -1 0.5 0.2 0|1 -2 0.3 0.1 0|2 -3 0.7 0.4 0|3 0 0.25 0.15 0*2 0 0.25 3 1)")
        << QStringList() << QStringList() << 0
        << QStringLiteral("<mn>0.5</mn><mo>&#x22c5;</mo>") + activation(QStringLiteral("tail"), QStringLiteral("3"),
                                                                        QStringLiteral("0.25"))
               + QStringLiteral("<mo>-</mo><mn>0.2</mn><mo>&#x22c5;</mo><mi mathvariant='italic'>head</mi>");
    // The OR link comes first in the list; sorting by regulator puts trunk first.
    QTest::newRow("one AND and one OR link: min without max")
        << QStringLiteral("(0 -1 0.5 0.2 0|1 -2 0.3 0.1 0|2 -3 0.7 0.4 0|3 0 0.25 0.15 0*2 0 0.25 -3 0|1 0 0.5 2 1)")
        << QStringList() << QStringList() << 0
        << QStringLiteral("<mn>0.5</mn><mo>&#x22c5;</mo><mi>min</mi><mfenced><mrow>")
               + activation(QStringLiteral("trunk"), QStringLiteral("2"), QStringLiteral("0.5"))
               + QStringLiteral("<mo>,</mo>")
               + repression(QStringLiteral("tail"), QStringLiteral("3"), QStringLiteral("0.25"))
               + QStringLiteral("</mrow></mfenced><mo>-</mo><mn>0.2</mn><mo>&#x22c5;</mo>"
                                "<mi mathvariant='italic'>head</mi>");
    // The links are listed as 3, 0, 2 and expected as head, tail, wound. The exponent -2 turns
    // head into a repression, while the other two are activations.
    QTest::newRow("three OR links: max without min, sorted by regulator")
        << QStringLiteral("(0 -1 0.5 0.2 0|1 -2 0.3 0.1 0|2 -3 0.7 0.4 0|3 0 0.25 0.15 0"
                          "*3 1 0.1 1 0|0 1 0.2 -2 0|2 1 0.3 4 0)")
        << QStringList() << QStringList() << 1
        << QStringLiteral("<mn>0.3</mn><mo>&#x22c5;</mo><mrow><mi>max</mi><mfenced><mrow>")
               + repression(QStringLiteral("head"), QStringLiteral("2"), QStringLiteral("0.2"))
               + QStringLiteral("<mo>,</mo>")
               + activation(QStringLiteral("tail"), QStringLiteral("4"), QStringLiteral("0.3"))
               + QStringLiteral("<mo>,</mo>")
               + activation(QStringLiteral("wound"), QStringLiteral("1"), QStringLiteral("0.1"))
               + QStringLiteral("</mrow></mfenced></mrow><mo>-</mo><mn>0.1</mn><mo>&#x22c5;</mo>"
                                "<mi mathvariant='italic'>trunk</mi>");
    // The AND terms come first, each sorted by regulator, and all OR terms share one max as the
    // last argument of min. Product 0 also regulates itself here, so head appears both in the
    // fraction and in the degradation term.
    QTest::newRow("two AND and two OR links: min of ANDs and max of ORs")
        << QStringLiteral("(0 -1 0.5 0.2 0|1 -2 0.3 0.1 0|2 -3 0.7 0.4 0|3 0 0.25 0.15 0"
                          "*3 0 0.1 1 0|2 0 0.2 2 1|1 0 0.3 3 0|0 0 0.4 -1 1)")
        << QStringList() << QStringList() << 0
        << QStringLiteral("<mn>0.5</mn><mo>&#x22c5;</mo><mi>min</mi><mfenced><mrow>")
               + repression(QStringLiteral("head"), QStringLiteral("1"), QStringLiteral("0.4"))
               + QStringLiteral("<mo>,</mo>")
               + activation(QStringLiteral("tail"), QStringLiteral("2"), QStringLiteral("0.2"))
               + QStringLiteral("<mo>,</mo><mrow><mi>max</mi><mfenced><mrow>")
               + activation(QStringLiteral("trunk"), QStringLiteral("3"), QStringLiteral("0.3"))
               + QStringLiteral("<mo>,</mo>")
               + activation(QStringLiteral("wound"), QStringLiteral("1"), QStringLiteral("0.1"))
               + QStringLiteral("</mrow></mfenced></mrow></mrow></mfenced><mo>-</mo><mn>0.2</mn><mo>&#x22c5;</mo>"
                                "<mi mathvariant='italic'>head</mi>");
    // Without OR links no max may appear, and no comma may be left hanging after the last AND
    // term.
    QTest::newRow("two AND links: min, comma only between them")
        << QStringLiteral("(0 -1 0.5 0.2 0|1 -2 0.3 0.1 0|2 -3 0.7 0.4 0|3 0 0.25 0.15 0*1 2 0.5 2 1|3 2 0.6 2 1)")
        << QStringList() << QStringList() << 2
        << QStringLiteral("<mn>0.7</mn><mo>&#x22c5;</mo><mi>min</mi><mfenced><mrow>")
               + activation(QStringLiteral("trunk"), QStringLiteral("2"), QStringLiteral("0.5"))
               + QStringLiteral("<mo>,</mo>")
               + activation(QStringLiteral("wound"), QStringLiteral("2"), QStringLiteral("0.6"))
               + QStringLiteral("</mrow></mfenced><mo>-</mo><mn>0.4</mn><mo>&#x22c5;</mo>"
                                "<mi mathvariant='italic'>tail</mi>");
    // Activation needs an exponent above 0. At 0 either form has the value 1 / (1 + 1), so the
    // choice affects only how the equation is written. The single OR link also gets neither min
    // nor max.
    QTest::newRow("hc 0 is written as a repression")
        << QStringLiteral("(0 -1 0.5 0.2 0|1 -2 0.3 0.1 0|2 -3 0.7 0.4 0|3 0 0.25 0.15 0*1 3 0.5 0 0)")
        << QStringList() << QStringList() << 3
        << QStringLiteral("<mn>0.25</mn><mo>&#x22c5;</mo>")
               + repression(QStringLiteral("trunk"), QStringLiteral("0"), QStringLiteral("0.5"))
               + QStringLiteral("<mo>-</mo><mn>0.15</mn><mo>&#x22c5;</mo><mi mathvariant='italic'>wound</mi>");
    // The diffusion 0.123 is printed as 0.12, and the term is left out when diffusion is 0, as the
    // other rows show.
    QTest::newRow("diffusion adds a Laplacian term")
        << QStringLiteral("(0 -1 0.5 0.2 0|1 -2 0.3 0.1 0|2 -3 0.7 0.4 0|3 0 0.25 0.15 0.123*)")
        << QStringList() << QStringList() << 3
        << QStringLiteral("<mn>0.25</mn><mo>-</mo><mn>0.15</mn><mo>&#x22c5;</mo><mi mathvariant='italic'>wound</mi>"
                          "<mo>+</mo><mn>0.12</mn><mo>&#x22c5;</mo><msup><mo>&#x2207;</mo><mn>2</mn></msup>"
                          "<mi mathvariant='italic'>wound</mi>");
    // Large values switch to exponent form: 123.4 becomes 1.2e+02, while 0.4567 becomes 0.46.
    QTest::newRow("numbers use two significant digits")
        << QStringLiteral("(0 -1 123.4 0.4567 0|1 -2 12.3 1.5 0|2 -3 0.7 0.4 0|3 0 0.25 0.15 0*)")
        << QStringList() << QStringList() << 0
        << QStringLiteral("<mn>1.2e+02</mn><mo>-</mo><mn>0.46</mn><mo>&#x22c5;</mo><mi mathvariant='italic'>head</mi>");
    // Product 4 is the first used product after the anchors 0 to 3, so it takes the first drug
    // name. Its link to head is what makes it used.
    QTest::newRow("drug named after B-catenin gets a beta")
        << QStringLiteral("(0 -1 0.5 0.2 0|1 -2 0.3 0.1 0|2 -3 0.7 0.4 0|3 0 0.25 0.15 0|4 0 0.6 0.3 0*4 0 0.5 2 1)")
        << QStringList{QStringLiteral("anti B-catenin drug")} << QStringList() << 4
        << QStringLiteral("<mn>0.6</mn><mo>-</mo><mn>0.3</mn><mo>&#x22c5;</mo>"
                          "<mi mathvariant='italic'>anti &#x3b2;cat drug</mi>");
    // The drug takes product 4 and the RNAi product 5. Both shortenings apply within one name:
    // "APC-1" loses its number and "GJ prod" becomes "GJp".
    QTest::newRow("RNAi names after the drugs, APC-1 and GJ prod shortened")
        << QStringLiteral("(0 -1 0.5 0.2 0|1 -2 0.3 0.1 0|2 -3 0.7 0.4 0|3 0 0.25 0.15 0|4 0 0.6 0.3 0|"
                          "5 0 0.6 0.3 0*4 0 0.5 2 1|5 0 0.5 2 1)")
        << QStringList{QStringLiteral("D")} << QStringList{QStringLiteral("APC-1 and GJ prod")} << 5
        << QStringLiteral("<mn>0.6</mn><mo>-</mo><mn>0.3</mn><mo>&#x22c5;</mo>"
                          "<mi mathvariant='italic'>APC and GJp</mi>");
    // Ids 0, 1, 2, 3, 5, 9: 5 and 9 take the letters by position among used products.
    QTest::newRow("letters follow positions among used products")
        << QStringLiteral("(0 -1 0.5 0.2 0|1 -2 0.3 0.1 0|2 -3 0.7 0.4 0|3 0 0.25 0.15 0|5 0 0.6 0.3 0|"
                          "7 0 0.1 0.1 0|9 0 0.8 0.3 0*5 0 0.5 2 1|9 5 0.5 -2 1|0 7 0.5 2 1)")
        << QStringList() << QStringList() << 4
        << QStringLiteral("<mn>0.6</mn><mo>&#x22c5;</mo>")
               + repression(QStringLiteral("b"), QStringLiteral("2"), QStringLiteral("0.5"))
               + QStringLiteral("<mo>-</mo><mn>0.3</mn><mo>&#x22c5;</mo><mi mathvariant='italic'>a</mi>");
}

void TestModelPresentation::mathMLEquation()
{
    QFETCH(QString, modelText);
    QFETCH(QStringList, drugs);
    QFETCH(QStringList, rnais);
    QFETCH(int, row);
    QFETCH(QString, expected);

    // A new model for each row keeps products and links of one case out of the next. Parsing is
    // checked first, so a faulty model text is not mistaken for a formatting failure.
    Model model;
    QVERIFY(model.fromString(modelText));
    QCOMPARE(rightHandSide(modelMathML(model, drugs, rnais), row), expected);
}

// A model without products must still give a complete document with an empty table.
void TestModelPresentation::mathMLSkipsMissingAnchors()
{
    Model model;
    QCOMPARE(modelMathML(model, {}, {}),
             QStringLiteral("<math xmlns='http://www.w3.org/1998/Math/MathML'><mtable></mtable></math>"));
}

// A product counts as used when a path of links leads from it to one of the products 0 to 3.
// Product 0 activates 5, but that does not make 5 used, and 6 regulates only 5.
void TestModelPresentation::dotWholeText_data()
{
    QTest::addColumn<bool>("hideNotUsed");
    QTest::addColumn<QString>("expected");

    // 0 to 4 are used (4 regulates head); 5 and 6 only touch unused products.
    const QString head = QStringLiteral(
        "digraph G {bgcolor=transparent;node [fontname=Arial];"
        "0 [label=head,shape=diamond,margin=\"0.05,0.076\",fillcolor=\"#F6300A80\",style=\"filled\"];"
        "1 [label=trunk,shape=diamond,margin=\"0.05,0.076\",fillcolor=\"#00C00080\",style=\"filled\"];"
        "2 [label=\" tail  \",shape=diamond,margin=\"0.05,0.076\",fillcolor=\"#0A62DA80\",style=\"filled\"];"
        "3 [label=\"wound\nsignal\",shape=hexagon,margin=\"0.01,0\",fillcolor=\"#FF00FF80\",style=\"filled,dashed\"];"
        "4 [label=a,fillcolor=\"#FFFF0080\",style=\"filled\"];");
    // An unused node is labelled with its id and drawn in gray. A link becomes half transparent,
    // by the 80 at the end of its colour, as soon as one end is unused: 0 -> 5 fades although 0 is
    // used.
    QTest::newRow("all products: unused in gray, their links half transparent")
        << false
        << head
               + QStringLiteral("5 [label=5,fontcolor=gray,color=gray,style=\"dashed\"];"
                                "6 [label=6,fontcolor=gray,color=gray];"
                                "4 -> 0 [color=\"#0000ff\",arrowhead=normal,style=\"bold,dashed\"];"
                                "0 -> 5 [color=\"#0000ff80\",arrowhead=normal,style=bold];"
                                "6 -> 5 [color=\"#ff000080\",arrowhead=tee,style=bold];"
                                "}");
    // The link 0 -> 5 must go along with node 5, since Graphviz creates a node for any id named in
    // a link.
    QTest::newRow("hideNotUsed drops unused nodes and every link touching them")
        << true
        << head
               + QStringLiteral("4 -> 0 [color=\"#0000ff\",arrowhead=normal,style=\"bold,dashed\"];"
                                "}");
}

void TestModelPresentation::dotWholeText()
{
    QFETCH(bool, hideNotUsed);
    QFETCH(QString, expected);

    Model model;
    // Products 3 and 5 have a diffusion above 0 and so get a dashed outline. Link 4 -> 0 is an OR
    // link, drawn dashed, and the others are AND links, drawn solid. The negative exponent of 6 ->
    // 5 gives a red link with a tee end instead of a blue arrow.
    QVERIFY(model.fromString(QStringLiteral("(0 -1 0.5 0.2 0|1 -2 0.3 0.1 0|2 -3 0.7 0.4 0|3 0 0.25 0.15 0.1|"
                                            "4 0.5 0.6 0.3 0|5 0 0.2 0.1 0.3|6 0 0.1 0.1 0"
                                            "*4 0 0.5 2 0|0 5 0.5 1 1|6 5 0.2 -2 1)")));
    QCOMPARE(modelDotText(model, {}, {}, hideNotUsed), expected);
}

void TestModelPresentation::dotNames_data()
{
    QTest::addColumn<QString>("modelText");
    QTest::addColumn<QStringList>("drugs");
    QTest::addColumn<QStringList>("rnais");
    QTest::addColumn<QStringList>("statements");

    // The text ends in a bar so that further products can follow directly.
    const QString anchors = QStringLiteral("0 -1 0.5 0.2 0|1 -2 0.3 0.1 0|2 -3 0.7 0.4 0|3 0 0.25 0.15 0|");
    QTest::newRow("empty model: only the opening statements")
        << QString() << QStringList() << QStringList()
        << QStringList{QStringLiteral("digraph G {bgcolor=transparent;node [fontname=Arial];}")};
    // Products 4 and 5 take the drug and RNAi names, and 6 and 7 are unused and keep their ids.
    // Product 8 therefore gets the first letter, a.
    QTest::newRow("treatment names quoted and shortened, used letters skip unused ids")
        << QStringLiteral("(") + anchors
               + QStringLiteral("4 0 0.6 0.3 0|5 0 0.6 0.3 0|6 0 0.6 0.3 0|7 0 0.6 0.3 0|8 0 0.6 0.3 0"
                                "*4 0 0.5 2 1|5 0 0.5 2 1|8 0 0.5 2 1)")
        << QStringList{QStringLiteral("B-catenin blocker")} << QStringList{QStringLiteral("GJ prod")}
        << QStringList{QStringLiteral("4 [label=\"&#x3b2;cat blocker\",fillcolor=\"#FFFF0080\",style=\"filled\"];"),
                       QStringLiteral("5 [label=\"GJp\",fillcolor=\"#00FFFF80\",style=\"filled\"];"),
                       QStringLiteral("6 [label=6,fontcolor=gray,color=gray];"),
                       QStringLiteral("7 [label=7,fontcolor=gray,color=gray];"),
                       QStringLiteral("8 [label=a,fillcolor=\"#C0C0C080\",style=\"filled\"];")};
    // Products 4 to last, each activating product 0, so all are used.
    const auto usedUpTo = [&](int last) {
        // For last = 5 the added products are 4 and 5, followed by the star and "4 0 0.5 2 1|5 0
        // 0.5 2 1".
        QString text = QStringLiteral("(") + anchors;
        QString links;
        for (int id = 4; id <= last; ++id) {
            // The bar follows every product except the last, while for links it precedes every one
            // except the first; this avoids empty entries.
            text += QStringLiteral("%1 0 0.6 0.3 0%2").arg(id).arg(id < last ? QStringLiteral("|") : QString());
            links += QStringLiteral("%1%2 0 0.5 2 1").arg(id > 4 ? QStringLiteral("|") : QString()).arg(id);
        }
        return text + QLatin1Char('*') + links + QLatin1Char(')');
    };
    // All products are used here, so position equals id. Product 18 takes the last of 19 colours
    // and product 19 starts again with that of head. Letters start after the four anchors, so 18
    // is letter 14, which is o.
    QTest::newRow("colour index wraps after 19 used products")
        << usedUpTo(23) << QStringList() << QStringList()
        << QStringList{QStringLiteral("18 [label=o,fillcolor=\"#868A3580\",style=\"filled\"];"),
                       QStringLiteral("19 [label=p,fillcolor=\"#F6300A80\",style=\"filled\"];")};
    // Product 29 is letter 29 - 4 = 25, the last single one, and 30 carries over to aa. The
    // expected texts stop at the comma, which leaves the colours out of this case.
    QTest::newRow("past z two letters, in the formula's order")
        << usedUpTo(31) << QStringList() << QStringList()
        << QStringList{QStringLiteral("29 [label=z,"), QStringLiteral("30 [label=aa,"), QStringLiteral("31 [label=ab,")};
}

void TestModelPresentation::dotNames()
{
    QFETCH(QString, modelText);
    QFETCH(QStringList, drugs);
    QFETCH(QStringList, rnais);
    QFETCH(QStringList, statements);

    Model model;
    // An empty text stands for a model that was never filled, so it is not parsed.
    if (!modelText.isEmpty())
        QVERIFY(model.fromString(modelText));
    // Unused products must stay in the text, because one case looks for their gray nodes.
    const QString text = modelDotText(model, drugs, rnais, false);
    // Each statement is searched for on its own, so the order of the statements is not tested
    // here; dotWholeText pins it.
    for (const QString& statement : statements)
        QVERIFY2(text.contains(statement), qPrintable(statement + QStringLiteral("\n not in \n") + text));
}

// The names count like spreadsheet columns. There are 26 single letters for 0 to 25 and 26 * 26 =
// 676 pairs for 26 to 701, so 702 is the first of three letters. The names aa to az take 26 to 51,
// which puts ba at 52.
void TestModelPresentation::productLetters_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("name");
    QTest::newRow("first") << 0 << QStringLiteral("a");
    // The equations also write the time as t, yet the letter is not left out for products.
    QTest::newRow("t stays t") << 19 << QStringLiteral("t");
    QTest::newRow("last single letter") << 25 << QStringLiteral("z");
    QTest::newRow("first of two") << 26 << QStringLiteral("aa");
    QTest::newRow("after az") << 52 << QStringLiteral("ba");
    QTest::newRow("last of two") << 701 << QStringLiteral("zz");
    QTest::newRow("first of three") << 702 << QStringLiteral("aaa");
}

void TestModelPresentation::productLetters()
{
    QFETCH(int, k);
    QFETCH(QString, name);
    // The namespace is needed because the test slot of the same name hides the function inside
    // this class.
    QCOMPARE(Vermalia::productLetters(k), name);
}

// Every name is letters a to z only, and no two products share one.
void TestModelPresentation::productLettersNeverRepeat()
{
    QSet<QString> seen;
    // Four letters begin at 702 + 26 * 26 * 26 = 18278, so 20000 names cover lengths one to four
    // and each carry between them.
    for (int k = 0; k < 20000; ++k) {
        const QString name = Vermalia::productLetters(k);
        for (const QChar c : name)
            QVERIFY2(c >= QLatin1Char('a') && c <= QLatin1Char('z'), qPrintable(name));
        QVERIFY2(!seen.contains(name), qPrintable(name));
        seen.insert(name);
    }
}

// Both tables have 19 opaque colours, written as alpha, red, green, blue. Indexes wrap at either
// end: 42 - 2 * 19 = 4, and -1 gives 18. The negative case matters because the C++ remainder of -1
// by 19 is -1, which would read before the table.
void TestModelPresentation::colourTables_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<quint32>("product");
    QTest::addColumn<quint32>("blend");

    QTest::newRow("head differs between the tables") << 0 << 0xfff6300au << 0xffff0000u;
    QTest::newRow("tail differs between the tables") << 2 << 0xff0a62dau << 0xff0000ffu;
    QTest::newRow("fifth colour is yellow in both") << 4 << 0xffffff00u << 0xffffff00u;
    QTest::newRow("last entry") << 18 << 0xff868a35u << 0xff868a35u;
    QTest::newRow("19 wraps to entry 0") << 19 << 0xfff6300au << 0xffff0000u;
    QTest::newRow("42 wraps to entry 4") << 42 << 0xffffff00u << 0xffffff00u;
    QTest::newRow("-1 wraps to the last entry") << -1 << 0xff868a35u << 0xff868a35u;
}

void TestModelPresentation::colourTables()
{
    QFETCH(int, index);
    QFETCH(quint32, product);
    QFETCH(quint32, blend);
    // The product table is the one seen in the DOT text: entry 0 is f6300a, the fill of head,
    // where the alpha is replaced by 80.
    QCOMPARE(productColour(index), product);
    QCOMPARE(blendColour(index), blend);
}

// These tests handle only text and numbers, so an application object without GUI is enough and no
// display is needed.
QTEST_GUILESS_MAIN(TestModelPresentation)
#include "tst_modelpresentation.moc"
