// The researcher's commands of vermalia-cli (report, sensitivity, compare,
// robustness):
// each parses its own options and writes results to out, failures (one
// sentence) and progress to err. Like the other commands they need a
// QGuiApplication and run on its thread.
#pragma once

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>

class QTextStream;

namespace Vermalia {

class Cluster;

// What a command writes to and reads from its caller.
class CommandIO
{
public:
    CommandIO(QTextStream& out, QTextStream& err, bool progress, const std::atomic<bool>* cancel);

    // "vermalia-cli: sentence" on err; returns the failure status 2.
    int fail(const QString& sentence);
    // One rewritten line on err when progress was asked for.
    void showProgress(const QString& text);
    void endProgress();
    // Runs work; with progress it runs on a thread of its own while this one
    // shows label() every 20 ms (work must then touch nothing else).
    void runWithProgress(const std::function<void()>& work, const std::function<QString()>& label);
    bool cancelled() const { return cancel && cancel->load(); }

    QTextStream& out;
    QTextStream& err;
    const bool progress;
    const std::atomic<bool>* const cancel;
    // The processes of mpirun, or null for a single process; only rank 0
    // prints (the others' out and err go nowhere).
    Cluster* cluster = nullptr;

private:
    QElapsedTimer clock;
    qint64 lastMs = -1;
};

struct ResearchCommand
{
    QString name;
    QString summary; // one line for the program's usage
    QString (*usage)();
    int (*run)(const QStringList& arguments, CommandIO& io);
};

const QList<ResearchCommand>& researchCommands();
const ResearchCommand* findResearchCommand(const QString& name);

// Parses arguments (without the command name) with parser, whose options the
// command added. True with the positional arguments in files; false after a
// failure sentence (status in *status) or the usage (status 0).
bool parseCommandLine(const ResearchCommand& command, const QStringList& arguments, QCommandLineParser& parser,
                      int minFiles, int maxFiles, CommandIO& io, QStringList* files, int* status);
// The --threads option's value (1 to 64, default the machine's cores); false
// after a failure sentence.
bool threadsOption(const QCommandLineParser& parser, CommandIO& io, int* threads);

// The option name's whole number from low to high (value unchanged when the
// option is not given); false after a failure sentence.
bool wholeOption(const QCommandLineParser& parser, CommandIO& io, const QString& name, int low, int high, int* value);
// --sigma: a number from 0 to below 1 (value unchanged when not given); false
// after a failure sentence.
bool sigmaOption(const QCommandLineParser& parser, CommandIO& io, double* sigma);

class CliDataset;
class Model;
// The processes of mpirun exchange one step's results: every rank's done
// flag, then (when all are done) every rank's values in rank order, count(r)
// of them from rank r. Without cluster, all is mine and allDone is done.
// False when MPI fails.
bool exchangeShares(Cluster* cluster, bool done, const QVector<double>& mine, const std::function<int(int)>& count,
                    QVector<double>* all, bool* allDone);
// Opens file to simulate (CliDataset::openToSimulate) and checks
// Individual 1's model: false after a failure sentence (status 2); model
// then points into dataset.
bool openIndividual(const QString& file, CommandIO& io, CliDataset* dataset, const Model** model);

int reportCommand(const QStringList& arguments, CommandIO& io);
QString reportUsage();
int sensitivityCommand(const QStringList& arguments, CommandIO& io);
QString sensitivityUsage();
int compareCommand(const QStringList& arguments, CommandIO& io);
QString compareUsage();
int robustnessCommand(const QStringList& arguments, CommandIO& io);
QString robustnessUsage();

} // namespace Vermalia
