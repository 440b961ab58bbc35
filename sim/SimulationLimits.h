#pragma once

// What a simulation refuses before it builds a worm, shared by the command
// line and the simulator window so both refuse the same parameters.

#include <QString>

namespace Vermalia {

struct SimParams;

// One sentence when params cannot be simulated, empty when they can: a
// negative step count, or a grid whose cells times morphogen fields (one
// worm's values) pass SimNetwork::maxCellValues, the bound the network puts
// on cells times products.
QString simulationRefusal(const SimParams& params);

// The sentence for a simulation that ran out of memory: the model's used
// products and the grid, with the megabytes one worm's fields take.
QString memoryFailure(int usedProducts, int dimX, int dimY, int numMorphogens);

} // namespace Vermalia
