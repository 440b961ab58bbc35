// The TSV, CSV and JSON writers: every name comes back unchanged through a
// reader of its format (TSV by its backslash escapes, CSV by RFC 4180, JSON
// by QJsonDocument), a row stays one line where the format needs it, and
// each kind of value is written as its format writes it; a Markdown cell
// keeps its row. The random names'
// seed is printed; VERMALIA_TEST_SEED=N replays a run.

#include "api/OutputFormats.h"
#include "tests/support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <cmath>
#include <limits>
#include <random>

using namespace Vermalia;

// Lets a QVariant hold an OutputValue, which addColumn and QFETCH need for the value column below.
// The macro specialises a Qt template and so has to stand outside any namespace.
Q_DECLARE_METATYPE(Vermalia::OutputValue)

namespace {

// One cell of each kind the writers know: word, name, number, whole number and flag. Only the name
// varies between calls. The distance is 0.1 + 0.2, which as a double is not 0.3 and needs 17
// digits to show it.
OutputRow sampleRow(const QString& name)
{
    OutputRow row;
    row.set(QStringLiteral("kind"), OutputValue::word(QStringLiteral("experiment")))
        .set(QStringLiteral("name"), OutputValue::name(name))
        .set(QStringLiteral("distance"), OutputValue::number(0.1 + 0.2))
        .set(QStringLiteral("steps"), OutputValue::whole(503))
        .set(QStringLiteral("reproduced"), OutputValue::flag(true));
    return row;
}

// Each pair is the column's title and then the key under which the row holds the value. The fourth
// pair has two different texts, "steps run" and "steps", so mixing up title and key makes a check
// fail.
const OutputColumns& sampleColumns()
{
    static const OutputColumns columns{{QStringLiteral("kind"), QStringLiteral("kind")},
                                       {QStringLiteral("name"), QStringLiteral("name")},
                                       {QStringLiteral("distance"), QStringLiteral("distance")},
                                       {QStringLiteral("steps run"), QStringLiteral("steps")},
                                       {QStringLiteral("reproduced"), QStringLiteral("reproduced")}};
    return columns;
}

} // namespace

// Qt Test calls each private slot as a test and runs one that has a matching _data slot once per
// data row. The round-trip tests share checkRoundTrip; the others compare exact text.
class TestOutputFormats : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void namesRoundTrip_data();
    void namesRoundTrip();
    void randomNamesRoundTrip();
    void valuesAsEachFormatWritesThem_data();
    void valuesAsEachFormatWritesThem();
    void plainCellsAreWrittenAsTheyAre();
    void tsvUnescapesEveryBackslash_data();
    void tsvUnescapesEveryBackslash();
    void markdownCellsStayInTheirRow_data();
    void markdownCellsStayInTheirRow();

private:
    // Declared outside the slots section, so Qt Test does not run it as a test of its own.
    void checkRoundTrip(const QString& name);
    // Set once in initTestCase, before randomNamesRoundTrip builds its generator from it.
    quint64 seed = 0;
};

void TestOutputFormats::initTestCase()
{
    bool ok = false;
    seed = qEnvironmentVariable("VERMALIA_TEST_SEED").toULongLong(&ok);
    // An unset variable reads as an empty string, which fails to parse just as other text that is
    // no number does; both cases draw a fresh seed.
    if (!ok)
        seed = std::random_device{}();
    qInfo("seed %llu (replay with VERMALIA_TEST_SEED=%llu)", (unsigned long long)seed, (unsigned long long)seed);
}

// Writes one name in all three formats and reads it back. A failing check macro returns from this
// function only, so a caller that loops has to ask QTest::currentTestFailed() before it goes on.
void TestOutputFormats::checkRoundTrip(const QString& name)
{
    const OutputRow row = sampleRow(name);

    // TSV: one line, five cells, the name back by the escapes.
    const QString tsv = Tsv::row(row, sampleColumns());
    QVERIFY(tsv.endsWith(QLatin1Char('\n')));
    // Together with the check above, this shows that the only line feed is the one that ends the
    // row, so a line feed in the name was escaped.
    QCOMPARE(tsv.count(QLatin1Char('\n')), 1);
    QCOMPARE(tsv.count(QLatin1Char('\r')), 0);
    // Five columns need four separators; a raw tab in the name would make the count five or more.
    QCOMPARE(tsv.count(QLatin1Char('\t')), 4);
    const QStringList cells = Tsv::cells(tsv);
    QCOMPARE(cells.size(), 5);
    QCOMPARE(cells.at(1), name);
    QCOMPARE(cells.at(0), QStringLiteral("experiment"));

    // CSV: the header and the row as two records, the name back by RFC 4180.
    QList<QStringList> records;
    // Header and row are parsed as one text: a quoted line break in the name adds a physical line
    // but must not add a record.
    QVERIFY(test::readCsv(Csv::header(sampleColumns()) + Csv::row(row, sampleColumns()), &records));
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(0), (QStringList{QStringLiteral("kind"), QStringLiteral("name"), QStringLiteral("distance"),
                                         QStringLiteral("steps run"), QStringLiteral("reproduced")}));
    QCOMPARE(records.at(1).size(), 5);
    QCOMPARE(records.at(1).at(1), name);
    // The cell after the name and distance still sits at index 3, so a comma or quote in the name
    // has not shifted the later cells.
    QCOMPARE(records.at(1).at(3), QStringLiteral("503"));

    // JSON: one line, the name back through QJsonDocument.
    const QString json = Json::line(Json::object(row, sampleColumns()));
    QCOMPARE(json.count(QLatin1Char('\n')), 1);
    QVERIFY(json.endsWith(QLatin1Char('\n')));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(document.object().value(QStringLiteral("name")).toString(), name);
    // The JSON object is keyed by the column's title, "steps run", and not by the row's key,
    // "steps".
    QCOMPARE(document.object().value(QStringLiteral("steps run")).toInt(), 503);
}

void TestOutputFormats::namesRoundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral("Head fragment");
    // A null QString, which Qt compares as equal to an empty one, so the name may come back as
    // either.
    QTest::newRow("empty") << QString();
    QTest::newRow("tab") << QStringLiteral("head\tfragment");
    QTest::newRow("line feed") << QStringLiteral("head\nfragment");
    QTest::newRow("carriage return and line feed") << QStringLiteral("head\r\nfragment");
    // A writer that left this break raw would end the row twice.
    QTest::newRow("line break at the end") << QStringLiteral("head fragment\n");
    QTest::newRow("quote") << QStringLiteral("the \"head\" fragment");
    QTest::newRow("quote alone") << QStringLiteral("\"");
    QTest::newRow("comma") << QStringLiteral("B-catenin RNAi, intact worm");
    QTest::newRow("backslash") << QStringLiteral("C:\\worms\\head");
    // The text is a backslash followed by the letter t. Unless the writer doubles the backslash,
    // the TSV reader turns the pair into a tab.
    QTest::newRow("backslash before t") << QStringLiteral("\\t is not a tab");
    // Left single, this backslash would stand directly before the separator that follows the cell.
    QTest::newRow("backslash at the end") << QStringLiteral("head\\");
    QTest::newRow("non-ASCII") << QStringLiteral("Planarie \u00e9t\u00e9 \u6e26\u866b \u03b2-Catenin");
    // Four UTF-8 bytes for one character, which a QString holds as two code units, a surrogate
    // pair that must stay together.
    QTest::newRow("outside the basic plane") << QString::fromUtf8("worm \xf0\x9f\xaa\xb1");
    QTest::newRow("spaces at both ends") << QStringLiteral("  head  ");
    QTest::newRow("every special at once") << QStringLiteral("a\tb\nc\rd\"e,f\\g\u00fc");
}

void TestOutputFormats::namesRoundTrip()
{
    QFETCH(QString, name);
    checkRoundTrip(name);
}

void TestOutputFormats::randomNamesRoundTrip()
{
    // The C++ standard fixes this engine's sequence, so a seed gives the same names again. The
    // remainders below keep that true, where the standard distributions may differ between
    // libraries.
    std::mt19937_64 random(seed);
    // Mostly separators, quotes, escapes and line breaks, so that even short names often put two
    // of them side by side.
    const QString alphabet = QStringLiteral("ab ,;\"'\\\t\n\r|\u00e9\u2028\u6e26");
    for (int k = 0; k < 200; ++k) {
        // Lengths run from 0 to 11, so empty names occur too.
        const int length = int(random() % 12);
        QString name;
        for (int i = 0; i < length; ++i)
            name += alphabet.at(int(random() % unsigned(alphabet.size())));
        checkRoundTrip(name);
        // Stops at the first bad name, so the message gives its number and later names do not bury
        // the failure.
        if (QTest::currentTestFailed()) {
            qInfo("name %d of seed %llu failed", k, (unsigned long long)seed);
            return;
        }
    }
}

void TestOutputFormats::valuesAsEachFormatWritesThem_data()
{
    QTest::addColumn<OutputValue>("value");
    QTest::addColumn<QString>("tsv");
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QString>("json"); // the value in a one-key object; empty: no key

    QTest::newRow("number in 17 digits") << OutputValue::number(0.1 + 0.2) << QStringLiteral("0.30000000000000004")
                                         << QStringLiteral("0.30000000000000004")
                                         << QStringLiteral("0.30000000000000004");
    // The digit count shapes the TSV and CSV text only; JSON still carries the full value.
    QTest::newRow("number in 6 digits") << OutputValue::number(0.1 + 0.2, 6) << QStringLiteral("0.3")
                                        << QStringLiteral("0.3") << QStringLiteral("0.30000000000000004");
    // JSON gets the shortest digits that read back as the same double, here 16, where TSV and CSV
    // show 17.
    QTest::newRow("small number") << OutputValue::number(9.7926480724985776e-05)
                                  << QStringLiteral("9.7926480724985776e-05")
                                  << QStringLiteral("9.7926480724985776e-05")
                                  << QStringLiteral("9.792648072498578e-05");
    // JSON has no notation for infinity.
    QTest::newRow("infinite number is null in JSON")
        << OutputValue::number(std::numeric_limits<double>::infinity()) << QStringLiteral("inf")
        << QStringLiteral("inf") << QStringLiteral("null");
    QTest::newRow("whole number") << OutputValue::whole(-12) << QStringLiteral("-12") << QStringLiteral("-12")
                                  << QStringLiteral("-12");
    QTest::newRow("true flag") << OutputValue::flag(true) << QStringLiteral("yes") << QStringLiteral("1")
                               << QStringLiteral("true");
    QTest::newRow("false flag") << OutputValue::flag(false) << QStringLiteral("no") << QStringLiteral("0")
                                << QStringLiteral("false");
    QTest::newRow("word is quoted in CSV only when it must be")
        << OutputValue::word(QStringLiteral("3/12, baseline")) << QStringLiteral("3/12, baseline")
        << QStringLiteral("\"3/12, baseline\"") << QStringLiteral("\"3/12, baseline\"");
    QTest::newRow("name is always quoted in CSV") << OutputValue::name(QStringLiteral("Wild type"))
                                                  << QStringLiteral("Wild type") << QStringLiteral("\"Wild type\"")
                                                  << QStringLiteral("\"Wild type\"");
    // A default-constructed value. Its empty json text tells the test to expect an object without
    // the key.
    QTest::newRow("missing is empty and has no key") << OutputValue() << QString() << QString() << QString();
}

void TestOutputFormats::valuesAsEachFormatWritesThem()
{
    QFETCH(OutputValue, value);
    QFETCH(QString, tsv);
    QFETCH(QString, csv);
    QFETCH(QString, json);
    QCOMPARE(Tsv::line({value}), tsv + QLatin1Char('\n'));
    QCOMPARE(Csv::line({value}), csv + QLatin1Char('\n'));
    OutputRow row;
    row.set(QStringLiteral("v"), value);
    // For the whole number -12 this gives {"v":-12} and a line feed; for a missing value it gives
    // {} and a line feed.
    const QString expected = json.isEmpty() ? QStringLiteral("{}\n") : QStringLiteral("{\"v\":%1}\n").arg(json);
    QCOMPARE(Json::line(Json::object(row, columnsOf({QStringLiteral("v")}))), expected);
}

void TestOutputFormats::plainCellsAreWrittenAsTheyAre()
{
    // Cells without a special character: the rows every command wrote before
    // names were escaped, unchanged.
    const OutputRow row = sampleRow(QStringLiteral("Wild type"));
    QCOMPARE(Tsv::header(sampleColumns()), QStringLiteral("kind\tname\tdistance\tsteps run\treproduced\n"));
    QCOMPARE(Tsv::row(row, sampleColumns()), QStringLiteral("experiment\tWild type\t0.30000000000000004\t503\tyes\n"));
    QCOMPARE(Csv::header(sampleColumns()), QStringLiteral("kind,name,distance,steps run,reproduced\n"));
    // The name is quoted although it holds no special character, while the header's titles above
    // stay bare.
    QCOMPARE(Csv::row(row, sampleColumns()), QStringLiteral("experiment,\"Wild type\",0.30000000000000004,503,1\n"));
}

void TestOutputFormats::tsvUnescapesEveryBackslash_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("text");
    QTest::newRow("tab") << QStringLiteral("a\\tb") << QStringLiteral("a\tb");
    QTest::newRow("line feed") << QStringLiteral("a\\nb") << QStringLiteral("a\nb");
    QTest::newRow("carriage return") << QStringLiteral("a\\rb") << QStringLiteral("a\rb");
    QTest::newRow("backslash") << QStringLiteral("a\\\\b") << QStringLiteral("a\\b");
    // The backslash is dropped before a character that has no escape of its own.
    QTest::newRow("any other character stands for itself") << QStringLiteral("a\\xb") << QStringLiteral("axb");
    // Nothing follows this backslash, so it is kept as text.
    QTest::newRow("backslash at the end stays") << QStringLiteral("a\\") << QStringLiteral("a\\");
}

void TestOutputFormats::tsvUnescapesEveryBackslash()
{
    QFETCH(QString, cell);
    QFETCH(QString, text);
    QCOMPARE(Tsv::unescaped(cell), text);
}

void TestOutputFormats::markdownCellsStayInTheirRow_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cell");
    QTest::newRow("plain") << QStringLiteral("3B") << QStringLiteral("3B");
    QTest::newRow("bar") << QStringLiteral("a|b") << QStringLiteral("a\\|b");
    // The backslash is doubled and the bar gets one of its own. Escaping just the bar would give
    // a\\|b, where the two backslashes pair up and the bar ends the cell.
    QTest::newRow("backslash before a bar") << QStringLiteral("a\\|b") << QStringLiteral("a\\\\\\|b");
    QTest::newRow("line feed") << QStringLiteral("a\nb") << QStringLiteral("a<br>b");
    // The pair counts as one line break, so one <br> is expected and not two.
    QTest::newRow("carriage return and line feed") << QStringLiteral("a\r\nb") << QStringLiteral("a<br>b");
    QTest::newRow("non-ASCII") << QStringLiteral("\u00e9t\u00e9") << QStringLiteral("\u00e9t\u00e9");
}

void TestOutputFormats::markdownCellsStayInTheirRow()
{
    QFETCH(QString, text);
    QFETCH(QString, cell);
    QCOMPARE(Markdown::cell(text), cell);
}

// Runs under a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestOutputFormats)
#include "tst_outputformats.moc"
