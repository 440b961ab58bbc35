// What a model search reports, as plain values for every front end
// (vermalia-search's lines and JSON): one written generation, and what a
// written search file holds.
#pragma once

#include "session/ResultTree.h"

#include <QStringList>
#include <QVector>
#include <QtGlobal>

namespace Vermalia {

// What rank 0 reports after writing a generation.
struct GenerationReport
{
    int generation = 0;
    int generations = 0;
    double bestError = 0.0;
    int bestComplexity = 0;
    int evaluations = 0;       // models evaluated for this generation
    double seconds = 0.0;      // time this generation took
    int bestId = 0;            // the individual Individual 1 copies
    int reproduced = 0;        // experiments the best model reproduces
    int experiments = 0;       // experiments with a target
    int stopped = 0;           // children of this generation stopped at their bound
    // The best model on IN's validation experiments (Search 2), when IN has them.
    bool hasValidation = false;
    double validationError = 0.0;
    int validationReproduced = 0;
    int validationExperiments = 0;
    QVector<int> restarted;    // demes restarted in this generation (0-based)
    QStringList notes;         // one-line notices (a resume that ignores --start, restarts)

    // The values of vermalia-search's --json line: these, the processes
    // that searched and the clock time the line is written (ISO 8601, UTC).
    // Demes are counted from 1 there.
    ResultTree tree(int processes, const QString& time) const;
};

// What a written OUT holds, read without changing it.
struct SearchStatus
{
    struct Point
    {
        double error = 0.0;
        int complexity = 0;
        int id = 0;
    };
    int generation = -1;       // the last written generation
    int evaluations = 0;       // individuals evaluated (every stored one)
    double bestError = 0.0;
    int bestComplexity = 0;
    int bestId = 0;
    int reproduced = 0;
    int experiments = 0;
    bool hasValidation = false; // OUT holds validation experiments (Search 2)
    double validationError = 0.0;
    int validationReproduced = 0;
    int validationExperiments = 0;
    int demes = 0;
    int demeSize = 0;
    quint32 seed = 0;
    bool fast = false;
    QVector<Point> front;      // the error/complexity front of the stored population, rising error
};

} // namespace Vermalia
