#pragma once

// The command line of vermalia-search: options, messages, the progress line
// and the exit status. Runs on the main thread of each process; only rank 0
// of the cluster prints.

#include "api/CommandDocs.h"
#include "api/CommandTable.h"

#include <QString>
#include <QStringList>

#include <atomic>

class QTextStream;

namespace Vermalia {

class Cluster;

class SearchCommand
{
public:
    enum ExitStatus { Done = 0, WriteFailed = 1, BadUsage = 2, Interrupted = 130 };

    // The options and the usage; the manual page and the shell completions
    // are made from them too.
    static const CommandSpec& command();
    static QString usage();
    static ProgramDocs documentation(const QString& version);
    // arguments without the program name. progressLine: rewrite one status
    // line on err after each generation (err is a terminal); plainProgress:
    // one plain line on err per generation instead (err is a log).
    static int run(const QStringList& arguments, Cluster* cluster, QTextStream& out, QTextStream& err,
                   const std::atomic<bool>* stop, bool progressLine, bool plainProgress = false);
};

} // namespace Vermalia
