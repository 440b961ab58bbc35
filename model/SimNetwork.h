#pragma once

// A SimNetwork and the worms it steps are used by one thread at a time; call
// compile(), the blocks and setThreadCount() only between steps. With a thread
// count above 1, step() shares the cells with worker threads that the network
// owns, and returns only when all of them have finished.

#include "model/FastRow.h"

#include <QHash>
#include <QList>
#include <QString>

#include <Eigen/Core>

#include <cstdint>
#include <memory>
#include <vector>

namespace Vermalia {

class Model;
struct CellGrid;
namespace internal {
struct CacheBlock;
}

// A model compiled into a flat program of Hill terms that advances
// the product fields of a worm by one explicit Euler step of the
// reaction-diffusion system. Field i of a stepped worm holds productIds()[i].
class SimNetwork
{
public:
    struct CompileResult
    {
        bool ok = false;
        QString message; // a sentence for the user when ok is false
        explicit operator bool() const { return ok; }
    };

    // The largest model a network compiles: used products, links into them,
    // and grid cells times used products (the values of one worm's fields).
    static constexpr int maxProducts = 10000;
    static constexpr qint64 maxLinks = 100000;
    static constexpr qint64 maxCellValues = qint64(1) << 25;
    // The largest cells x (products + Hill terms) that get the step's cache
    // (8 bytes each); a larger network computes every term at every step.
    static constexpr qint64 maxCacheValues = qint64(1) << 22;

    SimNetwork(double dt, int dimX, int dimY);
    ~SimNetwork();
    SimNetwork(const SimNetwork&) = delete;
    SimNetwork& operator=(const SimNetwork&) = delete;

    // Discards the previous compilation and every block. A model that breaks
    // the invariants (products 0 to 3, unique non-negative ids, links between
    // existing products, ini codes naming an existing field) or passes one of
    // the limits above is refused: the network is left empty and the result
    // says why. Runs in time near-linear in products plus links.
    CompileResult compile(const Model& model);

    // Ascending ids of the compiled (used) products.
    QList<int> productIds() const;

    // One time step of every living cell. Returns the largest absolute rate of
    // change (0 when no cell lives or nothing changes). The worm must have the
    // network's grid size and at least productIds().size() fields; a worm that
    // does not is left untouched and refusedStep is returned, which no step
    // can return (a rate of change is never negative), so that a caller never
    // takes a refusal for a settled worm.
    double step(CellGrid& worm);
    static constexpr double refusedStep = -1.0;
    static bool isRefused(double change) { return change < 0.0; }
    // Whether step() takes the worm (it refuses it otherwise).
    bool accepts(const CellGrid& worm) const;

    // The product stops diffusing (until the next compile).
    void blockDiffusion(int id);
    // The product's production rate becomes 0 (until the next compile).
    void blockProduction(int id);

    // Threads used by step(), 1 (the default) to 64. The result of a step is
    // bit-identical whatever the count. Each thread keeps the same rows from
    // step to step (ranges of about equal living cells) and takes rows from
    // the others' ranges once its own are done, so a thread that the machine
    // holds back delays only the row it runs. Threads started for a larger
    // count stay, asleep, when the count goes down.
    void setThreadCount(int count);
    int threadCount() const;

    // Fast mode (off by default) steps whole rows vectorised across their
    // cells (internal::fastRow, one kernel per SIMD target chosen for the
    // processor): x^n in a Hill term x^n / (x^n + k^n) (or k^n / (x^n +
    // k^n)) is exp(n log x), with one vectorised log per regulator value and
    // one exp per exponent of the regulator's terms instead of the C
    // library's pow(); arguments outside that form's range (x not positive
    // and finite, x^n or x^n / k^n beyond e^+-700) take exact mode's formula. Its
    // result is the same for any thread count, within 1e-9 of exact mode's
    // (a network whose row buffers would pass maxCacheValues, some 4000
    // products and terms, steps as in exact mode).
    // Exact mode reproduces the plain operator program bit for bit; it takes
    // each power of a regulator value once for the terms that share its
    // exponent. Both skip pow() for a zero argument and reuse Hill values
    // while their regulator is unchanged (exact mode per cell, fast mode per
    // vector of cells).
    void setFastMode(bool fast);
    bool fastMode() const { return fast; }

    // The step caches that exist in the process: a network holds one only
    // while it steps, and lends it to a pool between steps, so their number
    // follows the networks that step at the same time, not all networks.
    static int cacheCount();
    // The bytes of this network's step cache and snapshots, between steps (0
    // when it holds none): its cache has a place per living cell (fast mode:
    // per cell of a row's span) for each product and each distinct Hill
    // term, and a threaded step's snapshots take the rows with a living
    // cell, until the network steps on one thread again.
    qint64 cacheBytes() const;

private:
    struct Lane;
    struct Slot;
    struct Workers;
    // One Hill term of the flat program: regulator index, n and k^n.
    struct Term
    {
        int regulator;
        int index; // in terms
        bool repress;
        double n;
        double kn;
        double atZero; // the term's value for a regulator of +0
        // Fast mode: the value is 1 / (1 + exp(slope * log x + offset)),
        // unless viaPow (n not finite, k^n not a normal positive number).
        double slope;
        double offset;
        bool viaPow;
    };

    void reset();
    void buildLanes();
    void sizeLanes();
    void fillLane(Lane& lane, bool serial);
    void buildCache();
    void layOutCache(const CellGrid& worm);
    void fillCache(internal::CacheBlock& block) const;
    double stepRows();
    bool stepsSerially() const;
    const double* const* diffusionRows(Lane& lane, int y);
    void startWorkers();
    void stopWorkers();
    void workerLoop(int laneIndex);
    void partition();
    static int takeChunk(Slot& slot, std::uint64_t generation, bool front);
    void runChunks(int laneIndex, std::uint64_t generation);
    double runRows(Lane& lane, int yBegin, int yEnd);
    double runFastRows(Lane& lane, int yBegin, int yEnd);
    void refreshCell(Lane& lane, Eigen::Index cell, Eigen::Index place, int x);
    double* valuesOf(Lane& lane, Eigen::Index place, int x);

    QList<int> productIds_;
    QHash<int, int> indexOf;
    double dt;
    int dimX;
    int dimY;
    int productCount = 0;
    std::vector<double> lim;
    std::vector<double> deg;
    int difCount = 0;
    std::vector<int> difIndex;
    std::vector<double> difCoef;

    // The program: product i combines the values of its links [termBegin[i],
    // termEnd[i]), those before orEnd[i] by maximum, the rest by minimum, left
    // to right; no links means 1. Link k takes the value of term
    // linkTerm[k]: links alike in regulator, exponent, k^n and sense share
    // one term. byRegulator holds copies of the terms of regulator p at
    // [regulatorBegin[p], regulatorBegin[p + 1]), so that refreshing a cell
    // reads them in order.
    std::vector<Term> terms;
    std::vector<int> linkTerm;
    std::vector<int> termBegin;
    std::vector<int> orEnd;
    std::vector<int> termEnd;
    std::vector<Term> byRegulator;
    std::vector<int> regulatorBegin;

    // The cache, shared by the lanes (each cell belongs to one), has a place
    // for each living cell: lastArgument[place * productCount + p] is the
    // regulator value from which the values of p's terms, hillValue[place *
    // terms + t], were computed; the places of row y start at cacheRow[y]
    // and follow its living cells. Fast mode has a place for each cell of
    // the row's span (internal::fastRowSpan), by product and by term (see
    // internal::FastRowBuffers). Keyed by the bits of the value, a cache
    // holds for any worm of the mask it was laid out for (cacheMask). Its
    // arrays belong to a pool that lends them, with the step's snapshots,
    // for the time of a step; cacheOwner names this compilation's and
    // layout's values there.
    double* lastArgument = nullptr;
    double* hillValue = nullptr;
    std::uint64_t cacheOwner = 0;
    bool cacheTaken = false; // since the compilation or the layout
    size_t cachePlaces = 0;
    std::vector<long long> cacheRow;
    std::vector<unsigned char> cacheMask;
    int cacheLanes = 0; // fast mode: the kernel's lanes of the layout
    bool cached = true; // false when cells x (products + terms) passes maxCacheValues
    // Fast mode steps whole rows vectorised (internal::fastRow) unless its row
    // buffers would pass maxCacheValues; then it steps as exact mode does.
    bool fastRows = false;
    // The terms as arrays, for fastRow.
    std::vector<int> termRegulator;
    std::vector<unsigned char> termRepress;
    std::vector<unsigned char> termViaPow;
    std::vector<double> termN;
    std::vector<double> termKn;
    std::vector<double> termAtZero;
    std::vector<double> termSlope;
    std::vector<double> termOffset;
    std::vector<int> termOrder; // internal::FastProgram::order
    std::vector<unsigned char> termSharesPower;

    // Per thread: conc, rate and the fast mode's row buffers.
    std::vector<std::unique_ptr<Lane>> lanes;
    int threads = 1;
    bool fast = false;
    std::unique_ptr<Workers> workers;
    // The threaded step's chunks of rows and each lane's first chunk (the
    // last entry is chunkCount), for the mask they were made for.
    int chunkRows = 1;
    int chunkCount = 0;
    int partitionThreads = 0;
    std::vector<int> laneBegin;
    std::vector<unsigned char> partitionMask;

    // Set by step() before the lanes run; read-only while they run. A serial
    // step takes no snapshots (their pointers are null).
    std::vector<double*> fieldData;
    std::vector<const double*> snapshotData; // rows [snapshotFirst, snapshotEnd)
    int snapshotFirst = 0;
    int snapshotEnd = 0;
    bool serialStep = true;
    const unsigned char* maskData = nullptr;
};

} // namespace Vermalia
