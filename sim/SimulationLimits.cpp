/*
 * Turns simulation parameters, and the morphologies that a search's experiments start from or
 * compare with, into a sentence of refusal or an empty string. The overload for a search first
 * runs the one for parameters, which ends in the grid check, and builds worms only once those
 * pass; the first check that fails decides the sentence. memoryFailure() tests nothing and only
 * words a failure.
 */
#include "sim/SimulationLimits.h"

#include "model/SimNetwork.h"
#include "records/Experiment.h"
#include "records/Morphology.h"
#include "records/Search.h"
#include "records/SearchExperiment.h"
#include "records/SimParams.h"
#include "sim/Evaluator.h"
#include "sim/Simulator.h"
#include "sim/Worm.h"

#include <QSet>

#include <algorithm>

namespace Vermalia {

QString simulationRefusal(const SimParams& params)
{
    if (params.dimX < 1 || params.dimY < 1)
        return QStringLiteral("The simulation parameters of search 1 give a grid of %1 x %2 cells; both sides need "
                              "at least one cell.")
            .arg(params.dimX)
            .arg(params.dimY);
    if (params.numMorphogens < 1)
        return QStringLiteral("The simulation parameters of search 1 have %1 morphogens; a simulation needs at least one.")
            .arg(params.numMorphogens);
    if (params.frozenNumSteps < 0 || params.preManNumSteps < 0 || params.postManNumSteps < 0
        || params.finalGrowthNumSteps < 0)
        return QStringLiteral("The simulation parameters of search 1 have a negative step count.");
    return gridRefusal(params);
}

QString simulationRefusal(const Search* search)
{
    static const SimParams none;
    const SimParams& params = search && search->simParams() ? *search->simParams() : none;
    const QString refusal = simulationRefusal(params);
    // A null search ends here, before it is dereferenced, and refused parameters never reach the
    // Worm constructor below, which would allocate their grid.
    if (!refusal.isEmpty() || !search)
        return refusal;
    QSet<int> seen;
    for (const SearchExperiment* searchExperiment : search->experiments()) {
        const Experiment* experiment = searchExperiment ? searchExperiment->experiment() : nullptr;
        if (!experiment)
            continue;
        QList<Morphology*> morphologies = Simulator::startingMorphologies(experiment->manipulation());
        if (Morphology* target = Evaluator::targetMorphology(experiment))
            morphologies.append(target);
        for (const Morphology* morphology : qAsConst(morphologies)) {
            // Keyed by id, so a morphology shared by several experiments is rasterised once.
            if (seen.contains(morphology->id()))
                continue;
            seen.insert(morphology->id());
            if (Worm(params.dimX, params.dimY, params.numMorphogens, *morphology).livingCellCount() == 0)
                return QStringLiteral("The morphology \"%1\" has no living cell on the grid of %2 x %3 cells, "
                                      "so there is nothing to simulate.")
                    .arg(morphology->name())
                    .arg(params.dimX)
                    .arg(params.dimY);
        }
    }
    return QString();
}

QString gridRefusal(const SimParams& params)
{
    // In 64 bits: every factor may be the largest int.
    const qint64 cells = qint64(std::max(0, params.dimX)) * std::max(0, params.dimY);
    // The 1 is added after widening, so numMorphogens at the largest int does not overflow.
    const qint64 fields = std::max<qint64>(0, qint64(params.numMorphogens) + 1);
    // Dividing the limit avoids a product that could overflow, and rounding down loses nothing:
    // with a limit of 100 and 30 cells the quotient is 3, so 3 fields (90) pass and 4 (120) do
    // not. The sentence multiplies only after a similar test against 2^62. A grid without cells is
    // not refused here and never divides by zero.
    if (cells > 0 && fields > SimNetwork::maxCellValues / cells)
        return QStringLiteral("The grid of %1 x %2 cells with %3 morphogens makes %4 values per worm, more than the %5 "
                              "a simulation allows.")
            .arg(params.dimX)
            .arg(params.dimY)
            .arg(params.numMorphogens)
            .arg(cells > 0 && fields > 0 && cells > (qint64(1) << 62) / fields ? QStringLiteral("more than 2^62")
                                                                                : QString::number(cells * fields))
            .arg(SimNetwork::maxCellValues);
    return QString();
}

QString memoryFailure(int usedProducts, int dimX, int dimY, int numMorphogens)
{
    const qint64 cells = qint64(std::max(0, dimX)) * std::max(0, dimY);
    const qint64 fields = std::max<qint64>(usedProducts, qint64(numMorphogens) + 1);
    // Multiplied as doubles, so huge sizes cannot overflow: 100 x 100 cells with 50 fields of 8
    // bytes are 4000000 bytes, shown as 3.8 MB.
    const double megabytes = double(cells) * double(fields) * double(sizeof(double)) / (1024.0 * 1024.0);
    return QStringLiteral("There is not enough memory to simulate the model: its %1 used products on the grid of "
                          "%2 x %3 cells take %4 MB for each worm.")
        .arg(usedProducts)
        .arg(dimX)
        .arg(dimY)
        .arg(QString::number(megabytes, 'f', 1));
}

} // namespace Vermalia
