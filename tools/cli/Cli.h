// The commands of vermalia-cli. A Cli writes results to out and failures and
// progress to err; both streams stay the caller's. It needs a QGuiApplication (the
// morphology rasteriser paints with Qt's painter) and runs on its thread.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

class QTextStream;

namespace Vermalia {

class CliDataset;
class Cluster;
class Model;

class Cli
{
public:
    // Exit statuses of the program.
    enum Status { Success = 0, ProblemsFound = 1, Failure = 2, Interrupted = 130 };

    // progress: write progress lines (terms or steps done) to err; meant for
    // an err that is a terminal.
    Cli(QTextStream& out, QTextStream& err, bool progress = false);

    // Runs one command line (without the program name); the exit status.
    int run(const QStringList& arguments);

    // A flag (not owned) that, once raised from any thread or a signal
    // handler, stops a running evaluation: the command then prints no result
    // and returns Interrupted.
    void setCancelFlag(const std::atomic<bool>* flag) { cancel = flag; }
    // The processes of mpirun (not owned), for the commands that spread
    // their evaluations over them; without it the command runs alone.
    void setCluster(Cluster* processes) { cluster = processes; }
    // Makes SIGINT raise interruptFlag() instead of ending the process.
    static void installInterruptHandler();
    static std::atomic<bool>& interruptFlag();

    static QString programUsage();
    // Empty for an unknown command.
    static QString commandUsage(const QString& command);

private:
    struct Arguments;
    struct Command;

    // The command table: every command's options, usage and handler.
    static const QList<Command>& commands();
    // Null for an unknown name.
    static const Command* findCommand(const QString& name);
    // The failure sentence for the arguments the parser refused (empty when
    // a help request comes first).
    static QString parseFault(const Command& command, const QStringList& arguments);

    int info(const Arguments& arguments);
    int check(const Arguments& arguments);
    int evaluate(const Arguments& arguments);
    int runExperiment(const Arguments& arguments);
    int formula(const Arguments& arguments);
    int graph(const Arguments& arguments);

    // One sentence on err, its control characters escaped; returns Failure.
    int fail(const QString& sentence);
    // Each line on err as a warning (the command goes on).
    void warn(const QStringList& lines);
    bool openDataset(CliDataset& dataset, const QString& path);
    // Writes data to path unless path is the dataset file; false with a
    // sentence in error otherwise.
    bool writeFile(const QString& path, const QByteArray& data, const CliDataset& dataset, QString* error);
    void showProgress(const QString& text, bool final = false);

    QTextStream& out;
    QTextStream& err;
    bool progress;
    const std::atomic<bool>* cancel = nullptr;
    Cluster* cluster = nullptr;
    QElapsedTimer progressClock;
    qint64 lastProgressMs = -1;
};

} // namespace Vermalia
