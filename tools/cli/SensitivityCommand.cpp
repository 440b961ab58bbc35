// vermalia-cli sensitivity: each parameter of Individual 1's model nudged
// both ways.

#include "cluster/Cluster.h"
#include "model/Model.h"
#include "records/Individual.h"
#include "sim/Sensitivity.h"
#include "tools/cli/CliDataset.h"
#include "tools/cli/EvaluationReport.h"
#include "tools/cli/ResearchCommands.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace Vermalia {

namespace {

QString number17(double value)
{
    return QString::number(value, 'g', 17);
}

// Every rank's done flag, then (when all are done) every rank's results into
// sensitivity's rows. False when MPI fails.
bool gatherShares(Cluster& cluster, bool done, Sensitivity* sensitivity, bool* allDone)
{
    QVector<double> flags;
    if (!cluster.gather({done ? 1.0 : 0.0}, QVector<int>(cluster.size(), 1), &flags))
        return false;
    *allDone = std::all_of(flags.begin(), flags.end(), [](double flag) { return flag == 1.0; });
    if (!*allDone)
        return true;
    QVector<int> counts;
    for (int rank = 0; rank < cluster.size(); ++rank)
        counts << sensitivity->shareValues(rank);
    QVector<double> all;
    return cluster.gather(sensitivity->shareResults(), counts, &all) && sensitivity->merge(all);
}

} // namespace

QString sensitivityUsage()
{
    return QStringLiteral(
        "Usage: vermalia-cli sensitivity FILE [--rel R] [--threads N] [--fast] [--json]\n"
        "\n"
        "Evaluates Individual 1's model as the simulator's \"Error\" button does,\n"
        "then once more for each of its parameters (lim, deg and dif of each\n"
        "product, dc and hc of each link) at (1 - R) and at (1 + R) times its value,\n"
        "the others unchanged. Prints the model's error and reproduced experiments\n"
        "(term at most 0.1), then one tab-separated row per parameter, the largest\n"
        "change of the error first: name, value, error lowered, error raised,\n"
        "reproduced lowered, reproduced raised, effect (the larger change).\n"
        "\n"
        "  --rel R       the relative change, above 0 and below 1 (default 0.02)\n"
        "  --threads N   evaluations at once, 1 to 64 (default: the machine's cores);\n"
        "                under mpirun -np P every process takes its share with N threads\n"
        "                and the first alone prints\n"
        "  --fast        vectorised Hill terms (as \"evaluate --fast\"): faster,\n"
        "                each error within 1e-9 of the exact one\n"
        "  --json        one JSON object with \"error\", \"reproduced\", \"experiments\",\n"
        "                \"rel\" and \"parameters\" instead; \"report --sensitivity\" reads it\n");
}

int sensitivityCommand(const QStringList& arguments, CommandIO& io)
{
    const ResearchCommand& command = *findResearchCommand(QStringLiteral("sensitivity"));
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("rel"), QString(), QStringLiteral("R")});
    parser.addOption({QStringLiteral("threads"), QString(), QStringLiteral("N")});
    parser.addOption({QStringLiteral("fast"), QString()});
    parser.addOption({QStringLiteral("json"), QString()});
    QStringList files;
    int status = 0;
    if (!parseCommandLine(command, arguments, parser, 1, 1, io, &files, &status))
        return status;
    double rel = 0.02;
    if (parser.isSet(QStringLiteral("rel"))) {
        bool ok = false;
        rel = parser.value(QStringLiteral("rel")).toDouble(&ok);
        if (!ok || !(rel > 0.0 && rel < 1.0))
            return io.fail(QStringLiteral("--rel needs a number above 0 and below 1, not \"%1\".")
                               .arg(parser.value(QStringLiteral("rel"))));
    }
    int threads = 1;
    if (!threadsOption(parser, io, &threads))
        return 2;

    CliDataset dataset;
    QString error;
    if (!dataset.openToSimulate(files.first(), &error))
        return io.fail(error);
    const Model* model = dataset.individual()->model();
    if (!model->checkInvariants(&error))
        return io.fail(EvaluationReport::refusedModel(true, error));

    Sensitivity sensitivity(dataset.search(), *model, rel, threads);
    sensitivity.setCancelFlag(io.cancel);
    sensitivity.setFastMode(parser.isSet(QStringLiteral("fast")));
    Cluster* cluster = io.cluster && io.cluster->size() > 1 ? io.cluster : nullptr;
    if (cluster)
        sensitivity.setShare(cluster->rank(), cluster->size());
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
    bool othersDone = true;
    if (cluster && !gatherShares(*cluster, done, &sensitivity, &othersDone))
        return io.fail(QStringLiteral("The processes of mpirun could not exchange their results."));
    if (io.cancelled())
        return 130;
    if (!done)
        return io.fail(EvaluationReport::refusedModel(true, error));
    if (!othersDone)
        return io.fail(QStringLiteral("Another process of mpirun did not finish its share of the evaluations."));

    if (parser.isSet(QStringLiteral("json"))) {
        QJsonArray rows;
        for (const Sensitivity::Row& row : sensitivity.rows()) {
            QJsonObject object;
            object.insert(QStringLiteral("name"), row.parameter.name);
            object.insert(QStringLiteral("value"), row.parameter.value);
            object.insert(QStringLiteral("errorLow"), row.errorLow);
            object.insert(QStringLiteral("errorHigh"), row.errorHigh);
            object.insert(QStringLiteral("reproducedLow"), row.reproducedLow);
            object.insert(QStringLiteral("reproducedHigh"), row.reproducedHigh);
            object.insert(QStringLiteral("effect"), std::isfinite(row.effect) ? QJsonValue(row.effect) : QJsonValue());
            rows.append(object);
        }
        QJsonObject object;
        object.insert(QStringLiteral("error"), sensitivity.baseError());
        object.insert(QStringLiteral("reproduced"), sensitivity.baseReproduced());
        object.insert(QStringLiteral("experiments"), sensitivity.experimentTerms());
        object.insert(QStringLiteral("rel"), rel);
        object.insert(QStringLiteral("parameters"), rows);
        io.out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) << '\n';
    } else {
        io.out << "error: " << number17(sensitivity.baseError()) << '\n';
        io.out << "reproduced: " << sensitivity.baseReproduced() << " of " << sensitivity.experimentTerms() << '\n';
        io.out << "parameter\tvalue\terror lowered\terror raised\treproduced lowered\treproduced raised\teffect\n";
        for (const Sensitivity::Row& row : sensitivity.rows()) {
            io.out << row.parameter.name << '\t' << number17(row.parameter.value) << '\t' << number17(row.errorLow)
                   << '\t' << number17(row.errorHigh) << '\t' << row.reproducedLow << '\t' << row.reproducedHigh << '\t'
                   << number17(row.effect) << '\n';
        }
    }
    io.out.flush();
    return 0;
}

} // namespace Vermalia
