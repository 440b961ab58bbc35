/*
 * Writes the model's equations as one MathML table by appending tags to a string, and supplies the
 * short names and letters that the dot graph uses too. modelMathML sorts the used ids, gives each
 * position a name, then builds a row per product: its limit times the regulation, minus decay,
 * plus diffusion. hillTerm writes one link's fraction, and the row code nests these fractions in
 * min and max the way SimNetwork combines them.
 */
#include "model/ModelMathML.h"

#include "model/Model.h"
#include "model/ModelLink.h"
#include "model/ModelProd.h"

#include <QList>
#include <QtMath>

#include <algorithm>

namespace Vermalia {

namespace {

// General format with two significant digits (0.4567 -> 0.46, 123.4 -> 1.2e+02).
QString g2(double value)
{
    return QString::number(value, 'g', 2);
}

// The name goes in as markup, unescaped, since it may already hold the reference "&#x3b2;";
// escaping its "&" would show the code instead of the letter.
QString italicIdentifier(const QString& name)
{
    return QStringLiteral("<mi mathvariant='italic'>") + name + QStringLiteral("</mi>");
}

// x^n / (k^n + x^n) for an activation, k^n / (k^n + x^n) otherwise.
QString hillTerm(const QString& regulatorName, const ModelLink& link)
{
    // The sign of hc only picks the numerator below, so the exponent is its magnitude: hc -2 with
    // dc 0.5 gives 0.5^2 / (0.5^2 + x^2). An hc of 0 takes k, which changes nothing as both powers
    // are then 1.
    const QString exponent = g2(qAbs(link.hc));
    const QString x = QStringLiteral("<msup>") + italicIdentifier(regulatorName) + QStringLiteral("<mn>")
        + exponent + QStringLiteral("</mn></msup>");
    const QString k = QStringLiteral("<msup><mn>") + g2(link.dc) + QStringLiteral("</mn><mn>") + exponent
        + QStringLiteral("</mn></msup>");
    return QStringLiteral("<mfrac>") + (link.hc > 0 ? x : k) + QStringLiteral("<mrow>") + k
        + QStringLiteral("<mo>+</mo>") + x + QStringLiteral("</mrow></mfrac>");
}

} // namespace

QString abbreviatedProductName(const QString& name)
{
    QString result = name;
    result.replace(QStringLiteral("B-catenin"), QStringLiteral("&#x3b2;cat"));
    result.replace(QStringLiteral("APC-1"), QStringLiteral("APC"));
    result.replace(QStringLiteral("GJ prod"), QStringLiteral("GJp"));
    return result;
}

// Letters come out last first, hence the prepend: k 27 starts with n 28, which gives "b", then n 1
// gives "a", so "ab". A negative k counts as 0, and 64 bits keep k + 1 from overflowing.
QString productLetters(int k)
{
    QString name;
    // Bijective base 26: 0 is "a", 25 "z", 26 "aa", 701 "zz", 702 "aaa".
    for (qint64 n = qint64(std::max(0, k)) + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(char16_t(u'a' + (n - 1) % 26)));
    return name;
}

QString modelMathML(const Model& model, const QStringList& drugNames, const QStringList& rnaiNames)
{
    const QSet<int> used = model.usedProducts(anchorProductCount);
    QList<int> ids(used.begin(), used.end());
    std::sort(ids.begin(), ids.end());

    QStringList names = {QStringLiteral("head"), QStringLiteral("trunk"), QStringLiteral("tail"),
                         QStringLiteral("wound")};
    names += drugNames;
    names += rnaiNames;
    for (QString& name : names)
        name = abbreviatedProductName(name);
    // Seven used ids and one drug leave two positions, "a" and "b"; with enough names already,
    // nothing is added.
    for (int k = 0; names.size() < ids.size(); ++k)
        names.append(productLetters(k));

    auto nameOf = [&](int id) {
        const int position = ids.indexOf(id);
        return position >= 0 ? names.at(position) : QString::number(id);
    };

    QString text = QStringLiteral("<math xmlns='http://www.w3.org/1998/Math/MathML'><mtable>");
    for (int i = 0; i < ids.size(); ++i) {
        const ModelProd* prod = model.product(ids.at(i));
        if (!prod)
            continue; // an anchor id the model lacks has no equation
        const QString& name = names.at(i);
        text += QStringLiteral("<mtr><mtd columnalign='right'>");
        text += QStringLiteral("<mfrac><mrow><mo>&#x2202;</mo>") + italicIdentifier(name)
            + QStringLiteral("</mrow><mrow><mo>&#x2202;</mo><mi>t</mi></mrow></mfrac>");
        text += QStringLiteral("</mtd><mtd columnalign='center'><mo>=</mo></mtd><mtd columnalign='left'>");
        text += QStringLiteral("<mn>") + g2(prod->lim) + QStringLiteral("</mn>");

        QList<ModelLink*> inputs = model.linksTo(prod->id);
        // The order affects just the display, as min and max do not depend on it. This sorts the
        // returned list, not model.links, and links with equal regulators stay in link order.
        std::stable_sort(inputs.begin(), inputs.end(),
                         [](const ModelLink* a, const ModelLink* b) { return a->regulator < b->regulator; });
        // Without inputs the regulation is 1, so the limit stands alone.
        if (!inputs.isEmpty())
            text += QStringLiteral("<mo>&#x22c5;</mo>");
        if (inputs.size() == 1) {
            text += hillTerm(nameOf(inputs.first()->regulator), *inputs.first());
        } else if (inputs.size() >= 2) {
            // One AND link A and two OR links B and C give min(A, max(B, C)); a single OR link
            // enters the min without a max, and without AND links there is only the max.
            QList<ModelLink*> andLinks;
            QList<ModelLink*> orLinks;
            for (ModelLink* link : inputs)
                (link->isAnd ? andLinks : orLinks).append(link);
            if (!andLinks.isEmpty()) {
                text += QStringLiteral("<mi>min</mi><mfenced><mrow>");
                for (int a = 0; a < andLinks.size(); ++a) {
                    text += hillTerm(nameOf(andLinks.at(a)->regulator), *andLinks.at(a));
                    // The last AND term needs a comma only if an OR part follows in the same
                    // bracket.
                    if (a + 1 < andLinks.size() || !orLinks.isEmpty())
                        text += QStringLiteral("<mo>,</mo>");
                }
            }
            if (orLinks.size() > 1)
                text += QStringLiteral("<mrow><mi>max</mi><mfenced><mrow>");
            for (int o = 0; o < orLinks.size(); ++o) {
                if (o > 0)
                    text += QStringLiteral("<mo>,</mo>");
                text += hillTerm(nameOf(orLinks.at(o)->regulator), *orLinks.at(o));
            }
            if (orLinks.size() > 1)
                text += QStringLiteral("</mrow></mfenced></mrow>");
            if (!andLinks.isEmpty())
                text += QStringLiteral("</mrow></mfenced>");
        }

        text += QStringLiteral("<mo>-</mo><mn>") + g2(prod->deg) + QStringLiteral("</mn><mo>&#x22c5;</mo>")
            + italicIdentifier(name);
        // The same condition as in SimNetwork::compile: a zero or negative dif means no diffusion.
        if (prod->dif > 0)
            text += QStringLiteral("<mo>+</mo><mn>") + g2(prod->dif)
                + QStringLiteral("</mn><mo>&#x22c5;</mo><msup><mo>&#x2207;</mo><mn>2</mn></msup>")
                + italicIdentifier(name);
        text += QStringLiteral("</mtd></mtr>");
    }
    text += QStringLiteral("</mtable></math>");
    return text;
}

} // namespace Vermalia
