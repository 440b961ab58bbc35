// Evaluations per second of a batch of children, the way a search evaluates
// one generation: one Evaluator per thread, each taking the next child in the
// search's order (longest expected first). First as before (each evaluator on
// its own thread, the search's old bound of 1000), then with the evaluators
// sharing one ThreadBudget, then both with a lower bound that stops hopeless
// children early. The errors of every child that
// runs through are checked bit for bit against the first pass.
//   bench_evaluations IN CHILDREN [--threads 8] [--first ID] [--bound B] [--fast] [--repeat R]
// IN holds the search (experiments, SimParams); CHILDREN is a dataset whose
// Individuals from id ID on (default 1) are the children, for example the OUT
// of a two-generation vermalia-search run on IN. With --repeat, the passes
// run R times in turn and each reports its median time (on a shared machine
// the load drifts between passes).

#include "db/DB.h"
#include "model/Model.h"
#include "records/Search.h"
#include "records/TypeCatalogue.h"
#include "sim/Evaluator.h"
#include "sim/SearchSimulator.h"
#include "sim/ThreadBudget.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace Vermalia;

namespace {

struct Pass
{
    const char* name;
    bool budget;
    double bound;
};

struct Outcome
{
    double seconds = 0.0;
    std::vector<double> errors;
    int sharedRuns = 0;
    long long cellSteps = 0; // the work done
};

Outcome runPass(const Pass& pass, DB* db, const QStringList& models, int threads, bool fast)
{
    std::vector<std::unique_ptr<Search>> searches;
    std::vector<std::unique_ptr<Evaluator>> evaluators;
    ThreadBudget budget(threads);
    for (int t = 0; t < threads; ++t) {
        searches.push_back(std::make_unique<Search>(1, db, false));
        evaluators.push_back(std::make_unique<Evaluator>(searches.back().get()));
        evaluators.back()->setFastMode(fast);
        evaluators.back()->setThreadBudget(pass.budget ? &budget : nullptr);
    }
    Outcome outcome;
    outcome.errors.assign(size_t(models.size()), 0.0);
    std::atomic<int> shared{0};
    std::atomic<long long> cellSteps{0};
    QElapsedTimer timer;
    timer.start();
    // Each thread (lane) has its evaluator and takes the next child.
    SearchSimulator::forEachItem(models.size(), threads, [&](int k, int lane) {
        Evaluator* evaluator = evaluators[size_t(lane)].get();
        Model model;
        model.fromString(models[k]);
        outcome.errors[size_t(k)] = evaluator->calcError(model, pass.bound);
        shared += evaluator->simulator()->sharedRuns();
        cellSteps += evaluator->simulator()->cellSteps();
    });
    outcome.seconds = timer.nsecsElapsed() / 1e9;
    outcome.sharedRuns = shared;
    outcome.cellSteps = cellSteps;
    return outcome;
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int threads = 8;
    int first = 1;
    double bound = 1.0;
    bool fast = false;
    int repeat = 1;
    QStringList files;
    for (int a = 0; a < args.size(); ++a) {
        if (args[a] == QLatin1String("--threads") && a + 1 < args.size())
            threads = args[++a].toInt();
        else if (args[a] == QLatin1String("--first") && a + 1 < args.size())
            first = args[++a].toInt();
        else if (args[a] == QLatin1String("--bound") && a + 1 < args.size())
            bound = args[++a].toDouble();
        else if (args[a] == QLatin1String("--repeat") && a + 1 < args.size())
            repeat = std::max(1, args[++a].toInt());
        else if (args[a] == QLatin1String("--fast"))
            fast = true;
        else
            files.append(args[a]);
    }
    if (files.size() != 2 || threads < 1) {
        std::fprintf(stderr, "usage: bench_evaluations IN CHILDREN [--threads N] [--first ID] [--bound B] [--fast] "
                             "[--repeat R]\n");
        return 2;
    }

    DB in;
    in.setReadOnly(true);
    if (in.open(files[0]) != DB::Opened) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(files[0]));
        return 1;
    }
    TypeCatalogue::reload(&in);
    QStringList models;
    {
        DB children;
        children.setReadOnly(true);
        if (children.open(files[1]) != DB::Opened) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(files[1]));
            return 1;
        }
        // Handed out as the search does: longest expected first, by the
        // first parent's time (1 s when unknown).
        auto query = children.exec(QStringLiteral("SELECT c.Model, p.SimTime FROM Individual c LEFT JOIN Individual p "
                                                  "ON p.Id = c.Parent1 WHERE c.Id >= %1 ORDER BY c.Id")
                                       .arg(first));
        std::vector<std::pair<double, QString>> expected;
        while (query && query->next()) {
            const QVariant time = query->value(1);
            expected.emplace_back(std::max(1e-3, time.isNull() ? 1.0 : time.toDouble()), query->value(0).toString());
        }
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& child : expected)
            models.append(child.second);
    }
    if (models.isEmpty()) {
        std::fprintf(stderr, "no children from id %d\n", first);
        return 1;
    }

    const Pass passes[] = {{"one evaluator per thread, bound 1000", false, Evaluator::defaultMaxError},
                           {"shared thread budget, bound 1000", true, Evaluator::defaultMaxError},
                           {"one evaluator per thread, lower bound", false, bound},
                           {"shared thread budget, lower bound", true, bound}};
    std::printf("%d children, %d threads, %s mode, lower bound %g\n", int(models.size()), threads,
                fast ? "fast" : "exact", bound);
    const int passCount = int(sizeof passes / sizeof passes[0]);
    std::vector<Outcome> outcomes(static_cast<size_t>(passCount));
    std::vector<std::vector<double>> seconds(static_cast<size_t>(passCount));
    for (int r = 0; r < repeat; ++r) {
        for (int p = 0; p < passCount; ++p) {
            outcomes[size_t(p)] = runPass(passes[p], &in, models, threads, fast);
            seconds[size_t(p)].push_back(outcomes[size_t(p)].seconds);
        }
    }
    const std::vector<double>& reference = outcomes.front().errors;
    double baseRate = 0.0;
    for (int p = 0; p < passCount; ++p) {
        const Pass& pass = passes[p];
        const Outcome& outcome = outcomes[size_t(p)];
        int stopped = 0;
        int differing = 0;
        for (size_t k = 0; k < reference.size(); ++k) {
            const bool stop = outcome.errors[k] == Evaluator::boundError && reference[k] > pass.bound;
            stopped += stop ? 1 : 0;
            if (!stop && !sameBits(outcome.errors[k], reference[k]))
                ++differing;
        }
        std::vector<double> times = seconds[size_t(p)];
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        const double rate = models.size() / median;
        if (baseRate == 0.0)
            baseRate = rate;
        // The work in 1e9 cells x steps: what early stops and shared runs save.
        std::printf("%-40s %7.2f s %7.3f evaluations/s  x%.2f  stopped %2d  shared runs %3d  differing %d  "
                    "work %.3f G cell-steps\n",
                    pass.name, median, rate, rate / baseRate, stopped, outcome.sharedRuns, differing,
                    outcome.cellSteps / 1e9);
    }
    return 0;
}
