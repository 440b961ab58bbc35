#pragma once

// Joint robustness of a model: every kinetic parameter (ModelParameter::of)
// multiplied at once by its own log-normal factor exp(sigma * z), z standard
// normal, a fresh set of factors per draw. The factors of draw d depend only
// on the seed and d, so a run is the same whatever the thread count.
//
// Kept experiments: those the unchanged model reproduces (term at most 0.1)
// that the changed one reproduces too. The weakest products are found by a
// cheap rule: in the draw that kept fewest, each product alone gets that
// draw's factors on its own parameters (lim, deg, dif) and on the links into
// it, every other parameter unchanged; the products whose change alone keeps
// fewest (then raises the error most) are the weakest.
//
// A JointRobustness owns a copy of the model and one evaluator per thread;
// the search is not owned and must not change meanwhile. run() works on the
// caller's thread and on worker threads of its own that end before it
// returns; progressDone() and the cancel flag may be used from any thread.

#include "sim/Evaluator.h"
#include "sim/Sensitivity.h"

#include <QList>
#include <QString>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Vermalia {

class Model;
class Search;

class JointRobustness
{
public:
    struct Draw
    {
        int kept = 0;       // of the experiments the unchanged model reproduces
        int reproduced = 0; // every experiment the changed model reproduces
        double error = 0.0;
    };
    struct Product
    {
        int id = 0;
        int kept = 0;
        double error = 0.0;
    };

    JointRobustness(Search* search, const Model& model, double sigma, int draws, std::uint64_t seed, int threads);
    ~JointRobustness();
    JointRobustness(const JointRobustness&) = delete;
    JointRobustness& operator=(const JointRobustness&) = delete;

    // Not owned; once raised, run() stops within one network step.
    void setCancelFlag(const std::atomic<bool>* flag);
    // The evaluators' fast mode (vectorised Hill terms), before run().
    void setFastMode(bool fast);
    // How many weakest products to list (default 5; 0 skips their
    // evaluations).
    void setWeakestCount(int count) { weakestCount = count; }

    // The model, every draw, then (when a draw lost anything) one evaluation
    // per product. False when cancelled or when the model is refused (message
    // then says why).
    bool run(QString* message);

    // One of several processes: each evaluates the draws d, and then the
    // products k, with d % parts == part (k likewise), and the processes
    // exchange their shares between the two steps:
    //   runDraws, mergeDraws(every share's drawShare in part order),
    //   runWeakest, mergeWeakest(every share's weakestShare in part order).
    // run() does the same for a single process.
    void setShare(int part, int parts);
    bool runDraws(QString* message);
    int drawShareValues(int part) const;
    QVector<double> drawShare() const;
    // False when the count differs.
    bool mergeDraws(const QVector<double>& all);
    // False when cancelled.
    bool runWeakest();
    int weakestShareValues(int part) const;
    QVector<double> weakestShare() const;
    bool mergeWeakest(const QVector<double>& all);
    int progressDone() const { return done.load(std::memory_order_relaxed); }
    int progressTotal() const { return total.load(std::memory_order_relaxed); }

    double baseError() const { return baseError_; }
    int baseReproduced() const { return baseReproduced_; }
    int experimentTerms() const { return experimentTerms_; }
    const QList<Draw>& draws() const { return draws_; }
    double meanKept() const;
    // The draw that kept fewest (the first of equals), -1 before run().
    int worstDraw() const { return worstDraw_; }
    // Only products whose change alone loses an experiment, weakest first,
    // at most setWeakestCount() of them; empty when no draw lost anything.
    const QList<Product>& weakest() const { return weakest_; }

    // The factor of each of count parameters in draw (0 based) under seed.
    static QVector<double> factors(std::uint64_t seed, int draw, int count, double sigma);

private:
    // Evaluates this share's jobs of 0 to jobs - 1 on the worker pool; each
    // job sets its model with prepare(job, model) first.
    template <typename Prepare, typename Store>
    void runJobs(int jobs, Prepare prepare, Store store);
    int shareCount(int jobs, int part) const;
    int keptOf(const QList<EvaluationTerm>& terms) const;
    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }

    Search* search;
    std::unique_ptr<Model> model;
    double sigma;
    int drawCount;
    std::uint64_t seed;
    int weakestCount = 5;
    std::vector<std::unique_ptr<Evaluator>> evaluators;
    const std::atomic<bool>* cancel = nullptr;
    std::atomic<int> done{0};
    std::atomic<int> total{0};
    double baseError_ = 0.0;
    int baseReproduced_ = 0;
    int experimentTerms_ = 0;
    QVector<bool> baseKept;
    int sharePart = 0;
    int shareParts = 1;
    QList<ModelParameter> parameters;
    QVector<QVector<double>> drawn;
    QVector<Draw> drawResults;    // by draw; this share's filled by runDraws
    QList<int> productIds;
    QVector<Product> productResults;
    QList<Draw> draws_;
    int worstDraw_ = -1;
    QList<Product> weakest_;
};

} // namespace Vermalia
