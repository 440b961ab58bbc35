/*
 * Reads the shared command options, opens the dataset to simulate and lets the processes of mpirun
 * swap their results. The three option readers and openIndividual share one contract: on bad input
 * they write the sentence through io.fail and return false, so the caller only has to stop.
 * exchangeShares writes nothing and leaves the wording of a failure to its caller.
 */
#include "tools/cli/ResearchCommands.h"

#include "cluster/Cluster.h"
#include "model/Model.h"
#include "records/Individual.h"
#include "sim/SearchSimulator.h"
#include "session/CliDataset.h"
#include "session/EvaluationReport.h"

#include <algorithm>

namespace Vermalia {

bool threadsOption(const ParsedCommand& arguments, CommandIO& io, int* threads)
{
    *threads = SearchSimulator::defaultThreadCount();
    // The default is already in place here. A text that does not parse overwrites it with 0, so
    // threads must not be used after a false return.
    if (!arguments.has(QStringLiteral("--threads")))
        return true;
    bool ok = false;
    const QString text = arguments.value(QStringLiteral("--threads"));
    *threads = text.toInt(&ok);
    if (ok && *threads >= 1 && *threads <= SearchSimulator::maxThreadCount)
        return true;
    io.fail(QStringLiteral("--threads needs a whole number from 1 to %1, not \"%2\".").arg(SearchSimulator::maxThreadCount).arg(text));
    return false;
}

bool wholeOption(const ParsedCommand& arguments, CommandIO& io, const QString& name, int low, int high, int* value)
{
    if (!arguments.has(name))
        return true;
    bool ok = false;
    const QString text = arguments.value(name);
    const int number = text.toInt(&ok);
    // The value is written only after the range check, so a refused text leaves the caller's
    // default alone.
    if (ok && number >= low && number <= high) {
        *value = number;
        return true;
    }
    io.fail(QStringLiteral("%1 needs a whole number from %2 to %3, not \"%4\".").arg(name).arg(low).arg(high).arg(text));
    return false;
}

bool sigmaOption(const ParsedCommand& arguments, CommandIO& io, double* sigma)
{
    if (!arguments.has(QStringLiteral("--sigma")))
        return true;
    bool ok = false;
    const QString text = arguments.value(QStringLiteral("--sigma"));
    const double number = text.toDouble(&ok);
    // Both comparisons are false for NaN, so it is refused like a number out of range.
    if (ok && number >= 0.0 && number < 1.0) {
        *sigma = number;
        return true;
    }
    io.fail(QStringLiteral("--sigma needs a number from 0 to below 1, not \"%1\".").arg(text));
    return false;
}

bool exchangeShares(Cluster* cluster, bool done, const QVector<double>& mine, const std::function<int(int)>& count,
                    QVector<double>* all, bool* allDone)
{
    *all = mine;
    *allDone = done;
    if (!cluster)
        return true;
    QVector<double> flags;
    if (!cluster->gather({done ? 1.0 : 0.0}, QVector<int>(cluster->size(), 1), &flags))
        return false;
    *allDone = std::all_of(flags.begin(), flags.end(), [](double flag) { return flag == 1.0; });
    // With flags 1, 0, 1 the ranks all skip the second gather together, and all still holds only
    // this rank's values.
    if (!*allDone)
        return true;
    QVector<int> counts;
    for (int rank = 0; rank < cluster->size(); ++rank)
        counts << count(rank);
    return cluster->gather(mine, counts, all);
}

bool openIndividual(const QString& file, CommandIO& io, CliDataset* dataset, const Model** model)
{
    QString error;
    if (!dataset->openToSimulate(file, &error)) {
        io.fail(error);
        return false;
    }
    *model = dataset->individual()->model();
    if (!(*model)->checkInvariants(&error)) {
        io.fail(EvaluationReport::refusedModel(true, error));
        return false;
    }
    return true;
}

} // namespace Vermalia
