#pragma once

// The storage of a worm that the network steps: grid size, living-cell mask
// and concentration fields. Worm (sim/Worm.h) builds on it; the grid itself
// carries no threading rule of its own beyond its owner's.

#include <Eigen/Core>

#include <vector>

namespace Vermalia {

using MaskMatrix = Eigen::Matrix<unsigned char, Eigen::Dynamic, Eigen::Dynamic>;

// Matrices are column-major with x as the row index: cell (x, y) is element
// x + y * dimX of every field and of the mask.
struct CellGrid
{
    int dimX = 0;
    int dimY = 0;
    // Fields in use; fields may hold more matrices, kept for reuse.
    int fieldCount = 0;
    std::vector<Eigen::MatrixXd> fields;
    // 1: the cell is alive; 0: empty.
    MaskMatrix mask;
};

} // namespace Vermalia
