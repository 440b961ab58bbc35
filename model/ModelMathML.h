#pragma once

#include <QString>
#include <QStringList>

namespace Vermalia {

class Model;

// The short form of a product or treatment name shown in formulas and graphs:
// "B-catenin" becomes a Greek beta followed by "cat" (as the character
// reference "&#x3b2;cat"), "APC-1" becomes "APC" and "GJ prod" becomes "GJp".
QString abbreviatedProductName(const QString& name);

// The k-th letter name (k from 0) of a product without a name of its own:
// "a" to "z", then two letters "aa", "ab", ..., "zz", then three, so that
// every name is made of the letters a to z and none repeats.
QString productLetters(int k);

// The MathML document of the model's equations, one row per used product
// (usedProducts(4), ascending id): d name/dt = lim * regulation - deg * name
// [+ dif * laplacian(name)]. Products are named "head", "trunk", "tail",
// "wound", then the drug names, then the RNAi names, then productLetters(0),
// productLetters(1), ... ("a", "b", ..., "z", "aa", "ab", ...).
// This is exactly the text the model form renders and copies.
QString modelMathML(const Model& model, const QStringList& drugNames, const QStringList& rnaiNames);

} // namespace Vermalia
