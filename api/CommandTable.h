// The command table of the command-line programs: each command's name,
// summary, options and usage text, and the function that runs it; and the
// one parser that reads a command line against a command's options. Both
// vermalia-cli (a table of commands) and vermalia-search (one command, the
// program itself) are made of these.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace Vermalia {

class CommandIO;
struct ParsedCommand;

// Where a usage text names the machine's core count ("here 15"): --help
// shows the number, a manual page leaves the clause out.
extern const QString coresMark;

// One option: "--name" alone (a flag) or "--name VALUE".
struct OptionSpec
{
    QString name;      // with its dashes: "--threads"
    QString valueName; // empty for a flag
    QString help;      // its lines as --help shows them, '\n' between them
    bool takesValue() const { return !valueName.isEmpty(); }
    // "--name VALUE" or "--name".
    QString head() const;
};

struct CommandSpec
{
    QString name;        // empty for a program that is one command
    QStringList summary; // its lines in the program's usage
    QString text;        // the usage from "Usage:" up to the options
    QList<OptionSpec> options;
    int optionColumn = 0; // where the options' help starts in the usage
    QString epilogue;     // the usage after the options
    int minFiles = 1;     // positional arguments it needs
    int maxFiles = 1;     // and takes at most
    int (*run)(const ParsedCommand& arguments, CommandIO& io) = nullptr;

    // The usage as --help prints it (machineCores for coresMark), or as a
    // manual page shows it (machineCores < 0: the clause left out).
    QString usage(int machineCores) const;
    // Null when the command has no such option (name with its dashes).
    const OptionSpec* option(const QString& name) const;
};

// A command line read against one command's options.
struct ParsedCommand
{
    enum Outcome {
        Parsed,        // options and files are read
        HelpRequested, // "--help" or "-h" came before any fault
        UnknownOption, // fault is the token as given
        MissingValue,  // fault is the option, which ends the line
    };
    Outcome outcome = Parsed;
    QString fault;
    const CommandSpec* command = nullptr;
    QStringList files; // the positional arguments, in order
    // The options given, in order: name with its dashes, value (empty for a flag).
    QList<QPair<QString, QString>> given;

    bool has(const QString& name) const;
    // The value given last for name (empty when not given).
    QString value(const QString& name) const;
    QString file() const { return files.value(0); }
};

// Reads arguments (without the program's and the command's name): long
// options "--name VALUE" or "--name=VALUE", "-h" the one short one, "--"
// ends the options; everything else is positional. The first help request
// or fault, in order, decides the outcome.
ParsedCommand parseCommandLine(const CommandSpec& command, const QStringList& arguments);

// Null for an unknown name.
const CommandSpec* findCommand(const QList<CommandSpec>& table, const QString& name);

// The commands' lines of a program's usage: "  NAME FILE" in a column of
// 16, the summary beside it (below it when the name is longer).
QString commandList(const QList<CommandSpec>& table);

} // namespace Vermalia
