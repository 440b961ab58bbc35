/*
 * Collects log entries from several threads in one text log. log() opens it on demand and writes
 * the time stamp; the pieces that follow are passed to the shared stream one at a time, each under
 * the lock. If no target can be opened, pieces are dropped and the next log() tries the targets
 * again.
 */
#include "db/LogFile.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>

namespace Vermalia {

namespace {
const char* const logFileName = "out.log";
const char* const logStartText = "###################### LOG START ########################";
} // namespace

LogFile& LogFile::instance()
{
    // Intentionally leaked: the log must outlive every static that may still log.
    static LogFile* theLog = new LogFile();
    return *theLog;
}

QString LogFile::timeStamp()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'hh:mm:ss.zzz'Z' : "));
}

bool LogFile::ensureOpen()
{
    std::lock_guard<std::mutex> locker(lock);
    if (file.isOpen())
        return true;
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text;
    // The absolute path fixes the target now, so path() stays right if the working directory
    // changes later.
    file.setFileName(QDir::current().absoluteFilePath(QString::fromLatin1(logFileName)));
    if (!file.open(mode)) {
        // A working directory that cannot hold the log (read-only, say):
        // the user's data location, which the program may always write.
        const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        if (!dataDir.isEmpty() && QDir().mkpath(dataDir))
            file.setFileName(QDir(dataDir).filePath(QString::fromLatin1(logFileName)));
        if (dataDir.isEmpty() || !file.open(mode)) {
            // Nowhere to write a file: the entries go to the standard error output.
            file.setFileName(QString());
            if (!file.open(stderr, QIODevice::WriteOnly | QIODevice::Text))
                return false;
        }
    }
    // The stream is used directly here: operator<< would take the lock again, and std::mutex is
    // not recursive.
    stream.setDevice(&file);
    stream << timeStamp() << logStartText << Qt::endl;
    return true;
}

QString LogFile::path()
{
    LogFile& logFile = instance();
    std::lock_guard<std::mutex> locker(logFile.lock);
    // An open file without a name stands for the standard error output.
    if (!logFile.file.isOpen() || logFile.file.fileName().isEmpty())
        return QString();
    return logFile.file.fileName();
}

bool LogFile::isOpen() const
{
    std::lock_guard<std::mutex> locker(lock);
    return file.isOpen();
}

LogFile& LogFile::operator<<(const QString& piece)
{
    std::lock_guard<std::mutex> locker(lock);
    if (file.isOpen())
        stream << piece;
    return *this;
}

LogFile& LogFile::operator<<(const char* piece)
{
    // Forwards without locking, since the QString overload takes the lock.
    return *this << QString::fromUtf8(piece);
}

LogFile& LogFile::operator<<(int piece)
{
    return *this << QString::number(piece);
}

LogFile& LogFile::operator<<(double piece)
{
    // Six significant digits at most: 1234567.0 is written as 1.23457e+06.
    return *this << QString::number(piece);
}

LogFile& LogFile::operator<<(QTextStreamFunction function)
{
    std::lock_guard<std::mutex> locker(lock);
    if (file.isOpen())
        stream << function;
    return *this;
}

LogFile& log()
{
    LogFile& logFile = LogFile::instance();
    // The result can be ignored because each write checks that the file is open.
    logFile.ensureOpen();
    return logFile << LogFile::timeStamp();
}

} // namespace Vermalia
