/*
 * Pairs scored terms with baseline terms by index and shapes them into output rows, which the
 * evaluation then stores in a keyed tree beside its own figures and, when present, the validation
 * score.
 */
#include "session/Evaluation.h"

#include "sim/TermRows.h"

namespace Vermalia {

QList<OutputRow> verdictRows(const QList<EvaluationTerm>& terms, const QList<EvaluationTerm>& baseline,
                             bool experimentsOnly)
{
    static const OutputColumns columns = TermRows::jsonColumns() + TermRows::jsonVerdictColumns();
    QList<OutputRow> rows;
    for (int k = 0; k < terms.size(); ++k) {
        if (experimentsOnly && !terms.at(k).isExperiment)
            continue;
        // k counts over the full list, so rows skipped above do not shift the pairing. With 3
        // terms and 2 baseline terms, the row for k = 2 is built from a null baseline.
        rows.append(projected(TermRows::row(terms.at(k), k < baseline.size() ? &baseline.at(k) : nullptr), columns));
    }
    return rows;
}

ResultTree Evaluation::tree() const
{
    ResultTree result;
    result.values.set(QStringLiteral("error"), OutputValue::number(error))
        .set(QStringLiteral("seconds"), OutputValue::number(seconds))
        .set(QStringLiteral("mode"), OutputValue::word(fast ? QStringLiteral("fast") : QStringLiteral("exact")))
        .set(QStringLiteral("threads"), OutputValue::whole(threads));
    result.lists.append({QStringLiteral("terms"), verdictRows(terms, baseline)});
    if (validation)
        result.children.emplace_back(QStringLiteral("validation"), ValidationSet::tree(*validation));
    return result;
}

} // namespace Vermalia
