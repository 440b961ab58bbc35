// vermalia-cli report: the prediction report of Individual 1's model.

#include "model/Model.h"
#include "records/Individual.h"
#include "records/Search.h"
#include "sim/PredictionReport.h"
#include "session/CliDataset.h"
#include "session/EvaluationReport.h"
#include "tools/cli/ResearchCommands.h"
#include "session/ValidationSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <memory>

namespace Vermalia {

namespace {

// The rows of a "sensitivity --json" output; false with a sentence.
bool readSensitivity(const QString& path, QList<Sensitivity::Row>* rows, QString* error)
{
    // Rows are appended to the caller's list only after the file has proved to hold a "parameters"
    // array, so a failure leaves the list as it was.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The sensitivity file \"%1\" cannot be read.").arg(QDir::toNativeSeparators(path));
        return false;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // Text that is not JSON gives a null document, whose object is empty. The lookup then yields
    // no array, so broken JSON and JSON of another shape end in the same message.
    const QJsonValue parameters = document.object().value(QStringLiteral("parameters"));
    if (!parameters.isArray()) {
        *error = QStringLiteral("The file \"%1\" is no output of \"vermalia-cli sensitivity --json\".")
                     .arg(QDir::toNativeSeparators(path));
        return false;
    }
    for (const QJsonValue& value : parameters.toArray()) {
        const QJsonObject object = value.toObject();
        Sensitivity::Row row;
        // A missing field or one of another type is not an error: it reads as an empty name or as
        // 0.
        row.parameter.name = object.value(QStringLiteral("name")).toString();
        row.parameter.value = object.value(QStringLiteral("value")).toDouble();
        row.errorLow = object.value(QStringLiteral("errorLow")).toDouble();
        row.errorHigh = object.value(QStringLiteral("errorHigh")).toDouble();
        row.reproducedLow = object.value(QStringLiteral("reproducedLow")).toInt();
        row.reproducedHigh = object.value(QStringLiteral("reproducedHigh")).toInt();
        rows->append(row);
    }
    return true;
}

} // namespace

namespace {

// Checks the options and the sensitivity file first, then the dataset, the model and the folder,
// so bad input ends the command before the long evaluation starts. Only then does it evaluate and
// write the page. It returns 0 on success, 2 when the thread option is refused and 130 when
// cancelled; other failures return what io.fail() gives.
int reportCommand(const ParsedCommand& arguments, CommandIO& io)
{
    // An option given with an empty value is refused like a missing one, since the path is later
    // used as the output folder.
    if (!arguments.has(QStringLiteral("--out")) || arguments.value(QStringLiteral("--out")).isEmpty())
        return io.fail(QStringLiteral("The report command needs --out DIR, the folder for the page."));
    int threads = 1;
    if (!threadsOption(arguments, io, &threads))
        return 2;
    QList<Sensitivity::Row> sensitivity;
    QString error;
    // Without the option the list stays empty and is passed to the report like that.
    if (arguments.has(QStringLiteral("--sensitivity"))
        && !readSensitivity(arguments.value(QStringLiteral("--sensitivity")), &sensitivity, &error))
        return io.fail(error);

    CliDataset dataset;
    if (!dataset.openToSimulate(arguments.file(), &error))
        return io.fail(error);
    // The pointer comes from the dataset's individual, so the dataset has to stay open for as long
    // as the model is used below.
    const Model* model = dataset.individual()->model();
    if (!model->checkInvariants(&error))
        return io.fail(EvaluationReport::refusedModel(true, error));
    const QString outDir = arguments.value(QStringLiteral("--out"));
    // Only an existing path that is not a folder is refused here. A path that does not exist
    // passes and is left to report.write().
    if (QFileInfo(outDir).exists() && !QFileInfo(outDir).isDir())
        return io.fail(QStringLiteral("\"%1\" is a file, not a folder for the page.").arg(QDir::toNativeSeparators(outDir)));

    // completeBaseName() removes the folder and only the last suffix, so "data/run.v2.db" gives
    // "run.v2".
    PredictionReport report(dataset.search(), *model, QFileInfo(arguments.file()).completeBaseName());
    // This function keeps ownership and the report gets a plain pointer, so validation must stay
    // in scope through evaluate() and write().
    const std::unique_ptr<Search> validation = ValidationSet::load(dataset.db());
    report.setValidation(validation.get());
    report.setThreadCount(threads);
    report.setCancelFlag(io.cancel);
    report.setSensitivity(sensitivity);
    bool evaluated = false;
    // The first function does the work and leaves its outcome in evaluated and error; the second
    // only builds the progress line from the report's counters.
    io.runWithProgress([&]() { evaluated = report.evaluate(&error); },
                       [&]() {
                           return QStringLiteral("report: %1 of %2 terms").arg(report.progressDone()).arg(report.progressTotal());
                       });
    // Cancelling has to be tested before evaluated: an interrupted evaluation may not have
    // succeeded either, and would otherwise be reported as a model that cannot be simulated.
    if (io.cancelled())
        return 130;
    if (!evaluated)
        return io.fail(EvaluationReport::refusedModel(true, error));
    if (!report.write(outDir, &error))
        return io.fail(error);
    // The path is printed only after write() has succeeded, so a printed line means that the page
    // was written.
    io.out << QDir::toNativeSeparators(QDir(outDir).filePath(QStringLiteral("index.html"))) << '\n';
    io.out.flush();
    return 0;
}

} // namespace

CommandSpec reportCommandSpec()
{
    // Describes the command in data and ties it to reportCommand() through run. An option has to
    // be kept in step in three places: the usage text, the options list and the code in
    // reportCommand() that reads it.
    CommandSpec spec;
    spec.name = QStringLiteral("report");
    spec.summary = QStringList{QStringLiteral("every experiment's expected and simulated worm, as a web page")};
    spec.text = QStringLiteral(
        "Usage: vermalia-cli report FILE --out DIR [--threads N] [--sensitivity JSON]\n"
        "\n"
        "Evaluates Individual 1's model as the simulator's \"Error\" button does and\n"
        "writes every prediction side by side into DIR: index.html (a page that\n"
        "opens offline in any browser, with its images beside it) and terms.csv.\n"
        "The page shows the error, the network and the equations, and per\n"
        "experiment the piece right after the manipulation, the expected morphology\n"
        "(as the evaluator rasterises it, and drawn), the simulated end worm (cells\n"
        "and concentrations), distance, settling penalty, steps, whether it is\n"
        "reproduced (term at most 0.1) and the term of the do-nothing model, which\n"
        "keeps every worm as it starts or is cut; the starting morphologies likewise.\n"
        "The validation experiments of search 2, when the file has them, follow in a\n"
        "section of their own, with their error and reproduced count below the\n"
        "training ones.\n"
        "terms.csv has one row per term in the order they are added up: kind, index,\n"
        "name, distance, lastStep, penalty, steps, term, reproduced (1 or 0) and\n"
        "doNothingTerm, the numbers with 17 significant digits, the name always in\n"
        "quotes (a quote in it doubled, as RFC 4180 has it); then one row per\n"
        "validation experiment with the kind \"validation\" and its index in search 2.\n"
        "\n");
    spec.optionColumn = 21;
    // Nothing in these entries marks --out as required, which is why reportCommand() tests for it
    // itself.
    spec.options = {
        {QStringLiteral("--out"), QStringLiteral("DIR"),
         QStringLiteral("the folder for the page (made when missing)")},
        {QStringLiteral("--threads"), QStringLiteral("N"),
         QStringLiteral("simulate independent terms on N threads, 1 to 64")},
        {QStringLiteral("--sensitivity"), QStringLiteral("F"),
         QStringLiteral("show the ten most sensitive parameters from F, the\n"
                        "output of \"vermalia-cli sensitivity FILE --json\"")},
    };
    // Exactly one file is accepted, which matches the single arguments.file() that reportCommand()
    // opens.
    spec.minFiles = 1;
    spec.maxFiles = 1;
    spec.run = &reportCommand;
    return spec;
}

} // namespace Vermalia
