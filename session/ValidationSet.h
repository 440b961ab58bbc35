// The validation experiments of a dataset (sim/ValidationSearch.h) as the
// commands that score a model score them: beside search 1's experiments,
// each with the do-nothing network's terms.
#pragma once

#include "session/ResultTree.h"
#include "sim/Evaluator.h"
#include "sim/ValidationSearch.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QTextStream>

#include <atomic>
#include <memory>

namespace Vermalia {

class Model;
class Search;

namespace ValidationSet {

using ValidationSearch::load;
using ValidationSearch::searchId;

// A model's and the do-nothing network's terms on one search.
struct Score
{
    double error = 0.0; // as the "Error" button reports it on that search
    int reproduced = 0; // experiment terms at most 0.1
    int experiments = 0;
    double baselineError = 0.0;
    int baselineReproduced = 0;
    QList<EvaluationTerm> terms;
    QList<EvaluationTerm> baseline;
};

// Scores model and the do-nothing network on search. False when cancelled
// (message empty) or when the model is refused or cannot be simulated
// (message says why).
bool score(Search* search, const Model& model, int threads, bool fast, const std::atomic<bool>* cancel,
           Score* result, QString* message);

// "error", "reproduced", "experiments", "baselineError",
// "baselineReproduced" and "terms" (the experiment terms, each with
// "reproduced" and "baseline" as evaluate's rows).
ResultTree tree(const Score& score);
// tree() as JSON.
QJsonObject json(const Score& score);

// The lines evaluate prints after search 1's rows: "validation error: ",
// one row per validation experiment as evaluate's rows (kind "validation"),
// then the reproduced counts of both sets beside the do-nothing network's.
void writeText(QTextStream& out, const QList<EvaluationTerm>& training, const QList<EvaluationTerm>& trainingBaseline,
               const Score& validation);

// Experiment terms at most 0.1.
int reproducedExperiments(const QList<EvaluationTerm>& terms);
int experimentCount(const QList<EvaluationTerm>& terms);

} // namespace ValidationSet

} // namespace Vermalia
