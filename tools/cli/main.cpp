// vermalia-cli: the simulator's engine on the command line.

#include "api/CommandDocs.h"
#include "api/CommandIO.h"
#include "cluster/Cluster.h"
#include "tools/cli/Cli.h"

#include <QGuiApplication>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <unistd.h>

int main(int argc, char* argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return std::printf("vermalia-cli %s\n", VERMALIA_VERSION) > 0 ? 0 : 1;
    // The build writes the manual page and the shell completions this way.
    int documentationStatus = 0;
    const auto documentation = []() { return Vermalia::Cli::documentation(QStringLiteral(VERMALIA_VERSION)); };
    if (Vermalia::writeDocumentation(argc, argv, documentation, &documentationStatus))
        return documentationStatus;
    // First of all, so that Ctrl+C during the start cannot end the program
    // half-way: an evaluation then stops and the program exits with 130.
    Vermalia::Cli::installInterruptHandler();
    // MPI starts only when a launcher started this process as one of several
    // ranks; a plain call never touches it.
    QString clusterError;
    const std::unique_ptr<Vermalia::Cluster> cluster =
        Vermalia::Cluster::forProcess(&argc, &argv, QStringLiteral("vermalia-cli"), &clusterError);
    // The program never opens a window, so it needs no display: without an
    // explicit platform choice it takes the offscreen one, which also keeps a
    // stale DISPLAY from aborting it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Vermalia::quietQtMessages("VERMALIA_CLI_DEBUG");

    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Quillmark"));
    QGuiApplication::setApplicationName(QStringLiteral("VermalianModels"));

    // Under mpirun rank 0 alone prints; the other ranks write into strings
    // nobody reads.
    const bool speaker = !cluster || cluster->rank() == 0;
    QString unreadOut;
    QString unreadErr;
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!speaker) {
        out.setString(&unreadOut);
        err.setString(&unreadErr);
    }
    out.setCodec("UTF-8");
    err.setCodec("UTF-8");
    if (!cluster) {
        err << "vermalia-cli: " << clusterError << '\n';
        err.flush();
        return Vermalia::Cli::Failure;
    }

    QStringList arguments = QGuiApplication::arguments();
    arguments.removeFirst();
    Vermalia::Cli cli(out, err, speaker && isatty(STDERR_FILENO) != 0);
    cli.setCancelFlag(&Vermalia::Cli::interruptFlag());
    cli.setCluster(cluster.get());
    int status = Vermalia::Cli::Failure;
    try {
        status = cli.run(arguments);
    } catch (const std::bad_alloc&) {
        // A grid far too large for the machine: a sentence, not an abort.
        out.flush();
        err << "vermalia-cli: There is not enough memory for this dataset's simulation grid.\n";
        err.flush();
        return Vermalia::Cli::Failure;
    }
    // A result that never reached its reader (a full disk, /dev/full) is a
    // failure, down to the last flush.
    if (!Vermalia::flushedToStdout(out) && speaker) {
        err << "vermalia-cli: The output could not be written.\n";
        err.flush();
        return Vermalia::Cli::Failure;
    }
    return status;
}
