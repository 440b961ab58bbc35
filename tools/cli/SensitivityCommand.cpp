// vermalia-cli sensitivity: each parameter of Individual 1's model nudged
// both ways.

#include "api/OutputFormats.h"
#include "cluster/Cluster.h"
#include "model/Model.h"
#include "records/Individual.h"
#include "sim/Sensitivity.h"
#include "session/CliDataset.h"
#include "session/EvaluationReport.h"
#include "tools/cli/ResearchCommands.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>

namespace Vermalia {

namespace {

// Seventeen significant digits let a reader recover the identical double, so errors that differ
// only in their last bits stay distinguishable.
QString number17(double value)
{
    return QString::number(value, 'g', 17);
}

// One parameter's row: "name", "value", "errorLow", "errorHigh",
// "reproducedLow", "reproducedHigh" and "effect".
OutputRow parameterRow(const Sensitivity::Row& row)
{
    OutputRow values;
    values.set(QStringLiteral("name"), OutputValue::name(row.parameter.name))
        .set(QStringLiteral("value"), OutputValue::number(row.parameter.value))
        .set(QStringLiteral("errorLow"), OutputValue::number(row.errorLow))
        .set(QStringLiteral("errorHigh"), OutputValue::number(row.errorHigh))
        .set(QStringLiteral("reproducedLow"), OutputValue::whole(row.reproducedLow))
        .set(QStringLiteral("reproducedHigh"), OutputValue::whole(row.reproducedHigh))
        .set(QStringLiteral("effect"), OutputValue::number(row.effect));
    return values;
}

// Pairs each printed heading with the key parameterRow stores the value under, so "error lowered"
// shows "errorLow". The order here is the order of the table, and a key must match parameterRow's
// spelling. Built once, at the first call.
const OutputColumns& textColumns()
{
    static const OutputColumns columns{
        {QStringLiteral("parameter"), QStringLiteral("name")},
        {QStringLiteral("value"), QStringLiteral("value")},
        {QStringLiteral("error lowered"), QStringLiteral("errorLow")},
        {QStringLiteral("error raised"), QStringLiteral("errorHigh")},
        {QStringLiteral("reproduced lowered"), QStringLiteral("reproducedLow")},
        {QStringLiteral("reproduced raised"), QStringLiteral("reproducedHigh")},
        {QStringLiteral("effect"), QStringLiteral("effect")},
    };
    return columns;
}

// The same keys without separate headings: in JSON the key itself is the name, so renaming one
// changes what readers of the output must look for.
const OutputColumns& jsonColumns()
{
    static const OutputColumns columns =
        columnsOf({QStringLiteral("name"), QStringLiteral("value"), QStringLiteral("errorLow"),
                   QStringLiteral("errorHigh"), QStringLiteral("reproducedLow"), QStringLiteral("reproducedHigh"),
                   QStringLiteral("effect")});
    return columns;
}

// Every rank's results into sensitivity's rows. False when MPI fails.
bool gatherShares(Cluster& cluster, Sensitivity* sensitivity)
{
    // Each rank works out the size of every share by itself, so the sizes need no exchange of
    // their own. They must agree with what shareResults() returns on the rank concerned.
    QVector<int> counts;
    for (int rank = 0; rank < cluster.size(); ++rank)
        counts << sensitivity->shareValues(rank);
    QVector<double> all;
    // merge runs only after a successful gather, on values in rank order. The caller makes sure
    // beforehand that every share is complete.
    return cluster.gather(sensitivity->shareResults(), counts, &all) && sensitivity->merge(all);
}

} // namespace

namespace {

// Checks the options, opens the dataset, runs this process's share, merges the shares and prints.
// After the options, problems are collected in failure instead of being returned at once, so that
// under mpirun the ranks reach the same exchanges in the same order. An empty failure means that
// all is well so far.
int sensitivityCommand(const ParsedCommand& arguments, CommandIO& io)
{
    // The relative step: at 0.02 a parameter of 2 is evaluated at 1.96 and at 2.04.
    double rel = 0.02;
    if (arguments.has(QStringLiteral("--rel"))) {
        bool ok = false;
        rel = arguments.value(QStringLiteral("--rel")).toDouble(&ok);
        // Both ends are excluded: 0 would change nothing and 1 would lower a parameter to 0.
        // Writing the range as a negated condition also refuses NaN, for which both comparisons
        // are false.
        if (!ok || !(rel > 0.0 && rel < 1.0))
            return io.fail(QStringLiteral("--rel needs a number above 0 and below 1, not \"%1\".")
                               .arg(arguments.value(QStringLiteral("--rel"))));
    }
    int threads = 1;
    if (!threadsOption(arguments, io, &threads))
        return 2;

    CliDataset dataset;
    QString error;
    // Holds the sentence to report, while error only receives the raw reason from the calls below.
    QString failure;
    if (!dataset.openToSimulate(arguments.file(), &error))
        failure = error;
    else if (!dataset.individual()->model()->checkInvariants(&error))
        failure = EvaluationReport::refusedModel(true, error);
    // Under mpirun every process stops on the first one's failure, and all
    // must read the same dataset, or their shares would not fit together.
    Cluster* cluster = io.cluster && io.cluster->size() > 1 ? io.cluster : nullptr;
    // A process that failed to open the file must still come here, because the others wait for its
    // answer. The files are compared only once no rank has reported a failure.
    if (cluster) {
        failure = cluster->firstFailure(failure);
        if (failure.isEmpty())
            failure = cluster->checkSameFile(arguments.file());
    }
    if (!failure.isEmpty())
        return io.fail(failure);
    // Fetched only after the failure check, when the dataset is known to be open. The model
    // belongs to dataset, which therefore has to stay alive until the end of the command.
    const Model* model = dataset.individual()->model();

    Sensitivity sensitivity(dataset.search(), *model, rel, threads);
    sensitivity.setCancelFlag(io.cancel);
    sensitivity.setFastMode(arguments.has(QStringLiteral("--fast")));
    // Without a cluster no share is set and this process evaluates everything itself.
    if (cluster)
        sensitivity.setShare(cluster->rank(), cluster->size());
    // Stays false unless run() reports success; the code below tells a cancelled run from a
    // refused model by also asking io.cancelled().
    bool done = false;
    io.runWithProgress([&]() { done = sensitivity.run(&error); },
                       [&]() {
                           return QStringLiteral("sensitivity: %1 of %2 evaluations on %3 threads")
                               .arg(sensitivity.progressDone())
                               .arg(sensitivity.progressTotal())
                               .arg(threads);
                       });
    // The ranks exchange their results on this (the main) thread, after
    // telling each other whether their share is complete.
    failure = done || io.cancelled() ? QString() : EvaluationReport::refusedModel(true, error);
    if (cluster) {
        // A cancelled rank has an empty failure at this point. It needs a sentence here, or the
        // other ranks would take its share for complete and go on to gather it.
        if (!done && failure.isEmpty())
            failure = QStringLiteral("Process %1 of mpirun was interrupted before it finished its share of the evaluations.")
                          .arg(cluster->rank());
        // Afterwards the ranks agree on whether there was a failure, so either all of them enter
        // gatherShares or none does.
        failure = cluster->firstFailure(failure);
        if (failure.isEmpty() && !gatherShares(*cluster, &sensitivity))
            failure = QStringLiteral("The processes of mpirun could not exchange their results.");
    }
    // Comes before the failure test, so the interrupted process ends with 130, while a rank that
    // was not interrupted itself reports the sentence it received.
    if (io.cancelled())
        return 130;
    if (!failure.isEmpty())
        return io.fail(failure);

    // Both forms print the same rows through parameterRow, in the order rows() gives them; only
    // the column list and the framing differ.
    if (arguments.has(QStringLiteral("--json"))) {
        QJsonArray rows;
        for (const Sensitivity::Row& row : sensitivity.rows())
            rows.append(Json::object(parameterRow(row), jsonColumns()));
        QJsonObject object;
        object.insert(QStringLiteral("error"), sensitivity.baseError());
        object.insert(QStringLiteral("reproduced"), sensitivity.baseReproduced());
        object.insert(QStringLiteral("experiments"), sensitivity.experimentTerms());
        object.insert(QStringLiteral("rel"), rel);
        object.insert(QStringLiteral("parameters"), rows);
        io.out << Json::line(object);
    } else {
        io.out << "error: " << number17(sensitivity.baseError()) << '\n';
        io.out << "reproduced: " << sensitivity.baseReproduced() << " of " << sensitivity.experimentTerms() << '\n';
        // The header and the rows must use the same column list, or values would stand under the
        // wrong headings.
        io.out << Tsv::header(textColumns());
        for (const Sensitivity::Row& row : sensitivity.rows())
            io.out << Tsv::row(parameterRow(row), textColumns());
    }
    io.out.flush();
    return 0;
}

} // namespace

// The default of 0.02 and the open range of --rel are stated here and enforced in
// sensitivityCommand, so the two have to be changed together.
CommandSpec sensitivityCommandSpec()
{
    CommandSpec spec;
    spec.name = QStringLiteral("sensitivity");
    spec.summary = QStringList{QStringLiteral("how the error changes with each parameter of the model")};
    spec.text = QStringLiteral(
        "Usage: vermalia-cli sensitivity FILE [--rel R] [--threads N] [--fast] [--json]\n"
        "\n"
        "Evaluates Individual 1's model as the simulator's \"Error\" button does,\n"
        "then once more for each of its parameters (lim, deg and dif of each\n"
        "product, dc and hc of each link) at (1 - R) and at (1 + R) times its value,\n"
        "the others unchanged. Prints the model's error and reproduced experiments\n"
        "(term at most 0.1), then one tab-separated row per parameter, the largest\n"
        "change of the error first: name, value, error lowered, error raised,\n"
        "reproduced lowered, reproduced raised, effect (the larger change).\n"
        "\n");
    spec.optionColumn = 16;
    spec.options = {
        {QStringLiteral("--rel"), QStringLiteral("R"),
         QStringLiteral("the relative change, above 0 and below 1 (default 0.02)")},
        {QStringLiteral("--threads"), QStringLiteral("N"),
         QStringLiteral("evaluations at once, 1 to 64 (default: the machine's cores);\n"
                        "under mpirun -np P every process takes its share with N threads\n"
                        "and the first alone prints")},
        {QStringLiteral("--fast"), QString(),
         QStringLiteral("vectorised Hill terms (as \"evaluate --fast\"): faster,\n"
                        "each error within 1e-9 of the exact one")},
        {QStringLiteral("--json"), QString(),
         QStringLiteral("one JSON object with \"error\", \"reproduced\", \"experiments\",\n"
                        "\"rel\" and \"parameters\" instead; \"report --sensitivity\" reads it")},
    };
    // One dataset and no more: sensitivityCommand reads only arguments.file().
    spec.minFiles = 1;
    spec.maxFiles = 1;
    spec.run = &sensitivityCommand;
    return spec;
}

} // namespace Vermalia
