#include "gui/model/FormulaWidget.h"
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

const char* modelText = "(0 -1 0.5 0.2 0|1 -2 0.3 0.1 0.05|2 -3 0.7 0.4 0|3 0 0.25 0.15 0|4 0 0.6 0.3 0"
                        "*1 0 0.5 2 1|2 0 0.25 -3 0|4 0 0.3 2 0|0 4 0.5 -1 1)";

// Number of pixels of the picture that are not white.
int inkPixels(const QPixmap& picture)
{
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
};

void TestModelFormulaWidget::initTestCase()
{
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
    QTest::newRow("not MathML leaves an empty picture") << QStringLiteral("<math><mi>x</mtable>") << false;
    QTest::newRow("empty text leaves an empty picture") << QString() << false;
}

void TestModelFormulaWidget::rendersMathML()
{
    QFETCH(QString, text);
    QFETCH(bool, picture);

    FormulaWidget widget;
    widget.setMathML(text);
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
    model.removeProduct(4);
    QCOMPARE(widget.mathML, before);
    widget.rebuild();
    QCOMPARE(widget.mathML, modelMathML(model, drugs, rnais));
    QVERIFY(widget.mathML != before);
}

QTEST_MAIN(TestModelFormulaWidget)
#include "tst_ModelFormulaWidget.moc"
