#include "model/SimNetwork.h"

#include "model/CellGrid.h"
#include "model/FastRow.h"
#include "model/Model.h"
#include "model/ModelLink.h"
#include "model/ModelProd.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

namespace Vermalia {

struct internal::CacheBlock
{
    std::vector<double> lastArgument;
    std::vector<double> hillValue;
    std::vector<double> snapshots; // a step's copies of the diffusing fields
    std::uint64_t owner = 0; // the compilation whose values it holds, 0 for none
    std::uint64_t lastUse = 0;
    std::thread::id thread; // the last to step with it
    std::chrono::steady_clock::time_point freedAt;
};

namespace {

constexpr int maxThreads = 64;
// How long the threads of a threaded step watch for the next step or the
// last chunk before they sleep.
constexpr std::chrono::microseconds spinTime(50);
// Chunk numbers fit 16 bits of a lane's range.
constexpr int maxChunks = 0xffff;

// Tells the core that this thread is waiting on a memory location.
inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// A lane's chunks of one step: the step in the high 32 bits, the next chunk
// its owner takes from the front and the end that other threads take from.
inline std::uint64_t packRange(std::uint64_t generation, int front, int back)
{
    return generation << 32 | std::uint64_t(front) << 16 | std::uint64_t(back);
}

// Sizes v to n values and its memory to n: the pool's blocks go from network
// to network, and a block keeps no more than its network needs.
void fitTo(std::vector<double>& v, size_t n)
{
    if (v.capacity() != n)
        std::vector<double>(n).swap(v);
    else
        v.resize(n);
}

// Compares by representation rather than by value: +0 and -0 differ, while a NaN with unchanged
// bits equals itself, which == would deny.
inline std::uint64_t bitsOf(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// The Hill function of a term from y = x^n, in the operators' exact form.
inline double hillOf(double y, bool repress, double kn)
{
    // With x = 2, n = 3 and k = 1, y is 8 and kn is 1: the activating value is 8/9, the repressing
    // one 1/9.
    return repress ? kn / (y + kn) : y / (y + kn);
}

// The caches of the networks that are not stepping wait here for the next
// step of their network: only the networks that step at the same time hold
// a cache of their own, however many exist. A cache holds for the
// compilation that filled it; any other one fills it anew. A network's first
// step takes, besides a cache of its own, one that the same thread used last
// (the network before it in a sequence of runs), then one left for a while
// or by a compilation that no longer exists, and makes a new one only then.
class CachePool
{
public:
    using Block = internal::CacheBlock;
    using Clock = std::chrono::steady_clock;

    static CachePool& instance()
    {
        static CachePool pool;
        return pool;
    }

    // fresh tells whether the caller must fill the block.
    std::unique_ptr<Block> take(std::uint64_t owner, bool firstStep, bool* fresh)
    {
        const std::thread::id self = std::this_thread::get_id();
        std::lock_guard<std::mutex> lock(mutex);
        size_t sameThread = free.size();
        size_t oldest = free.size();
        for (size_t k = 0; k < free.size(); ++k) {
            const Block& block = *free[k];
            if (block.owner == owner) {
                *fresh = false;
                return removeAt(k);
            }
            if (block.thread == self && (sameThread == free.size() || block.lastUse > free[sameThread]->lastUse))
                sameThread = k;
            if (oldest == free.size() || block.lastUse < free[oldest]->lastUse)
                oldest = k;
        }
        *fresh = true;
        if (firstStep && sameThread < free.size())
            return removeAt(sameThread);
        if (oldest < free.size() && (free[oldest]->owner == 0 || Clock::now() - free[oldest]->freedAt > idleTime))
            return removeAt(oldest);
        ++blocks;
        return std::make_unique<Block>();
    }

    int count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return blocks;
    }

    void give(std::unique_ptr<Block> block)
    {
        block->thread = std::this_thread::get_id();
        block->freedAt = Clock::now();
        std::lock_guard<std::mutex> lock(mutex);
        block->lastUse = ++tick;
        free.push_back(std::move(block));
    }

    // The bytes of the owner's block while it waits here, 0 without one.
    qint64 bytesOf(std::uint64_t owner)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::unique_ptr<Block>& block : free) {
            if (block->owner == owner)
                return qint64(sizeof(double))
                       * qint64(block->lastArgument.capacity() + block->hillValue.capacity()
                                + block->snapshots.capacity());
        }
        return 0;
    }

    // The owner's steps go serial: its block's snapshots are not needed.
    void dropSnapshots(std::uint64_t owner)
    {
        std::vector<double> gone;
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::unique_ptr<Block>& block : free) {
            if (block->owner == owner) {
                gone.swap(block->snapshots);
                return;
            }
        }
    }

    // The compilation no longer exists: its block goes to the next taker;
    // more such blocks than the machine has threads are freed.
    void forget(std::uint64_t owner)
    {
        if (owner == 0)
            return;
        std::unique_ptr<Block> gone;
        std::lock_guard<std::mutex> lock(mutex);
        size_t ownerless = 0;
        for (const std::unique_ptr<Block>& block : free)
            ownerless += block->owner == 0;
        for (size_t k = 0; k < free.size(); ++k) {
            if (free[k]->owner == owner) {
                if (ownerless >= std::max(1u, std::thread::hardware_concurrency())) {
                    gone = removeAt(k);
                    --blocks;
                } else {
                    free[k]->owner = 0;
                    free[k]->lastUse = 0;
                }
                return;
            }
        }
    }

private:
    // A block unused for this long is taken by any network.
    static constexpr std::chrono::milliseconds idleTime{2};

    std::unique_ptr<Block> removeAt(size_t k)
    {
        std::unique_ptr<Block> block = std::move(free[k]);
        free[k] = std::move(free.back());
        free.pop_back();
        return block;
    }

    std::mutex mutex;
    std::vector<std::unique_ptr<Block>> free;
    std::uint64_t tick = 0;
    int blocks = 0; // in all, lent or not
};

std::atomic<std::uint64_t> compilations{0};

} // namespace

struct SimNetwork::Lane
{
    bool sized = false; // holds the buffers below
    std::vector<double> conc;
    std::vector<double> rate;
    std::vector<double> rowHill; // without the cache: the terms' values of one row, cell-major
    // The diffusing products' rows around the row being stepped (see
    // diffusionRows()), and a serial step's copies of the last two rows.
    std::vector<const double*> diffusionRows;
    std::vector<double> keptRows;
    // Fast mode by rows: internal::fastRow's buffers.
    std::vector<double> rowBuffer;
    std::vector<unsigned char> rowFresh;
    // Raw pointers into rowBuffer, rowFresh and the shared cache, so the lanes must be rebuilt
    // whenever those arrays are reallocated.
    internal::FastRowBuffers rowBuffers;
};

// Each lane owns a contiguous range of row chunks, the same from step to
// step while the mask stays, so that its rows' fields and cache stay in its
// core's caches; a thread that has run its own takes chunks from the back
// of the others' ranges, so a thread that the machine holds back delays
// only the chunk it runs.
struct alignas(64) SimNetwork::Slot
{
    std::atomic<std::uint64_t> range{0};
    std::atomic<std::uint64_t> invited{0}; // the last step this lane's worker takes part in
    double maximum = 0.0; // of the chunks run by this lane's thread in this step
};

struct SimNetwork::Workers
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::vector<std::thread> threads;
    std::unique_ptr<Slot[]> slots;
    std::uint64_t generation = 0; // the caller's only
    std::atomic<bool> quit{false};
    std::atomic<int> sleepers{0};
    std::atomic<bool> callerSleeps{false};
    std::atomic<int> remaining{0}; // chunks of the current step not finished
    std::atomic<int> participants{1};
    std::atomic<int> chunkRows{1};
};

// Builds the lanes for zero products, so lanes[0] exists even before the first compile().
SimNetwork::SimNetwork(double dt_, int dimX_, int dimY_)
    : dt(dt_), dimX(dimX_), dimY(dimY_)
{
    buildLanes();
}

SimNetwork::~SimNetwork()
{
    stopWorkers();
    CachePool::instance().forget(cacheOwner);
}

void SimNetwork::reset()
{
    CachePool::instance().forget(cacheOwner);
    cacheOwner = ++compilations;
    cacheTaken = false;
    cached = false;
    cachePlaces = 0;
    cacheRow.clear();
    cacheMask.clear();
    cacheLanes = 0;
    productIds_.clear();
    indexOf.clear();
    productCount = 0;
    lim.clear();
    deg.clear();
    difCount = 0;
    difIndex.clear();
    difCoef.clear();
    terms.clear();
    linkTerm.clear();
    termBegin.clear();
    orEnd.clear();
    termEnd.clear();
    byRegulator.clear();
    regulatorBegin.clear();
    partitionMask.clear();
    termRegulator.clear();
    termRepress.clear();
    termViaPow.clear();
    termN.clear();
    termKn.clear();
    termAtZero.clear();
    termSlope.clear();
    termOffset.clear();
    termOrder.clear();
    termSharesPower.clear();
}

SimNetwork::CompileResult SimNetwork::compile(const Model& model)
{
    reset();
    CompileResult result;
    if (!model.checkInvariants(&result.message)) {
        buildLanes();
        return result;
    }

    QList<int> ids = model.usedProducts(anchorProductCount).values();
    std::sort(ids.begin(), ids.end());
    // One pass over the products and one over the links: ids are unique here.
    QHash<int, const ModelProd*> productById;
    productById.reserve(model.products.size());
    for (const ModelProd* p : model.products)
        productById.insert(p->id, p);
    QHash<int, int> position;
    position.reserve(ids.size());
    for (int i = 0; i < ids.size(); ++i)
        position.insert(ids.at(i), i);
    // The links into each used product, in link order.
    std::vector<std::vector<const ModelLink*>> linksInto(size_t(ids.size()));
    qint64 linkCount = 0;
    for (const ModelLink* link : model.links) {
        const auto target = position.constFind(link->target);
        if (target == position.constEnd())
            continue;
        linksInto[size_t(*target)].push_back(link);
        ++linkCount;
    }

    const qint64 cellValues = qint64(std::max(0, dimX)) * std::max(0, dimY) * ids.size();
    if (ids.size() > maxProducts)
        result.message = QStringLiteral("The model has %1 used products, more than the %2 a simulation allows.")
                             .arg(ids.size())
                             .arg(maxProducts);
    else if (linkCount > maxLinks)
        result.message = QStringLiteral("The model has %1 links into its used products, more than the %2 a simulation allows.")
                             .arg(linkCount)
                             .arg(maxLinks);
    else if (cellValues > maxCellValues)
        result.message = QStringLiteral("The model's %1 used products on the grid of %2 x %3 cells make %4 values per worm, "
                                        "more than the %5 a simulation allows.")
                             .arg(ids.size())
                             .arg(dimX)
                             .arg(dimY)
                             .arg(cellValues)
                             .arg(maxCellValues);
    if (!result.message.isEmpty()) {
        buildLanes();
        return result;
    }

    for (int i = 0; i < ids.size(); ++i) {
        const ModelProd* p = productById.value(ids.at(i));
        if (p->ini < 0) {
            // The worm started for this network has one field per product.
            const double field = std::trunc(-p->ini - 1);
            if (!(field < ids.size())) {
                result.message = QStringLiteral("The product %1 starts as a copy of the field %2, which the simulated worm does not have.")
                                     .arg(p->id)
                                     .arg(field);
                buildLanes();
                return result;
            }
        }
    }

    productIds_ = ids;
    productCount = ids.size();
    indexOf = position;
    lim.resize(productCount);
    deg.resize(productCount);
    difIndex.resize(productCount);
    difCoef.resize(productCount);
    terms.reserve(size_t(linkCount));
    linkTerm.reserve(size_t(linkCount));
    std::map<std::tuple<int, std::uint64_t, std::uint64_t, bool>, int> distinct;
    termBegin.resize(productCount);
    orEnd.resize(productCount);
    termEnd.resize(productCount);

    for (int i = 0; i < productCount; ++i) {
        const ModelProd* p = productById.value(ids.at(i));
        lim[i] = p->lim;
        deg[i] = p->deg;
        if (p->dif > 0) {
            difIndex[difCount] = i;
            difCoef[difCount] = p->dif;
            ++difCount;
        }
        const std::vector<const ModelLink*>& in = linksInto[size_t(i)];
        termBegin[i] = int(linkTerm.size());
        for (int pass = 0; pass < 2; ++pass) {
            const bool isAnd = pass == 1;
            for (const ModelLink* link : in) {
                if (link->isAnd != isAnd)
                    continue;
                const bool repress = link->hc < 0;
                const double n = repress ? -link->hc : link->hc;
                const double kn = std::pow(link->dc, n);
                const int regulator = indexOf.value(link->regulator);
                // Links with the same regulator, exponent, k^n and sense
                // have the same value in every cell: one term computes it.
                const auto found = distinct.emplace(std::make_tuple(regulator, bitsOf(n), bitsOf(kn), repress),
                                                    int(terms.size()));
                if (found.second) {
                    const bool viaPow = !(std::isfinite(n) && std::isnormal(kn) && kn > 0.0);
                    const double logKn = viaPow ? 0.0 : std::log(kn);
                    terms.push_back({regulator, int(terms.size()), repress, n, kn,
                                     hillOf(std::pow(0.0, n), repress, kn), repress ? n : -n,
                                     repress ? -logKn : logKn, viaPow});
                }
                linkTerm.push_back(found.first->second);
            }
            if (pass == 0)
                orEnd[i] = int(linkTerm.size());
        }
        termEnd[i] = int(linkTerm.size());
    }

    regulatorBegin.assign(productCount + 1, 0);
    for (const Term& term : terms)
        ++regulatorBegin[term.regulator + 1];
    for (int p = 0; p < productCount; ++p)
        regulatorBegin[p + 1] += regulatorBegin[p];
    byRegulator.resize(terms.size());
    std::vector<int> filled(regulatorBegin.begin(), regulatorBegin.end() - 1);
    for (const Term& term : terms)
        byRegulator[size_t(filled[term.regulator]++)] = term;
    // A regulator's terms with the same exponent next to each other, so
    // that a cell computes each power of a regulator value once.
    for (int p = 0; p < productCount; ++p) {
        std::sort(byRegulator.begin() + regulatorBegin[p], byRegulator.begin() + regulatorBegin[p + 1],
                  [](const Term& a, const Term& b) {
                      return std::make_pair(bitsOf(a.n), a.index) < std::make_pair(bitsOf(b.n), b.index);
                  });
    }

    for (const Term& term : terms) {
        termRegulator.push_back(term.regulator);
        termRepress.push_back(term.repress);
        termViaPow.push_back(term.viaPow);
        termN.push_back(term.n);
        termKn.push_back(term.kn);
        termAtZero.push_back(term.atZero);
        termSlope.push_back(term.slope);
        termOffset.push_back(term.offset);
    }
    // Fast mode computes the terms by regulator and exponent, so that those
    // sharing both share one exp.
    termOrder.resize(terms.size());
    for (size_t t = 0; t < terms.size(); ++t)
        termOrder[t] = int(t);
    auto keyOf = [this](int t) {
        const Term& term = terms[size_t(t)];
        return std::make_tuple(term.regulator, term.viaPow, bitsOf(term.n));
    };
    std::sort(termOrder.begin(), termOrder.end(), [&keyOf](int a, int b) {
        return std::make_pair(keyOf(a), a) < std::make_pair(keyOf(b), b);
    });
    termSharesPower.assign(terms.size(), 0);
    for (size_t k = 1; k < terms.size(); ++k) {
        const Term& term = terms[size_t(termOrder[k])];
        termSharesPower[k] = !term.viaPow && keyOf(termOrder[k]) == keyOf(termOrder[k - 1]);
    }

    buildCache();
    buildLanes();
    result.ok = true;
    return result;
}

void SimNetwork::buildLanes()
{
    lanes.clear();
    const int count = std::max(threads, workers ? int(workers->threads.size()) + 1 : 1);
    for (int t = 0; t < count; ++t)
        lanes.push_back(std::make_unique<Lane>());
    sizeLanes();
    fieldData.assign(productCount, nullptr);
    snapshotData.assign(productCount, nullptr);
    partitionMask.clear();
}

void SimNetwork::sizeLanes()
{
    // The lanes beyond the thread count keep no buffers.
    for (size_t t = 0; t < lanes.size(); ++t) {
        Lane& lane = *lanes[t];
        if (int(t) >= threads) {
            lane = Lane();
            continue;
        }
        if (lane.sized)
            continue;
        lane.sized = true;
        fillLane(lane, t == 0);
    }
}

void SimNetwork::fillLane(Lane& lane, bool serial)
{
    lane.conc.assign(productCount, 0.0);
    lane.rate.assign(productCount, 0.0);
    lane.diffusionRows.assign(3 * size_t(difCount), nullptr);
    if (serial) // the lane of the serial step
        lane.keptRows.assign(2 * size_t(difCount) * size_t(std::max(dimX, 0)), 0.0);
    if (!cached)
        lane.rowHill.assign(terms.size() * size_t(std::max(dimX, 0)), 0.0);
    if (fastRows) {
        lane.rowBuffer.assign(size_t(internal::fastRowBufferSize(dimX, productCount, int(terms.size()))), 0.0);
        const size_t stride = size_t(internal::fastRowStride(dimX));
        double* b = lane.rowBuffer.data();
        lane.rowBuffers.conc = b;
        lane.rowBuffers.logs = b + stride * size_t(productCount);
        lane.rowBuffers.rates = b + 2 * stride * size_t(productCount);
        lane.rowBuffers.hills = b + 3 * stride * size_t(productCount);
        lane.rowBuffers.masks = lane.rowBuffers.hills + stride * terms.size();
        lane.rowBuffers.powers = lane.rowBuffers.masks + 5 * stride;
        lane.rowFresh.assign(stride * size_t(productCount), 0);
        lane.rowBuffers.fresh = lane.rowFresh.data();
    }
}

void SimNetwork::buildCache()
{
    // A network too large for the cache computes every term at every step.
    // The cache is taken from the pool for each step (see CachePool).
    CachePool::instance().forget(cacheOwner);
    cacheOwner = ++compilations;
    cacheTaken = false;
    const size_t cells = size_t(std::max(dimX, 0)) * size_t(std::max(dimY, 0));
    fastRows = fast && internal::fastRowBufferSize(dimX, productCount, int(terms.size())) <= maxCacheValues;
    // The most places a layout takes: every cell (fast mode: every row
    // padded to the vectors' stride).
    const size_t places = fastRows ? size_t(std::max(dimY, 0)) * size_t(internal::fastRowStride(dimX)) : cells;
    cached = qint64(places) * qint64(size_t(productCount) + terms.size()) <= maxCacheValues;
    // Laid out for the mask of the first step.
    cachePlaces = 0;
    cacheRow.clear();
    cacheMask.clear();
    cacheLanes = 0;
}

void SimNetwork::layOutCache(const CellGrid& worm)
{
    // A place for each living cell (fast mode: each cell of the rows'
    // spans), so that a worm's cache takes no more than its cells need.
    const size_t cells = size_t(dimX) * size_t(dimY);
    const unsigned char* const mask = worm.mask.data();
    const int kernelLanes = fastRows ? internal::fastRowLanes() : 0;
    if (cacheMask.size() == cells && cacheLanes == kernelLanes
        && (cells == 0 || std::memcmp(cacheMask.data(), mask, cells) == 0))
        return;
    cacheMask.assign(mask, mask + cells);
    cacheLanes = kernelLanes;
    cacheRow.resize(size_t(dimY));
    long long places = 0;
    for (int y = 0; y < dimY; ++y) {
        cacheRow[size_t(y)] = places;
        const unsigned char* const row = mask + size_t(y) * size_t(dimX);
        if (fastRows) {
            int begin = 0;
            int end = 0;
            internal::fastRowSpan(row, dimX, kernelLanes, &begin, &end);
            places += end - begin;
        } else {
            for (int x = 0; x < dimX; ++x)
                places += row[x] != 0;
        }
    }
    cachePlaces = size_t(places);
    // The values laid out for another mask are another cache's.
    CachePool::instance().forget(cacheOwner);
    cacheOwner = ++compilations;
    cacheTaken = false;
}

void SimNetwork::fillCache(internal::CacheBlock& block) const
{
    // Every cell starts as if its regulators had been +0 at the last step.
    const size_t places = cachePlaces;
    fitTo(block.lastArgument, places * size_t(productCount));
    std::fill(block.lastArgument.begin(), block.lastArgument.end(), 0.0);
    fitTo(block.hillValue, places * terms.size());
    if (fastRows) {
        for (size_t t = 0; t < terms.size(); ++t)
            std::fill_n(block.hillValue.begin() + std::ptrdiff_t(t * places), places, terms[t].atZero);
    } else {
        for (size_t cell = 0; cell < places; ++cell) {
            for (size_t t = 0; t < terms.size(); ++t)
                block.hillValue[cell * terms.size() + t] = terms[t].atZero;
        }
    }
    block.owner = cacheOwner;
}

int SimNetwork::cacheCount()
{
    return CachePool::instance().count();
}

qint64 SimNetwork::cacheBytes() const
{
    return CachePool::instance().bytesOf(cacheOwner);
}

void SimNetwork::setFastMode(bool on)
{
    if (on == fast)
        return;
    fast = on;
    // The cached values were computed by the other pow().
    buildCache();
    // The lanes hold pointers into the arrays just reallocated, and their buffers depend on the
    // mode.
    buildLanes();
}

QList<int> SimNetwork::productIds() const
{
    return productIds_;
}

// Closes the gap in the packed list, keeping its order: blocking product 2 in 0, 2, 5 leaves 0, 5.
// The snapshots need no shifting because step() refills them from difIndex. An unknown id changes
// nothing.
void SimNetwork::blockDiffusion(int id)
{
    const auto found = indexOf.constFind(id);
    if (found == indexOf.constEnd())
        return;
    for (int l = 0; l < difCount; ++l) {
        if (difIndex[l] == *found) {
            for (int m = l + 1; m < difCount; ++m) {
                difIndex[m - 1] = difIndex[m];
                difCoef[m - 1] = difCoef[m];
            }
            --difCount;
            return;
        }
    }
}

// Only the production part of the rate vanishes; the product still decays and diffuses.
void SimNetwork::blockProduction(int id)
{
    const auto found = indexOf.constFind(id);
    if (found != indexOf.constEnd())
        lim[*found] = 0.0;
}

bool SimNetwork::accepts(const CellGrid& worm) const
{
    const Eigen::Index cells = Eigen::Index(dimX) * dimY;
    // The rows are later read through raw pointers without bounds checks, so all sizes are settled
    // here. Extra fields are allowed and stay untouched.
    if (worm.dimX != dimX || worm.dimY != dimY || worm.mask.size() != cells || worm.fieldCount < productCount
        || int(worm.fields.size()) < productCount)
        return false;
    for (int l = 0; l < productCount; ++l) {
        if (worm.fields[l].size() != cells)
            return false;
    }
    return true;
}

double SimNetwork::step(CellGrid& worm)
{
    if (!accepts(worm))
        return refusedStep;

    for (int l = 0; l < productCount; ++l)
        fieldData[l] = worm.fields[l].data();
    maskData = worm.mask.data();

    // The pool lends the cache and the snapshots for the step. A network
    // without a cache leaves the block's cached values to their owner. Only
    // a threaded step needs the snapshots of the diffusing fields: a serial
    // one keeps the rows it needs as it goes.
    if (cached)
        layOutCache(worm);
    CachePool& pool = CachePool::instance();
    bool fresh = false;
    std::unique_ptr<internal::CacheBlock> block = pool.take(cacheOwner, !cacheTaken, &fresh);
    cacheTaken = true;
    // The snapshots hold the rows from the first to the last with a living
    // cell: no other row is read.
    const size_t width = size_t(dimX);
    snapshotFirst = 0;
    snapshotEnd = 0;
    serialStep = stepsSerially();
    if (!serialStep && difCount > 0) {
        const unsigned char* const mask = worm.mask.data();
        auto lives = [&](int y) {
            return std::any_of(mask + size_t(y) * width, mask + size_t(y + 1) * width,
                               [](unsigned char m) { return m != 0; });
        };
        snapshotFirst = dimY;
        for (int y = 0; y < dimY; ++y) {
            if (lives(y)) {
                snapshotFirst = std::min(snapshotFirst, y);
                snapshotEnd = y + 1;
            }
        }
        snapshotFirst = std::min(snapshotFirst, snapshotEnd);
    }
    const size_t snapshotCells = size_t(snapshotEnd - snapshotFirst) * width;
    const size_t snapshotValues = size_t(difCount) * snapshotCells;
    if (block->snapshots.size() != snapshotValues)
        fitTo(block->snapshots, snapshotValues);
    for (int l = 0; l < difCount; ++l) {
        double* const snapshot = snapshotValues ? block->snapshots.data() + size_t(l) * snapshotCells : nullptr;
        if (snapshot)
            std::memcpy(snapshot, worm.fields[difIndex[l]].data() + size_t(snapshotFirst) * width,
                        snapshotCells * sizeof(double));
        snapshotData[l] = snapshot;
    }
    if (cached && fresh)
        fillCache(*block);
    lastArgument = cached ? block->lastArgument.data() : nullptr;
    hillValue = cached ? block->hillValue.data() : nullptr;
    for (const std::unique_ptr<Lane>& lane : lanes) {
        lane->rowBuffers.lastX = fastRows ? lastArgument : nullptr;
        lane->rowBuffers.hillCache = fastRows ? hillValue : nullptr;
        lane->rowBuffers.cacheRow = cacheRow.data();
        lane->rowBuffers.cachePlaces = (long long)cachePlaces;
    }
    const double change = stepRows();
    pool.give(std::move(block));
    lastArgument = nullptr;
    hillValue = nullptr;
    return change;
}

bool SimNetwork::stepsSerially() const
{
    return threads == 1 || !workers;
}

double SimNetwork::stepRows()
{
    if (stepsSerially())
        return runRows(*lanes[0], 0, dimY);

    Workers& w = *workers;
    partition();
    const std::uint64_t generation = ++w.generation;
    w.remaining.store(chunkCount, std::memory_order_relaxed);
    w.participants.store(threads, std::memory_order_relaxed);
    w.chunkRows.store(chunkRows, std::memory_order_relaxed);
    for (int t = 0; t < threads; ++t) {
        w.slots[t].maximum = 0.0;
        w.slots[t].range.store(packRange(generation, laneBegin[size_t(t)], laneBegin[size_t(t) + 1]),
                               std::memory_order_release);
    }
    for (int t = 1; t < threads; ++t)
        w.slots[t].invited.store(generation, std::memory_order_seq_cst);
    if (w.sleepers.load(std::memory_order_seq_cst) > 0) {
        { std::lock_guard<std::mutex> lock(w.mutex); }
        w.wake.notify_all();
    }
    runChunks(0, generation);

    // The other threads finish their last chunks: watch briefly, then sleep.
    if (w.remaining.load(std::memory_order_acquire) != 0) {
        const auto until = std::chrono::steady_clock::now() + spinTime;
        int spins = 0;
        while (w.remaining.load(std::memory_order_acquire) != 0) {
            std::this_thread::yield();
            if (++spins % 4 == 0 && std::chrono::steady_clock::now() >= until) {
                std::unique_lock<std::mutex> lock(w.mutex);
                w.callerSleeps.store(true, std::memory_order_seq_cst);
                w.done.wait(lock, [&w] { return w.remaining.load(std::memory_order_seq_cst) == 0; });
                w.callerSleeps.store(false, std::memory_order_relaxed);
                break;
            }
        }
    }
    double maximum = 0.0;
    for (int t = 0; t < threads; ++t)
        maximum = std::max(maximum, w.slots[t].maximum);
    return maximum;
}

void SimNetwork::partition()
{
    // Rows in chunks (one row each unless the grid has more rows than
    // chunk numbers), the chunks in contiguous ranges of about equal living
    // cells; kept while the mask and the thread count stay.
    const size_t cells = size_t(dimX) * size_t(dimY);
    if (partitionThreads == threads && partitionMask.size() == cells
        && std::memcmp(partitionMask.data(), maskData, cells) == 0)
        return;
    partitionMask.assign(maskData, maskData + cells);
    partitionThreads = threads;
    chunkRows = std::max(1, (dimY + maxChunks - 1) / maxChunks);
    chunkCount = (dimY + chunkRows - 1) / chunkRows;
    // A chunk weighs its living cells plus one, for its rows' fixed cost.
    std::vector<qint64> before(size_t(chunkCount) + 1, 0);
    for (int c = 0; c < chunkCount; ++c) {
        qint64 weight = 1;
        const size_t from = size_t(c) * size_t(chunkRows) * size_t(dimX);
        const size_t to = std::min(cells, from + size_t(chunkRows) * size_t(dimX));
        for (size_t cell = from; cell < to; ++cell)
            weight += maskData[cell] != 0;
        before[size_t(c) + 1] = before[size_t(c)] + weight;
    }
    laneBegin.assign(size_t(threads) + 1, chunkCount);
    laneBegin[0] = 0;
    int c = 0;
    for (int t = 1; t < threads; ++t) {
        const qint64 share = before[size_t(chunkCount)] * t / threads;
        while (c < chunkCount && before[size_t(c)] < share)
            ++c;
        laneBegin[size_t(t)] = c;
    }
}

int SimNetwork::takeChunk(Slot& slot, std::uint64_t generation, bool front)
{
    std::uint64_t range = slot.range.load(std::memory_order_acquire);
    for (;;) {
        const int first = int(range >> 16 & 0xffffu);
        const int last = int(range & 0xffffu);
        if (range >> 32 != (generation & 0xffffffffu) || first >= last)
            return -1;
        const std::uint64_t next = front ? packRange(generation, first + 1, last) : packRange(generation, first, last - 1);
        if (slot.range.compare_exchange_weak(range, next, std::memory_order_acq_rel, std::memory_order_acquire))
            return front ? first : last - 1;
    }
}

void SimNetwork::runChunks(int laneIndex, std::uint64_t generation)
{
    Workers& w = *workers;
    // The lanes are read only once a chunk is taken: until then the caller
    // may have finished the step without this thread and rebuilt them.
    Lane* lane = nullptr;
    Slot& own = w.slots[laneIndex];
    const int rows = w.chunkRows.load(std::memory_order_relaxed);
    const int participants = w.participants.load(std::memory_order_relaxed);
    auto run = [&](int chunk) {
        if (!lane)
            lane = lanes[size_t(laneIndex)].get();
        const double maximum = runRows(*lane, chunk * rows, std::min(dimY, (chunk + 1) * rows));
        if (maximum > own.maximum)
            own.maximum = maximum;
        if (w.remaining.fetch_sub(1, std::memory_order_seq_cst) == 1 && w.callerSleeps.load(std::memory_order_seq_cst)) {
            { std::lock_guard<std::mutex> lock(w.mutex); }
            w.done.notify_one();
        }
    };
    for (int chunk; (chunk = takeChunk(own, generation, true)) >= 0;)
        run(chunk);
    for (int k = 1; k < participants; ++k) {
        Slot& other = w.slots[(laneIndex + k) % participants];
        for (int chunk; (chunk = takeChunk(other, generation, false)) >= 0;)
            run(chunk);
    }
}

inline double* SimNetwork::valuesOf(Lane& lane, Eigen::Index place, int x)
{
    const Eigen::Index termCount = Eigen::Index(terms.size());
    return cached ? hillValue + place * termCount : lane.rowHill.data() + x * termCount;
}

inline void SimNetwork::refreshCell(Lane& lane, Eigen::Index cell, Eigen::Index place, int x)
{
    // A regulator whose bits did not change keeps its terms' values (with
    // the cache); +0 has them precomputed; the others are computed at once.
    const int n = productCount;
    const Term* const regulated = byRegulator.data();
    const int* const regulatedBegin = regulatorBegin.data();
    double* const* const field = fieldData.data();
    double* const values = valuesOf(lane, place, x);
    double* const last = cached ? lastArgument + place * n : nullptr;
    for (int p = 0; p < n; ++p) {
        const double v = field[p][cell];
        if (last) {
            if (bitsOf(v) == bitsOf(last[p]))
                continue;
            last[p] = v;
        }
        const Term* t = regulated + regulatedBegin[p];
        const Term* const tEnd = regulated + regulatedBegin[p + 1];
        if (bitsOf(v) == 0) {
            for (; t < tEnd; ++t)
                values[t->index] = t->atZero;
        } else if (t < tEnd) {
            double y = std::pow(v, t->n);
            std::uint64_t yOf = bitsOf(t->n);
            for (; t < tEnd; ++t) {
                if (bitsOf(t->n) != yOf) {
                    y = std::pow(v, t->n);
                    yOf = bitsOf(t->n);
                }
                values[t->index] = hillOf(y, t->repress, t->kn);
            }
        }
    }
}

const double* const* SimNetwork::diffusionRows(Lane& lane, int y)
{
    // A serial step runs the rows in order: row y - 1's values before the
    // step were kept when it ran, row y + 1 has not run yet. The threads of a
    // threaded step read the snapshot taken before it.
    const size_t width = size_t(dimX);
    for (int k = 0; k < difCount; ++k) {
        const double** const rows = lane.diffusionRows.data() + 3 * k;
        if (!serialStep) {
            // Rows without a living cell are not read: they have no snapshot.
            auto snapshotRow = [&](int r) {
                return r >= snapshotFirst && r < snapshotEnd
                           ? snapshotData[size_t(k)] + size_t(r - snapshotFirst) * width
                           : nullptr;
            };
            rows[0] = snapshotRow(y - 1);
            rows[1] = snapshotRow(y);
            rows[2] = snapshotRow(y + 1);
        } else {
            double* const row = lane.keptRows.data() + (2 * size_t(k) + size_t(y & 1)) * width;
            const double* const field = fieldData[size_t(difIndex[size_t(k)])] + size_t(y) * width;
            if (width > 0)
                std::memcpy(row, field, width * sizeof(double));
            rows[0] = y > 0 ? lane.keptRows.data() + (2 * size_t(k) + size_t((y + 1) & 1)) * width : nullptr;
            rows[1] = row;
            rows[2] = y + 1 < dimY ? field + width : nullptr;
        }
    }
    return lane.diffusionRows.data();
}

double SimNetwork::runFastRows(Lane& lane, int yBegin, int yEnd)
{
    internal::FastProgram program;
    program.dimX = dimX;
    program.dimY = dimY;
    program.products = productCount;
    program.terms = int(terms.size());
    program.dt = dt;
    program.lim = lim.data();
    program.deg = deg.data();
    program.termBegin = termBegin.data();
    program.orEnd = orEnd.data();
    program.termEnd = termEnd.data();
    program.linkTerm = linkTerm.data();
    program.difCount = difCount;
    program.difIndex = difIndex.data();
    program.difCoef = difCoef.data();
    program.regulator = termRegulator.data();
    program.repress = termRepress.data();
    program.viaPow = termViaPow.data();
    program.n = termN.data();
    program.kn = termKn.data();
    program.atZero = termAtZero.data();
    program.slope = termSlope.data();
    program.offset = termOffset.data();
    program.order = termOrder.data();
    program.sharesPower = termSharesPower.data();
    double maximum = 0.0;
    for (int y = yBegin; y < yEnd; ++y) {
        const double a = internal::fastRow(program, fieldData.data(), diffusionRows(lane, y), maskData, y, lane.rowBuffers);
        if (a > maximum)
            maximum = a;
    }
    return maximum;
}

double SimNetwork::runRows(Lane& lane, int yBegin, int yEnd)
{
    if (fastRows)
        return runFastRows(lane, yBegin, yEnd);

    const int n = productCount;
    double* const conc = lane.conc.data();
    double* const rate = lane.rate.data();
    double* const* const field = fieldData.data();
    const unsigned char* const mask = maskData;
    const double* const limit = lim.data();
    const double* const degradation = deg.data();
    const int* const begin = termBegin.data();
    const int* const orLast = orEnd.data();
    const int* const end = termEnd.data();
    const int* const value = linkTerm.data();
    double maximum = 0.0;

    for (int y = yBegin; y < yEnd; ++y) {
        const Eigen::Index rowStart = Eigen::Index(y) * dimX;
        const double* const* const before = diffusionRows(lane, y);
        // The cache's places follow the row's living cells.
        Eigen::Index place = cached ? Eigen::Index(cacheRow[size_t(y)]) : 0;
        for (int x = 0; x < dimX; ++x) {
            const Eigen::Index cell = x + rowStart;
            if (!mask[cell])
                continue;
            for (int l = 0; l < n; ++l)
                conc[l] = field[l][cell];

            refreshCell(lane, cell, place, x);
            const double* const values = valuesOf(lane, place, x);
            ++place;
            // Maximum over the OR terms, then minimum with each AND term, left
            // to right; a product without terms is fully on.
            for (int l = 0; l < n; ++l) {
                const int b = begin[l];
                const int e = end[l];
                double r = 1.0;
                if (b < e) {
                    r = values[value[b]];
                    const int o = orLast[l];
                    int t = b + 1;
                    for (; t < o; ++t) {
                        const double a = values[value[t]];
                        r = r > a ? r : a;
                    }
                    for (; t < e; ++t) {
                        const double a = values[value[t]];
                        r = r < a ? r : a;
                    }
                }
                rate[l] = limit[l] * r - conc[l] * degradation[l];
            }

            if (difCount > 0) {
                // Dead neighbours and the border are closed.
                const bool left = x > 0 && mask[cell - 1];
                const bool right = x + 1 < dimX && mask[cell + 1];
                const bool down = y > 0 && mask[cell - dimX];
                const bool up = y + 1 < dimY && mask[cell + dimX];
                for (int d = 0; d < difCount; ++d) {
                    const int i = difIndex[d];
                    const double* const* const s = before + 3 * d; // rows y - 1, y, y + 1
                    double c = 0.0;
                    int b = 0;
                    if (left) {
                        c += s[1][x - 1];
                        ++b;
                    }
                    if (right) {
                        c += s[1][x + 1];
                        ++b;
                    }
                    if (down) {
                        c += s[0][x];
                        ++b;
                    }
                    if (up) {
                        c += s[2][x];
                        ++b;
                    }
                    if (c > 0 || (b > 0 && conc[i] > 0))
                        rate[i] = (c - b * conc[i]) * difCoef[d] + rate[i];
                }
            }

            for (int l = 0; l < n; ++l) {
                const double r = rate[l];
                if (r == 0.0)
                    continue;
                double v = r * dt + conc[l];
                if (v < 1e-20)
                    v = 0.0;
                field[l][cell] = v;
                const double a = std::fabs(r);
                if (a > maximum)
                    maximum = a;
            }
        }
    }
    return maximum;
}

void SimNetwork::setThreadCount(int count)
{
    count = std::clamp(count, 1, maxThreads);
    if (count == threads)
        return;
    // Workers stay for a smaller count (those beyond it sleep), so that a
    // count that changes from run to run does not start threads each time.
    if (count == 1)
        CachePool::instance().dropSnapshots(cacheOwner);
    threads = count;
    partitionMask.clear();
    if (threads > 1 && (!workers || int(workers->threads.size()) + 1 < threads)) {
        stopWorkers();
        buildLanes();
        startWorkers();
    } else {
        sizeLanes();
    }
}

int SimNetwork::threadCount() const
{
    return threads;
}

void SimNetwork::startWorkers()
{
    if (threads <= 1)
        return;
    workers = std::make_unique<Workers>();
    workers->slots = std::make_unique<Slot[]>(size_t(threads));
    for (int t = 1; t < threads; ++t)
        workers->threads.emplace_back([this, t] { workerLoop(t); });
}

void SimNetwork::stopWorkers()
{
    if (!workers)
        return;
    {
        std::lock_guard<std::mutex> lock(workers->mutex);
        workers->quit.store(true, std::memory_order_seq_cst);
    }
    workers->wake.notify_all();
    for (std::thread& thread : workers->threads)
        thread.join();
    workers.reset();
}

void SimNetwork::workerLoop(int laneIndex)
{
    Workers& w = *workers;
    std::atomic<std::uint64_t>& invited = w.slots[laneIndex].invited;
    std::uint64_t seen = 0;
    for (;;) {
        // The next step of a run usually comes within microseconds: watch
        // for it a while before sleeping, so a short step does not wait for
        // the worker's wake-up.
        const auto until = std::chrono::steady_clock::now() + spinTime;
        int spins = 0;
        while (invited.load(std::memory_order_acquire) == seen && !w.quit.load(std::memory_order_relaxed)) {
            std::this_thread::yield();
            if (++spins % 4 == 0 && std::chrono::steady_clock::now() >= until) {
                std::unique_lock<std::mutex> lock(w.mutex);
                w.sleepers.fetch_add(1, std::memory_order_seq_cst);
                w.wake.wait(lock, [&] {
                    return w.quit.load(std::memory_order_seq_cst) || invited.load(std::memory_order_seq_cst) != seen;
                });
                w.sleepers.fetch_sub(1, std::memory_order_relaxed);
                break;
            }
        }
        if (w.quit.load(std::memory_order_acquire))
            return;
        seen = invited.load(std::memory_order_acquire);
        runChunks(laneIndex, seen);
    }
}

} // namespace Vermalia
