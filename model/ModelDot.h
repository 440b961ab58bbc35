#pragma once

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

} // namespace Vermalia
