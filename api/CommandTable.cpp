/*
 * Formats usage texts from a command's option table and reads command lines against the same
 * table, so the help and the parser agree on names and values. parseCommandLine goes through the
 * arguments once and stops at the first help request or fault. Commands and options are handed out
 * as pointers into the caller's table, which must outlive them.
 */
#include "api/CommandTable.h"

#include <algorithm>

namespace Vermalia {

const QString coresMark = QStringLiteral(", here {cores}");

QString OptionSpec::head() const
{
    return takesValue() ? name + QLatin1Char(' ') + valueName : name;
}

QString CommandSpec::usage(int machineCores) const
{
    QString result = text;
    // "  --name VALUE" then the help at optionColumn, at least two spaces
    // after the head; further help lines start at optionColumn.
    const QString indent(optionColumn, QLatin1Char(' '));
    for (const OptionSpec& option : options) {
        const QString head = QStringLiteral("  ") + option.head();
        // With optionColumn 20, "  --threads N" (13 characters) is padded to 20. A head of 25
        // characters gets a width of 27, which pushes its first help line to the right.
        const int width = std::max(optionColumn, int(head.size()) + 2);
        const QStringList lines = option.help.split(QLatin1Char('\n'));
        result += head.leftJustified(width) + lines.first() + QLatin1Char('\n');
        for (int i = 1; i < lines.size(); ++i)
            result += indent + lines.at(i) + QLatin1Char('\n');
    }
    result += epilogue;
    // Done last, on the whole text, so the mark works in the text, the options' help and the
    // epilogue alike.
    result.replace(coresMark, machineCores < 0 ? QString() : QStringLiteral(", here %1").arg(machineCores));
    return result;
}

const OptionSpec* CommandSpec::option(const QString& optionName) const
{
    for (const OptionSpec& candidate : options) {
        if (candidate.name == optionName)
            return &candidate;
    }
    return nullptr;
}

bool ParsedCommand::has(const QString& name) const
{
    for (const auto& entry : given) {
        if (entry.first == name)
            return true;
    }
    return false;
}

QString ParsedCommand::value(const QString& name) const
{
    // Searched from the end, so a repeated option's last value wins.
    for (int i = given.size() - 1; i >= 0; --i) {
        if (given.at(i).first == name)
            return given.at(i).second;
    }
    return QString();
}

// The number of files is not checked against minFiles and maxFiles here. The result keeps a
// pointer to command.
ParsedCommand parseCommandLine(const CommandSpec& command, const QStringList& arguments)
{
    ParsedCommand parsed;
    parsed.command = &command;
    auto refuse = [&](ParsedCommand::Outcome outcome, const QString& fault) {
        parsed.outcome = outcome;
        parsed.fault = fault;
        return parsed;
    };
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--")) {
            parsed.files += arguments.mid(i + 1);
            break;
        }
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return refuse(ParsedCommand::HelpRequested, QString());
        // A lone "-" counts as a file.
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            parsed.files.append(argument);
            continue;
        }
        // Only the first equals sign separates: "--name=a=b" gives the value "a=b", and "--name="
        // an empty one.
        const int equals = argument.indexOf(QLatin1Char('='));
        const QString name = equals > 0 ? argument.left(equals) : argument;
        const OptionSpec* option = name.startsWith(QLatin1String("--")) ? command.option(name) : nullptr;
        // A flag written with a value, "--flag=1", is refused like an unknown option, as is a
        // short option such as "-x".
        if (!option || (!option->takesValue() && equals > 0))
            return refuse(ParsedCommand::UnknownOption, argument);
        if (!option->takesValue()) {
            parsed.given.append({name, QString()});
        } else if (equals > 0) {
            parsed.given.append({name, argument.mid(equals + 1)});
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken whatever it looks like, even "--help", and the increment
            // keeps it from being read again.
            parsed.given.append({name, arguments.at(++i)});
        } else {
            return refuse(ParsedCommand::MissingValue, name);
        }
    }
    return parsed;
}

const CommandSpec* findCommand(const QList<CommandSpec>& table, const QString& name)
{
    for (const CommandSpec& command : table) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

QString commandList(const QList<CommandSpec>& table)
{
    QString text;
    // 18 is the indent of 2 plus the name column of 16, so further summary lines stand below the
    // first.
    const QString continuation = QLatin1Char('\n') + QString(18, QLatin1Char(' '));
    for (const CommandSpec& command : table) {
        const QString head = command.name + QStringLiteral(" FILE");
        // "info FILE" (9 characters) is padded to 16. From 16 characters on no space would be
        // left, so the summary starts on the next line.
        text += QStringLiteral("  ") + head.leftJustified(16) + (head.size() < 16 ? QString() : continuation)
            + command.summary.join(continuation) + QLatin1Char('\n');
    }
    return text;
}

} // namespace Vermalia
