#include "tools/cli/ResearchCommands.h"

#include "cluster/Cluster.h"
#include "model/Model.h"
#include "records/Individual.h"
#include "sim/SearchSimulator.h"
#include "tools/cli/CliDataset.h"
#include "tools/cli/EvaluationReport.h"

#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <thread>

namespace Vermalia {

namespace {

constexpr int failureStatus = 2;

} // namespace

CommandIO::CommandIO(QTextStream& out_, QTextStream& err_, bool progress_, const std::atomic<bool>* cancel_)
    : out(out_), err(err_), progress(progress_), cancel(cancel_)
{
}

int CommandIO::fail(const QString& sentence)
{
    endProgress();
    err << "vermalia-cli: " << sentence << '\n';
    err.flush();
    return failureStatus;
}

void CommandIO::showProgress(const QString& text)
{
    if (!progress)
        return;
    if (!clock.isValid())
        clock.start();
    const qint64 now = clock.elapsed();
    if (lastMs >= 0 && now - lastMs < 100)
        return;
    lastMs = now;
    err << "\r\x1b[K" << text;
    err.flush();
}

void CommandIO::endProgress()
{
    if (!progress || lastMs < 0)
        return;
    lastMs = -1;
    err << "\r\x1b[K";
    err.flush();
}

void CommandIO::runWithProgress(const std::function<void()>& work, const std::function<QString()>& label)
{
    if (!progress) {
        work();
        return;
    }
    std::atomic<bool> finished{false};
    std::thread worker([&]() {
        work();
        finished = true;
    });
    while (!finished) {
        showProgress(label());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    worker.join();
    endProgress();
}

const QList<ResearchCommand>& researchCommands()
{
    static const QList<ResearchCommand> commands = {
        {QStringLiteral("report"), QStringLiteral("every experiment's expected and simulated worm, as a web page"),
         &reportUsage, &reportCommand},
        {QStringLiteral("sensitivity"), QStringLiteral("how the error changes with each parameter of the model"),
         &sensitivityUsage, &sensitivityCommand},
        {QStringLiteral("compare"), QStringLiteral("the terms of several datasets' models side by side"),
         &compareUsage, &compareCommand},
        {QStringLiteral("robustness"), QStringLiteral("the experiments kept with every parameter moved at once"),
         &robustnessUsage, &robustnessCommand},
    };
    return commands;
}

const ResearchCommand* findResearchCommand(const QString& name)
{
    for (const ResearchCommand& command : researchCommands()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

bool parseCommandLine(const ResearchCommand& command, const QStringList& arguments, QCommandLineParser& parser,
                      int minFiles, int maxFiles, CommandIO& io, QStringList* files, int* status)
{
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            io.out << command.usage();
            io.out.flush();
            *status = 0;
            return false;
        }
    }
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    if (!parser.parse(QStringList{QStringLiteral("vermalia-cli")} + arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        *status = io.fail(unknown.isEmpty()
                              ? parser.errorText()
                              : QStringLiteral("The %1 command has no option \"%2\"; see \"vermalia-cli %1 --help\".")
                                    .arg(command.name, QStringLiteral("--") + unknown.first()));
        return false;
    }
    *files = parser.positionalArguments();
    if (files->size() < minFiles) {
        *status = io.fail(QStringLiteral("The %1 command needs %2; see \"vermalia-cli %1 --help\".")
                              .arg(command.name, minFiles > 1 ? QStringLiteral("at least %1 dataset files").arg(minFiles)
                                                              : QStringLiteral("a dataset FILE")));
        return false;
    }
    if (files->size() > maxFiles) {
        *status = io.fail(QStringLiteral("The %1 command takes one dataset FILE, but \"%2\" follows it.")
                              .arg(command.name, files->at(maxFiles)));
        return false;
    }
    return true;
}

bool threadsOption(const QCommandLineParser& parser, CommandIO& io, int* threads)
{
    *threads = SearchSimulator::defaultThreadCount();
    if (!parser.isSet(QStringLiteral("threads")))
        return true;
    bool ok = false;
    const QString text = parser.value(QStringLiteral("threads"));
    *threads = text.toInt(&ok);
    if (ok && *threads >= 1 && *threads <= SearchSimulator::maxThreadCount)
        return true;
    io.fail(QStringLiteral("--threads needs a whole number from 1 to %1, not \"%2\".").arg(SearchSimulator::maxThreadCount).arg(text));
    return false;
}

bool wholeOption(const QCommandLineParser& parser, CommandIO& io, const QString& name, int low, int high, int* value)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const QString text = parser.value(name);
    const int number = text.toInt(&ok);
    if (ok && number >= low && number <= high) {
        *value = number;
        return true;
    }
    io.fail(QStringLiteral("--%1 needs a whole number from %2 to %3, not \"%4\".").arg(name).arg(low).arg(high).arg(text));
    return false;
}

bool sigmaOption(const QCommandLineParser& parser, CommandIO& io, double* sigma)
{
    if (!parser.isSet(QStringLiteral("sigma")))
        return true;
    bool ok = false;
    const QString text = parser.value(QStringLiteral("sigma"));
    const double number = text.toDouble(&ok);
    if (ok && number >= 0.0 && number < 1.0) {
        *sigma = number;
        return true;
    }
    io.fail(QStringLiteral("--sigma needs a number from 0 to below 1, not \"%1\".").arg(text));
    return false;
}

bool exchangeShares(Cluster* cluster, bool done, const QVector<double>& mine, const std::function<int(int)>& count,
                    QVector<double>* all, bool* allDone)
{
    *all = mine;
    *allDone = done;
    if (!cluster)
        return true;
    QVector<double> flags;
    if (!cluster->gather({done ? 1.0 : 0.0}, QVector<int>(cluster->size(), 1), &flags))
        return false;
    *allDone = std::all_of(flags.begin(), flags.end(), [](double flag) { return flag == 1.0; });
    if (!*allDone)
        return true;
    QVector<int> counts;
    for (int rank = 0; rank < cluster->size(); ++rank)
        counts << count(rank);
    return cluster->gather(mine, counts, all);
}

bool openIndividual(const QString& file, CommandIO& io, CliDataset* dataset, const Model** model)
{
    QString error;
    if (!dataset->openToSimulate(file, &error)) {
        io.fail(error);
        return false;
    }
    *model = dataset->individual()->model();
    if (!(*model)->checkInvariants(&error)) {
        io.fail(EvaluationReport::refusedModel(true, error));
        return false;
    }
    return true;
}

} // namespace Vermalia
