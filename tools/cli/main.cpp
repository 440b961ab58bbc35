// vermalia-cli: the simulator's engine on the command line.

#include "tools/cli/Cli.h"

#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>
#include <new>
#include <unistd.h>

namespace {

// Qt's own diagnostics (font and platform notes) would mix with the one
// sentence a failure prints; they are shown only when VERMALIA_CLI_DEBUG is set.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg || type == QtCriticalMsg || qEnvironmentVariableIsSet("VERMALIA_CLI_DEBUG"))
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char* argv[])
{
    // First of all, so that Ctrl+C during the start cannot end the program
    // half-way: an evaluation then stops and the program exits with 130.
    Vermalia::Cli::installInterruptHandler();
    // The program never opens a window, so it needs no display: without an
    // explicit platform choice it takes the offscreen one, which also keeps a
    // stale DISPLAY from aborting it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietMessages);

    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Quillmark"));
    QGuiApplication::setApplicationName(QStringLiteral("VermalianModels"));

    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setCodec("UTF-8");
    err.setCodec("UTF-8");

    QStringList arguments = QGuiApplication::arguments();
    arguments.removeFirst();
    Vermalia::Cli cli(out, err, isatty(STDERR_FILENO) != 0);
    cli.setCancelFlag(&Vermalia::Cli::interruptFlag());
    try {
        return cli.run(arguments);
    } catch (const std::bad_alloc&) {
        // A grid far too large for the machine: a sentence, not an abort.
        out.flush();
        err << "vermalia-cli: There is not enough memory for this dataset's simulation grid.\n";
        err.flush();
        return Vermalia::Cli::Failure;
    }
}
