/*
 * Checks that formula text turns into a picture and that every fraction bar lands where the layout
 * says it should. The MathML comes from modelMathML() for one fixed model or is written by hand in
 * the _data slots, whose rows feed the slot with the same base name. FormulaWidget and
 * ModelFormulaWidget are checked through their stored text and pixmap, MathMLLayout by comparing
 * its bar coordinates with the pixels it draws. initTestCase() registers the MathML engine before
 * any of these run.
 */
#include "gui/model/FormulaWidget.h"
#include "gui/model/MathMLLayout.h"
#include "gui/model/ModelFormulaWidget.h"
#include "model/Model.h"
#include "model/ModelMathML.h"

#include <QImage>
#include <QPixmap>
#include <QtTest>
#include <qwt_mathml_text_engine.h>
#include <qwt_text.h>

using namespace Vermalia;

namespace {

// Products come before the asterisk as id, ini, lim, deg and dif; links follow as regulator,
// target, dc, hc and a flag, 1 for "and", 0 for "or". So 2 0 0.25 -3 0 makes product 2 act on
// product 0 with hc -3 as an "or" link. Three links end in 0 and one in 4, and the bar count
// expected further down depends on that.
const char* modelText = "(0 -1 0.5 0.2 0|1 -2 0.3 0.1 0.05|2 -3 0.7 0.4 0|3 0 0.25 0.15 0|4 0 0.6 0.3 0"
                        "*1 0 0.5 2 1|2 0 0.25 -3 0|4 0 0.3 2 0|0 4 0.5 -1 1)";

// Number of pixels of the picture that are not white.
int inkPixels(const QPixmap& picture)
{
    // RGB32 pixels read back with alpha 255, as qRgb() values do, so the plain comparison below
    // works. A null pixmap gives an image without rows, hence a count of 0.
    const QImage image = picture.toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                ++count;
    return count;
}

} // namespace

class TestModelFormulaWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rendersMathML_data();
    void rendersMathML();
    void modelFormulaFollowsRebuild();
    void fractionBarsSitBetweenTheirParts_data();
    void fractionBarsSitBetweenTheirParts();
};

void TestModelFormulaWidget::initTestCase()
{
    // The engine table is static in QwtText, so one registration serves the whole run. QwtText
    // takes over the engine, which is why nothing here deletes it.
    QwtText::setTextEngine(QwtText::MathMLText, new QwtMathMLTextEngine());
}

void TestModelFormulaWidget::rendersMathML_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("picture");

    Model model;
    QVERIFY(model.fromString(QString::fromLatin1(modelText)));
    QTest::newRow("model equations with min, max, Hill terms and a Laplacian")
        << modelMathML(model, {QStringLiteral("B-catenin")}, {}) << true;
    // The closing tag does not match the opening ones, so the text cannot be parsed as XML.
    QTest::newRow("not MathML leaves an empty picture") << QStringLiteral("<math><mi>x</mtable>") << false;
    QTest::newRow("empty text leaves an empty picture") << QString() << false;
}

void TestModelFormulaWidget::rendersMathML()
{
    QFETCH(QString, text);
    QFETCH(bool, picture);

    FormulaWidget widget;
    widget.setMathML(text);
    // The text is kept as given even when it cannot be drawn; this line and the size check below
    // hold for the two pictureless rows too.
    QCOMPARE(widget.mathML, text);
    QVERIFY(widget.minimumSize().width() >= 100 && widget.minimumSize().height() >= 100);
    const QPixmap shown = widget.pixmap(Qt::ReturnByValue);
    if (!picture) {
        QVERIFY(shown.isNull());
        return;
    }
    // Five equations stacked: a picture taller than wide per row and with ink on it.
    QVERIFY2(shown.width() > 100 && shown.height() > 5 * 15,
             qPrintable(QStringLiteral("%1 x %2").arg(shown.width()).arg(shown.height())));
    // A blank pixmap of the right size would pass the size check, so ink is counted as well.
    QVERIFY(inkPixels(shown) > 200);
}

void TestModelFormulaWidget::modelFormulaFollowsRebuild()
{
    Model model;
    QVERIFY(model.fromString(QString::fromLatin1(modelText)));
    const QStringList drugs = {QStringLiteral("D1")};
    const QStringList rnais = {QStringLiteral("APC-1")};
    ModelFormulaWidget widget(&model, drugs, rnais);
    QCOMPARE(widget.mathML, modelMathML(model, drugs, rnais));

    // Edits in place show only after rebuild().
    const QString before = widget.mathML;
    // Product 4 is both a regulator of 0 and a target of 0, so its removal changes more than its
    // own equation.
    model.removeProduct(4);
    QCOMPARE(widget.mathML, before);
    widget.rebuild();
    QCOMPARE(widget.mathML, modelMathML(model, drugs, rnais));
    // Without this check the comparison above would also hold if the removal had left the formula
    // unchanged.
    QVERIFY(widget.mathML != before);
}

QTEST_MAIN(TestModelFormulaWidget)
#include "tst_ModelFormulaWidget.moc"

void TestModelFormulaWidget::fractionBarsSitBetweenTheirParts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bars");

    // The %1 is filled with each row's body, so the hand-written rows share one namespace
    // declaration.
    const QString math = QStringLiteral("<math xmlns='http://www.w3.org/1998/Math/MathML'>%1</math>");
    // The "x =" in front pushes the bar to the right, so a bar placed relative to its own fraction
    // instead of the whole formula shows up.
    QTest::newRow("one fraction after an equals sign")
        << math.arg(QStringLiteral("<mrow><mi>x</mi><mo>=</mo><mfrac><mi>a</mi><mi>b</mi></mfrac></mrow>")) << 1;
    // The second row does the same for the vertical offset: its bar must lie lower than the first
    // one.
    QTest::newRow("fractions in two table rows")
        << math.arg(QStringLiteral("<mtable><mtr><mtd><mfrac><mi>a</mi><mi>b</mi></mfrac></mtd></mtr>"
                                   "<mtr><mtd><mfrac><mi>c</mi><mi>d</mi></mfrac></mtd></mtr></mtable>"))
        << 2;
    Model model;
    QVERIFY(model.fromString(QString::fromLatin1(modelText)));
    // Five time derivatives and one Hill term per link into 0 (three) and 4 (one).
    QTest::newRow("model equations") << modelMathML(model, {QStringLiteral("B-catenin")}, {}) << 9;
}

void TestModelFormulaWidget::fractionBarsSitBetweenTheirParts()
{
    QFETCH(QString, text);
    QFETCH(int, bars);
    QFont font;
    font.setPointSizeF(11.0);
    const MathMLLayout layout(text, font);
    QVERIFY(layout.isValid());
    const QList<QLineF> lines = layout.fractionBars();
    // A wrong count stops the test here, before positions are compared; the model row expects 5
    // derivatives + 4 links = 9 bars.
    QCOMPARE(lines.size(), bars);

    const QImage image = layout.picture(Qt::white, Qt::black).toImage().convertToFormat(QImage::Format_RGB32);
    // Picture and layout have the same size in pixels, so layout coordinates can index the image
    // directly without scaling.
    QCOMPARE(image.size(), layout.size().toSize());
    // Coordinates are cut to whole pixels. The half-way grey limit counts the darker part of
    // smoothed edges as ink and ignores faint fringes.
    auto dark = [&image](double x, double y) { return qGray(image.pixel(int(x), int(y))) < 128; };
    for (const QLineF& bar : lines) {
        QVERIFY(bar.y1() == bar.y2() && bar.length() > 5.0);
        // Every bar is drawn where it is laid out, away from the corner,
        // with ink (numerator and denominator) above and below it.
        QVERIFY2(bar.x1() > 4.0 && bar.y1() > 10.0, qPrintable(QStringLiteral("%1,%2").arg(bar.x1()).arg(bar.y1())));
        QVERIFY(dark(bar.center().x(), bar.y1()));
        bool above = false;
        bool below = false;
        // Rows 2 to 13 pixels from the bar are searched over its whole width. Starting at 2 keeps
        // the bar's own stroke from counting as ink: for a bar at y = 40 the rows are 38 down to
        // 27 above and 42 to 53 below.
        for (int d = 2; d < 14; ++d) {
            for (double x = bar.x1(); x < bar.x2(); x += 1.0) {
                above = above || dark(x, bar.y1() - d);
                below = below || dark(x, bar.y1() + d);
            }
        }
        QVERIFY(above && below);
    }
    // Nothing is drawn in the top left corner.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 20; ++x)
            QVERIFY(!dark(x, y));
}
