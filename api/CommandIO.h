// What a command of a command-line program writes to and reads from its
// caller: results on out; failures (one sentence), warnings and progress on
// err; a cancel flag; the processes of mpirun.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class QTextStream;

namespace Vermalia {

// Qt's own notes (fonts, platform plugins, a missing XDG_RUNTIME_DIR) would
// mix with a program's one-line messages: from now on only Qt's errors reach
// stderr, unless the environment variable debugVariable is set. The name
// must outlive the program (a string literal).
void quietQtMessages(const char* debugVariable);
// Flushes out and the C library's stdout behind it: false when something
// written did not reach stdout (a full disk, /dev/full).
bool flushedToStdout(QTextStream& out);

class Cluster;

class CommandIO
{
public:
    // program: the name that starts every failure and warning line.
    // progress: show progress lines on err (meant for an err that is a terminal).
    CommandIO(const QString& program, QTextStream& out, QTextStream& err, bool progress,
              const std::atomic<bool>* cancel);

    // "program: sentence" on err, its control characters escaped so that it
    // stays one line; returns the failure status 2.
    int fail(const QString& sentence);
    // Each line on err as "program: warning: line" (the command goes on).
    void warn(const QStringList& lines);
    // One rewritten line on err when progress was asked for, at most every
    // 100 ms.
    void showProgress(const QString& text);
    // Clears the progress line, if one is shown.
    void endProgress();
    // Runs work; with progress it runs on a thread of its own while this one
    // shows label() every 20 ms (work must then touch nothing else).
    void runWithProgress(const std::function<void()>& work, const std::function<QString()>& label);
    bool cancelled() const { return cancel && cancel->load(); }

    const QString program;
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

} // namespace Vermalia
