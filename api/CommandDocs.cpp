/*
 * Turns a program's command table into a roff manual page, a bash completion script or a zsh one,
 * each built up as one string. The helpers at the top do the quoting that each target needs:
 * roffLine and literal for the page, singleQuoted and zshArguments for zsh. The bash and zsh
 * writers both leave to isPathValue the choice between completing file names for an option's value
 * and offering none. writeDocumentation picks the text from the exact argument list. Its overload
 * for main() first turns away ordinary command lines cheaply, and only then has the table built.
 */
#include "api/CommandDocs.h"

#include <QSet>
#include <QTextStream>

namespace Vermalia {

namespace {

// One line of text for roff: backslashes and hyphens escaped (so that the
// page shows plain minus signs one can copy), and a line that starts like a
// request kept as text.
QString roffLine(const QString& text)
{
    QString line;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            line += QLatin1String("\\e");
        else if (c == QLatin1Char('-'))
            line += QLatin1String("\\-");
        else
            line += c;
    }
    // This test runs after the loop, so the backslash of the added mark is not escaped in its
    // turn: the text ".x-y" becomes "\&.x\-y".
    if (line.startsWith(QLatin1Char('.')) || line.startsWith(QLatin1Char('\'')))
        line.prepend(QLatin1String("\\&"));
    return line;
}

// Text shown as it is, line for line.
QString literal(const QString& text)
{
    // Between .nf and .fi roff does not fill lines, so the columns of a usage text stay as they
    // are.
    QString block = QStringLiteral(".nf\n");
    QStringList lines = text.split(QLatin1Char('\n'));
    // A text that ends in a newline splits into one empty string too many: "a\nb\n" gives "a", "b"
    // and "". Only that last one is dropped, and empty lines further up stay.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString& line : lines)
        block += roffLine(line) + QLatin1Char('\n');
    return block + QStringLiteral(".fi\n");
}

// The options of every command, each once (by name), in table order.
QList<OptionSpec> allOptions(const ProgramDocs& program)
{
    QList<OptionSpec> options;
    QSet<QString> seen;
    for (const CommandSpec& command : program.commands) {
        for (const OptionSpec& option : command.options) {
            // The first command that has the name decides the whole entry, including whether it
            // takes a value and whether that value is a path.
            if (!seen.contains(option.name)) {
                seen.insert(option.name);
                options.append(option);
            }
        }
    }
    return options;
}

// A value that names a file or a folder, which the shells then complete.
bool isPathValue(const OptionSpec& option)
{
    const QString& value = option.valueName;
    // The short words are compared whole, because a search for "F" would also match a value name
    // such as "FORMAT".
    return value.contains(QLatin1String("FILE")) || value.contains(QLatin1String("DIR")) || value == QLatin1String("F")
        || value == QLatin1String("OUT") || value == QLatin1String("JSON");
}

QString optionNames(const CommandSpec& command)
{
    QStringList names;
    for (const OptionSpec& option : command.options)
        names.append(option.name);
    // The table need not list --help, since parseCommandLine answers it before it looks at the
    // options.
    names.append(QStringLiteral("--help"));
    return names.join(QLatin1Char(' '));
}

// Text inside single quotes of a shell.
QString singleQuoted(QString text)
{
    // A single-quoted shell string cannot contain its own quote, so each one closes the string,
    // adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QLatin1String("'\\''")) + QLatin1Char('\'');
}

// Builds the _arguments call for one command. A flag becomes "--name[help]" and an option with a
// value "--name[help]:VALUE:action", where the action is _files for a path and empty otherwise, so
// that zsh shows the value's name but completes nothing.
QString zshArguments(const CommandSpec& command)
{
    QStringList specs;
    for (const OptionSpec& option : command.options) {
        QString help = option.help.simplified();
        // A closing bracket inside the help would end the description early, so brackets become
        // parentheses.
        help.replace(QLatin1Char('['), QLatin1Char('(')).replace(QLatin1Char(']'), QLatin1Char(')'));
        // The script may run on another machine than the one that wrote it, so the core count
        // clause goes. simplified() leaves the mark intact, as its spaces are single ones.
        help.remove(coresMark);
        QString spec = option.name + QLatin1Char('[') + help + QLatin1Char(']');
        if (option.takesValue())
            spec += QLatin1Char(':') + option.valueName + QLatin1Char(':') + (isPathValue(option) ? QStringLiteral("_files") : QString());
        specs.append(singleQuoted(spec));
    }
    // "(- *)" stops zsh from offering other options or files once --help is on the line.
    specs.append(singleQuoted(QStringLiteral("(- *)--help[show the usage and end]")));
    specs.append(singleQuoted(QStringLiteral("*:dataset:_files")));
    // With -S zsh offers no options after "--", which is also where parseCommandLine stops reading
    // them.
    return QStringLiteral("_arguments -S ") + specs.join(QLatin1Char(' '));
}

} // namespace

QString fromRoffLine(const QString& line)
{
    // A leading "\&" can only be the mark that roffLine added, because a backslash of the text
    // itself was written as "\e".
    QString text = line.startsWith(QLatin1String("\\&")) ? line.mid(2) : line;
    text.replace(QLatin1String("\\-"), QLatin1String("-"));
    text.replace(QLatin1String("\\e"), QLatin1String("\\"));
    return text;
}

QString manualPage(const ProgramDocs& program)
{
    QString page;
    page += QStringLiteral(".TH %1 1 \"\" \"Vermalia %2\" \"User Commands\"\n").arg(program.name.toUpper(), program.version);
    // Name, dash and title pass through roffLine together, so the separator comes out as "\-", the
    // form in which tools such as whatis expect a NAME line.
    page += QStringLiteral(".SH NAME\n") + roffLine(program.name + QStringLiteral(" - ") + program.title) + QLatin1Char('\n');
    page += QStringLiteral(".SH SYNOPSIS\n");
    // roff would fill the command lines into one paragraph, so .br goes before each one but the
    // first.
    for (int i = 0; i < program.synopsis.size(); ++i)
        page += (i > 0 ? QStringLiteral(".br\n") : QString()) + roffLine(program.synopsis.at(i)) + QLatin1Char('\n');
    page += QStringLiteral(".SH DESCRIPTION\n") + literal(program.usage);
    page += QStringLiteral(".SH OPTIONS\n"
                           ".TP\n"
                           ".B \\-\\-help, \\-h\n"
                           "print the usage and end; after a command, that command's usage.\n"
                           ".TP\n"
                           ".B \\-\\-version\n"
                           "print the program's name and version and end (the only argument).\n");
    bool commands = false;
    for (const CommandSpec& command : program.commands) {
        if (command.name.isEmpty())
            continue;
        // The heading waits for the first command with a name, so a program that is one nameless
        // command gets no empty COMMANDS section.
        if (!commands)
            page += QStringLiteral(".SH COMMANDS\n");
        commands = true;
        page += QStringLiteral(".SS ") + roffLine(command.name) + QLatin1Char('\n') + literal(command.usage(-1));
    }
    if (!program.seeAlso.isEmpty()) {
        QStringList pages;
        // Splits "vermalia(1)" at the parenthesis into ".BR vermalia (1)", a bold name and a plain
        // section. Each entry must therefore carry its section. The comma that joins the entries
        // ends up in the plain part.
        for (const QString& other : program.seeAlso)
            pages.append(QStringLiteral(".BR ") + roffLine(other.section(QLatin1Char('('), 0, 0)) + QStringLiteral(" (")
                         + other.section(QLatin1Char('('), 1));
        page += QStringLiteral(".SH SEE ALSO\n") + pages.join(QStringLiteral(",\n")) + QLatin1Char('\n');
    }
    return page;
}

QString bashCompletion(const ProgramDocs& program)
{
    // For example, vermalia-cli gives the function _vermalia_cli.
    const QString function = QLatin1Char('_') + QString(program.name).replace(QLatin1Char('-'), QLatin1Char('_'));
    QStringList commandNames;
    for (const CommandSpec& command : program.commands) {
        if (!command.name.isEmpty())
            commandNames.append(command.name);
    }
    QStringList pathOptions;
    QStringList otherValued;
    // The script looks at the previous word without regard to the command, so one list over all
    // commands serves it.
    for (const OptionSpec& option : allOptions(program)) {
        if (option.takesValue())
            (isPathValue(option) ? pathOptions : otherValued).append(option.name);
    }
    QString text = QStringLiteral("# bash completion for %1, made from its command table.\n"
                                  "%2()\n"
                                  "{\n"
                                  "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} options\n")
                       .arg(program.name, function);
    if (!commandNames.isEmpty()) {
        // Word 1 is the command's name, so until it is complete only names and the two program
        // options are offered. Afterwards the case on word 1 sets the options of that command.
        text += QStringLiteral("    if [[ $COMP_CWORD -eq 1 ]]; then\n"
                               "        COMPREPLY=($(compgen -W \"%1 --help --version\" -- \"$cur\"))\n"
                               "        return\n"
                               "    fi\n"
                               "    case ${COMP_WORDS[1]} in\n")
                    .arg(commandNames.join(QLatin1Char(' ')));
        for (const CommandSpec& command : program.commands)
            text += QStringLiteral("        %1) options=\"%2\" ;;\n").arg(command.name, optionNames(command));
        // After an unknown command there is nothing sensible to offer.
        text += QStringLiteral("        *) return ;;\n"
                               "    esac\n");
    } else if (!program.commands.isEmpty()) {
        text += QStringLiteral("    options=\"%1 --version\"\n").arg(optionNames(program.commands.first()));
    }
    text += QStringLiteral("    case $prev in\n");
    if (!pathOptions.isEmpty())
        text += QStringLiteral("        %1) COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n").arg(pathOptions.join(QLatin1Char('|')));
    // Returning with no candidates keeps the file names offered further down from appearing where,
    // say, a number is expected.
    if (!otherValued.isEmpty())
        text += QStringLiteral("        %1) return ;;\n").arg(otherValued.join(QLatin1Char('|')));
    // What remains is not an option's value: a word that starts with a dash completes from the
    // chosen options, any other as a file name.
    text += QStringLiteral("    esac\n"
                           "    if [[ $cur == -* ]]; then\n"
                           "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
                           "    else\n"
                           "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
                           "    fi\n"
                           "}\n"
                           "complete -o filenames -F %1 %2\n")
                .arg(function, program.name);
    return text;
}

QString zshCompletion(const ProgramDocs& program)
{
    const QString function = QLatin1Char('_') + program.name;
    // The #compdef line has to come first, because zsh's compinit reads only a file's first line
    // to learn which program it completes.
    QString text = QStringLiteral("#compdef %1\n"
                                  "# zsh completion for %1, made from its command table.\n"
                                  "%2() {\n")
                       .arg(program.name, function);
    QStringList entries;
    for (const CommandSpec& command : program.commands) {
        // _describe splits an entry at its first unescaped colon into name and description, so
        // colons within the summary are escaped.
        if (!command.name.isEmpty())
            entries.append(singleQuoted(command.name + QLatin1Char(':')
                                        + command.summary.join(QLatin1Char(' ')).replace(QLatin1Char(':'), QLatin1String("\\:"))));
    }
    if (entries.isEmpty()) {
        if (!program.commands.isEmpty())
            text += QStringLiteral("  ") + zshArguments(program.commands.first()) + QLatin1Char('\n');
    } else {
        // zsh counts words from 1, the program itself, so the command is word 2. Shifting the
        // words and lowering CURRENT by one then makes the command word 1, and _arguments sees its
        // line as if the command were a program of its own.
        text += QStringLiteral("  local -a commands\n"
                               "  commands=(\n    %1\n  )\n"
                               "  if (( CURRENT == 2 )); then\n"
                               "    _describe -t commands command commands\n"
                               "    return\n"
                               "  fi\n"
                               "  shift words\n"
                               "  (( CURRENT-- ))\n"
                               "  case $words[1] in\n")
                    .arg(entries.join(QStringLiteral("\n    ")));
        for (const CommandSpec& command : program.commands)
            text += QStringLiteral("    %1) %2 ;;\n").arg(command.name, zshArguments(command));
        text += QStringLiteral("  esac\n");
    }
    // zsh loads the file as the body of the completion function. The first call thus only defines
    // the function, and this last line makes it complete at once.
    text += QStringLiteral("}\n%1 \"$@\"\n").arg(function);
    return text;
}

bool writeDocumentation(const QStringList& arguments, const ProgramDocs& program, QTextStream& out, int* status)
{
    QString text;
    // The lists are compared whole, so "--manual" followed by anything else is not taken. In that
    // case neither out nor *status is touched.
    if (arguments == QStringList{QStringLiteral("--manual")})
        text = manualPage(program);
    else if (arguments == QStringList{QStringLiteral("--completion"), QStringLiteral("bash")})
        text = bashCompletion(program);
    else if (arguments == QStringList{QStringLiteral("--completion"), QStringLiteral("zsh")})
        text = zshCompletion(program);
    else
        return false;
    out << text;
    // The stream buffers its text, so its status tells about the writing only after a flush.
    out.flush();
    *status = out.status() == QTextStream::Ok ? 0 : 1;
    return true;
}

bool writeDocumentation(int argc, char* argv[], ProgramDocs (*program)(), int* status)
{
    // The accepted forms have one or two arguments after the program's name. This also makes sure
    // that first() below has an element.
    if (argc < 2 || argc > 3)
        return false;
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (arguments.first() != QLatin1String("--manual") && arguments.first() != QLatin1String("--completion"))
        return false;
    QTextStream out(stdout);
    // Set before anything is written, so the text does not depend on the locale of the machine
    // that makes it.
    out.setCodec("UTF-8");
    return writeDocumentation(arguments, program(), out, status);
}

} // namespace Vermalia
