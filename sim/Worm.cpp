/*
 * Holds the cell grid of one worm and the operations on it: copying, starting from a morphology,
 * killing cells, and measuring how far two worms differ. fieldCount says how many matrices are in
 * use, while the list may hold more, kept for reuse. The distances build on each other:
 * cellDifference() compares two cells, cellDistance() looks for the best match nearby, and the two
 * grid functions average that over whole worms, either in place or after aligning bounding boxes.
 */
#include "sim/Worm.h"

#include "model/Model.h"
#include "model/ModelProd.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vermalia {

Worm::Worm(int dimX_, int dimY_, int numMorphogens_)
    : numMorphogens(numMorphogens_)
{
    dimX = std::max(0, dimX_);
    dimY = std::max(0, dimY_);
    mask = MaskMatrix::Zero(dimX, dimY);
    // In 64 bits: a count read from a damaged file may be the largest int.
    setFieldCount(int(std::clamp<qint64>(qint64(numMorphogens) + 1, 0, std::numeric_limits<int>::max())));
}

Worm::Worm(const Worm& other)
    : CellGrid(), numMorphogens(other.numMorphogens)
{
    dimX = other.dimX;
    dimY = other.dimY;
    fieldCount = other.fieldCount;
    // Spare matrices beyond fieldCount are left behind.
    fields.assign(other.fields.begin(), other.fields.begin() + other.fieldCount);
    mask = other.mask;
}

Worm& Worm::operator=(const Worm& other)
{
    if (this != &other) {
        // The copy is finished before this worm changes, so a failed allocation leaves it intact.
        // The assignment below is the move, not a recursive call.
        Worm copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void Worm::assign(const Worm& other)
{
    if (this == &other)
        return;
    numMorphogens = other.numMorphogens;
    dimX = other.dimX;
    dimY = other.dimY;
    // Needs the new dimX and dimY, which size any matrix appended here.
    setFieldCount(other.fieldCount);
    for (int i = 0; i < fieldCount; ++i)
        fields[i] = other.fields[i]; // reuses the storage when the size is unchanged
    mask = other.mask;
}

void Worm::setFieldCount(int n)
{
    fieldCount = std::max(0, n);
    // Fields that come back into use keep their old values: going from 6 fields to 4 and back to 6
    // shows the former fields 4 and 5 again. Callers that raise the count must fill them.
    while (int(fields.size()) < fieldCount)
        fields.push_back(Eigen::MatrixXd::Zero(dimX, dimY));
}

void Worm::startFrom(const Worm& morphWorm, const QList<int>& productIds, const Model& model)
{
    assign(morphWorm);
    // Taken before the count changes: it marks the end of the morphology's own fields, which the
    // loop below must not overwrite.
    const int first = fieldCount;
    setFieldCount(productIds.size());
    QHash<int, const ModelProd*> productById;
    productById.reserve(model.products.size());
    for (const ModelProd* p : model.products) {
        if (!productById.contains(p->id)) // the first product with an id counts
            productById.insert(p->id, p);
    }
    const Eigen::MatrixXd living = mask.cast<double>();
    for (int i = first; i < fieldCount; ++i) {
        Eigen::MatrixXd& field = fields[i];
        // A spare matrix may still have another grid's size. Resizing can leave its contents
        // undefined, so each branch below writes the whole field.
        field.resize(dimX, dimY);
        const ModelProd* p = productById.value(productIds.at(i));
        const double ini = p ? p->ini : 0.0;
        // An ini of -3 gives source 2, a copy of field 2; an ini of -7 at field 5 gives source 6,
        // which is not set yet, so the field becomes 0. The source is at least 0 for any negative
        // ini, and it stays a double until it is known to be below i, so a huge value is never
        // cast.
        if (ini < 0) {
            // Only fields set before this one are a defined source.
            const double source = std::trunc(-ini - 1);
            if (source < i)
                field = fields[int(source)];
            else
                field.setZero();
        } else {
            field = living * ini;
        }
    }
}

void Worm::removeCell(int x, int y)
{
    // Covers cells outside the grid too, and keeps a second removal from renewing the wound
    // signal.
    if (!isAlive(x, y))
        return;
    mask(x, y) = 0;
    for (int i = 0; i < fieldCount; ++i)
        fields[i](x, y) = 0.0;
    if (fieldCount < 4)
        return;
    const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
    for (const auto& n : neighbours) {
        if (isAlive(n[0], n[1]))
            fields[3](n[0], n[1]) = 1.0;
    }
}

QRect Worm::boundingBox(int* count) const
{
    // The limits start inverted, so the first living cell sets all four. QRect counts both
    // corners: x from 3 to 7 gives a width of 5.
    int minX = dimX, minY = dimY, maxX = -1, maxY = -1, n = 0;
    for (int y = 0; y < dimY; ++y) {
        for (int x = 0; x < dimX; ++x) {
            if (!mask(x, y))
                continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
            ++n;
        }
    }
    if (count)
        *count = n;
    if (n == 0)
        return QRect(QPoint(0, 0), QPoint(-1, -1));
    return QRect(QPoint(minX, minY), QPoint(maxX, maxY));
}

int Worm::livingCellCount() const
{
    return int((mask.array() != 0).count());
}

double Worm::cellDifference(int x1, int y1, const Worm& other, int x2, int y2) const
{
    // Only fields that both worms have are compared.
    const int count = std::min({numMorphogens, fieldCount, other.fieldCount});
    double sum = 0.0;
    for (int p = 0; p < count; ++p) {
        // Differences up to 0.1 cost nothing; one of 0.5 adds 0.4 * 0.4 = 0.16. The coordinates
        // are not checked here, so both cells must lie inside their grids.
        const double e = std::fabs(fields[p](x1, y1) - other.fields[p](x2, y2)) - 0.1;
        if (e > 0)
            sum += e * e;
        else if (std::isnan(e))
            sum += 1.0; // a NaN concentration matches nothing: count a full unit of difference
    }
    return sum;
}

double Worm::cellDistance(int x1, int y1, int x2, int y2, const Worm& other) const
{
    double d = cellDifference(x1, y1, other, x2, y2);
    if (d == 0)
        return 0.0;
    // Candidates lie one or two cells away along the axes, not diagonally. They are compared by
    // raw difference, since the logarithm keeps their order and is needed only once at the end:
    // 0.16 becomes ln(1.4), about 0.34.
    const int offsets[8][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}, {0, 2}, {0, -2}, {2, 0}, {-2, 0}};
    for (const auto& o : offsets) {
        const int cx = x2 + o[0];
        const int cy = y2 + o[1];
        if (cx < 0 || cy < 0 || cx >= dimX || cy >= dimY || !other.isAlive(cx, cy))
            continue;
        const double candidate = cellDifference(x1, y1, other, cx, cy);
        if (candidate < d) {
            if (candidate == 0)
                return 0.0;
            d = candidate;
        }
    }
    return std::log(std::sqrt(d) + 1);
}

double gridDistance(const Worm& a, const Worm& b)
{
    const int na = a.livingCellCount();
    const int nb = b.livingCellCount();
    // This total is not divided by a cell count; two empty worms give 0.
    if (na == 0 || nb == 0)
        return double(na + nb) * a.numMorphogens;
    double sum = 0.0;
    for (int y = 0; y < a.dimY; ++y) {
        for (int x = 0; x < a.dimX; ++x) {
            const bool aliveA = a.mask(x, y) != 0;
            const bool aliveB = b.isAlive(x, y);
            if (aliveA && aliveB)
                sum += a.cellDistance(x, y, x, y, b);
            else if (aliveA || aliveB)
                sum += a.numMorphogens;
        }
    }
    // Living cells of b outside a's grid count as unmatched too.
    for (int y = 0; y < b.dimY; ++y) {
        for (int x = 0; x < b.dimX; ++x) {
            if ((x >= a.dimX || y >= a.dimY) && b.mask(x, y))
                sum += a.numMorphogens;
        }
    }
    // Worms of 10 and 8 cells with 8 perfect matches and 3 morphogens give 2 * 3 / 10 = 0.6.
    return sum / std::max(na, nb);
}

double alignedGridDistance(const Worm& a, const Worm& b)
{
    int na = 0;
    int nb = 0;
    const QRect boxA = a.boundingBox(&na);
    const QRect boxB = b.boundingBox(&nb);
    if (na == 0 && nb == 0)
        return 0.0;
    if (na == 0 || nb == 0)
        return a.numMorphogens;

    const double cxA = (boxA.left() + boxA.right()) * 0.5;
    const double cyA = (boxA.top() + boxA.bottom()) * 0.5;
    const double cxB = (boxB.left() + boxB.right()) * 0.5;
    const double cyB = (boxB.top() + boxB.bottom()) * 0.5;
    // Both boxes hold a living cell here, so no width or height is 0. If a spans x 2 to 5 (centre
    // 3.5) and b spans 10 to 17 (centre 13.5), sx is 2: x = 2 maps to 11 and x = 5 to 17.
    const double sx = double(boxB.width()) / boxA.width();
    const double sy = double(boxB.height()) / boxA.height();

    double sum = 0.0;
    long long count = 0;
    for (int y = 0; y < a.dimY; ++y) {
        for (int x = 0; x < a.dimX; ++x) {
            if (!a.mask(x, y))
                continue;
            // Halves round up.
            const double u = std::floor((x - cxA) * sx + cxB + 0.5);
            const double v = std::floor((y - cyA) * sy + cyB + 0.5);
            // Tested as doubles, before the casts to int. A cell of a that lands outside b or on a
            // dead cell is left out of both sum and count.
            if (u < 0 || v < 0 || u >= b.dimX || v >= b.dimY)
                continue;
            const int mx = int(u);
            const int my = int(v);
            if (!b.mask(mx, my))
                continue;
            sum += a.cellDistance(x, y, mx, my, b);
            ++count;
        }
    }
    if (count == 0)
        return a.numMorphogens;
    return sum / count;
}

} // namespace Vermalia
