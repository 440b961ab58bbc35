// The command table's parser and usage text, shared by vermalia-cli and
// vermalia-search.

#include "api/CommandTable.h"

#include <QtTest>

using namespace Vermalia;

// Feeds a small made-up option table to the command line parser and to the usage printer, and
// compares both results with literal expectations. sample() builds the table afresh for each
// check, so the tests share no state. The two _data methods fill rows that Qt Test hands, one at a
// time, to the method of the same name without the suffix, while lastValueCounts() tries the
// lookup calls on a parsed result. The metatype declaration lets an Outcome be stored in a data
// column, so it has to come before the first such use.
Q_DECLARE_METATYPE(ParsedCommand::Outcome)

class TestCommandTable : public QObject
{
    Q_OBJECT

private slots:
    void parses_data();
    void parses();
    void lastValueCounts();
    void usageLaysOutTheOptions_data();
    void usageLaysOutTheOptions();
};

namespace {

// The four options cover different layouts: a text of two lines, a flag, a name too long for the
// text column, and a text with the mark for the number of cores. The empty second field is what
// makes --json a flag, and the parser rows rely on that.
CommandSpec sample()
{
    CommandSpec spec;
    spec.name = QStringLiteral("sample");
    spec.text = QStringLiteral("Usage: sample FILE\n\n");
    // Texts start after 14 characters where the name leaves room: two spaces, the nine characters
    // of "--out DIR" and three more spaces.
    spec.optionColumn = 14;
    spec.options = {{QStringLiteral("--out"), QStringLiteral("DIR"), QStringLiteral("the folder\nmade when missing")},
                    {QStringLiteral("--json"), QString(), QStringLiteral("JSON instead")},
                    {QStringLiteral("--robustness"), QStringLiteral("N"), QStringLiteral("draws")},
                    {QStringLiteral("--threads"), QStringLiteral("N"),
                     QStringLiteral("threads (default: the cores") + coresMark + QStringLiteral(")")}};
    spec.epilogue = QStringLiteral("\nThe end.\n");
    return spec;
}

} // namespace

// Rows with a fault or a help request fill files and given too, but parses() compares these two
// columns only when the outcome is Parsed.
void TestCommandTable::parses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<ParsedCommand::Outcome>("outcome");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("given"); // name=value pairs, in order, joined by ";"
    using P = ParsedCommand;
    const QString f = QStringLiteral("a.dat");
    QTest::newRow("value after a space") << QStringList{f, QStringLiteral("--out"), QStringLiteral("d")} << P::Parsed
                                         << QString() << QStringList{f} << QStringLiteral("--out=d");
    QTest::newRow("value after an equals sign") << QStringList{QStringLiteral("--out=d=e"), f} << P::Parsed << QString()
                                                << QStringList{f} << QStringLiteral("--out=d=e");
    // An option that takes a value uses up the next argument whatever it looks like, so --json is
    // not recorded as a flag here.
    QTest::newRow("value that starts with dashes is a value")
        << QStringList{f, QStringLiteral("--out"), QStringLiteral("--json")} << P::Parsed << QString() << QStringList{f}
        << QStringLiteral("--out=--json");
    QTest::newRow("flag") << QStringList{QStringLiteral("--json"), f} << P::Parsed << QString() << QStringList{f}
                          << QStringLiteral("--json=");
    // The fault is the whole argument, not just the name before the equals sign.
    QTest::newRow("flag with a value is no option")
        << QStringList{f, QStringLiteral("--json=1")} << P::UnknownOption << QStringLiteral("--json=1") << QStringList{f}
        << QString();
    QTest::newRow("unknown long option") << QStringList{f, QStringLiteral("--fast")} << P::UnknownOption
                                         << QStringLiteral("--fast") << QStringList{f} << QString();
    QTest::newRow("single dash word is no option")
        << QStringList{f, QStringLiteral("-json")} << P::UnknownOption << QStringLiteral("-json") << QStringList{f}
        << QString();
    QTest::newRow("lone dash is a file") << QStringList{QStringLiteral("-")} << P::Parsed << QString()
                                         << QStringList{QStringLiteral("-")} << QString();
    // The double dash itself is dropped, and what follows it counts as files, even -h.
    QTest::newRow("double dash ends the options")
        << QStringList{QStringLiteral("--"), QStringLiteral("--json"), QStringLiteral("-h")} << P::Parsed << QString()
        << QStringList{QStringLiteral("--json"), QStringLiteral("-h")} << QString();
    // The first help request or fault decides the outcome, so swapping the two arguments, as the
    // next row does, changes the result.
    QTest::newRow("help first wins over a later fault")
        << QStringList{QStringLiteral("-h"), QStringLiteral("--fast")} << P::HelpRequested << QString() << QStringList()
        << QString();
    QTest::newRow("fault first wins over a later help")
        << QStringList{QStringLiteral("--fast"), QStringLiteral("--help")} << P::UnknownOption << QStringLiteral("--fast")
        << QStringList() << QString();
    QTest::newRow("value missing at the end") << QStringList{f, QStringLiteral("--out")} << P::MissingValue
                                              << QStringLiteral("--out") << QStringList{f} << QString();
}

void TestCommandTable::parses()
{
    QFETCH(QStringList, arguments);
    QFETCH(ParsedCommand::Outcome, outcome);
    QFETCH(QString, fault);
    QFETCH(QStringList, files);
    QFETCH(QString, given);
    const CommandSpec command = sample();
    const ParsedCommand parsed = parseCommandLine(command, arguments);
    QCOMPARE(parsed.outcome, outcome);
    QCOMPARE(parsed.fault, fault);
    if (outcome != ParsedCommand::Parsed)
        return;
    QCOMPARE(parsed.files, files);
    QStringList pairs;
    // A flag has an empty value and so appears as "--json=" in the joined text.
    for (const auto& entry : parsed.given)
        pairs.append(entry.first + QLatin1Char('=') + entry.second);
    QCOMPARE(pairs.join(QLatin1Char(';')), given);
}

// Gives --out in both spellings with a file between them: the later value b replaces a, and f is
// still found as the file.
void TestCommandTable::lastValueCounts()
{
    const CommandSpec command = sample();
    const ParsedCommand parsed =
        parseCommandLine(command, {QStringLiteral("--out=a"), QStringLiteral("f"), QStringLiteral("--out"), QStringLiteral("b")});
    QVERIFY(parsed.has(QStringLiteral("--out")));
    QVERIFY(!parsed.has(QStringLiteral("--json")));
    QCOMPARE(parsed.value(QStringLiteral("--out")), QStringLiteral("b"));
    QCOMPARE(parsed.file(), QStringLiteral("f"));
}

void TestCommandTable::usageLaysOutTheOptions_data()
{
    QTest::addColumn<int>("cores");
    QTest::addColumn<QString>("usage");
    // "--robustness N" ends at column 16, past the text column, and "--threads N" at 13, one short
    // of it. Both are followed by two spaces, the smallest gap, so their texts start at 18 and 15.
    const QString head = QStringLiteral("Usage: sample FILE\n\n"
                                        "  --out DIR   the folder\n"
                                        "              made when missing\n"
                                        "  --json      JSON instead\n"
                                        "  --robustness N  draws\n");
    QTest::newRow("help shows the machine's cores")
        << 12 << head + QStringLiteral("  --threads N  threads (default: the cores, here 12)\n\nThe end.\n");
    // With -1 the cores mark disappears from the text without leaving a gap or a comma.
    QTest::newRow("manual leaves the cores out")
        << -1 << head + QStringLiteral("  --threads N  threads (default: the cores)\n\nThe end.\n");
}

void TestCommandTable::usageLaysOutTheOptions()
{
    QFETCH(int, cores);
    QFETCH(QString, usage);
    QCOMPARE(sample().usage(cores), usage);
}

// The moc include below must follow the class, because the generated code needs its full
// definition.
QTEST_GUILESS_MAIN(TestCommandTable)
#include "tst_commandtable.moc"
