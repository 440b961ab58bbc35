/*
 * Writes a command's failures, warnings and progress line to err. All of it shares lastMs, the
 * time of the last drawn progress line, or -1 when none is shown. fail and warn clear that line
 * before they write, so a message does not run into it.
 */
#include "api/CommandIO.h"

#include "api/OneLine.h"

#include <QTextStream>

#include <cstdio>

#include <chrono>
#include <thread>

namespace Vermalia {

namespace {

// A Qt message handler is a plain function without a context argument, so the name is kept here,
// as a pointer and not a copy.
const char* qtDebugVariable = "";

void quietMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg || type == QtCriticalMsg || qEnvironmentVariableIsSet(qtDebugVariable))
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

} // namespace

void quietQtMessages(const char* debugVariable)
{
    // Set first, so that the handler finds the name from its first message on.
    qtDebugVariable = debugVariable;
    qInstallMessageHandler(quietMessageHandler);
}

bool flushedToStdout(QTextStream& out)
{
    // The order matters: the stream's buffer empties into stdout, and only then can fflush pass it
    // on. ferror also catches an earlier failed write that this fflush would not report.
    out.flush();
    return out.status() == QTextStream::Ok && std::fflush(stdout) == 0 && !std::ferror(stdout);
}

namespace {

constexpr int failureStatus = 2;

} // namespace

CommandIO::CommandIO(const QString& program_, QTextStream& out_, QTextStream& err_, bool progress_,
                     const std::atomic<bool>* cancel_)
    : program(program_), out(out_), err(err_), progress(progress_), cancel(cancel_)
{
}

int CommandIO::fail(const QString& sentence)
{
    endProgress();
    // Text quoted from outside keeps the sentence on one line.
    err << program << ": " << oneLine(sentence) << '\n';
    err.flush();
    return failureStatus;
}

void CommandIO::warn(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    endProgress();
    for (const QString& line : lines)
        err << program << ": warning: " << oneLine(line) << '\n';
    err.flush();
}

void CommandIO::showProgress(const QString& text)
{
    if (!progress)
        return;
    if (!clock.isValid())
        clock.start();
    const qint64 now = clock.elapsed();
    // After a line at 0 ms, a call at 60 ms is dropped and one at 100 ms is drawn.
    if (lastMs >= 0 && now - lastMs < 100)
        return;
    lastMs = now;
    // Carriage return and erase-line keep one progress line on the terminal.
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
    // The line shows from the start, however soon the work ends.
    showProgress(label());
    // Written by the worker and read by this thread, hence atomic. label() runs while work does,
    // so data they share needs the same care.
    std::atomic<bool> finished{false};
    std::thread worker([&]() {
        work();
        finished = true;
    });
    while (!finished) {
        showProgress(label());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Needed even though work has finished: destroying a thread that was not joined ends the
    // program.
    worker.join();
    endProgress();
}

} // namespace Vermalia
