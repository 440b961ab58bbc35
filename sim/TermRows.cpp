/*
 * Flattens an evaluation term into a row of keyed values and lists, for each output format, which
 * keys to show under which headings. The keys set by row() tie the two halves together: the column
 * lists name the same strings, so a key renamed in one place has to change in the others. Each
 * column list is built on first use and shared by later calls.
 */
#include "sim/TermRows.h"

namespace Vermalia {

namespace TermRows {

OutputRow row(const EvaluationTerm& term, const EvaluationTerm* baseline)
{
    OutputRow row;
    row.set(QStringLiteral("kind"),
            OutputValue::word(term.isExperiment ? QStringLiteral("experiment") : QStringLiteral("morphology")))
        .set(QStringLiteral("index"), OutputValue::whole(term.index))
        .set(QStringLiteral("name"), OutputValue::name(term.name))
        .set(QStringLiteral("distance"), OutputValue::number(term.distance))
        .set(QStringLiteral("lastStep"), OutputValue::number(term.lastChange))
        .set(QStringLiteral("penalty"), OutputValue::number(term.penalty))
        .set(QStringLiteral("steps"), OutputValue::whole(term.steps))
        .set(QStringLiteral("term"), OutputValue::number(term.value()))
        .set(QStringLiteral("reproduced"), OutputValue::flag(term.isReproduced()));
    // Without a baseline the key is left out of the row rather than set to 0, which would read as
    // a real term.
    if (baseline)
        row.set(QStringLiteral("baseline"), OutputValue::number(baseline->value()));
    return row;
}

const OutputColumns& textColumns()
{
    // Each pair is the heading, then the key in the row: "last step" shows lastStep. The row's
    // index and term have no column here.
    static const OutputColumns columns{
        {QStringLiteral("kind"), QStringLiteral("kind")},
        {QStringLiteral("name"), QStringLiteral("name")},
        {QStringLiteral("distance"), QStringLiteral("distance")},
        {QStringLiteral("last step"), QStringLiteral("lastStep")},
        {QStringLiteral("penalty"), QStringLiteral("penalty")},
        {QStringLiteral("steps"), QStringLiteral("steps")},
        {QStringLiteral("reproduced"), QStringLiteral("reproduced")},
        {QStringLiteral("baseline"), QStringLiteral("baseline")},
    };
    return columns;
}

const OutputColumns& jsonColumns()
{
    static const OutputColumns columns = columnsOf({QStringLiteral("kind"), QStringLiteral("index"),
                                                    QStringLiteral("name"), QStringLiteral("distance"),
                                                    QStringLiteral("lastStep"), QStringLiteral("penalty"),
                                                    QStringLiteral("steps")});
    return columns;
}

const OutputColumns& jsonVerdictColumns()
{
    // Kept apart from jsonColumns() so that a caller can add these two keys or leave them out.
    static const OutputColumns columns = columnsOf({QStringLiteral("reproduced"), QStringLiteral("baseline")});
    return columns;
}

const OutputColumns& csvColumns()
{
    // One heading differs from its key: doNothingTerm shows the value stored as baseline.
    static const OutputColumns columns{
        {QStringLiteral("kind"), QStringLiteral("kind")},
        {QStringLiteral("index"), QStringLiteral("index")},
        {QStringLiteral("name"), QStringLiteral("name")},
        {QStringLiteral("distance"), QStringLiteral("distance")},
        {QStringLiteral("lastStep"), QStringLiteral("lastStep")},
        {QStringLiteral("penalty"), QStringLiteral("penalty")},
        {QStringLiteral("steps"), QStringLiteral("steps")},
        {QStringLiteral("term"), QStringLiteral("term")},
        {QStringLiteral("reproduced"), QStringLiteral("reproduced")},
        {QStringLiteral("doNothingTerm"), QStringLiteral("baseline")},
    };
    return columns;
}

} // namespace TermRows

} // namespace Vermalia
