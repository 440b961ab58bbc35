#pragma once

// The processes of one run of a tool (vermalia-search, vermalia-cli). A
// single process is a cluster of one; under
// mpirun (when built with MPI) every rank holds one MpiCluster, made and used
// only on its main thread. Collective calls must be made by every rank in the
// same order.

#include <QByteArray>
#include <QString>
#include <QVector>

#include <memory>

namespace Vermalia {

class Cluster
{
public:
    virtual ~Cluster();

    virtual int rank() const { return 0; }
    virtual int size() const { return 1; }
    // Rank 0's bytes on every rank.
    virtual bool broadcast(QByteArray* bytes);
    // Every rank's values, in rank order; counts[r] is the number of values
    // rank r gives, the same list on every rank.
    virtual bool gather(const QVector<double>& mine, const QVector<int>& counts, QVector<double>* all);

    // True when this program was built with MPI.
    static bool mpiBuilt();
    // True when a launcher (mpirun, srun) started this process as one of several.
    static bool launchedAsRank();
    // The cluster of this process: MPI when built with it and started by a
    // launcher, otherwise a single process that never touches MPI. Null, with
    // a sentence naming program in error, when MPI cannot start.
    static std::unique_ptr<Cluster> forProcess(int* argc, char*** argv, const QString& program, QString* error);
};

} // namespace Vermalia
