/*
 * Turns a network into Graphviz statements, one string per product and per link, which a caller
 * can place itself or have joined into one text. modelDotParts sorts the product ids and builds a
 * list of names in parallel, so a label belongs to a position in that list, not to an id. Nodes
 * are written first, then links grouped by target, and both passes consult the same set of used
 * products for colour and for hiding.
 */
#include "model/ModelDot.h"

#include "model/Model.h"
#include "model/ModelLink.h"
#include "model/ModelMathML.h"
#include "model/ModelProd.h"
#include "model/ProductColours.h"

#include <QList>

#include <algorithm>

namespace Vermalia {

namespace {

// Dot reads only plain words and numbers bare; a label with spaces, a "#" colour or a
// comma-separated style list needs the quotes.
QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QString modelDotText(const Model& model, const QStringList& drugNames, const QStringList& rnaiNames,
                     bool hideNotUsed)
{
    const ModelDotParts parts = modelDotParts(model, drugNames, rnaiNames, hideNotUsed);
    QString text = parts.header;
    for (const ModelDotParts::Node& node : parts.nodes)
        text += node.statement;
    for (const ModelDotParts::Link& link : parts.links)
        text += link.statement;
    text += QLatin1Char('}');
    return text;
}

ModelDotParts modelDotParts(const Model& model, const QStringList& drugNames, const QStringList& rnaiNames,
                            bool hideNotUsed)
{
    ModelDotParts parts;
    const QSet<int> productSet = model.productIds();
    // A QSet has no fixed order; sorting makes the statements follow the ids and puts the anchors
    // first.
    QList<int> ids(productSet.begin(), productSet.end());
    std::sort(ids.begin(), ids.end());
    const QSet<int> used = model.usedProducts(anchorProductCount);

    QStringList names = {QStringLiteral("head"), QStringLiteral("trunk"), quoted(QStringLiteral(" tail  ")),
                         quoted(QStringLiteral("wound\nsignal"))};
    for (const QString& drug : drugNames)
        names.append(quoted(drug));
    for (const QString& rnai : rnaiNames)
        names.append(quoted(rnai));
    // Runs after quoting, which works because it replaces inside the string; the character
    // reference it puts in for "B-catenin" needs those quotes.
    for (QString& name : names)
        name = abbreviatedProductName(name);
    // Letters advance on used products only, while unused ones show their id: with ids 0 to 7, no
    // treatments and 5 unused, positions 4 to 7 get a, 5, b, c.
    for (int i = names.size(), letter = 0; i < ids.size(); ++i) {
        if (used.contains(ids.at(i)))
            names.append(productLetters(letter++));
        else
            names.append(QString::number(ids.at(i)));
    }

    parts.header = QStringLiteral("digraph G {bgcolor=transparent;node [fontname=Arial];");

    int colourIndex = 0;
    for (int i = 0; i < ids.size(); ++i) {
        const int id = ids.at(i);
        const bool isUsed = used.contains(id);
        const ModelProd* prod = model.product(id);
        // Hiding shifts nothing: labels go by position and colours count used products only.
        if (hideNotUsed && !isUsed)
            continue;
        QStringList attributes = {QStringLiteral("label=") + names.at(i)};
        if (id < 3) {
            attributes << QStringLiteral("shape=diamond") << QStringLiteral("margin=\"0.05,0.076\"");
        } else if (id == 3) {
            attributes << QStringLiteral("shape=hexagon") << QStringLiteral("margin=\"0.01,0\"");
        }
        QStringList styles;
        if (isUsed) {
            const quint32 rgb = productColour(colourIndex++) & 0xffffffu;
            // Six digits with leading zeros keep the "#RRGGBBAA" form: 0x00c000 gives "00C000",
            // then "80" makes the fill half transparent.
            const QString hex = QStringLiteral("%1").arg(rgb, 6, 16, QLatin1Char('0')).toUpper();
            attributes << QStringLiteral("fillcolor=") + quoted(QLatin1Char('#') + hex + QStringLiteral("80"));
            styles << QStringLiteral("filled");
        } else {
            attributes << QStringLiteral("fontcolor=gray") << QStringLiteral("color=gray");
        }
        if (prod && prod->dif > 0)
            styles << QStringLiteral("dashed");

        QString text = QString::number(id) + QStringLiteral(" [") + attributes.join(QLatin1Char(','));
        if (!styles.isEmpty())
            text += QStringLiteral(",style=") + quoted(styles.join(QLatin1Char(',')));
        text += QStringLiteral("];");
        // By position, like the names: two drugs and one RNAi mark positions 4, 5 and 6.
        const bool treatment = i >= anchorProductCount
                               && i < anchorProductCount + drugNames.size() + rnaiNames.size();
        parts.nodes.append({id, names.at(i), text, treatment});
    }

    for (const int target : ids) {
        for (const ModelLink* link : model.linksTo(target)) {
            const bool both = used.contains(link->regulator) && used.contains(link->target);
            if (hideNotUsed && !both)
                continue;
            // An hc of 0 counts as an activation, as in SimNetwork::compile.
            const bool repression = link->hc < 0;
            QString text = QString::number(link->regulator) + QStringLiteral(" -> ") + QString::number(target);
            text += QStringLiteral(" [color=\"#") + (repression ? QStringLiteral("ff0000") : QStringLiteral("0000ff"))
                + (both ? QString() : QStringLiteral("80")) + QLatin1Char('"');
            text += QStringLiteral(",arrowhead=") + (repression ? QStringLiteral("tee") : QStringLiteral("normal"));
            text += link->isAnd ? QStringLiteral(",style=bold];") : QStringLiteral(",style=\"bold,dashed\"];");
            parts.links.append({link->regulator, target, text});
        }
    }
    return parts;
}

} // namespace Vermalia
