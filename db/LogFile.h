// The process-wide log "out.log" in the working directory, or in the user's
// data location when the working directory cannot hold it, or else the
// standard error output. Created on first use and never destroyed; each
// single write takes the lock, so entries from two threads may interleave
// piece by piece but never inside a piece.
#pragma once

#include <QFile>
#include <QString>
#include <QTextStream>

#include <mutex>

namespace Vermalia {

class LogFile
{
public:
    // One write each; a closed log drops them.
    LogFile& operator<<(const QString& piece);
    LogFile& operator<<(const char* piece);
    LogFile& operator<<(int piece);
    LogFile& operator<<(double piece);
    // Qt::endl ends the entry and flushes.
    LogFile& operator<<(QTextStreamFunction function);

    bool isOpen() const;
    // The absolute path of the open log file; empty while none is open or
    // when the entries go to the standard error output.
    static QString path();

    // The time stamp that opens each line: "yyyy-MM-ddThh:mm:ss.zzzZ : " in UTC.
    static QString timeStamp();

private:
    friend LogFile& log();
    LogFile() = default;
    static LogFile& instance();
    // Opens "out.log" for appending when it is not open: in the working
    // directory, else in the data location, else the standard error output.
    bool ensureOpen();

    QFile file;
    QTextStream stream;
    // A standard mutex rather than QMutex: ThreadSanitizer cannot see the
    // contended path of QMutex inside the uninstrumented Qt library.
    mutable std::mutex lock;
};

// Starts a log entry: writes the time stamp and returns the log for the pieces,
// e.g. log() << "message" << Qt::endl;
LogFile& log();

} // namespace Vermalia
