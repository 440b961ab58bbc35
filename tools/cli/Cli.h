// The commands of vermalia-cli. A Cli writes results to out and failures and
// progress to err; both streams stay the caller's. It needs a QGuiApplication (the
// morphology rasteriser paints with Qt's painter) and runs on its thread.
#pragma once

#include "api/CommandDocs.h"
#include "api/CommandTable.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

class QTextStream;

namespace Vermalia {

class Cluster;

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
    // The command table: every command's options, usage and handler.
    static const QList<CommandSpec>& commands();
    // What the manual page and the shell completions are made from.
    static ProgramDocs documentation(const QString& version);

private:
    QTextStream& out;
    QTextStream& err;
    bool progress;
    const std::atomic<bool>* cancel = nullptr;
    Cluster* cluster = nullptr;
};

} // namespace Vermalia
