// vermalia-cli robustness: every parameter of Individual 1's model moved
// together by log-normal noise, draw after draw.

#include "api/OutputFormats.h"
#include "cluster/Cluster.h"
#include "model/Model.h"
#include "records/Individual.h"
#include "session/CliDataset.h"
#include "session/EvaluationReport.h"
#include "tools/cli/JointRobustness.h"
#include "tools/cli/ResearchCommands.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>

namespace Vermalia {

namespace {

// Seventeen significant digits are enough to read back the identical double; 0.1 is written as
// 0.10000000000000001.
QString number17(double value)
{
    return QString::number(value, 'g', 17);
}

// draw is the number shown to the reader and starts at 1, while the list of draws starts at 0, so
// callers pass d + 1. The row carries all four values; the column list given to Json::object or
// Tsv::row selects what is printed.
OutputRow drawRow(int draw, const JointRobustness::Draw& values)
{
    OutputRow row;
    row.set(QStringLiteral("draw"), OutputValue::whole(draw))
        .set(QStringLiteral("kept"), OutputValue::whole(values.kept))
        .set(QStringLiteral("reproduced"), OutputValue::whole(values.reproduced))
        .set(QStringLiteral("error"), OutputValue::number(values.error));
    return row;
}

// Shares the keys "kept" and "error" with drawRow, but here they describe a change to one product
// alone.
OutputRow productRow(const JointRobustness::Product& product)
{
    OutputRow row;
    row.set(QStringLiteral("product"), OutputValue::whole(product.id))
        .set(QStringLiteral("kept"), OutputValue::whole(product.kept))
        .set(QStringLiteral("error"), OutputValue::number(product.error));
    return row;
}

} // namespace

namespace {

// Works in two phases, each a run followed by an exchange and a merge: first the random draws,
// then the single products under the worst draw's factors. The second phase depends on the merged
// results of the first, so the order cannot change. Returns 0 after printing, 130 when cancelled,
// 2 after a refused option or dataset, and otherwise what io.fail gives.
int robustnessCommand(const ParsedCommand& arguments, CommandIO& io)
{
    // The spread of the logarithm of the factors: at 0.05 a normal value of 1 multiplies a
    // parameter by exp(0.05), about 1.051, and a value of -1 by about 0.951. At 0 every factor is
    // 1.
    double sigma = 0.05;
    int draws = 20;
    int weakest = 5;
    int threads = 1;
    // The chain stops at the first refused option, so the user gets one sentence. The helper has
    // already written it, which is why only the status is returned here.
    if (!sigmaOption(arguments, io, &sigma) || !wholeOption(arguments, io, QStringLiteral("--draws"), 1, 10000, &draws)
        || !wholeOption(arguments, io, QStringLiteral("--weakest"), 0, 10000, &weakest)
        || !threadsOption(arguments, io, &threads))
        return 2;
    // Parsed on its own as an unsigned 64-bit number, because wholeOption handles int only.
    qulonglong seed = 1;
    if (arguments.has(QStringLiteral("--seed"))) {
        bool ok = false;
        seed = arguments.value(QStringLiteral("--seed")).toULongLong(&ok);
        if (!ok)
            return io.fail(QStringLiteral("--seed needs a whole number 0 or more, not \"%1\".")
                               .arg(arguments.value(QStringLiteral("--seed"))));
    }

    // Must outlive robustness and model: model points into it, and the search handed to robustness
    // comes from it.
    CliDataset dataset;
    const Model* model = nullptr;
    if (!openIndividual(arguments.file(), io, &dataset, &model))
        return 2;
    QString error;

    JointRobustness robustness(dataset.search(), *model, sigma, draws, seed, threads);
    robustness.setCancelFlag(io.cancel);
    robustness.setFastMode(arguments.has(QStringLiteral("--fast")));
    robustness.setWeakestCount(weakest);
    // A cluster of one process counts as none, so exchangeShares then just copies this process's
    // own values.
    Cluster* cluster = io.cluster && io.cluster->size() > 1 ? io.cluster : nullptr;
    // The share has to be set before runDraws, since it decides which evaluations this process
    // takes. With 4 processes, rank goes from 0 to 3 and size is 4.
    if (cluster)
        robustness.setShare(cluster->rank(), cluster->size());
    // Captures by reference, so the same label serves both phases and reads the current counters
    // whenever it is called.
    const auto label = [&]() {
        return QStringLiteral("robustness: %1 of %2 evaluations on %3 threads")
            .arg(robustness.progressDone())
            .arg(robustness.progressTotal())
            .arg(threads);
    };
    const QString exchangeFailure = QStringLiteral("The processes of mpirun could not exchange their results.");
    // Set by the lambdas below and false until a run reports success, so a run that stops early is
    // passed to the other ranks as not done.
    bool done = false;
    io.runWithProgress([&]() { done = robustness.runDraws(&error); }, label);
    QVector<double> all;
    bool allDone = false;
    // The processes of mpirun exchange their shares on this (the main) thread.
    if (!exchangeShares(cluster, done, robustness.drawShare(),
                        [&](int rank) { return robustness.drawShareValues(rank); }, &all, &allDone))
        return io.fail(exchangeFailure);
    // Checked only after the exchange: a cancelled rank must still send its flag, or the other
    // ranks would wait for it in the gather. It also comes before the test of done, so that an
    // interruption is not reported as a refused model.
    if (io.cancelled())
        return 130;
    if (!done)
        return io.fail(EvaluationReport::refusedModel(true, error));
    // Reached when this rank finished but another one sent a flag of 0; all then holds only this
    // rank's values and must not be merged.
    if (!allDone)
        return io.fail(QStringLiteral("Another process of mpirun did not finish its share of the evaluations."));
    // Puts the draws of all ranks together. This has to precede runWeakest, because the draw that
    // kept fewest can lie in another rank's share.
    if (!robustness.mergeDraws(all))
        return io.fail(exchangeFailure);
    // Overwrites done with the result of the second phase; the exchange below likewise refills all
    // and allDone.
    io.runWithProgress([&]() { done = robustness.runWeakest(); }, label);
    if (!exchangeShares(cluster, done, robustness.weakestShare(),
                        [&](int rank) { return robustness.weakestShareValues(rank); }, &all, &allDone))
        return io.fail(exchangeFailure);
    // As after the draws, the exchange comes first so that no rank is left waiting, and cancelling
    // takes precedence over the sentence about another process.
    if (io.cancelled())
        return 130;
    if (!allDone)
        return io.fail(QStringLiteral("Another process of mpirun did not finish its share of the evaluations."));
    if (!robustness.mergeWeakest(all))
        return io.fail(exchangeFailure);

    // From here on the ranks do the same work, but under mpirun only rank 0 has a real output
    // stream; main gives the others strings to write into.
    const int experiments = robustness.experimentTerms();
    if (arguments.has(QStringLiteral("--json"))) {
        // The draw number is left out of the JSON rows because the position in the array gives it:
        // the first element is draw 1.
        const OutputColumns drawKeys = columnsOf({QStringLiteral("kept"), QStringLiteral("reproduced"), QStringLiteral("error")});
        QJsonArray rows;
        for (int d = 0; d < robustness.draws().size(); ++d)
            rows.append(Json::object(drawRow(d + 1, robustness.draws().at(d)), drawKeys));
        const OutputColumns productKeys = columnsOf({QStringLiteral("product"), QStringLiteral("kept"), QStringLiteral("error")});
        QJsonArray products;
        for (const JointRobustness::Product& product : robustness.weakest())
            products.append(Json::object(productRow(product), productKeys));
        QJsonObject object;
        object.insert(QStringLiteral("error"), robustness.baseError());
        object.insert(QStringLiteral("reproduced"), robustness.baseReproduced());
        object.insert(QStringLiteral("experiments"), experiments);
        object.insert(QStringLiteral("sigma"), sigma);
        // Written as a string because many JSON readers hold numbers as doubles, which are exact
        // only up to 2^53. A seed such as 9007199254740993 would come back changed, and with it
        // the draws.
        object.insert(QStringLiteral("seed"), QString::number(seed));
        object.insert(QStringLiteral("draws"), rows);
        object.insert(QStringLiteral("meanKept"), robustness.meanKept());
        // worstDraw() counts from 0; adding 1 makes it match the draw numbers of the text table.
        object.insert(QStringLiteral("worstDraw"), robustness.worstDraw() + 1);
        object.insert(QStringLiteral("weakest"), products);
        io.out << Json::line(object);
    } else {
        io.out << "error: " << number17(robustness.baseError()) << '\n';
        io.out << "reproduced: " << robustness.baseReproduced() << " of " << experiments << '\n';
        io.out << "sigma: " << QString::number(sigma) << ", seed: " << seed << '\n';
        const OutputColumns drawColumns = columnsOf({QStringLiteral("draw"), QStringLiteral("kept"),
                                                     QStringLiteral("reproduced"), QStringLiteral("error")});
        io.out << Tsv::header(drawColumns);
        for (int d = 0; d < robustness.draws().size(); ++d)
            io.out << Tsv::row(drawRow(d + 1, robustness.draws().at(d)), drawColumns);
        // The mean is out of the experiments the unchanged model reproduces, not out of all
        // experiments, since kept counts only those among them that a draw reproduces too.
        io.out << "mean kept: " << QString::number(robustness.meanKept(), 'f', 2) << " of "
               << robustness.baseReproduced() << '\n';
        // The line is left open on purpose: an empty list finishes it with " none", otherwise the
        // line ends and a table with its own header follows.
        io.out << "weakest products (draw " << robustness.worstDraw() + 1 << " on one product at a time):";
        const OutputColumns productColumns =
            columnsOf({QStringLiteral("product"), QStringLiteral("kept"), QStringLiteral("error")});
        if (robustness.weakest().isEmpty())
            io.out << " none\n";
        else
            io.out << '\n' << Tsv::header(productColumns);
        for (const JointRobustness::Product& product : robustness.weakest())
            io.out << Tsv::row(productRow(product), productColumns);
    }
    io.out.flush();
    return 0;
}

} // namespace

// The help text and the option list repeat the defaults and ranges that robustnessCommand sets in
// code, such as 0.05, 20 draws and 1 to 10000. Change them together.
CommandSpec robustnessCommandSpec()
{
    CommandSpec spec;
    spec.name = QStringLiteral("robustness");
    spec.summary = QStringList{QStringLiteral("the experiments kept with every parameter moved at once")};
    spec.text = QStringLiteral(
        "Usage: vermalia-cli robustness FILE [--sigma S] [--draws N] [--seed N] [--weakest N]\n"
        "                               [--threads N] [--fast] [--json]\n"
        "\n"
        "Evaluates Individual 1's model on the experiments of search 1, then once per\n"
        "draw with every parameter (lim, deg and dif of each product, dc and hc of\n"
        "each link) multiplied at once by its own log-normal factor exp(S z), z\n"
        "standard normal. The factors depend only on the seed and the draw number.\n"
        "Prints the model's error and reproduced experiments (term at most 0.1), one\n"
        "tab-separated row per draw (draw, kept: the experiments the model\n"
        "reproduces that the changed model reproduces too, reproduced, error), the\n"
        "mean kept, and the weakest products: in the draw that kept fewest, each\n"
        "product alone gets that draw's factors on its own lim, deg and dif and on\n"
        "the dc and hc of the links into it; the products whose change alone keeps\n"
        "fewest (then raises the error most) are listed, those that lose nothing\n"
        "are not.\n"
        "\n");
    spec.optionColumn = 16;
    spec.options = {
        {QStringLiteral("--sigma"), QStringLiteral("S"),
         QStringLiteral("the standard deviation of the factors' logarithm, 0 or more\n"
                        "and below 1 (default 0.05)")},
        {QStringLiteral("--draws"), QStringLiteral("N"),
         QStringLiteral("draws, 1 to 10000 (default 20)")},
        {QStringLiteral("--seed"), QStringLiteral("N"),
         QStringLiteral("the random seed, a whole number 0 or more (default 1)")},
        {QStringLiteral("--weakest"), QStringLiteral("N"),
         QStringLiteral("weakest products to list, 0 to skip their evaluations\n"
                        "(default 5)")},
        {QStringLiteral("--threads"), QStringLiteral("N"),
         QStringLiteral("evaluations at once, 1 to 64 (default: the machine's cores);\n"
                        "under mpirun -np P every process takes its share of the draws\n"
                        "and of the products with N threads and the first alone prints")},
        {QStringLiteral("--fast"), QString(),
         QStringLiteral("vectorised Hill terms (as \"evaluate --fast\")")},
        {QStringLiteral("--json"), QString(),
         QStringLiteral("one JSON object with \"error\", \"reproduced\", \"experiments\",\n"
                        "\"sigma\", \"seed\", \"draws\", \"meanKept\", \"worstDraw\" and\n"
                        "\"weakest\" instead")},
    };
    // Exactly one dataset, which robustnessCommand reads through arguments.file().
    spec.minFiles = 1;
    spec.maxFiles = 1;
    spec.run = &robustnessCommand;
    return spec;
}

} // namespace Vermalia
