// One model of a comparison of several datasets' models ("vermalia-cli
// compare"), experiment by experiment: its scores on search 1, the
// do-nothing network's on the same experiments, the validation experiments
// and the joint robustness when asked for. Plain values.
#pragma once

#include "session/ValidationSet.h"
#include "sim/Evaluator.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace Vermalia {

struct ModelColumn
{
    QString name;
    QString file;
    double error = 0.0;
    int reproduced = 0;
    QStringList experiments; // experiment terms' names, in search order
    QHash<QString, EvaluationTerm> terms;
    QString products, links, complexity; // "used/all"
    // The do-nothing network on the same experiments (--markdown only).
    double baselineError = 0.0;
    int baselineReproduced = 0;
    int reproducedBeyondBaseline = 0; // reproduced here, not by the do-nothing network
    // Search 2's validation experiments, when the file has them.
    bool hasValidation = false;
    ValidationSet::Score validation;
    // Joint robustness (--robustness only): the mean kept experiments.
    double meanKept = 0.0;
};

} // namespace Vermalia
