// vermalia-search: the island-model search that writes its population into a
// copy of the dataset; on one process or, under mpirun, on several.

#include "api/CommandDocs.h"
#include "api/CommandIO.h"
#include "cluster/Cluster.h"
#include "tools/search/SearchCommand.h"

#include <QGuiApplication>
#include <QStringList>
#include <QTextStream>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace Vermalia;

namespace {

std::atomic<bool> stopRequested{false};

// The first Ctrl-C (or SIGTERM, as a batch system sends at its time limit,
// or SIGUSR1, which Open MPI's mpirun passes on to every rank) asks for a stop
// after the generation in progress; a second one ends the process at once
// (OUT keeps every committed generation).
extern "C" void requestStop(int signal)
{
    stopRequested = true;
    std::signal(signal, SIG_DFL);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return std::printf("vermalia-search %s\n", VERMALIA_VERSION) > 0 ? 0 : 1;
    // The build writes the manual page and the shell completions this way.
    int documentationStatus = 0;
    const auto documentation = []() { return SearchCommand::documentation(QStringLiteral(VERMALIA_VERSION)); };
    if (Vermalia::writeDocumentation(argc, argv, documentation, &documentationStatus))
        return documentationStatus;
    QString error;
    std::unique_ptr<Cluster> cluster = Cluster::forProcess(&argc, &argv, QStringLiteral("vermalia-search"), &error);
    // The rasteriser paints into images; a GUI application gives it fonts
    // and image formats without a display (offscreen platform).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    quietQtMessages("VERMALIA_SEARCH_DEBUG");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!cluster) {
        err << error << '\n';
        return SearchCommand::BadUsage;
    }
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    std::signal(SIGUSR1, requestStop);
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    const bool terminal = isatty(fileno(stderr)) != 0;
    const int status = SearchCommand::run(arguments, cluster.get(), out, err, &stopRequested, terminal, !terminal);
    // Progress lines or --status that never reached their reader (a full
    // disk, /dev/full) are a failure, down to the last flush.
    if (!flushedToStdout(out) && cluster->rank() == 0) {
        err << "vermalia-search: The output could not be written.\n";
        err.flush();
        return SearchCommand::WriteFailed;
    }
    err.flush();
    return status;
}
