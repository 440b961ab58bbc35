#pragma once

// The processes of one run of a tool (vermalia-search, vermalia-cli). A
// single process is a cluster of one; under
// mpirun (when built with MPI) every rank holds one MpiCluster, made and used
// only on its main thread. Collective calls must be made by every rank in the
// same order. distribute() runs its work on threads of its own; only the
// calling (main) thread talks to the other ranks.

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

namespace Vermalia {

class Cluster
{
public:
    // The values of one item; called on a lane's own thread.
    using Work = std::function<QVector<double>(int item, int lane)>;

    virtual ~Cluster();

    virtual int rank() const { return 0; }
    virtual int size() const { return 1; }
    // Rank 0's bytes on every rank.
    virtual bool broadcast(QByteArray* bytes);
    // Every rank's values, in rank order; counts[r] is the number of values
    // rank r gives, the same list on every rank.
    virtual bool gather(const QVector<double>& mine, const QVector<int>& counts, QVector<double>* all);

    // Works off items 0 to count - 1 on every rank's lanes (threads; lane is
    // 0 to lanes - 1 and names the thread, so work may keep one evaluator per
    // lane). Items go out in index order to whichever lane is free first,
    // across all ranks, so give the longest first. Every rank ends with every
    // item's valuesPerItem values, item i at valuesPerItem * i. Every rank
    // calls it with the same count and valuesPerItem. False when the
    // processes lost each other or an item gave another number of values.
    virtual bool distribute(int count, int lanes, const Work& work, int valuesPerItem, QVector<double>* all);

    // The failure sentence of the lowest rank that has one (mine is empty
    // when this rank has none), on every rank; empty when no rank failed.
    virtual QString firstFailure(const QString& mine);
    // Checks that every rank reads the same bytes at path (a digest of the
    // file against rank 0's), with firstFailure's result: empty when they do.
    QString checkSameFile(const QString& path);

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
