#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace Vermalia {

class Model;

// The model's regulatory network in the Graphviz dot language, as one line:
// products are nodes (0 to 2 diamonds, 3 a hexagon, used products filled with
// their product colour, diffusing ones dashed, unused ones gray), links are
// arrows from regulator to target (blue normal heads for activations, red tees
// for repressions, bold for AND, bold dashed for OR, half transparent unless
// both ends are used). With hideNotUsed, unused products and every link that
// touches one are left out. Drug and RNAi names label products 4 onwards.
QString modelDotText(const Model& model, const QStringList& drugNames, const QStringList& rnaiNames,
                     bool hideNotUsed);

// The statements of modelDotText one by one, for a caller that arranges the
// nodes itself; modelDotText is header, nodes, links and "}".
struct ModelDotParts
{
    struct Node
    {
        int id = 0;
        // The node's label as given to dot (quoted where dot needs it).
        QString label;
        // "id [label=...];"
        QString statement;
        // Labelled by a drug or an RNAi name.
        bool treatment = false;
    };
    struct Link
    {
        int regulator = 0;
        int target = 0;
        // "regulator -> target [...];"
        QString statement;
    };
    QString header;
    // In id order.
    QList<Node> nodes;
    QList<Link> links;
};
ModelDotParts modelDotParts(const Model& model, const QStringList& drugNames, const QStringList& rnaiNames,
                            bool hideNotUsed);

} // namespace Vermalia
