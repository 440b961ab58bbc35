// GUI thread only. A picture owns its SVG renderer and the invisible items
// that carry its tooltips (its children); it keeps no pointer to the model,
// whose names and parameters are copied into the tooltips when it is built.
#pragma once

#include <QByteArray>
#include <QGraphicsSvgItem>
#include <QMap>
#include <QString>
#include <QStringList>

namespace Vermalia {

class Model;

// Above this many nodes a network is drawn in groups (networkDotText).
constexpr int largeNetworkNodes = 40;

// The model's dot text as the windows lay it out. A network of up to
// largeNetworkNodes nodes is exactly modelDotText. A larger one is drawn in
// labelled groups, the anchors, the treatment products and the other products
// by their number of steps to the anchors, from the top down towards the
// anchors; the links that run the other way do not shape the layout, and
// links that share a path are drawn together.
QString networkDotText(const Model& model, const QStringList& drugs, const QStringList& rnais, bool hideNotUsed);

// The tooltip of a product's node: its name, id and parameters and the names
// of its activators and repressors.
QString productToolTip(const Model& model, int id, const QStringList& drugs, const QStringList& rnais);

// A network picture as Graphviz laid it out from the dot text, with an
// invisible item over every product's node that names the product in its
// tooltip.
class NetworkPicture : public QGraphicsSvgItem
{
public:
    // A null model gives the picture without tooltips; svg that does not
    // render gives an empty picture.
    NetworkPicture(const QByteArray& svg, const Model* model, const QStringList& drugs, const QStringList& rnais,
                   QGraphicsItem* parent = nullptr);

    bool isValid() const { return valid; }
    // The tooltip items by product id.
    const QMap<int, QGraphicsItem*>& productItems() const { return items; }
    // A new picture of the same drawing with the same tooltips.
    NetworkPicture* copy() const;

    // The gallery's and the Model panel's picture of a dataset's model: the
    // file that comes with the dataset, except that a large network is laid
    // out in groups (the file again when Graphviz is missing or fails). A
    // missing file gives an empty picture.
    static NetworkPicture* ofDataset(const QString& svgFile, const Model* model, const QStringList& drugs,
                                     const QStringList& rnais);

private:
    QGraphicsItem* addToolTipItem(int id, const QRectF& rect, const QString& tip);

    QByteArray svg;
    bool valid = false;
    QMap<int, QGraphicsItem*> items;
};

} // namespace Vermalia
