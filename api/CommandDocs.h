// The manual page and the bash and zsh completions of a command-line
// program, made from its command table, so that they say what --help says.
// The programs write them for the build (hidden options, see
// writeDocumentation) and the packages install them.
#pragma once

#include "api/CommandTable.h"

#include <QList>
#include <QString>
#include <QStringList>

class QTextStream;

namespace Vermalia {

struct ProgramDocs
{
    QString name;     // "vermalia-cli"
    QString version;  // "1.0.1"
    QString title;    // the manual's one line on what it is
    QStringList synopsis; // the command lines it takes, one a line
    QString usage;    // the program's --help (as a manual shows it)
    // A program of commands lists each (vermalia-cli); a program that is
    // one command gives that one, without a name (vermalia-search).
    QList<CommandSpec> commands;
    QStringList seeAlso; // other pages, "vermalia(1)"
};

// The manual page, in roff: the program's usage and each command's usage as
// literal text, and the options --help and --version.
QString manualPage(const ProgramDocs& program);
QString bashCompletion(const ProgramDocs& program);
QString zshCompletion(const ProgramDocs& program);

// The hidden options "--manual", "--completion bash" and "--completion zsh"
// (the only argument): writes that text to out, sets *status and returns
// true; false for any other command line.
bool writeDocumentation(const QStringList& arguments, const ProgramDocs& program, QTextStream& out, int* status);
// The same for a program's main(), on standard output; program() makes the
// texts only when they are asked for.
bool writeDocumentation(int argc, char* argv[], ProgramDocs (*program)(), int* status);

// The text of a manual page's literal line: roff's escapes undone.
QString fromRoffLine(const QString& line);

} // namespace Vermalia
