/*
 * Gives a program one interface for sharing data between its processes, whether it runs alone or
 * as one of several MPI ranks. forProcess() makes the choice: a launched rank starts MPI first and
 * then gets an MpiCluster, whose destructor shuts MPI down; a lone process gets the base class,
 * whose collective calls finish at once with the caller's own data.
 */
#include "cluster/Cluster.h"

#include <QtGlobal>

#ifdef VERMALIA_HAVE_MPI
#include <mpi.h>
#endif

namespace Vermalia {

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

class MpiCluster : public Cluster
{
public:
    MpiCluster()
    {
        MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
        MPI_Comm_size(MPI_COMM_WORLD, &size_);
    }
    // MPI cannot be started again after this, so the object must outlive the last collective call.
    ~MpiCluster() override { MPI_Finalize(); }

    int rank() const override { return rank_; }
    int size() const override { return size_; }

    bool broadcast(QByteArray* bytes) override
    {
        // The length travels first because the other ranks need a buffer of the right size before
        // the bytes arrive.
        int length = rank_ == 0 ? bytes->size() : 0;
        if (MPI_Bcast(&length, 1, MPI_INT, 0, MPI_COMM_WORLD) != MPI_SUCCESS)
            return false;
        if (rank_ != 0)
            bytes->resize(length);
        return length == 0 || MPI_Bcast(bytes->data(), length, MPI_BYTE, 0, MPI_COMM_WORLD) == MPI_SUCCESS;
    }

    bool gather(const QVector<double>& mine, const QVector<int>& counts, QVector<double>* all) override
    {
        // Each rank's block starts where the previous one ends: counts {2, 3, 1} give offsets {0,
        // 2, 5} and total 6.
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
        return MPI_Allgatherv(send.data(), send.size(), MPI_DOUBLE, all->data(), sizes.data(), offsets.data(),
                              MPI_DOUBLE, MPI_COMM_WORLD)
               == MPI_SUCCESS;
    }

private:
    int rank_ = 0;
    int size_ = 1;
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
