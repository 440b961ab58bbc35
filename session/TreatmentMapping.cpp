/*
 * Derives which product each treatment blocks from the order of the names alone, and reports where
 * that differs from a reference mapping. The same numbering function builds the mapping of a
 * dataset and the bundled convention, so the two stay comparable. Name lists must arrive free of
 * duplicates and in first-use order, since a position becomes a product number.
 */
#include "session/TreatmentMapping.h"

#include "api/OneLine.h"
#include "model/Model.h"

namespace Vermalia {

namespace TreatmentMapping {

QList<Treatment> of(const QStringList& drugNames, const QStringList& rnaiNames)
{
    QList<Treatment> treatments;
    for (int k = 0; k < drugNames.size(); ++k)
        treatments.append({true, drugNames.at(k), anchorProductCount + k});
    // RNAi numbers continue after the last drug, so one more drug shifts every RNAi by one. With 1
    // drug and 2 RNAi the offsets from anchorProductCount are 0, 1 and 2; with no drug the RNAi
    // start at 0.
    for (int k = 0; k < rnaiNames.size(); ++k)
        treatments.append({false, rnaiNames.at(k), anchorProductCount + int(drugNames.size()) + k});
    return treatments;
}

const QList<Treatment>& bundled()
{
    // Built on the first call and kept, so the returned reference, and pointers to its elements,
    // stay valid for later calls.
    static const QList<Treatment> treatments =
        of({QStringLiteral("Octanol")}, {QStringLiteral("B-catenin"), QStringLiteral("APC-1")});
    return treatments;
}

QString label(const Treatment& treatment)
{
    return QStringLiteral("%1 \"%2\"").arg(treatment.isDrug ? QStringLiteral("drug") : QStringLiteral("RNAi"),
                                           oneLine(treatment.name));
}

QStringList infoLines(const QList<Treatment>& treatments, const QList<int>& productIds)
{
    QStringList lines;
    lines << QStringLiteral("treatments: %1 (a drug blocks the diffusion of its product, an RNAi its production; "
                            "numbered in the order search 1's experiments first name them, drugs first)")
                 .arg(treatments.size());
    // A treatment whose product is not among productIds is still listed, with a note.
    for (const Treatment& treatment : treatments)
        lines << QStringLiteral("  %1: product %2%3")
                     .arg(label(treatment))
                     .arg(treatment.product)
                     .arg(productIds.contains(treatment.product) ? QString() : QStringLiteral(" (not in the model)"));
    return lines;
}

namespace {

// Kind and name must both match exactly, so a drug and an RNAi of the same name are different
// treatments. The result points into the given list and is valid only while that list lives
// unchanged.
const Treatment* find(const QList<Treatment>& treatments, const Treatment& wanted)
{
    for (const Treatment& treatment : treatments) {
        if (treatment.isDrug == wanted.isDrug && treatment.name == wanted.name)
            return &treatment;
    }
    return nullptr;
}

} // namespace

// One treatment can give two lines, one against the convention and one against training. A null
// training limits the check to the convention.
QStringList problems(const QList<Treatment>& treatments, const QList<Treatment>* training)
{
    QStringList lines;
    for (const Treatment& treatment : treatments) {
        const Treatment* convention = find(bundled(), treatment);
        // A name unknown to the bundled datasets has no convention to break and gives no line
        // here. If the RNAi come as "APC-1", "B-catenin" after "Octanol", their offsets are 1 and
        // 2 instead of 2 and 1, so both are reported while the drug is not.
        if (convention && convention->product != treatment.product)
            lines << QStringLiteral("%1 blocks product %2, not product %3 as in the bundled datasets: its "
                                    "experiments name the drugs and RNAi in another order than \"Octanol\", "
                                    "\"B-catenin\", \"APC-1\", or lack one of them.")
                         .arg(label(treatment))
                         .arg(treatment.product)
                         .arg(convention->product);
        if (!training)
            continue;
        const Treatment* first = find(*training, treatment);
        // A treatment that only the validation experiments name is reported even when its number
        // agrees with the convention.
        if (!first)
            lines << QStringLiteral("%1 of the validation experiments blocks product %2; no experiment of "
                                    "search 1 names it.")
                         .arg(label(treatment))
                         .arg(treatment.product);
        else if (first->product != treatment.product)
            lines << QStringLiteral("%1 blocks product %2 in the validation experiments but product %3 in "
                                    "search 1's: they name the drugs and RNAi in another order.")
                         .arg(label(treatment))
                         .arg(treatment.product)
                         .arg(first->product);
    }
    return lines;
}

} // namespace TreatmentMapping

} // namespace Vermalia
