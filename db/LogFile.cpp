#include "db/LogFile.h"

#include <QDateTime>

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
    // A log that cannot be opened drops its entries; the next entry tries again.
    file.setFileName(QString::fromLatin1(logFileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    stream.setDevice(&file);
    stream << timeStamp() << logStartText << Qt::endl;
    return true;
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
    return *this << QString::fromUtf8(piece);
}

LogFile& LogFile::operator<<(int piece)
{
    return *this << QString::number(piece);
}

LogFile& LogFile::operator<<(double piece)
{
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
    logFile.ensureOpen();
    return logFile << LogFile::timeStamp();
}

} // namespace Vermalia
