#pragma once

// What a simulation refuses before it builds a worm, shared by the command
// line and the simulator window so both refuse the same parameters.

#include <QString>

namespace Vermalia {

struct SimParams;

// One sentence when the worms of params cannot be allocated, empty when they
// can: a grid whose cells times morphogen fields (one worm's values) pass
// SimNetwork::maxCellValues, the bound the network puts on cells times products.
QString gridRefusal(const SimParams& params);
// gridRefusal, and before it a negative step count, which the command line
// refuses as well.
QString simulationRefusal(const SimParams& params);

// The sentence for a simulation that ran out of memory: the model's used
// products and the grid, with the megabytes one worm's fields take.
QString memoryFailure(int usedProducts, int dimX, int dimY, int numMorphogens);

} // namespace Vermalia
