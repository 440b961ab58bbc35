#pragma once

// What a simulation refuses before it builds a worm, shared by the command
// line and the simulator window so both refuse the same parameters.

#include <QString>
#include <QtGlobal>

namespace Vermalia {

class Search;
struct SimParams;

// A step count of one phase above this is accepted but far beyond any
// settling: the checker flags it as suspicious.
constexpr qint64 suspiciousStepCount = 10000000;

// One sentence when the worms of params cannot be allocated, empty when they
// can: a grid whose cells times morphogen fields (one worm's values) pass
// SimNetwork::maxCellValues, the bound the network puts on cells times products.
QString gridRefusal(const SimParams& params);
// gridRefusal, and before it a grid without cells, fewer than one morphogen
// (the distance of a result is taken over the morphogen fields) and a
// negative step count.
QString simulationRefusal(const SimParams& params);
// simulationRefusal of search's parameters (an empty record when it has
// none), then a starting or expected morphology that has no living cell on
// the grid: a comparison of nothing with nothing would score as perfect.
// Rasterises each distinct morphology once; every command, the search, the window and the
// Python module call this before they build an evaluator or a simulator.
QString simulationRefusal(const Search* search);

// The sentence for a simulation that ran out of memory: the model's used
// products and the grid, with the megabytes one worm's fields take.
QString memoryFailure(int usedProducts, int dimX, int dimY, int numMorphogens);

} // namespace Vermalia
