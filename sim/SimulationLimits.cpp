/*
 * Checks in advance whether a grid would hold too many values for one worm, and builds the
 * sentences shown when it would or when memory runs out. An empty string means accepted. The step
 * counts are tested first, so a negative one is reported even if the grid is too large as well.
 */
#include "sim/SimulationLimits.h"

#include "model/SimNetwork.h"
#include "records/SimParams.h"

#include <algorithm>

namespace Vermalia {

QString simulationRefusal(const SimParams& params)
{
    if (params.frozenNumSteps < 0 || params.preManNumSteps < 0 || params.postManNumSteps < 0
        || params.finalGrowthNumSteps < 0)
        return QStringLiteral("The simulation parameters of search 1 have a negative step count.");
    return gridRefusal(params);
}

QString gridRefusal(const SimParams& params)
{
    // In 64 bits: every factor may be the largest int.
    const qint64 cells = qint64(std::max(0, params.dimX)) * std::max(0, params.dimY);
    const qint64 fields = std::max<qint64>(0, qint64(params.numMorphogens) + 1);
    // Dividing the limit avoids a product that could overflow. With a limit of 100 and 30 cells
    // the quotient is 3, so 4 fields (120 values) are refused and 3 (90) pass. Negative dimensions
    // count as 0 cells and are not refused here.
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
    // The product is taken in double because it could overflow 64 bits. 5000 cells with 20 fields
    // take 800000 bytes, shown as 0.8 MB.
    const double megabytes = double(cells) * double(fields) * double(sizeof(double)) / (1024.0 * 1024.0);
    return QStringLiteral("There is not enough memory to simulate the model: its %1 used products on the grid of "
                          "%2 x %3 cells take %4 MB for each worm.")
        .arg(usedProducts)
        .arg(dimX)
        .arg(dimY)
        .arg(QString::number(megabytes, 'f', 1));
}

} // namespace Vermalia
