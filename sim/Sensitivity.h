#pragma once

// A Sensitivity owns a copy of the model and one evaluator per thread; the
// search is not owned and must not change meanwhile. run() works on the
// caller's thread and on worker threads of its own that end before it
// returns; progressDone() and the cancel flag may be used from any thread.

#include "sim/Evaluator.h"

#include <QList>
#include <QString>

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

    // The model itself, then two evaluations per parameter. False when
    // cancelled or when the model is refused (message then says why).
    bool run(QString* message);
    int progressDone() const { return done.load(std::memory_order_relaxed); }
    int progressTotal() const { return 1 + 2 * int(parameters.size()); }

    double baseError() const { return baseError_; }
    int baseReproduced() const { return baseReproduced_; }
    int experimentTerms() const { return experimentTerms_; }
    // Sorted by effect, largest first; equal effects keep the model's order.
    const QList<Row>& rows() const { return rows_; }

    // The error as "Error" reports it and the reproduced experiments, from
    // every term of one evaluation.
    static void summarise(double sum, const QList<EvaluationTerm>& terms, double* error, int* reproduced);

private:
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
    QList<Row> rows_;
};

} // namespace Vermalia
