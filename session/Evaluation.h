// One model scored on a dataset's search, as "vermalia-cli evaluate" and the
// Python module's Evaluation report it: the error, the terms in accumulation
// order with the do-nothing network's term at the same place, the time and
// how the evaluation ran, and the validation experiments when scored.
#pragma once

#include "session/ResultTree.h"
#include "session/ValidationSet.h"
#include "sim/Evaluator.h"

#include <QList>

#include <optional>

namespace Vermalia {

struct Evaluation
{
    double error = 0.0;
    QList<EvaluationTerm> terms;
    // The do-nothing network's terms, by the same index (shorter or empty
    // when it was not evaluated); only their values are read.
    QList<EvaluationTerm> baseline;
    double seconds = 0.0;
    bool fast = false;
    int threads = 0;
    std::optional<ValidationSet::Score> validation;

    // "error", "terms" (each with its verdict, as evaluate's JSON rows),
    // "seconds", "mode" ("exact" or "fast"), "threads", and "validation"
    // when scored (ValidationSet::tree).
    ResultTree tree() const;
};

// The rows of terms as evaluate's JSON shows them: kind, index, name,
// distance, lastStep, penalty, steps, reproduced, and baseline when
// baseline holds the same index. experimentsOnly leaves out the
// morphology terms.
QList<OutputRow> verdictRows(const QList<EvaluationTerm>& terms, const QList<EvaluationTerm>& baseline,
                             bool experimentsOnly = false);

} // namespace Vermalia
