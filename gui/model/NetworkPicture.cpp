/*
 * Turns a model into dot text and the SVG laid out from it into a scene item with tooltips.
 * networkDotText() takes the grouped text when groupedDotText() gives one and the plain text
 * otherwise. The NetworkPicture constructor renders the SVG, reads it again as XML to find the
 * node elements, and puts a transparent child item over each node whose product the model has.
 * copy() reuses the stored SVG and those items, so it needs no model.
 */
#include "gui/model/NetworkPicture.h"

#include "model/DotLayout.h"
#include "model/Model.h"
#include "model/ModelDot.h"
#include "model/ModelLink.h"
#include "model/ModelProd.h"

#include <QFile>
#include <QGraphicsRectItem>
#include <QHash>
#include <QPen>
#include <QProcess>
#include <QSvgRenderer>
#include <QXmlStreamReader>


namespace Vermalia {

namespace {

constexpr int dotTimeoutMs = 30000;
// Names listed in a tooltip before "and N more".
constexpr int listedNames = 12;

// Six significant digits: 0.1234567 becomes 0.123457 and 1234567 becomes 1.23457e+06.
QString g6(double value)
{
    return QString::number(value, 'g', 6);
}

// A label as dot reads it, as rich text: without its quotes, on one line.
QString plainLabel(QString label)
{
    // The size test keeps a label that is a single quote character from being cut as if it were a
    // pair.
    if (label.size() >= 2 && label.startsWith(QLatin1Char('"')) && label.endsWith(QLatin1Char('"')))
        label = label.mid(1, label.size() - 2);
    return label.replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified();
}

QString nameList(const QStringList& names)
{
    // Twelve names are listed in full; fifteen give the first twelve and "and 3 more".
    if (names.size() <= listedNames)
        return names.join(QStringLiteral(", "));
    return names.mid(0, listedNames).join(QStringLiteral(", "))
           + QObject::tr(" and %1 more").arg(names.size() - listedNames);
}

// The grouped layout of a large network; empty for a small one.
QString groupedDotText(const ModelDotParts& parts)
{
    // Exactly largeNetworkNodes nodes still count as small. The empty string tells the callers to
    // use their ungrouped picture.
    if (parts.nodes.size() <= largeNetworkNodes)
        return QString();

    // Steps to the anchors: breadth first from the anchors against the links.
    QHash<int, QList<int>> regulators;
    // Indexed by target, because the search walks from a product back to its regulators.
    for (const ModelDotParts::Link& link : parts.links)
        regulators[link.target].append(link.regulator);
    QHash<int, int> steps;
    QList<int> queue;
    for (const ModelDotParts::Node& node : parts.nodes) {
        if (node.id < anchorProductCount) {
            steps.insert(node.id, 0);
            queue.append(node.id);
        }
    }
    // The queue grows while it is read. A product is queued only when first met, which gives it
    // its shortest distance and ends the loop on cycles. If B regulates anchor A and C regulates
    // B, B gets 1 and C gets 2.
    for (int head = 0; head < queue.size(); ++head) {
        const int id = queue.at(head);
        for (int regulator : regulators.value(id)) {
            if (!steps.contains(regulator)) {
                steps.insert(regulator, steps.value(id) + 1);
                queue.append(regulator);
            }
        }
    }
    // Larger than any real distance between the nodes: with 50 nodes the longest shortest path has
    // 49 steps and this is 51. It also makes the unlinked group sort last in the map.
    const int unreached = parts.nodes.size() + 1;
    auto stepsOf = [&](int id) { return steps.value(id, unreached); };

    // Groups in the order they are written: anchors, treatments, then by steps.
    QMap<int, QList<const ModelDotParts::Node*>> groups;
    constexpr int anchorGroup = -2;
    constexpr int treatmentGroup = -1;
    for (const ModelDotParts::Node& node : parts.nodes) {
        // The anchor test comes first, so an anchor that is also a treatment stays with the
        // anchors. A treatment product leaves its step group but keeps its step count for the link
        // test below.
        const int group = node.id < anchorProductCount ? anchorGroup
                          : node.treatment             ? treatmentGroup
                                                       : stepsOf(node.id);
        groups[group].append(&node);
    }

    const QString opening = QStringLiteral("digraph G {");
    // The header must begin with exactly this opening, since that many characters are cut off to
    // put concentrate, which merges edges, right behind the brace.
    QString text = opening + QStringLiteral("concentrate=true;") + parts.header.mid(opening.size());
    int cluster = 0;
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        QString label;
        if (group.key() == anchorGroup)
            label = QObject::tr("Anchors");
        else if (group.key() == treatmentGroup)
            label = QObject::tr("Treatment products");
        else if (group.key() == unreached)
            label = QObject::tr("Not linked to the anchors");
        else if (group.key() == 1)
            label = QObject::tr("1 step to the anchors");
        else
            label = QObject::tr("%1 steps to the anchors").arg(group.key());
        // Graphviz draws a subgraph as a box only if its name starts with "cluster"; the running
        // number keeps the names distinct.
        text += QStringLiteral("subgraph cluster_%1 {label=\"%2\";style=rounded;color=gray;fontname=Arial;")
                    .arg(cluster++)
                    .arg(label);
        for (const ModelDotParts::Node* node : group.value())
            text += node->statement;
        text += QLatin1Char('}');
    }
    // A link from step 3 to step 2 shapes the layout; one from 2 to 3, or within one step, gets
    // constraint=false. That attribute is added by cutting the last two characters, so each
    // statement must end in "];" after another attribute.
    for (const ModelDotParts::Link& link : parts.links) {
        // Only the links towards the anchors place the nodes.
        if (stepsOf(link.regulator) > stepsOf(link.target))
            text += link.statement;
        else
            text += link.statement.chopped(2) + QStringLiteral(",constraint=false];");
    }
    return text + QLatin1Char('}');
}

} // namespace

QString networkDotText(const Model& model, const QStringList& drugs, const QStringList& rnais, bool hideNotUsed)
{
    const QString grouped = groupedDotText(modelDotParts(model, drugs, rnais, hideNotUsed));
    return grouped.isEmpty() ? modelDotText(model, drugs, rnais, hideNotUsed) : grouped;
}

namespace {

// Every product's name as its node shows it.
QHash<int, QString> productNames(const Model& model, const QStringList& drugs, const QStringList& rnais)
{
    QHash<int, QString> names;
    // Passes false for hideNotUsed, so that regulators left out of the picture can still be named
    // in tooltips.
    for (const ModelDotParts::Node& node : modelDotParts(model, drugs, rnais, false).nodes)
        names.insert(node.id, plainLabel(node.label));
    return names;
}

QString toolTipOf(const Model& model, int id, const QHash<int, QString>& names)
{
    const ModelProd* prod = model.product(id);
    // The empty text makes the NetworkPicture constructor skip a node whose id the model does not
    // have.
    if (!prod)
        return QString();
    QStringList activators, repressors;
    // A link with hc of exactly 0 is listed as an activator.
    for (const ModelLink* link : model.linksTo(id))
        (link->hc >= 0 ? activators : repressors).append(names.value(link->regulator));
    QString tip = QObject::tr("<b>%1</b> (product %2)").arg(names.value(id)).arg(id);
    tip += QStringLiteral("<br>ini=%1 lim=%2 deg=%3 dif=%4").arg(g6(prod->ini), g6(prod->lim), g6(prod->deg), g6(prod->dif));
    if (!activators.isEmpty())
        tip += QStringLiteral("<br>") + QObject::tr("Activated by %1").arg(nameList(activators));
    if (!repressors.isEmpty())
        tip += QStringLiteral("<br>") + QObject::tr("Repressed by %1").arg(nameList(repressors));
    return tip;
}

} // namespace

QString productToolTip(const Model& model, int id, const QStringList& drugs, const QStringList& rnais)
{
    // Builds the name table for the whole model on each call; the NetworkPicture constructor
    // builds it once for all its nodes.
    return toolTipOf(model, id, productNames(model, drugs, rnais));
}

NetworkPicture::NetworkPicture(const QByteArray& svg_, const Model* model, const QStringList& drugs,
                               const QStringList& rnais, QGraphicsItem* parent)
    : QGraphicsSvgItem(parent)
    , svg(svg_)
{
    auto* renderer = new QSvgRenderer(svg, this); // deleted with the item
    if (!renderer->isValid())
        return;
    setSharedRenderer(renderer);
    // Set before the model test, so a picture without tooltips, such as one from copy(), is valid
    // too.
    valid = true;
    if (!model)
        return;

    // Graphviz writes each node as <g id="nodeN" class="node"><title>id</title>...
    QMap<int, QString> elements;
    QXmlStreamReader reader(svg);
    QString node;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Every g element resets the pending id, so the titles of the graph and of its edges are
        // not taken for products.
        if (reader.name() == QLatin1String("g")) {
            const bool isNode = reader.attributes().value(QLatin1String("class")) == QLatin1String("node");
            node = isNode ? reader.attributes().value(QLatin1String("id")).toString() : QString();
        } else if (reader.name() == QLatin1String("title") && !node.isEmpty()) {
            bool ok = false;
            const int id = reader.readElementText().trimmed().toInt(&ok);
            if (ok)
                elements.insert(id, node);
            node.clear();
        }
    }

    // Element bounds are in the SVG's user units; the item spans its view box.
    const QRectF box = renderer->viewBoxF();
    const QRectF area = boundingRect();
    // Avoids a division by zero below; the picture stays valid but has no tooltips.
    if (box.width() <= 0 || box.height() <= 0)
        return;
    // With a view box starting at x = -10, 200 wide, and an item 100 wide, sx is 0.5 and an
    // element at x = 30 lands at (30 + 10) * 0.5 = 20.
    const double sx = area.width() / box.width();
    const double sy = area.height() / box.height();
    const QHash<int, QString> names = productNames(*model, drugs, rnais);
    for (auto element = elements.cbegin(); element != elements.cend(); ++element) {
        const QString tip = toolTipOf(*model, element.key(), names);
        if (tip.isEmpty())
            continue;
        // boundsOnElement() leaves out the transforms of the enclosing elements, so they are
        // applied here.
        const QRectF bounds =
            renderer->transformForElement(element.value()).mapRect(renderer->boundsOnElement(element.value()));
        addToolTipItem(element.key(),
                       QRectF((bounds.x() - box.x()) * sx, (bounds.y() - box.y()) * sy, bounds.width() * sx,
                              bounds.height() * sy),
                       tip);
    }
}

QGraphicsItem* NetworkPicture::addToolTipItem(int id, const QRectF& rect, const QString& tip)
{
    // The picture owns the item as its parent; the map only refers to it.
    auto* item = new QGraphicsRectItem(rect, this);
    item->setPen(Qt::NoPen);
    item->setBrush(Qt::NoBrush);
    item->setToolTip(tip);
    items.insert(id, item);
    return item;
}

NetworkPicture* NetworkPicture::copy() const
{
    auto* picture = new NetworkPicture(svg, nullptr, {}, {});
    // Without a pen an item's bounding rectangle equals its own rectangle, so the copied areas do
    // not grow.
    for (auto item = items.cbegin(); item != items.cend(); ++item)
        picture->addToolTipItem(item.key(), item.value()->boundingRect(), item.value()->toolTip());
    return picture;
}

NetworkPicture* NetworkPicture::ofDataset(const QString& svgFile, const Model* model, const QStringList& drugs,
                                          const QStringList& rnais)
{
    if (model) {
        // The groups are laid out with hideNotUsed set, and the call blocks until dot ends or
        // times out.
        const QString grouped = groupedDotText(modelDotParts(*model, drugs, rnais, true));
        if (!grouped.isEmpty()) {
            QProcess process;
            const QByteArray svg = layoutDotAsSvg(grouped, process, dotSvgArguments(), dotTimeoutMs);
            auto* picture = new NetworkPicture(svg, model, drugs, rnais);
            if (picture->isValid())
                return picture;
            // A failed layout falls through to the dataset's file.
            delete picture;
        }
    }
    QFile file(svgFile);
    // A file that cannot be opened gives empty bytes, so the caller gets a picture with isValid()
    // false, not null.
    const QByteArray svg = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    return new NetworkPicture(svg, model, drugs, rnais);
}

} // namespace Vermalia
