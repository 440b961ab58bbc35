// vermalia-cli compare: the models of several datasets, experiment by
// experiment.

#include "model/Model.h"
#include "records/Individual.h"
#include "records/Search.h"
#include "sim/Evaluator.h"
#include "sim/SearchSimulator.h"
#include "sim/Sensitivity.h"
#include "tools/cli/CliDataset.h"
#include "tools/cli/ResearchCommands.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <limits>

namespace Vermalia {

namespace {

struct ModelColumn
{
    QString name;
    QString file;
    double error = 0.0;
    int reproduced = 0;
    QStringList experiments; // experiment terms' names, in search order
    QHash<QString, EvaluationTerm> terms;
    QString products, links, complexity; // "used/all"
    // The do-nothing network on the same experiments (--markdown only).
    double baselineError = 0.0;
    int baselineReproduced = 0;
    int reproducedBeyondBaseline = 0; // reproduced here, not by the do-nothing network
};

QString usedOfAll(int used, int all)
{
    return QStringLiteral("%1/%2").arg(used).arg(all);
}

} // namespace

QString compareUsage()
{
    return QStringLiteral(
        "Usage: vermalia-cli compare FILE FILE... [--threads N] [--json | --markdown]\n"
        "\n"
        "Evaluates Individual 1's model of each dataset as the simulator's \"Error\"\n"
        "button does and prints one table of experiments by models: each cell the\n"
        "experiment's term (distance plus settling penalty) and \"yes\" when it is\n"
        "reproduced (term at most 0.1), then the error and the reproduced count of\n"
        "each model. Experiments are matched by name; when the datasets' experiment\n"
        "sets differ a line says so and a missing term reads \"-\". A model is named\n"
        "after its file (3A.dat is \"3A\").\n"
        "\n"
        "  --threads N   simulate independent terms on N threads, 1 to 64\n"
        "  --json        one JSON object with \"sameExperiments\", \"models\" and\n"
        "                \"experiments\" instead\n"
        "  --markdown    the README's model table instead: products, links and\n"
        "                complexity (used/all), error, reproduced experiments and\n"
        "                those the network that does nothing does not reproduce,\n"
        "                after a first row for that network on the first file\n");
}

int compareCommand(const QStringList& arguments, CommandIO& io)
{
    const ResearchCommand& command = *findResearchCommand(QStringLiteral("compare"));
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("threads"), QString(), QStringLiteral("N")});
    parser.addOption({QStringLiteral("json"), QString()});
    parser.addOption({QStringLiteral("markdown"), QString()});
    QStringList files;
    int status = 0;
    if (!parseCommandLine(command, arguments, parser, 2, std::numeric_limits<int>::max(), io, &files, &status))
        return status;
    if (parser.isSet(QStringLiteral("json")) && parser.isSet(QStringLiteral("markdown")))
        return io.fail(QStringLiteral("Give either --json or --markdown, not both."));
    int threads = 1;
    if (!threadsOption(parser, io, &threads))
        return 2;

    QList<ModelColumn> columns;
    // One dataset is open at a time: opening one reloads the type catalogue.
    for (const QString& file : files) {
        CliDataset dataset;
        QString error;
        if (!dataset.openToSimulate(file, &error))
            return io.fail(error);
        const Model* model = dataset.individual()->model();
        if (!model->checkInvariants(&error))
            return io.fail(QStringLiteral("Individual 1's model of \"%1\" cannot be simulated: %2").arg(file, error));
        ModelColumn column;
        column.file = file;
        column.name = QFileInfo(file).completeBaseName();
        Evaluator evaluator(dataset.search());
        evaluator.setThreadCount(threads);
        evaluator.setCancelFlag(io.cancel);
        QList<EvaluationTerm> terms;
        SimNetwork::CompileResult compiled;
        double sum = 0.0;
        io.runWithProgress(
            [&]() { sum = evaluator.calcError(*model, std::numeric_limits<double>::infinity(), &terms, &compiled); },
            [&]() {
                return QStringLiteral("compare: %1, %2 of %3 terms")
                    .arg(column.name)
                    .arg(evaluator.simulator()->itemsDone())
                    .arg(evaluator.termCount());
            });
        if (io.cancelled())
            return 130;
        if (!compiled.ok)
            return io.fail(QStringLiteral("Individual 1's model of \"%1\" cannot be simulated: %2").arg(file, compiled.message));
        Sensitivity::summarise(sum, terms, &column.error, &column.reproduced);
        for (const EvaluationTerm& term : terms) {
            if (!term.isExperiment || column.terms.contains(term.name))
                continue;
            column.experiments.append(term.name);
            column.terms.insert(term.name, term);
        }
        if (parser.isSet(QStringLiteral("markdown"))) {
            Model doNothing;
            doNothing.fromString(Evaluator::doNothingModelText());
            QList<EvaluationTerm> baseline;
            const double baselineSum =
                evaluator.calcError(doNothing, std::numeric_limits<double>::infinity(), &baseline);
            if (io.cancelled())
                return 130;
            Sensitivity::summarise(baselineSum, baseline, &column.baselineError, &column.baselineReproduced);
            QHash<QString, bool> baselineReproduces;
            for (const EvaluationTerm& term : baseline) {
                if (term.isExperiment)
                    baselineReproduces.insert(term.name, term.isReproduced());
            }
            for (const QString& name : column.experiments) {
                if (column.terms[name].isReproduced() && !baselineReproduces.value(name, false))
                    ++column.reproducedBeyondBaseline;
            }
        }
        column.products = usedOfAll(model->usedProducts(anchorProductCount).size(), model->products.size());
        column.links = usedOfAll(model->linksWithin(anchorProductCount).size(), model->links.size());
        column.complexity = usedOfAll(model->complexityWithin(anchorProductCount), model->complexity());
        columns.append(column);
    }

    QStringList experiments;
    bool same = true;
    for (const ModelColumn& column : columns) {
        same = same && column.experiments == columns.first().experiments;
        for (const QString& name : column.experiments) {
            if (!experiments.contains(name))
                experiments.append(name);
        }
    }

    if (parser.isSet(QStringLiteral("markdown"))) {
        io.out << "| Model | Products (used/all) | Links (used/all) | Complexity (used/all) | Error | Reproduced "
                  "experiments | Reproduced beyond baseline |\n|---|---|---|---|---|---|---|\n";
        const ModelColumn& first = columns.first();
        const int firstCount = int(first.experiments.size());
        io.out << "| baseline (does nothing) | -/" << anchorProductCount << " | -/0 | -/" << anchorProductCount << " | "
               << QString::number(first.baselineError, 'g', 6) << " | " << first.baselineReproduced << '/' << firstCount
               << " | 0/" << firstCount << " |\n";
        for (const ModelColumn& column : columns) {
            io.out << "| " << column.name << " | " << column.products << " | " << column.links << " | "
                   << column.complexity << " | " << QString::number(column.error, 'g', 6) << " | " << column.reproduced
                   << '/' << column.experiments.size() << " | " << column.reproducedBeyondBaseline << '/'
                   << column.experiments.size() << " |\n";
        }
        if (!same)
            io.out << "\nThe models were evaluated on different experiments.\n";
    } else if (parser.isSet(QStringLiteral("json"))) {
        QJsonArray models;
        for (const ModelColumn& column : columns) {
            QJsonObject object;
            object.insert(QStringLiteral("name"), column.name);
            object.insert(QStringLiteral("file"), column.file);
            object.insert(QStringLiteral("error"), column.error);
            object.insert(QStringLiteral("reproduced"), column.reproduced);
            object.insert(QStringLiteral("experiments"), column.experiments.size());
            models.append(object);
        }
        QJsonArray rows;
        for (const QString& name : experiments) {
            QJsonArray terms;
            for (const ModelColumn& column : columns) {
                if (!column.terms.contains(name)) {
                    terms.append(QJsonValue());
                    continue;
                }
                const EvaluationTerm& term = column.terms[name];
                QJsonObject cell;
                cell.insert(QStringLiteral("term"), term.value());
                cell.insert(QStringLiteral("reproduced"), term.isReproduced());
                terms.append(cell);
            }
            QJsonObject row;
            row.insert(QStringLiteral("name"), name);
            row.insert(QStringLiteral("terms"), terms);
            rows.append(row);
        }
        QJsonObject object;
        object.insert(QStringLiteral("sameExperiments"), same);
        object.insert(QStringLiteral("models"), models);
        object.insert(QStringLiteral("experiments"), rows);
        io.out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) << '\n';
    } else {
        if (!same)
            io.out << "The models were evaluated on different experiments; a missing term reads \"-\".\n";
        io.out << "experiment";
        for (const ModelColumn& column : columns)
            io.out << '\t' << column.name;
        io.out << '\n';
        for (const QString& name : experiments) {
            io.out << name;
            for (const ModelColumn& column : columns) {
                if (!column.terms.contains(name)) {
                    io.out << "\t-";
                    continue;
                }
                const EvaluationTerm& term = column.terms[name];
                io.out << '\t' << QString::number(term.value(), 'g', 6) << (term.isReproduced() ? " yes" : " no");
            }
            io.out << '\n';
        }
        io.out << "error";
        for (const ModelColumn& column : columns)
            io.out << '\t' << QString::number(column.error, 'g', 17);
        io.out << "\nreproduced";
        for (const ModelColumn& column : columns)
            io.out << '\t' << column.reproduced << '/' << column.experiments.size();
        io.out << '\n';
    }
    io.out.flush();
    return 0;
}

} // namespace Vermalia
