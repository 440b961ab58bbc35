#pragma once

#include <QString>
#include <QStringList>

namespace Vermalia {

class Model;

// The short form of a product or treatment name shown in formulas and graphs:
// "B-catenin" becomes a Greek beta followed by "cat" (as the character
// reference "&#x3b2;cat"), "APC-1" becomes "APC" and "GJ prod" becomes "GJp".
QString abbreviatedProductName(const QString& name);

// The MathML document of the model's equations, one row per used product
// (usedProducts(4), ascending id): d name/dt = lim * regulation - deg * name
// [+ dif * laplacian(name)]. Products are named "head", "trunk", "tail",
// "wound", then the drug names, then the RNAi names, then "a", "b", ...
// This is exactly the text the model form renders and copies.
QString modelMathML(const Model& model, const QStringList& drugNames, const QStringList& rnaiNames);

} // namespace Vermalia
