#pragma once

// A Sensitivity owns a copy of the model and one evaluator per thread; the
// search is not owned and must not change meanwhile. run() works on the
// caller's thread and on worker threads of its own that end before it
// returns; progressDone() and the cancel flag may be used from any thread.

#include "sim/Evaluator.h"

#include <QList>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>
#include <vector>

namespace Vermalia {

class Model;
class Search;

// One kinetic parameter of a model: lim, deg or dif of a product, dc or hc of
// a link.
struct ModelParameter
{
    enum Kind { Lim, Deg, Dif, Dc, Hc };
    Kind kind = Lim;
    int item = 0; // position in the model's products or links
    // "lim(5)" for product id 5, "dc(0->5)" for the link from 0 to 5.
    QString name;
    double value = 0.0;

    // The parameters of the products the simulation uses (those that reach
    // an anchor product) and of the links between them.
    static QList<ModelParameter> of(const Model& model);
    void set(Model& model, double to) const;
};

// The error and reproduced experiments with each parameter at (1 - rel) and
// (1 + rel) times its value, every other parameter as it is.
class Sensitivity
{
public:
    struct Row
    {
        ModelParameter parameter;
        double errorLow = 0.0;
        double errorHigh = 0.0;
        int reproducedLow = 0;
        int reproducedHigh = 0;
        // The larger change of the error either way.
        double effect = 0.0;
    };

    Sensitivity(Search* search, const Model& model, double rel, int threads);
    ~Sensitivity();
    Sensitivity(const Sensitivity&) = delete;
    Sensitivity& operator=(const Sensitivity&) = delete;

    // Not owned; once raised, run() stops within one network step.
    void setCancelFlag(const std::atomic<bool>* flag);
    // The evaluators' fast mode (vectorised Hill terms), before run().
    void setFastMode(bool fast);
    // One of several processes: run() then evaluates only the changed models
    // of share part (0 to parts - 1); rows() stay empty until merge() gets
    // every share's results.
    void setShare(int part, int parts);

    // The model itself, then two evaluations per parameter (of its share).
    // False when cancelled or when the model is refused (message then says why).
    bool run(QString* message);
    int progressDone() const { return done.load(std::memory_order_relaxed); }
    int progressTotal() const { return 1 + shareJobs(sharePart); }

    // The number of values shareResults() gives on share part.
    int shareValues(int part) const { return 2 * shareJobs(part); }
    // This share's results after run(): error and reproduced of each of its
    // evaluations.
    QVector<double> shareResults() const;
    // Every share's results, in share order, as shareResults() gave them:
    // fills rows() as one process would have. False when the count differs.
    bool merge(const QVector<double>& all);

    double baseError() const { return baseError_; }
    int baseReproduced() const { return baseReproduced_; }
    int experimentTerms() const { return experimentTerms_; }
    // Sorted by effect, largest first; equal effects keep the model's order.
    const QList<Row>& rows() const { return rows_; }

    // The error as "Error" reports it and the reproduced experiments, from
    // every term of one evaluation.
    static void summarise(double sum, const QList<EvaluationTerm>& terms, double* error, int* reproduced);

private:
    // The changed models (jobs 1 to 2 * parameters) of share part: every
    // parts-th job from 1 + part.
    int shareJobs(int part) const;
    void buildRows();

    Search* search;
    std::unique_ptr<Model> model;
    double rel;
    QList<ModelParameter> parameters;
    std::vector<std::unique_ptr<Evaluator>> evaluators;
    const std::atomic<bool>* cancel = nullptr;
    std::atomic<int> done{0};
    double baseError_ = 0.0;
    int baseReproduced_ = 0;
    int experimentTerms_ = 0;
    int sharePart = 0;
    int shareParts = 1;
    std::vector<double> errors;
    std::vector<int> reproduced;
    QList<Row> rows_;
};

} // namespace Vermalia
