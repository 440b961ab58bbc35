// The row of one evaluation term, as every command and the report write it,
// and the columns each of their formats shows. Plain functions; the terms
// stay the caller's.
#pragma once

#include "api/OutputFormats.h"
#include "sim/Evaluator.h"

namespace Vermalia {

namespace TermRows {

// "kind" ("experiment" or "morphology"), "index", "name", "distance",
// "lastStep", "penalty", "steps", "term" (distance plus penalty),
// "reproduced", and "baseline" (the same term of another model, distance
// plus penalty) when baseline is given.
OutputRow row(const EvaluationTerm& term, const EvaluationTerm* baseline = nullptr);

// evaluate's tab-separated table: kind, name, distance, last step, penalty,
// steps, reproduced, baseline.
const OutputColumns& textColumns();
// A term in evaluate's JSON: kind, index, name, distance, lastStep, penalty
// and steps; jsonVerdictColumns() adds reproduced and baseline.
const OutputColumns& jsonColumns();
const OutputColumns& jsonVerdictColumns();
// The report's terms.csv: kind, index, name, distance, lastStep, penalty,
// steps, term, reproduced and doNothingTerm (the baseline).
const OutputColumns& csvColumns();

} // namespace TermRows

} // namespace Vermalia
