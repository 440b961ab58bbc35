#include "cluster/Cluster.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#ifdef VERMALIA_HAVE_MPI
#include <mpi.h>
#endif

namespace Vermalia {

namespace {

// The threads of one distribute() call on one rank: they take items from a
// queue the main thread fills and hand their values back through another,
// so that the main thread alone talks to the other ranks.
class LanePool
{
public:
    struct Result
    {
        int item = 0;
        QVector<double> values;
    };

    LanePool(int lanes, const Cluster::Work& work)
    {
        for (int lane = 0; lane < lanes; ++lane)
            threads.emplace_back([this, lane, &work]() { serve(lane, work); });
    }
    ~LanePool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            closed = true;
        }
        toLanes.notify_all();
        for (std::thread& thread : threads)
            thread.join();
    }
    LanePool(const LanePool&) = delete;
    LanePool& operator=(const LanePool&) = delete;

    void add(int item)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(item);
        }
        toLanes.notify_one();
    }
    // The results finished since the last call; waits up to wait for one
    // when there is none yet.
    std::vector<Result> take(std::chrono::microseconds wait)
    {
        std::unique_lock<std::mutex> lock(mutex);
        toMain.wait_for(lock, wait, [this]() { return !finished.empty(); });
        std::vector<Result> taken;
        taken.swap(finished);
        return taken;
    }

private:
    void serve(int lane, const Cluster::Work& work)
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            toLanes.wait(lock, [this]() { return closed || !queue.empty(); });
            if (queue.empty())
                return;
            Result result;
            result.item = queue.front();
            queue.pop_front();
            lock.unlock();
            result.values = work(result.item, lane);
            lock.lock();
            finished.push_back(std::move(result));
            toMain.notify_one();
        }
    }

    std::mutex mutex;
    std::condition_variable toLanes;
    std::condition_variable toMain;
    std::deque<int> queue;
    std::vector<Result> finished;
    bool closed = false;
    std::vector<std::thread> threads;
};

// Stores one result into all; false when it has another size.
bool store(const LanePool::Result& result, int valuesPerItem, QVector<double>* all)
{
    if (result.values.size() != valuesPerItem)
        return false;
    std::copy(result.values.begin(), result.values.end(), all->begin() + qsizetype(result.item) * valuesPerItem);
    return true;
}

} // namespace

Cluster::~Cluster() = default;

bool Cluster::broadcast(QByteArray*)
{
    return true;
}

bool Cluster::gather(const QVector<double>& mine, const QVector<int>&, QVector<double>* all)
{
    *all = mine;
    return true;
}

bool Cluster::distribute(int count, int lanes, const Work& work, int valuesPerItem, QVector<double>* all)
{
    all->fill(0.0, std::max(0, count) * valuesPerItem);
    bool sized = true;
    LanePool pool(std::max(1, std::min(lanes, count)), work);
    for (int item = 0; item < count; ++item)
        pool.add(item);
    for (int received = 0; received < count;) {
        for (const LanePool::Result& result : pool.take(std::chrono::seconds(1))) {
            sized = store(result, valuesPerItem, all) && sized;
            ++received;
        }
    }
    return sized;
}

QString Cluster::firstFailure(const QString& mine)
{
    return mine;
}

QString Cluster::checkSameFile(const QString& path)
{
    if (size() == 1)
        return QString();
    QByteArray digest;
    QString failure;
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (file.open(QIODevice::ReadOnly) && hash.addData(&file))
        digest = hash.result();
    else
        failure = QStringLiteral("Process %1 of mpirun cannot read \"%2\".").arg(rank()).arg(QDir::toNativeSeparators(path));
    QByteArray first = digest;
    if (!broadcast(&first))
        return QStringLiteral("The processes of mpirun lost each other.");
    if (failure.isEmpty() && first != digest)
        failure = QStringLiteral("Process %1 of mpirun reads another \"%2\" than process 0; give every process the same dataset.")
                      .arg(rank())
                      .arg(QDir::toNativeSeparators(path));
    return firstFailure(failure);
}

bool Cluster::mpiBuilt()
{
#ifdef VERMALIA_HAVE_MPI
    return true;
#else
    return false;
#endif
}

bool Cluster::launchedAsRank()
{
    // Open MPI's mpirun, MPICH/Hydra and Slurm's srun job steps.
    for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE", "SLURM_STEP_NUM_TASKS"}) {
        // A variable that is missing or not a number reads as 0. A launcher that starts just one
        // process gives 1, which is treated as a plain single run.
        if (qEnvironmentVariableIntValue(name) > 1)
            return true;
    }
    return false;
}

#ifdef VERMALIA_HAVE_MPI

namespace {

// Message tags of distribute(): a rank's finished items and free lanes to
// rank 0, and rank 0's answer with new items.
constexpr int resultsTag = 7101;
constexpr int itemsTag = 7102;

// Waiting without spinning: Open MPI busy-polls inside its blocking calls, so
// every wait here tests a non-blocking request and sleeps in between, a
// little longer each time nothing happened (20 us up to 2 ms).
class Backoff
{
public:
    void reset() { pause = std::chrono::microseconds(20); }
    std::chrono::microseconds next()
    {
        const std::chrono::microseconds now = pause;
        pause = std::min(pause * 2, std::chrono::microseconds(2000));
        return now;
    }
    void sleep() { std::this_thread::sleep_for(next()); }

private:
    std::chrono::microseconds pause{20};
};

// The lanes' finished results: at once after a round that moved something,
// else after waiting up to the next pause for one.
std::vector<LanePool::Result> nextResults(LanePool& pool, Backoff* backoff, bool moved)
{
    if (!moved)
        return pool.take(backoff->next());
    backoff->reset();
    return pool.take(std::chrono::microseconds(0));
}

bool wait(MPI_Request* request)
{
    Backoff backoff;
    for (;;) {
        int done = 0;
        if (MPI_Test(request, &done, MPI_STATUS_IGNORE) != MPI_SUCCESS)
            return false;
        if (done)
            return true;
        backoff.sleep();
    }
}

class MpiCluster : public Cluster
{
public:
    MpiCluster()
    {
        MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
        MPI_Comm_size(MPI_COMM_WORLD, &size_);
        // distribute()'s messages travel apart from the collectives.
        MPI_Comm_dup(MPI_COMM_WORLD, &work_);
    }
    ~MpiCluster() override
    {
        MPI_Comm_free(&work_);
        MPI_Finalize();
    }

    int rank() const override { return rank_; }
    int size() const override { return size_; }

    bool broadcast(QByteArray* bytes) override { return broadcastFrom(0, bytes); }

    bool gather(const QVector<double>& mine, const QVector<int>& counts, QVector<double>* all) override
    {
        QVector<int> offsets(counts.size(), 0);
        int total = 0;
        for (int r = 0; r < counts.size(); ++r) {
            offsets[r] = total;
            total += counts[r];
        }
        all->resize(total);
        if (counts.size() != size_ || mine.size() != counts[rank_])
            return false;
        // MPI takes a non-const send buffer in older interfaces.
        QVector<double> send = mine;
        QVector<int> sizes = counts;
        MPI_Request request;
        return MPI_Iallgatherv(send.data(), send.size(), MPI_DOUBLE, all->data(), sizes.data(), offsets.data(),
                               MPI_DOUBLE, MPI_COMM_WORLD, &request)
                   == MPI_SUCCESS
               && wait(&request);
    }

    QString firstFailure(const QString& mine) override
    {
        const QString lost = QStringLiteral("The processes of mpirun lost each other.");
        int candidate = mine.isEmpty() ? size_ : rank_;
        int failing = size_;
        MPI_Request request;
        if (MPI_Iallreduce(&candidate, &failing, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD, &request) != MPI_SUCCESS
            || !wait(&request))
            return lost;
        if (failing == size_)
            return QString();
        QByteArray sentence = mine.toUtf8();
        if (!broadcastFrom(failing, &sentence))
            return lost;
        return QString::fromUtf8(sentence);
    }

    bool distribute(int count, int lanes, const Work& work, int valuesPerItem, QVector<double>* all) override
    {
        all->fill(0.0, std::max(0, count) * valuesPerItem);
        bool sized = true;
        {
            LanePool pool(std::max(1, lanes), work);
            const bool exchanged = rank_ == 0 ? handOut(count, std::max(1, lanes), pool, valuesPerItem, all, &sized)
                                              : takeOn(std::max(1, lanes), pool, valuesPerItem, &sized);
            if (!exchanged)
                return false;
        }
        // Rank 0 holds every item's values; the others wait for them.
        MPI_Request request;
        return MPI_Ibcast(all->data(), all->size(), MPI_DOUBLE, 0, work_, &request) == MPI_SUCCESS && wait(&request)
               && sizedEverywhere(sized);
    }

private:
    bool broadcastFrom(int root, QByteArray* bytes)
    {
        int length = rank_ == root ? bytes->size() : 0;
        MPI_Request request;
        if (MPI_Ibcast(&length, 1, MPI_INT, root, MPI_COMM_WORLD, &request) != MPI_SUCCESS || !wait(&request))
            return false;
        if (rank_ != root)
            bytes->resize(length);
        return length == 0
               || (MPI_Ibcast(bytes->data(), length, MPI_BYTE, root, MPI_COMM_WORLD, &request) == MPI_SUCCESS
                   && wait(&request));
    }

    bool sizedEverywhere(bool sized)
    {
        int mine = sized ? 1 : 0;
        int all = 0;
        MPI_Request request;
        return MPI_Iallreduce(&mine, &all, 1, MPI_INT, MPI_MIN, work_, &request) == MPI_SUCCESS && wait(&request)
               && all == 1;
    }

    // Rank 0: fills its own lanes first, then answers every other rank's
    // message (its finished items and its number of free lanes) with as many
    // new items, -1 for none left. Ends when every item is back and every
    // other rank has been told that none is left.
    bool handOut(int count, int lanes, LanePool& pool, int valuesPerItem, QVector<double>* all, bool* sized)
    {
        int next = 0;
        int received = 0;
        int free = lanes;
        int toldNone = 0;
        bool moved = true;
        QVector<double> message;
        QVector<int> answer;
        Backoff backoff;
        while (received < count || toldNone < size_ - 1) {
            const std::vector<LanePool::Result> results = nextResults(pool, &backoff, moved);
            moved = !results.empty();
            for (const LanePool::Result& result : results) {
                *sized = store(result, valuesPerItem, all) && *sized;
                ++received;
                ++free;
            }
            for (; free > 0 && next < count; --free)
                pool.add(next++);

            int arrived = 0;
            MPI_Status status;
            if (MPI_Iprobe(MPI_ANY_SOURCE, resultsTag, work_, &arrived, &status) != MPI_SUCCESS)
                return false;
            if (!arrived)
                continue;
            moved = true;
            int length = 0;
            MPI_Get_count(&status, MPI_DOUBLE, &length);
            message.resize(length);
            if (MPI_Recv(message.data(), length, MPI_DOUBLE, status.MPI_SOURCE, resultsTag, work_, MPI_STATUS_IGNORE)
                != MPI_SUCCESS)
                return false;
            // Free lanes, then each finished item and its values.
            const int stride = 1 + valuesPerItem;
            if (length < 1 || (length - 1) % stride != 0)
                return false;
            for (int at = 1; at < length; at += stride) {
                const int item = int(message[at]);
                if (item < 0 || item >= count)
                    return false;
                std::copy(message.begin() + at + 1, message.begin() + at + stride,
                          all->begin() + qsizetype(item) * valuesPerItem);
                ++received;
            }
            answer.fill(-1, std::max(0, int(message[0])));
            bool none = false;
            for (int& item : answer) {
                if (next < count)
                    item = next++;
                else
                    none = true;
            }
            toldNone += none ? 1 : 0;
            if (MPI_Send(answer.data(), answer.size(), MPI_INT, status.MPI_SOURCE, itemsTag, work_) != MPI_SUCCESS)
                return false;
        }
        return true;
    }

    // Another rank: asks rank 0 for items while it has free lanes and sends
    // the finished ones back with its next message, one message in flight at
    // a time, until rank 0 has none left and its own lanes are done.
    bool takeOn(int lanes, LanePool& pool, int valuesPerItem, bool* sized)
    {
        int free = lanes;
        int working = 0;
        int asked = 0;
        bool pending = false;
        bool none = false;
        bool moved = true;
        QVector<double> message;
        QVector<int> answer;
        Backoff backoff;
        for (;;) {
            const std::vector<LanePool::Result> results = nextResults(pool, &backoff, moved);
            moved = !results.empty();
            for (const LanePool::Result& result : results) {
                // A wrong size still sends valuesPerItem values; the ranks
                // learn of it together after the exchange.
                *sized = result.values.size() == valuesPerItem && *sized;
                message.append(double(result.item));
                QVector<double> values = result.values;
                values.resize(valuesPerItem);
                message.append(values);
                --working;
                ++free;
            }
            if (!pending && (!message.isEmpty() || (!none && free > 0))) {
                asked = none ? 0 : free;
                message.prepend(double(asked));
                if (MPI_Send(message.data(), message.size(), MPI_DOUBLE, 0, resultsTag, work_) != MPI_SUCCESS)
                    return false;
                message.clear();
                free -= asked;
                pending = true;
                moved = true;
            }
            if (pending) {
                int arrived = 0;
                if (MPI_Iprobe(0, itemsTag, work_, &arrived, MPI_STATUS_IGNORE) != MPI_SUCCESS)
                    return false;
                if (arrived) {
                    answer.resize(asked);
                    if (MPI_Recv(answer.data(), asked, MPI_INT, 0, itemsTag, work_, MPI_STATUS_IGNORE) != MPI_SUCCESS)
                        return false;
                    for (const int item : answer) {
                        if (item >= 0) {
                            pool.add(item);
                            ++working;
                        } else {
                            none = true;
                            ++free;
                        }
                    }
                    pending = false;
                    moved = true;
                }
            }
            if (none && !pending && working == 0 && message.isEmpty())
                return true;
        }
    }

    int rank_ = 0;
    int size_ = 1;
    MPI_Comm work_ = MPI_COMM_NULL;
};
} // namespace

#endif

std::unique_ptr<Cluster> Cluster::forProcess(int* argc, char*** argv, const QString& program, QString* error)
{
#ifdef VERMALIA_HAVE_MPI
    if (launchedAsRank()) {
        // Only the main thread talks to the other ranks.
        int provided = 0;
        if (MPI_Init_thread(argc, argv, MPI_THREAD_FUNNELED, &provided) != MPI_SUCCESS) {
            *error = QStringLiteral("MPI could not start; run %1 without mpirun or check the MPI installation.").arg(program);
            return nullptr;
        }
        return std::make_unique<MpiCluster>();
    }
#else
    // Refusing here keeps several processes from each acting as rank 0 of a cluster of one and
    // repeating the work.
    Q_UNUSED(argc)
    Q_UNUSED(argv)
    if (launchedAsRank()) {
        *error = QStringLiteral("This %1 was built without MPI (the option is off); run it without mpirun.").arg(program);
        return nullptr;
    }
#endif
    return std::make_unique<Cluster>();
}

} // namespace Vermalia
