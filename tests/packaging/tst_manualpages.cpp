// The manual pages and the shell completions that the build makes from the
// command tables: each page shows exactly what the program's --help prints,
// and the bash completion offers each command's options.

#include "api/CommandDocs.h"
#include "tools/cli/Cli.h"
#include "tools/search/SearchCommand.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace Vermalia;

// Runs the two command line programs and compares what they print with the manual pages and
// completion scripts under VERMALIA_GENERATED_DOCS. Qt Test calls each slot ending in _data first,
// then the slot of the same name once for every row it filled. Most rows come from the command
// tables linked into the test, so a command added there is tested without a change here. The bash
// tests load the generated script into a real shell and are skipped where bash is not found.
class TestManualPages : public QObject
{
    Q_OBJECT

private slots:
    void pageShowsTheHelp_data();
    void pageShowsTheHelp();
    void pageNamesVersionAndHelp_data();
    void pageNamesVersionAndHelp();
    void bashCompletesTheOptions_data();
    void bashCompletesTheOptions();
    void bashCompletesTheCommands();
};

namespace {

QString generated(const QString& name)
{
    return QStringLiteral(VERMALIA_GENERATED_DOCS "/") + name;
}

QString readFile(const QString& path)
{
    QFile file(path);
    // A file that can't be opened reads as empty text, which the tests' checks on the page then
    // refuse.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QString executable(const QString& program)
{
    // Every name other than vermalia-cli selects the search program, so a new program needs its
    // own case here.
    return program == QLatin1String("vermalia-cli") ? QStringLiteral(VERMALIA_CLI_EXECUTABLE)
                                                    : QStringLiteral(VERMALIA_SEARCH_EXECUTABLE);
}

// What the program prints on standard output for arguments.
QString output(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(executable(program), arguments);
    // This also returns false when the program could not start; the text returned then matches no
    // page and doesn't begin with "Usage: ".
    if (!process.waitForFinished(60000))
        return QStringLiteral("(did not finish)");
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The literal block that follows the line heading on the page, its roff
// escapes undone.
QString literalAfter(const QString& page, const QString& heading)
{
    const QStringList lines = page.split(QLatin1Char('\n'));
    // The heading must be a whole line of the page, so ".SS evaluate" doesn't match a longer
    // heading that begins the same way.
    int i = lines.indexOf(heading);
    if (i < 0 || i + 1 >= lines.size() || lines.at(i + 1) != QLatin1String(".nf"))
        return QStringLiteral("(no literal block after \"%1\")").arg(heading);
    QString text;
    for (i += 2; i < lines.size() && lines.at(i) != QLatin1String(".fi"); ++i)
        text += fromRoffLine(lines.at(i)) + QLatin1Char('\n');
    return text;
}

// The page leaves out the core count of the machine it was made on.
QString withoutCores(QString help)
{
    // For example, "threads, here 16" becomes "threads".
    return help.remove(QRegularExpression(QStringLiteral(", here \\d+")));
}

} // namespace

void TestManualPages::pageShowsTheHelp_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("heading");
    QTest::newRow("vermalia-cli --help is the description")
        << QStringLiteral("vermalia-cli") << QStringList{QStringLiteral("--help")} << QStringLiteral(".SH DESCRIPTION");
    for (const CommandSpec& command : Cli::commands()) {
        // The command evaluate gives the arguments "evaluate --help" and the heading ".SS
        // evaluate".
        QTest::newRow(qPrintable(QStringLiteral("vermalia-cli %1 --help is its section").arg(command.name)))
            << QStringLiteral("vermalia-cli") << QStringList{command.name, QStringLiteral("--help")}
            << QStringLiteral(".SS ") + command.name;
    }
    QTest::newRow("vermalia-search --help is the description")
        << QStringLiteral("vermalia-search") << QStringList{QStringLiteral("--help")} << QStringLiteral(".SH DESCRIPTION");
}

void TestManualPages::pageShowsTheHelp()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, heading);
    const QString page = readFile(generated(program + QStringLiteral(".1")));
    QVERIFY2(!page.isEmpty(), "the build wrote the page");
    const QString help = output(program, arguments);
    QVERIFY(help.startsWith(QLatin1String("Usage: ")));
    // Only the program's side is stripped, so a core count left on the page fails the comparison.
    QCOMPARE(literalAfter(page, heading), withoutCores(help));
}

void TestManualPages::pageNamesVersionAndHelp_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("vermalia-cli") << QStringLiteral("vermalia-cli");
    QTest::newRow("vermalia-search") << QStringLiteral("vermalia-search");
}

void TestManualPages::pageNamesVersionAndHelp()
{
    QFETCH(QString, program);
    const QString page = readFile(generated(program + QStringLiteral(".1")));
    // For vermalia-cli the page must begin with ".TH VERMALIA-CLI 1 ".
    QVERIFY(page.startsWith(QStringLiteral(".TH %1 1 ").arg(program.toUpper())));
    QVERIFY(page.contains(QStringLiteral("\"Vermalia " VERMALIA_VERSION "\"")));
    // The newlines at both ends make this match a whole line; roff writes a literal hyphen as a
    // backslash and a hyphen.
    QVERIFY(page.contains(QLatin1String("\n.B \\-\\-version\n")));
    QVERIFY(page.contains(QLatin1String("\n.B \\-\\-help, \\-h\n")));
    // What the build wrote is what the program writes now.
    QCOMPARE(page, output(program, {QStringLiteral("--manual")}));
    QCOMPARE(readFile(generated(program + QStringLiteral(".bash"))), output(program, {QStringLiteral("--completion"), QStringLiteral("bash")}));
    QCOMPARE(readFile(generated(QLatin1Char('_') + program)), output(program, {QStringLiteral("--completion"), QStringLiteral("zsh")}));
}

namespace {

// The words bash offers for the command line words, the last one being
// completed, with the program's completion loaded.
QStringList bashOffers(const QString& program, const QStringList& words)
{
    // After the shift only the command line words remain, and COMP_CWORD is the index of the last:
    // the words "vermalia-cli evaluate --mod" give 2. The function called is the program's name
    // with an underscore in front and its hyphens made underscores, as in _vermalia_cli.
    QString script = QStringLiteral("source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(( $# - 1 )); %1; "
                                    "printf '%s\\n' \"${COMPREPLY[@]}\"")
                         .arg(QLatin1Char('_') + QString(program).replace(QLatin1Char('-'), QLatin1Char('_')));
    QProcess process;
    // The argument after the script becomes $0, so the extra "bash" is what makes the completion
    // file $1. Passing the words as arguments spares quoting them and keeps an empty word.
    process.start(QStringLiteral("bash"), QStringList{QStringLiteral("-c"), script, QStringLiteral("bash"),
                                                      generated(program + QStringLiteral(".bash"))} + words);
    if (!process.waitForFinished(60000))
        return {QStringLiteral("(did not finish)")};
    // With no offers printf still prints one newline; skipping empty parts turns that into an
    // empty list.
    QStringList offers = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Sorted so that the order of the offers doesn't matter; the expected lists must be sorted
    // too.
    offers.sort();
    return offers;
}

} // namespace

void TestManualPages::bashCompletesTheOptions_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("expected");
    for (const CommandSpec& command : Cli::commands()) {
        QStringList options{QStringLiteral("--help")};
        for (const OptionSpec& option : command.options)
            options.append(option.name);
        options.sort();
        // The file name before "--" checks that options are still offered after a plain argument.
        QTest::newRow(qPrintable(QStringLiteral("vermalia-cli %1 offers its options").arg(command.name)))
            << QStringLiteral("vermalia-cli")
            << QStringList{QStringLiteral("vermalia-cli"), command.name, QStringLiteral("3A.dat"), QStringLiteral("--")}
            << options;
    }
    QStringList searchOptions{QStringLiteral("--help"), QStringLiteral("--version")};
    for (const OptionSpec& option : SearchCommand::command().options)
        searchOptions.append(option.name);
    searchOptions.sort();
    QTest::newRow("vermalia-search offers its options")
        << QStringLiteral("vermalia-search") << QStringList{QStringLiteral("vermalia-search"), QStringLiteral("--")}
        << searchOptions;
    QTest::newRow("vermalia-cli evaluate offers the options that start so")
        << QStringLiteral("vermalia-cli")
        << QStringList{QStringLiteral("vermalia-cli"), QStringLiteral("evaluate"), QStringLiteral("--mod")}
        << QStringList{QStringLiteral("--model"), QStringLiteral("--model-file")};
    // The empty last word is a cursor after a space, where the value of --threads would be typed.
    QTest::newRow("vermalia-cli offers nothing for a number")
        << QStringLiteral("vermalia-cli")
        << QStringList{QStringLiteral("vermalia-cli"), QStringLiteral("evaluate"), QStringLiteral("--threads"), QString()}
        << QStringList();
}

void TestManualPages::bashCompletesTheOptions()
{
    QFETCH(QString, program);
    QFETCH(QStringList, words);
    QFETCH(QStringList, expected);
    if (QStandardPaths::findExecutable(QStringLiteral("bash")).isEmpty())
        QSKIP("bash is not installed");
    QCOMPARE(bashOffers(program, words), expected);
}

void TestManualPages::bashCompletesTheCommands()
{
    if (QStandardPaths::findExecutable(QStringLiteral("bash")).isEmpty())
        QSKIP("bash is not installed");
    // With nothing typed yet, the two general options are expected beside the command names.
    QStringList expected{QStringLiteral("--help"), QStringLiteral("--version")};
    for (const CommandSpec& command : Cli::commands())
        expected.append(command.name);
    expected.sort();
    QCOMPARE(bashOffers(QStringLiteral("vermalia-cli"), {QStringLiteral("vermalia-cli"), QString()}), expected);
}

// The tests run without a display, on a QCoreApplication.
QTEST_GUILESS_MAIN(TestManualPages)
#include "tst_manualpages.moc"
