// Which product each drug and RNAi of a search blocks. A search's drugs and
// RNAi are numbered in the order its experiments first name them (experiment
// by experiment, treatment by treatment), drugs first: drug k blocks the
// diffusion of product 4 + k, RNAi k the production of product
// 4 + (number of drugs) + k. The bundled datasets name the drug "Octanol"
// (product 4), then the RNAi "B-catenin" (5) and "APC-1" (6); a dataset
// whose experiments name them in another order, or lack one, moves them onto
// other products without changing a name.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace Vermalia {

namespace TreatmentMapping {

struct Treatment
{
    bool isDrug = false;
    QString name;
    int product = 0;
};

// The treatments of a search given its drug and RNAi names in order.
QList<Treatment> of(const QStringList& drugNames, const QStringList& rnaiNames);

// The bundled datasets' treatments and products.
const QList<Treatment>& bundled();

// "drug \"Octanol\"" or "RNAi \"B-catenin\"".
QString label(const Treatment& treatment);

// The lines info prints: a header, then one line per treatment with the
// product it blocks ("(not in the model)" when model has no such product).
QStringList infoLines(const QList<Treatment>& treatments, const QList<int>& productIds);

// What check reports about a search's treatments: each one that has a
// bundled name but another product than the bundled datasets give it, and,
// for search 2 (training given: search 1's treatments), each one that blocks
// another product than in search 1 or that search 1 does not name. One
// sentence each, without the "Search N: " check puts in front.
QStringList problems(const QList<Treatment>& treatments, const QList<Treatment>* training);

} // namespace TreatmentMapping

} // namespace Vermalia
