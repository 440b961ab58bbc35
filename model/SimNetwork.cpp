#include "model/SimNetwork.h"

#include "model/CellGrid.h"
#include "model/Model.h"
#include "model/ModelLink.h"
#include "model/ModelProd.h"
#include "model/SimOp.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Vermalia {

namespace {

constexpr int maxThreads = 64;

// The same as op->apply(), with the final apply() of each class inlined.
inline void applyDirect(SimOp* op)
{
    switch (op->kind) {
    case SimOp::Kind::HillAct: static_cast<SimOpHillAct*>(op)->SimOpHillAct::apply(); break;
    case SimOp::Kind::HillRep: static_cast<SimOpHillRep*>(op)->SimOpHillRep::apply(); break;
    case SimOp::Kind::Or: static_cast<SimOpOr*>(op)->SimOpOr::apply(); break;
    case SimOp::Kind::And: static_cast<SimOpAnd*>(op)->SimOpAnd::apply(); break;
    case SimOp::Kind::One: static_cast<SimOpOne*>(op)->SimOpOne::apply(); break;
    }
}

} // namespace

struct SimNetwork::Lane
{
    std::vector<double> conc;
    std::vector<double> rate;
    double scratch = 0.0;
    std::vector<std::unique_ptr<SimOp>> ops;
    std::vector<SimOp*> program; // ops in execution order, for the inner loop
};

struct SimNetwork::Workers
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::vector<std::thread> threads;
    std::vector<double> maxima; // per lane
    unsigned long generation = 0;
    int pending = 0;
    bool quit = false;
};

SimNetwork::SimNetwork(double dt_, int dimX_, int dimY_)
    : dt(dt_), dimX(dimX_), dimY(dimY_)
{
    buildLanes();
}

SimNetwork::~SimNetwork()
{
    stopWorkers();
}

void SimNetwork::reset()
{
    productIds_.clear();
    indexOf.clear();
    productCount = 0;
    lim.clear();
    deg.clear();
    difCount = 0;
    difIndex.clear();
    difCoef.clear();
    snapshots.clear();
    program.clear();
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
    program.reserve(size_t(productCount + 2 * linkCount));

    for (int i = 0; i < productCount; ++i) {
        const ModelProd* p = productById.value(ids.at(i));
        lim[i] = p->lim;
        deg[i] = p->deg;
        if (p->dif > 0) {
            difIndex[difCount] = i;
            difCoef[difCount] = p->dif;
            snapshots.emplace_back();
            ++difCount;
        }
        const std::vector<const ModelLink*>& in = linksInto[size_t(i)];
        bool first = true;
        for (int pass = 0; pass < 2; ++pass) {
            const bool isAnd = pass == 1;
            for (const ModelLink* link : in) {
                if (link->isAnd != isAnd)
                    continue;
                const bool repress = link->hc < 0;
                program.push_back({i, indexOf.value(link->regulator), link->dc, repress ? -link->hc : link->hc,
                                   repress, isAnd, first});
                first = false;
            }
        }
        if (first)
            program.push_back({i, -1, 0.0, 0.0, false, false, true});
    }

    buildLanes();
    result.ok = true;
    return result;
}

void SimNetwork::buildLanes()
{
    lanes.clear();
    for (int t = 0; t < threads; ++t) {
        auto lane = std::make_unique<Lane>();
        lane->conc.assign(productCount, 0.0);
        lane->rate.assign(productCount, 0.0);
        double* conc = lane->conc.data();
        double* rate = lane->rate.data();
        double* scratch = &lane->scratch;
        for (const OpSpec& entry : program) {
            double* out = entry.first ? rate + entry.product : scratch;
            if (entry.regulator < 0) {
                lane->ops.push_back(std::make_unique<SimOpOne>(out));
                continue;
            }
            if (entry.repress)
                lane->ops.push_back(std::make_unique<SimOpHillRep>(conc + entry.regulator, out, entry.k, entry.n));
            else
                lane->ops.push_back(std::make_unique<SimOpHillAct>(conc + entry.regulator, out, entry.k, entry.n));
            if (!entry.first) {
                if (entry.isAnd)
                    lane->ops.push_back(std::make_unique<SimOpAnd>(scratch, rate + entry.product));
                else
                    lane->ops.push_back(std::make_unique<SimOpOr>(scratch, rate + entry.product));
            }
        }
        for (const auto& op : lane->ops)
            lane->program.push_back(op.get());
        lanes.push_back(std::move(lane));
    }
    fieldData.assign(productCount, nullptr);
    snapshotData.assign(productCount, nullptr);
    rowBegin.assign(threads + 1, 0);
}

QList<int> SimNetwork::productIds() const
{
    return productIds_;
}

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

void SimNetwork::blockProduction(int id)
{
    const auto found = indexOf.constFind(id);
    if (found != indexOf.constEnd())
        lim[*found] = 0.0;
}

double SimNetwork::step(CellGrid& worm)
{
    const Eigen::Index cells = Eigen::Index(dimX) * dimY;
    if (worm.dimX != dimX || worm.dimY != dimY || worm.mask.size() != cells || worm.fieldCount < productCount
        || int(worm.fields.size()) < productCount)
        return 0.0;
    for (int l = 0; l < productCount; ++l) {
        if (worm.fields[l].size() != cells)
            return 0.0;
    }

    for (int l = 0; l < difCount; ++l) {
        snapshots[l] = worm.fields[difIndex[l]]; // reallocates only when the size differs
        snapshotData[l] = snapshots[l].data();
    }
    for (int l = 0; l < productCount; ++l)
        fieldData[l] = worm.fields[l].data();
    maskData = worm.mask.data();

    if (threads == 1 || !workers)
        return runRows(*lanes[0], 0, dimY);

    splitRows(worm);
    {
        std::lock_guard<std::mutex> lock(workers->mutex);
        workers->pending = threads - 1;
        ++workers->generation;
    }
    workers->wake.notify_all();
    double maximum = runRows(*lanes[0], rowBegin[0], rowBegin[1]);
    std::unique_lock<std::mutex> lock(workers->mutex);
    workers->done.wait(lock, [this] { return workers->pending == 0; });
    for (int t = 1; t < threads; ++t) {
        if (workers->maxima[t] > maximum)
            maximum = workers->maxima[t];
    }
    return maximum;
}

void SimNetwork::splitRows(const CellGrid& worm)
{
    // Rows are shared out so that every lane gets about the same number of
    // living cells.
    const unsigned char* mask = worm.mask.data();
    const Eigen::Index cells = Eigen::Index(dimX) * dimY;
    long long total = 0;
    for (Eigen::Index i = 0; i < cells; ++i)
        total += mask[i] != 0;
    rowBegin[0] = 0;
    int t = 1;
    long long seen = 0;
    for (int y = 0; y < dimY && t < threads; ++y) {
        const unsigned char* row = mask + Eigen::Index(y) * dimX;
        for (int x = 0; x < dimX; ++x)
            seen += row[x] != 0;
        while (t < threads && seen * threads >= total * t)
            rowBegin[t++] = y + 1;
    }
    while (t <= threads)
        rowBegin[t++] = dimY;
}

double SimNetwork::runRows(Lane& lane, int yBegin, int yEnd) const
{
    const int n = productCount;
    double* const conc = lane.conc.data();
    double* const rate = lane.rate.data();
    SimOp* const* const ops = lane.program.data();
    const int opCount = int(lane.program.size());
    double* const* const field = fieldData.data();
    const double* const* const snapshot = snapshotData.data();
    const unsigned char* const mask = maskData;
    const double* const limit = lim.data();
    const double* const degradation = deg.data();
    double maximum = 0.0;

    for (int y = yBegin; y < yEnd; ++y) {
        for (int x = 0; x < dimX; ++x) {
            const Eigen::Index cell = x + Eigen::Index(y) * dimX;
            if (!mask[cell])
                continue;
            for (int l = 0; l < n; ++l)
                conc[l] = field[l][cell];
            for (int o = 0; o < opCount; ++o)
                applyDirect(ops[o]);
            for (int l = 0; l < n; ++l)
                rate[l] = limit[l] * rate[l] - conc[l] * degradation[l];

            if (difCount > 0) {
                // Dead neighbours and the border are closed.
                const bool left = x > 0 && mask[cell - 1];
                const bool right = x + 1 < dimX && mask[cell + 1];
                const bool down = y > 0 && mask[cell - dimX];
                const bool up = y + 1 < dimY && mask[cell + dimX];
                for (int d = 0; d < difCount; ++d) {
                    const int i = difIndex[d];
                    const double* s = snapshot[d];
                    double c = 0.0;
                    int b = 0;
                    if (left) {
                        c += s[cell - 1];
                        ++b;
                    }
                    if (right) {
                        c += s[cell + 1];
                        ++b;
                    }
                    if (down) {
                        c += s[cell - dimX];
                        ++b;
                    }
                    if (up) {
                        c += s[cell + dimX];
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
    stopWorkers();
    threads = count;
    buildLanes();
    startWorkers();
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
    workers->maxima.assign(threads, 0.0);
    for (int t = 1; t < threads; ++t)
        workers->threads.emplace_back([this, t] { workerLoop(t); });
}

void SimNetwork::stopWorkers()
{
    if (!workers)
        return;
    {
        std::lock_guard<std::mutex> lock(workers->mutex);
        workers->quit = true;
    }
    workers->wake.notify_all();
    for (std::thread& thread : workers->threads)
        thread.join();
    workers.reset();
}

void SimNetwork::workerLoop(int laneIndex)
{
    unsigned long seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(workers->mutex);
            workers->wake.wait(lock, [&] { return workers->quit || workers->generation != seen; });
            if (workers->quit)
                return;
            seen = workers->generation;
        }
        const double maximum = runRows(*lanes[laneIndex], rowBegin[laneIndex], rowBegin[laneIndex + 1]);
        std::lock_guard<std::mutex> lock(workers->mutex);
        workers->maxima[laneIndex] = maximum;
        if (--workers->pending == 0)
            workers->done.notify_one();
    }
}

} // namespace Vermalia
