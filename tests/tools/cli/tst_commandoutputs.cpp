// What the commands print, through the writers of each format: a name with
// a tab, a line break, a quote, a comma, a backslash or non-ASCII letters
// comes back unchanged from evaluate's TSV and JSON, the report's CSV and
// compare's table and JSON, and keeps compare's Markdown row one row and
// each line of info one line; and every command prints for the bundled
// datasets what it printed before the writers were shared (the files under
// data/outputs, written then; seconds left out).

#include "api/OneLine.h"
#include "api/OutputFormats.h"
#include "tests/tools/cli/CliFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

using namespace Vermalia;
using namespace Vermalia::test;

namespace {

// Turns text into an SQL string literal: each single quote inside is doubled first, then the outer
// pair goes on, since the other order would double the outer pair too. The name a'b becomes
// 'a''b'. Backslashes and line breaks pass through as they are. The last data row, with its single
// quote, depends on the doubling.
QString sqlText(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Replaces the running time, which differs from run to run, by a fixed text. In JSON
// "seconds":1.25e-3 becomes "seconds":0; in text output a whole line such as seconds: 1.25 becomes
// seconds: -. Everything else stays as printed.
QString withoutSeconds(QString text)
{
    text.replace(QRegularExpression(QStringLiteral("\"seconds\":[0-9.e+-]+")), QStringLiteral("\"seconds\":0"));
    // MultilineOption lets ^ and $ match at each line of the output; without it they would match
    // only at the ends of the whole text.
    text.replace(QRegularExpression(QStringLiteral("^seconds: .*$"), QRegularExpression::MultilineOption),
                 QStringLiteral("seconds: -"));
    return text;
}

// Reads the file as UTF-8 without translating line ends, so a stray carriage return stays visible
// to the comparisons. A file that can't be opened gives an empty string, the same as an empty
// file, so callers have to check for that themselves.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The lines of text, each ended by a line feed.
QStringList lines(const QString& text)
{
    // Splitting "a\nb\n" gives "a", "b" and an empty last part, which is dropped below so that the
    // size is the number of lines. Only one such part goes: a blank line at the end still counts,
    // and empty text gives an empty list.
    QStringList result = text.split(QLatin1Char('\n'));
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    return result;
}

} // namespace

// Qt Test runs initTestCase first, then the test slots in the order declared, each once per row of
// the slot with its name and the _data suffix. The slots work on files with relative names in one
// shared directory, so each has to replace or remove what an earlier row left there.
class TestCommandOutputs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void namesComeBackFromEveryFormat_data();
    void namesComeBackFromEveryFormat();
    void infoKeepsEachNameOnItsLine_data();
    void infoKeepsEachNameOnItsLine();
    void bundledDatasetsPrintAsBefore_data();
    void bundledDatasetsPrintAsBefore();
};

void TestCommandOutputs::initTestCase()
{
    // The bundled datasets under the names the stored outputs show.
    for (const QString& name : {QStringLiteral("3B.dat"), QStringLiteral("3D.dat")}) {
        // QFile::copy refuses to overwrite, so a copy left by an earlier run has to go first.
        QFile::remove(name);
        QVERIFY2(QFile::copy(sourcePath(QStringLiteral("datasets/") + name), name), qPrintable(name));
        // QFile::copy takes over the permissions of the source; a read-only source would otherwise
        // leave a read-only copy here.
        QFile::setPermissions(name, QFile::ReadOwner | QFile::WriteOwner);
    }
}

void TestCommandOutputs::namesComeBackFromEveryFormat_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("tab") << QStringLiteral("Intact\tworm");
    QTest::newRow("line feed") << QStringLiteral("Intact\nworm");
    QTest::newRow("carriage return") << QStringLiteral("Intact\r\nworm");
    QTest::newRow("quote") << QStringLiteral("The \"intact\" worm");
    QTest::newRow("comma") << QStringLiteral("B-catenin RNAi, intact worm");
    // A backslash followed by the letter t, not a tab, and a backslash at the very end: a reader
    // must neither turn the first into a tab nor let the last swallow what follows the name.
    QTest::newRow("backslash") << QStringLiteral("Intact\\tworm\\");
    QTest::newRow("non-ASCII") << QStringLiteral("Planarie \u00e9t\u00e9 \u6e26\u866b \u03b2-Catenin");
    QTest::newRow("everything at once") << QStringLiteral("a\tb\nc\"d,e\\f'\u00fc");
}

void TestCommandOutputs::namesComeBackFromEveryFormat()
{
    QFETCH(QString, name);
    const QString dataset = QStringLiteral("names.dat");
    QVERIFY(CliFixture::build(dataset));
    // The WHERE clause finds the experiment only under its first name, so the dataset is built
    // afresh for each data row before the renaming.
    QVERIFY(CliFixture::damage(dataset, {QStringLiteral("UPDATE Experiment SET Name = %1 WHERE Name = 'Intact'")
                                             .arg(sqlText(name))}));
    // A second model whose file name holds a tab, a quote, a comma and a bar.
    const QString model = QStringLiteral("copy\t\"b\", c|d");
    const QString copy = model + QStringLiteral(".dat");
    // The copy from the previous data row has the same name and would make QFile::copy fail.
    // Copying after the renaming gives both models the experiment's new name.
    QFile::remove(copy);
    QVERIFY(QFile::copy(dataset, copy));

    // evaluate: one line per row, the name in the second cell.
    const CliOutcome text = runCli({QStringLiteral("evaluate"), dataset, QStringLiteral("--threads=2")});
    QCOMPARE(text.status, 0);
    // A line break printed raw inside a name would split its row and raise the count checked next.
    const QStringList rows = lines(text.out);
    QCOMPARE(rows.size(), 2 + 7 + 1); // error, header, 3 morphologies and 4 experiments, seconds
    // Rows 1 to 8 are the header and the seven terms; the error line at 0 and the seconds line at
    // 9 have a different shape and are left out.
    for (int k = 1; k < 9; ++k)
        QCOMPARE(Tsv::cells(rows.at(k)).size(), 8);
    // Row 5 is the first experiment, after error, header and three morphologies. The expected list
    // borrows the cells from the third on from the row itself, so only the kind and the name are
    // really compared.
    QCOMPARE(Tsv::cells(rows.at(5)), (QStringList{QStringLiteral("experiment"), name}
                                       + Tsv::cells(rows.at(5)).mid(2)));

    const CliOutcome json = runCli({QStringLiteral("evaluate"), dataset, QStringLiteral("--json"),
                                    QStringLiteral("--threads=2")});
    QCOMPARE(json.status, 0);
    // The whole document is one line, so a line feed in the name has to be escaped rather than
    // printed.
    QCOMPARE(json.out.count(QLatin1Char('\n')), 1);
    QJsonParseError parseError;
    const QJsonArray terms = QJsonDocument::fromJson(json.out.toUtf8(), &parseError).object()
                                 .value(QStringLiteral("terms")).toArray();
    QCOMPARE(parseError.error, QJsonParseError::NoError);
    QCOMPARE(terms.size(), 7);
    // The array has no header, so the first experiment follows the three morphologies at index 3.
    QCOMPARE(terms.at(3).toObject().value(QStringLiteral("kind")).toString(), QStringLiteral("experiment"));
    QCOMPARE(terms.at(3).toObject().value(QStringLiteral("name")).toString(), name);

    // report: terms.csv by RFC 4180.
    const CliOutcome report = runCli({QStringLiteral("report"), dataset, QStringLiteral("--out"),
                                      QStringLiteral("page"), QStringLiteral("--threads=2")});
    QCOMPARE(report.status, 0);
    QList<QStringList> records;
    // The file is parsed as CSV and not split into lines, because a quoted field may itself
    // contain line breaks.
    QVERIFY(readCsv(readText(QStringLiteral("page/terms.csv")), &records));
    QCOMPARE(records.size(), 1 + 7);
    for (const QStringList& record : records)
        QCOMPARE(record.size(), 10);
    // Record 0 is the header and 1 to 3 are the morphologies, which puts the renamed experiment at
    // 4.
    QCOMPARE(records.at(4).mid(0, 3), (QStringList{QStringLiteral("experiment"), QStringLiteral("0"), name}));
    // Removes the report so that no later row can read a terms.csv left by this one.
    QVERIFY(QDir(QStringLiteral("page")).removeRecursively());

    // compare: the experiment's row and the models' header, in TSV and JSON.
    const CliOutcome table = runCli({QStringLiteral("compare"), dataset, copy, QStringLiteral("--threads=2")});
    QCOMPARE(table.status, 0);
    const QStringList tableRows = lines(table.out);
    QCOMPARE(Tsv::cells(tableRows.at(0)),
             (QStringList{QStringLiteral("experiment"), QStringLiteral("names"), model}));
    // One cell for the experiment's name and one for each of the two models.
    QCOMPARE(Tsv::cells(tableRows.at(1)).size(), 3);
    QCOMPARE(Tsv::cells(tableRows.at(1)).first(), name);
    const CliOutcome compared =
        runCli({QStringLiteral("compare"), dataset, copy, QStringLiteral("--json"), QStringLiteral("--threads=2")});
    QCOMPARE(compared.status, 0);
    const QJsonObject object = QJsonDocument::fromJson(compared.out.toUtf8(), &parseError).object();
    QCOMPARE(parseError.error, QJsonParseError::NoError);
    QCOMPARE(object.value(QStringLiteral("experiments")).toArray().first().toObject().value(QStringLiteral("name")).toString(),
             name);
    QCOMPARE(object.value(QStringLiteral("models")).toArray().last().toObject().value(QStringLiteral("name")).toString(),
             model);

    // compare --markdown: the model's row has as many cells as the header.
    const CliOutcome markdown =
        runCli({QStringLiteral("compare"), dataset, copy, QStringLiteral("--markdown"), QStringLiteral("--threads=2")});
    QCOMPARE(markdown.status, 0);
    const QStringList markdownRows = lines(markdown.out);
    // Matches a bar with no backslash before it, that is, one that separates cells. The escaped
    // bar in c\|d isn't counted, while an unescaped one would give the model's row one bar more
    // than the header.
    const QRegularExpression bar(QStringLiteral("(?<!\\\\)\\|"));
    QCOMPARE(markdownRows.size(), 5);
    QCOMPARE(markdownRows.last().count(bar), markdownRows.first().count(bar));
    // Of the special characters in the file name only the bar is escaped; tab, quotes and comma
    // are expected as they are.
    QVERIFY(markdownRows.last().startsWith(QStringLiteral("| copy\t\"b\", c\\|d | ")));
}

void TestCommandOutputs::infoKeepsEachNameOnItsLine_data()
{
    // Rows are added to whichever test is being prepared, so calling the other data slot gives
    // this test the same names.
    namesComeBackFromEveryFormat_data();
}

// Compares the info output of two datasets that differ only in their names: the unchanged one
// supplies the expected number of lines, so no count is written down here.
void TestCommandOutputs::infoKeepsEachNameOnItsLine()
{
    QFETCH(QString, name);
    const QString plain = QStringLiteral("plain.dat");
    const QString named = QStringLiteral("named.dat");
    QVERIFY(CliFixture::build(plain));
    QVERIFY(CliFixture::build(named));
    // The search, an experiment, a morphology and a drug under the name.
    QVERIFY(CliFixture::damage(named, {QStringLiteral("UPDATE Search SET Name = %1").arg(sqlText(name)),
                                       QStringLiteral("UPDATE Experiment SET Name = %1 WHERE Name = 'Intact'")
                                           .arg(sqlText(name)),
                                       QStringLiteral("UPDATE Morphology SET Name = %1 WHERE Name = 'Head piece'")
                                           .arg(sqlText(name)),
                                       QStringLiteral("UPDATE Drug SET Name = %1").arg(sqlText(name))}));
    const CliOutcome before = runCli({QStringLiteral("info"), plain});
    const CliOutcome after = runCli({QStringLiteral("info"), named});
    QCOMPARE(after.status, 0);
    QCOMPARE(after.out.count(QLatin1Char('\n')), before.out.count(QLatin1Char('\n')));
    // Equal line feed counts would miss a carriage return left over from "\r\n", so it's checked
    // separately.
    QCOMPARE(after.out.count(QLatin1Char('\r')), 0);
    const QStringList rows = lines(after.out);
    // On a list of lines contains asks for a whole line equal to the text. The last check searches
    // the full output instead, since the quoted name there may be part of a longer line.
    QVERIFY(rows.contains(QStringLiteral("search: ") + oneLine(name)));
    QVERIFY(rows.contains(QStringLiteral("1. ") + oneLine(name) + QStringLiteral(" (Id 1)")));
    QVERIFY(after.out.contains(QStringLiteral("\"") + oneLine(name) + QStringLiteral("\" (Id 2)")));
}

void TestCommandOutputs::bundledDatasetsPrintAsBefore_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("stored"); // under data/outputs
    QTest::addColumn<QString>("written"); // the file the command writes, or empty for its output

    const QString threads = QStringLiteral("--threads=4");
    const QString b = QStringLiteral("3B.dat");
    const QString d = QStringLiteral("3D.dat");
    QTest::newRow("evaluate as text") << QStringList{QStringLiteral("evaluate"), b, threads}
                                      << QStringLiteral("evaluate.txt") << QString();
    QTest::newRow("evaluate as JSON") << QStringList{QStringLiteral("evaluate"), b, threads, QStringLiteral("--json")}
                                      << QStringLiteral("evaluate.json") << QString();
    QTest::newRow("evaluate as JSON with the validation experiments")
        << QStringList{QStringLiteral("evaluate"), b, threads, QStringLiteral("--json"), QStringLiteral("--validation")}
        << QStringLiteral("evaluate-validation.json") << QString();
    QTest::newRow("report's terms.csv")
        << QStringList{QStringLiteral("report"), b, threads, QStringLiteral("--out"), QStringLiteral("page")}
        << QStringLiteral("report-terms.csv") << QStringLiteral("page/terms.csv");
    QTest::newRow("compare as text") << QStringList{QStringLiteral("compare"), b, d, threads}
                                     << QStringLiteral("compare.txt") << QString();
    QTest::newRow("compare as JSON") << QStringList{QStringLiteral("compare"), b, d, threads, QStringLiteral("--json")}
                                     << QStringLiteral("compare.json") << QString();
    QTest::newRow("compare as Markdown")
        << QStringList{QStringLiteral("compare"), b, d, threads, QStringLiteral("--markdown")}
        << QStringLiteral("compare.md") << QString();
    QTest::newRow("sensitivity as text") << QStringList{QStringLiteral("sensitivity"), b, threads}
                                         << QStringLiteral("sensitivity.txt") << QString();
    QTest::newRow("sensitivity as JSON") << QStringList{QStringLiteral("sensitivity"), b, threads, QStringLiteral("--json")}
                                         << QStringLiteral("sensitivity.json") << QString();
    // Shared by the next two rows, so that text and JSON are printed for the same run settings.
    const QStringList robustness{QStringLiteral("robustness"), d, threads, QStringLiteral("--draws=3"),
                                 QStringLiteral("--weakest=2"), QStringLiteral("--sigma=0.2")};
    QTest::newRow("robustness as text") << robustness << QStringLiteral("robustness.txt") << QString();
    QTest::newRow("robustness as JSON") << robustness + QStringList{QStringLiteral("--json")}
                                        << QStringLiteral("robustness.json") << QString();
}

void TestCommandOutputs::bundledDatasetsPrintAsBefore()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, stored);
    QFETCH(QString, written);
    const CliOutcome outcome = runCli(arguments);
    // Shows the command's error output when it fails, which the bare status wouldn't explain.
    QVERIFY2(outcome.status == 0, qPrintable(outcome.err));
    const QString output = written.isEmpty() ? outcome.out : readText(written);
    const QString before = readText(sourcePath(QStringLiteral("tests/tools/cli/data/outputs/") + stored));
    // A stored file that is missing or can't be read comes back empty; this reports it as such
    // instead of as a difference in output.
    QVERIFY(!before.isEmpty());
    // Only the fresh output goes through withoutSeconds, so a stored file must already contain
    // "seconds":0 or seconds: - in place of the time. Anyone who replaces one has to make the same
    // substitution.
    QCOMPARE(withoutSeconds(output), before);
}

QTEST_MAIN(TestCommandOutputs)
#include "tst_commandoutputs.moc"
