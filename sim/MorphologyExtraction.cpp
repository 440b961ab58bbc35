// Grid to morphology: one region per connected patch of cells that share their
// dominant region signal, links between touching patches, radii measured
// along rays from each patch's centroid.

#include "sim/MorphologyTranslator.h"

#include "drawing/Geometry.h"
#include "records/ElementType.h"
#include "records/Morphology.h"
#include "records/Region.h"
#include "records/RegionsLink.h"
#include "records/TypeCatalogue.h"
#include "sim/Worm.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace Vermalia {

namespace {

// Grid cells per scene unit of the rasteriser, and its stored reciprocal.
constexpr double cellsPerUnit = MorphologyTranslator::scale;
constexpr double unitsPerCell = 14.285714285714285;
// Head, Trunk, Tail.
constexpr int labelCount = 3;

struct Point
{
    double u = 0.0;
    double v = 0.0;
};

struct Patch
{
    std::vector<Point> points;
    Point centroid;
};

double distance(const Point& p, const Point& q)
{
    return std::hypot(p.u - q.u, p.v - q.v);
}

// Distance of p to the segment [a, b].
double segmentDistance(const Point& p, const Point& a, const Point& b)
{
    const double bu = b.u - a.u;
    const double bv = b.v - a.v;
    const double len2 = bu * bu + bv * bv;
    if (len2 == 0.0)
        return distance(p, a);
    const double t = ((p.u - a.u) * bu + (p.v - a.v) * bv) / len2;
    if (t < 0.0)
        return distance(p, a);
    if (t > 1.0)
        return distance(p, b);
    return distance(p, Point{a.u + t * bu, a.v + t * bv});
}

// A cell counts as near a ray when closer than one cell. Cells exactly one
// cell beside an axis-parallel ray must stay out although cos and sin of the
// axis angles are not exact, hence the margin.
constexpr double nearRay = 1.0 - 1e-9;

// How far the patch reaches from c along the ray at angle theta: the largest
// distance to c among the points lying within 1 of the ray's segment of
// length len; 0 when none does. The second coordinate runs against the
// angle, as grid y runs against scene y.
double extent(const std::vector<Point>& points, const Point& c, double theta, double len)
{
    const Point e{c.u + len * std::cos(theta), c.v - len * std::sin(theta)};
    double best = 0.0;
    for (const Point& p : points)
        if (segmentDistance(p, c, e) < nearRay)
            best = std::max(best, distance(p, c));
    return best;
}

// Label of a living cell that carries no region signal (yet).
constexpr int unsignalled = labelCount;

// Head 0, Trunk 1, Tail 2 by the largest of fields 0 to 2; ties go to the
// lower label. A worm with fewer fields compares only those it has. A cell
// with none of them above 0 (an organ cell of a rasterised morphology) is
// unsignalled.
int dominantLabel(const Worm& w, int x, int y)
{
    const int fields = std::min(std::min(w.fieldCount, int(w.fields.size())), labelCount);
    if (fields < 1)
        return unsignalled;
    int label = 0;
    double best = w.fields[0](x, y);
    bool signal = best > 0.0;
    for (int f = 1; f < fields; ++f) {
        const double value = w.fields[f](x, y);
        signal = signal || value > 0.0;
        if (value > best) {
            best = value;
            label = f;
        }
    }
    return signal ? label : unsignalled;
}

// Calls visit with the index (x + y * dimX) of each 4-neighbour of cell
// inside the grid, in the order left, right, below, above.
template <typename Visit>
void forEachNeighbour(int cell, int dimX, int dimY, Visit visit)
{
    const int cx = cell % dimX;
    const int cy = cell / dimX;
    const int nx[4] = {cx - 1, cx + 1, cx, cx};
    const int ny[4] = {cy, cy, cy - 1, cy + 1};
    for (int k = 0; k < 4; ++k) {
        if (nx[k] >= 0 && ny[k] >= 0 && nx[k] < dimX && ny[k] < dimY)
            visit(nx[k] + ny[k] * dimX);
    }
}

// Unsignalled cells join the region they lie in: each takes the label of the
// neighbour that reaches it first when labels grow outwards one cell per
// round, in scan order. Cells out of reach of any signal count as Head.
void fillUnsignalled(std::vector<int>& label, int dimX, int dimY)
{
    std::vector<int> front;
    for (int x = 0; x < dimX; ++x)
        for (int y = 0; y < dimY; ++y) {
            const int l = label[x + y * dimX];
            if (l >= 0 && l != unsignalled)
                front.push_back(x + y * dimX);
        }
    for (std::size_t next = 0; next < front.size(); ++next) {
        const int cell = front[next];
        forEachNeighbour(cell, dimX, dimY, [&](int n) {
            if (label[n] == unsignalled) {
                label[n] = label[cell];
                front.push_back(n);
            }
        });
    }
    for (int& l : label)
        if (l == unsignalled)
            l = 0;
}

} // namespace

Morphology* MorphologyTranslator::wormToMorphology(const Worm& w)
{
    auto* morphology = new Morphology();
    const int dimX = w.dimX;
    const int dimY = w.dimY;
    if (dimX <= 0 || dimY <= 0 || w.mask.rows() != dimX || w.mask.cols() != dimY)
        return morphology;
    const double len = std::sqrt(double(dimX) * dimX + double(dimY) * dimY);

    const int cellCount = dimX * dimY;
    std::vector<int> label(cellCount, -1);
    for (int x = 0; x < dimX; ++x)
        for (int y = 0; y < dimY; ++y)
            if (w.mask(x, y) != 0)
                label[x + y * dimX] = dominantLabel(w, x, y);
    fillUnsignalled(label, dimX, dimY);

    // Patches are the 4-connected components of each label, numbered by their
    // first cell in scan order (x outer, y inner), Head patches first.
    std::vector<int> patchOf(cellCount, -1);
    std::vector<Patch> patches;
    std::vector<int> patchLabel;
    std::vector<int> stack;
    for (int l = 0; l < labelCount; ++l) {
        for (int x = 0; x < dimX; ++x) {
            for (int y = 0; y < dimY; ++y) {
                const int start = x + y * dimX;
                if (label[start] != l || patchOf[start] >= 0)
                    continue;
                const int index = int(patches.size());
                patches.emplace_back();
                patchLabel.push_back(l);
                Patch& patch = patches.back();
                patchOf[start] = index;
                stack.assign(1, start);
                while (!stack.empty()) {
                    const int cell = stack.back();
                    stack.pop_back();
                    const int cx = cell % dimX;
                    const int cy = cell / dimX;
                    patch.points.push_back(Point{double(cx), double(cy)});
                    forEachNeighbour(cell, dimX, dimY, [&](int n) {
                        if (label[n] == l && patchOf[n] < 0) {
                            patchOf[n] = index;
                            stack.push_back(n);
                        }
                    });
                }
                double su = 0.0;
                double sv = 0.0;
                for (const Point& p : patch.points) {
                    su += p.u;
                    sv += p.v;
                }
                patch.centroid = Point{su / patch.points.size(), sv / patch.points.size()};
            }
        }
    }

    const QList<RegionType*>& types = TypeCatalogue::instance()->regionTypes();
    std::vector<Region*> regions;
    regions.reserve(patches.size());
    for (std::size_t i = 0; i < patches.size(); ++i)
        regions.push_back(morphology->addRegion(types.value(patchLabel[i], nullptr)));

    // Touching patches: neighbouring living cells of two different patches.
    std::set<std::pair<int, int>> touching;
    for (int x = 0; x < dimX; ++x)
        for (int y = 0; y < dimY; ++y) {
            const int p = patchOf[x + y * dimX];
            if (p < 0)
                continue;
            const int right = x + 1 < dimX ? patchOf[x + 1 + y * dimX] : -1;
            const int up = y + 1 < dimY ? patchOf[x + (y + 1) * dimX] : -1;
            for (int q : {right, up})
                if (q >= 0 && q != p)
                    touching.insert(std::make_pair(std::min(p, q), std::max(p, q)));
        }

    for (const auto& pair : touching) {
        const Patch& from = patches[pair.first];
        const Patch& to = patches[pair.second];
        const double du = to.centroid.u - from.centroid.u;
        const double dv = to.centroid.v - from.centroid.v;
        double phi = std::atan2(dv, du);
        if (phi < 0.0)
            phi += Geometry::twoPi;
        const double theta = Geometry::twoPi - phi;
        const double wi = extent(from.points, from.centroid, theta, len);
        // Measured from j back towards i, so that the ratio places the border
        // between the two reaches along the link.
        const double wj =
            extent(to.points, to.centroid, Geometry::normalizedAngle(theta + Geometry::pi), len);
        const double ratio = wi == 0.0 ? 0.0 : wj == 0.0 ? 1.0 : wi / (wj + wi);
        regions[pair.first]->linkTo(regions[pair.second], std::hypot(du, dv) / cellsPerUnit,
                                    theta, ratio);
    }

    for (std::size_t i = 0; i < patches.size(); ++i) {
        Region* region = regions[i];
        const Patch& patch = patches[i];
        auto radius = [&](double angle) {
            return extent(patch.points, patch.centroid, angle, len) * unitsPerCell;
        };
        const QList<RegionsLink*>& links = region->links();
        const int n = links.size();
        if (n == 0) {
            for (int k = 0; k < 4; ++k)
                region->setParam(k, radius(k * Geometry::pi / 2.0));
        } else if (n == 1) {
            const double a = links[0]->angleFrom(region);
            for (int k = 0; k < 3; ++k)
                region->setParam(k, radius(a + (k + 1) * Geometry::pi / 2.0));
        } else {
            for (int k = 0; k < n; ++k)
                region->setParam(k, radius(Geometry::mid(links[k]->angleFrom(region),
                                                         links[(k + 1) % n]->angleFrom(region))));
        }
    }
    return morphology;
}

} // namespace Vermalia
