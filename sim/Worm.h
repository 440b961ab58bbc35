#pragma once

// Threading: a Worm is touched by one thread at a time. While the simulation
// thread steps it, no other thread reads or writes it; renderers and the window
// work on it only while that thread is parked.

#include "model/CellGrid.h"

#include <QList>
#include <QRect>

namespace Vermalia {

class Model;
class Morphology;

// One simulated flatworm: a dimX x dimY cell grid with a living-cell mask and
// a list of double fields (morphology indicators or product concentrations).
// A value type that owns its matrices.
class Worm : public CellGrid
{
public:
    // fieldCount = numMorphogens + 1 fields and the mask, all zero.
    Worm(int dimX = 0, int dimY = 0, int numMorphogens = 0);
    // The same, then the morphology rasterised into the mask and fields
    // (MorphologyTranslator::morphologyToWorm; defined with the translator).
    Worm(int dimX, int dimY, int numMorphogens, const Morphology& morphology);
    // Copies sizes, numMorphogens and the first fieldCount fields (deep).
    Worm(const Worm& other);
    Worm& operator=(const Worm& other);
    Worm(Worm&& other) noexcept = default;
    Worm& operator=(Worm&& other) noexcept = default;
    ~Worm() = default;

    // Becomes a copy of other's morphogen count, fields in use and mask. A
    // grid of another size is taken over with them, so the worm stays whole.
    void assign(const Worm& other);
    // Fields in use; appends zero matrices when needed, never shrinks the list.
    void setFieldCount(int n);

    // A simulated worm from a morphology worm: the morphology's fields keep
    // their indicators; field i beyond them starts from the ini of product
    // productIds[i]: a uniform value in the living cells, or a copy of field
    // trunc(-ini - 1) when that field is already set (lower index), else 0.
    void startFrom(const Worm& morphWorm, const QList<int>& productIds, const Model& model);

    // Kills a living cell (all its fields 0) and writes the wound signal 1.0
    // into field 3 of its living neighbours.
    void removeCell(int x, int y);

    // Smallest and largest x and y of the living cells (left/top = minimum,
    // right/bottom = maximum), and their number; with no living cell the box
    // runs from (0, 0) to (-1, -1) and the count is 0.
    QRect boundingBox(int* count = nullptr) const;
    int livingCellCount() const;

    // Sum over the first numMorphogens fields of e * e where
    // e = |difference| - 0.1 > 0.
    double cellDifference(int x1, int y1, const Worm& other, int x2, int y2) const;
    // ln(sqrt(d) + 1) of the best-matching cell near (x2, y2) in other.
    double cellDistance(int x1, int y1, int x2, int y2, const Worm& other) const;

    bool isAlive(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < dimX && y < dimY && mask(x, y) != 0;
    }

    int numMorphogens = 0;
};

// Cell-by-cell distance of two worms of the same shape and position.
double gridDistance(const Worm& a, const Worm& b);
// Distance of a to b after mapping a's bounding box onto b's. Two empty worms
// give 0; when no cell pair is compared (one worm empty, or no living cell of
// a maps onto a living cell of b) the result is a.numMorphogens, the distance
// of a lone cell.
double alignedGridDistance(const Worm& a, const Worm& b);

} // namespace Vermalia
