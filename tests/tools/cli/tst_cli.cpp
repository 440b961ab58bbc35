// The commands of vermalia-cli on small datasets built from the schema: their
// output, their failures, and that the dataset file is never written.

#include "model/DotLayout.h"
#include "model/ModelDot.h"
#include "model/ModelMathML.h"
#include "model/SimNetwork.h"
#include "records/Individual.h"
#include "sim/Evaluator.h"
#include "sim/SearchSimulator.h"
#include "tests/tools/cli/CliFixture.h"
#include "media/MovieEncoder.h"
#include "tools/cli/Cli.h"
#include "session/CliDataset.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace Vermalia;
using namespace Vermalia::test;

namespace {

// The output of evaluate without its last line (the elapsed time).
QString withoutSeconds(const QString& text)
{
    // SkipEmptyParts also drops the empty piece behind the final line feed, so last() is the last
    // printed line. The joined result therefore ends without a line feed.
    QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty() && lines.last().startsWith(QLatin1String("seconds: ")))
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

// The environment of a started vermalia-cli whose stderr a test compares:
// under the leak checker, its summary of used suppressions would land there.
QProcessEnvironment quietEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString lsan = environment.value(QStringLiteral("LSAN_OPTIONS"));
    // Sanitizer options are separated by colons, and insert() replaces the whole variable, so an
    // existing value is kept in front: "suppressions=x" becomes
    // "suppressions=x:print_suppressions=0".
    environment.insert(QStringLiteral("LSAN_OPTIONS"),
                       lsan.isEmpty() ? QStringLiteral("print_suppressions=0") : lsan + QStringLiteral(":print_suppressions=0"));
    return environment;
}

} // namespace

// Drives the commands mostly in-process through runCli() and starts the real executable where the
// environment, the exit code or a resource limit matters. Qt Test calls initTestCase() first and
// pairs each x() with the rows of x_data() by name. The tests share one dataset built at the
// start, and those that need damage or more rows work on a copy under another name, so that
// datasetHash stays valid for the tests that follow.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void help_data();
    void help();
    void failures_data();
    void failures();
    void infoShowsCountsAndExperiments();
    void checkAcceptsTheBuiltDataset();
    void evaluateIsTheEvaluatorsError();
    void evaluateJson();
    void evaluateIsBitIdenticalAcrossThreads();
    void evaluateGivenModel();
    void evaluateScoresValidationExperiments();
    void runWritesPhasesImagesAndCsv();
    void runSelectsExperimentByNameOrNumber();
    void runRecordsAMovie_data();
    void runRecordsAMovie();
    void runRefusesWhatCannotRun_data();
    void runRefusesWhatCannotRun();
    void damagedDatasetsNeverCrash_data();
    void damagedDatasetsNeverCrash();
    void foreignColumnNamesOpen();
    void simulatingCommandsWarnOrRefuse_data();
    void simulatingCommandsWarnOrRefuse();
    void runEndsWhenStepSumsPassTheLargestInt_data();
    void runEndsWhenStepSumsPassTheLargestInt();
    void damagedPagesAreRefused_data();
    void damagedPagesAreRefused();
    void progressOnlyWhenAsked();
    void formulaIsTheCopiedMathML();
    void graphIsTheDotText();
    void graphSvg();
    void executableRunsWithoutDisplay();
    void unwritableOutputFails_data();
    void fullDiskLeavesNoOutput_data();
    void fullDiskLeavesNoOutput();
    void unwritableOutputFails();
    void outOfMemoryIsOneSentence_data();
    void outOfMemoryIsOneSentence();
    void datasetIsNeverWritten();

private:
    // Absolute path of cli.dat in the working directory. Some tests pass the relative name
    // instead, because messages quote the file as it was given.
    QString dataset;
    // SHA-256 of the dataset right after it was built. It is compared after failing and succeeding
    // commands to show that the bytes stayed the same.
    QByteArray datasetHash;
};

// When a check fails in here, Qt Test runs none of the other tests, so they can rely on the
// dataset and on the three small files made below.
void TestCli::initTestCase()
{
    dataset = QDir::current().absoluteFilePath(QStringLiteral("cli.dat"));
    QVERIFY(CliFixture::build(dataset));
    // build() has closed its DB by now, so the hash covers the finished file.
    datasetHash = CliFixture::fileHash(dataset);
    // A readable file that is no SQLite database. It also serves as an output folder that cannot
    // be made, because a regular file already has the name.
    QFile text(QStringLiteral("notes.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("these are notes, not a dataset\n");
    text.close();
    // SQLite opens a file of zero bytes as a database without tables, so this one gets past
    // opening and must be refused for its missing tables.
    QFile empty(QStringLiteral("empty.dat"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    // Holds the same text as stillModelText() plus a line feed, so reading a model from a file has
    // to cope with the line end. evaluateGivenModel() compares both ways of passing the model.
    QFile model(QStringLiteral("model.txt"));
    QVERIFY(model.open(QIODevice::WriteOnly));
    model.write(stillModelText().toUtf8() + "\n");
}

// The expected texts come from Cli itself, so the wording of the help can change without touching
// the rows. What is tested is which text each command line selects.
void TestCli::help_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::newRow("program") << QStringList{QStringLiteral("--help")} << Cli::programUsage();
    for (const char* command : {"info", "check", "evaluate", "run", "formula", "graph"}) {
        const QString name = QString::fromLatin1(command);
        QTest::newRow(command) << QStringList{name, QStringLiteral("--help")} << Cli::commandUsage(name);
    }
    // missing.dat does not exist, so the expected status 0 shows that --help is answered before
    // the file is looked at.
    QTest::newRow("help before file and options")
        << QStringList{QStringLiteral("evaluate"), QStringLiteral("--help"), QStringLiteral("missing.dat")}
        << Cli::commandUsage(QStringLiteral("evaluate"));
}

void TestCli::help()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    const CliOutcome outcome = runCli(arguments);
    QCOMPARE(outcome.status, 0);
    QCOMPARE(outcome.out, expected);
    // Guards the comparison above, which would also hold if both texts were empty.
    QVERIFY(outcome.out.startsWith(QLatin1String("Usage: vermalia-cli")));
    QVERIFY(outcome.err.isEmpty());
}

// Each message is the text between the prefix "vermalia-cli: " and the final line feed, which
// failures() adds. The rows cover files that are no dataset, bad option values and outputs that
// would hit the dataset.
void TestCli::failures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // The relative name is used because the messages quote the path exactly as the command line
    // gave it.
    const QString file = QStringLiteral("cli.dat");
    QTest::newRow("missing file") << QStringList{QStringLiteral("info"), QStringLiteral("nowhere.dat")}
                                  << QStringLiteral("The file \"nowhere.dat\" does not exist.");
    QTest::newRow("folder") << QStringList{QStringLiteral("check"), QStringLiteral(".")}
                            << QStringLiteral("\".\" is a folder, not a dataset file.");
    // /dev/null exists and can be opened, so neither a test for existence nor one for a folder
    // would stop it.
    QTest::newRow("device, not a file") << QStringList{QStringLiteral("evaluate"), QStringLiteral("/dev/null")}
                                        << QStringLiteral("\"/dev/null\" is not a dataset file: it is not a regular file.");
    QTest::newRow("text file") << QStringList{QStringLiteral("evaluate"), QStringLiteral("notes.txt")}
                               << QStringLiteral("The file \"notes.txt\" is not a dataset: it cannot be read as an SQLite database.");
    QTest::newRow("empty database") << QStringList{QStringLiteral("check"), QStringLiteral("empty.dat")}
                                    << QStringLiteral("The file \"empty.dat\" is not a dataset: it has none of the dataset tables.");
    QTest::newRow("unknown experiment number")
        << QStringList{QStringLiteral("run"), file, QStringLiteral("--experiment"), QStringLiteral("9")}
        << QStringLiteral("The search has no experiment \"9\": give a number from 1 to 4 or a name that \"info\" lists.");
    // Gives the value in the "--option=value" form, where the row before passes it as a separate
    // argument. Numbers and names that match nothing share one message.
    QTest::newRow("unknown experiment name")
        << QStringList{QStringLiteral("run"), file, QStringLiteral("--experiment=Decapitated")}
        << QStringLiteral("The search has no experiment \"Decapitated\": give a number from 1 to 4 or a name that \"info\" lists.");
    QTest::newRow("unparsable model")
        << QStringList{QStringLiteral("evaluate"), file, QStringLiteral("--model"), QStringLiteral("(0 -1 0.5")}
        << QStringLiteral("The model text \"(0 -1 0.5\" cannot be read: it is not a complete \"(products*links)\" text.");
    // The line feed and the byte 1 must come out escaped, as \n and \x01, so that the message
    // stays on one line and sends no control character to a terminal.
    QTest::newRow("model text with control characters")
        << QStringList{QStringLiteral("evaluate"), file, QStringLiteral("--model"), QStringLiteral(",\n--1\x01")}
        << QStringLiteral("The model text \",\\n--1\\x01\" cannot be read: it is not a complete \"(products*links)\" text.");
    QTest::newRow("file name with a newline") << QStringList{QStringLiteral("info"), QStringLiteral("two\nlines.dat")}
                                              << QStringLiteral("The file \"two\\nlines.dat\" does not exist.");
    // The nan is in the first product, the one with id 0. This message counts products by their
    // place in the text, starting at 1.
    QTest::newRow("model text with nan")
        << QStringList{QStringLiteral("evaluate"), file, QStringLiteral("--model"),
                       QStringLiteral("(0 -1 nan 0 0|1 -2 0 0 0|2 -3 0 0 0|3 0 0 0 0*)")}
        << QStringLiteral("The model text \"(0 -1 nan 0 0|1 -2 0 0 0|2 -3 0 0 0|3 0 0 0 0*)\" cannot be read: "
                          "product 1's lim is \"nan\", which is not a finite number.");
    // Splitting "0 -1 1  0" at single spaces gives the five fields 0, -1, 1, empty and 0. The
    // count is right, so the error has to name the empty fourth field, deg.
    QTest::newRow("model text with a doubled space")
        << QStringList{QStringLiteral("evaluate"), file, QStringLiteral("--model"),
                       QStringLiteral("(0 -1 1  0|1 -2 0 0 0|2 -3 0 0 0|3 0 0 0 0*)")}
        << QStringLiteral("The model text \"(0 -1 1  0|1 -2 0 0 0|2 -3 0 0 0|3 0 0 0 0*)\" cannot be read: "
                          "product 1's deg is empty (two separators in a row).");
    // This text can be read, so it is refused a step later, when the model is checked. Here the
    // message names the missing product by its id: the text has product 0 but no 1.
    QTest::newRow("model breaking the invariants")
        << QStringList{QStringLiteral("evaluate"), file, QStringLiteral("--model"), QStringLiteral("(0 -1 1 1 0*)")}
        << QStringLiteral("The given model cannot be simulated: The model has no product 1.");
    QTest::newRow("missing model file")
        << QStringList{QStringLiteral("evaluate"), file, QStringLiteral("--model-file"), QStringLiteral("none.txt")}
        << QStringLiteral("The model file \"none.txt\" does not exist.");
    // model.txt exists and the inline text is well formed, so the clash of the two options is what
    // gets reported.
    QTest::newRow("both model options")
        << QStringList{QStringLiteral("evaluate"), file, QStringLiteral("--model"), QStringLiteral("(0 0 0 0 0*)"),
                       QStringLiteral("--model-file"), QStringLiteral("model.txt")}
        << QStringLiteral("Give either --model or --model-file, not both.");
    QTest::newRow("threads out of range")
        << QStringList{QStringLiteral("evaluate"), file, QStringLiteral("--threads"), QStringLiteral("0")}
        << QStringLiteral("--threads needs a whole number from 1 to 64, not \"0\".");
    QTest::newRow("max error not a number")
        << QStringList{QStringLiteral("evaluate"), file, QStringLiteral("--max-error"), QStringLiteral("lots")}
        << QStringLiteral("--max-error needs a number, not \"lots\".");
    QTest::newRow("unknown command") << QStringList{QStringLiteral("simulate"), file}
                                     << QStringLiteral("\"simulate\" is not a command; \"vermalia-cli --help\" lists the commands.");
    // --json is an option of evaluate, so this row shows that options are checked for each command
    // and not against one common list.
    QTest::newRow("unknown option") << QStringList{QStringLiteral("info"), file, QStringLiteral("--json")}
                                    << QStringLiteral("The info command has no option \"--json\"; see \"vermalia-cli info --help\".");
    // --svg comes last, so there is no argument left for it to take.
    QTest::newRow("option without value") << QStringList{QStringLiteral("graph"), file, QStringLiteral("--svg")}
                                          << QStringLiteral("The option --svg needs a value.");
    QTest::newRow("no file") << QStringList{QStringLiteral("formula")}
                             << QStringLiteral("The formula command needs a dataset FILE; see \"vermalia-cli formula --help\".");
    QTest::newRow("two files") << QStringList{QStringLiteral("info"), file, file}
                               << QStringLiteral("The info command takes one dataset FILE, but \"cli.dat\" follows it.");
    // Without this refusal the drawing would replace the dataset that it was made from.
    QTest::newRow("svg onto the dataset")
        << QStringList{QStringLiteral("graph"), file, QStringLiteral("--svg"), file}
        << QStringLiteral("\"cli.dat\" is the dataset file, which is never written.");
    QTest::newRow("movie of another format")
        << QStringList{QStringLiteral("run"), file, QStringLiteral("--out"), QStringLiteral("movie-out"), QStringLiteral("--movie"), QStringLiteral("run.avi")}
        << QStringLiteral("The movie file \"run.avi\" needs the suffix .webm, .mp4 or .gif.");
    QTest::newRow("movie every 0 steps")
        << QStringList{QStringLiteral("run"), file, QStringLiteral("--out"), QStringLiteral("movie-out"), QStringLiteral("--movie"), QStringLiteral("run.gif"),
                       QStringLiteral("--movie-every"), QStringLiteral("0")}
        << QStringLiteral("--movie-every needs a whole number of steps, 1 or more, not \"0\".");
    QTest::newRow("movie steps without movie")
        << QStringList{QStringLiteral("run"), file, QStringLiteral("--out"), QStringLiteral("movie-out"), QStringLiteral("--movie-every"), QStringLiteral("5")}
        << QStringLiteral("--movie-every needs --movie FILE.");
    // cli.dat has no movie suffix either, yet the message is about the dataset, so that check has
    // to come before the one for the format.
    QTest::newRow("movie onto the dataset")
        << QStringList{QStringLiteral("run"), file, QStringLiteral("--out"), QStringLiteral("movie-out"), QStringLiteral("--movie"), file}
        << QStringLiteral("\"cli.dat\" is the dataset file, which is never written.");
}

void TestCli::failures()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // Just the row that writes an SVG onto the dataset has four arguments and needs dot. The row
    // with a bare --svg has three and runs without Graphviz.
    if (arguments.contains(QStringLiteral("--svg")) && arguments.size() == 4
        && QStandardPaths::findExecutable(QStringLiteral("dot")).isEmpty())
        QSKIP("Graphviz dot is not installed");
    const CliOutcome outcome = runCli(arguments);
    QCOMPARE(outcome.status, 2);
    // Compares the whole of stderr, so an additional warning or a second line fails the test too.
    QCOMPARE(outcome.err, QStringLiteral("vermalia-cli: ") + message + QLatin1Char('\n'));
    QVERIFY(outcome.out.isEmpty());
    // A refused command must leave the dataset alone as well, above all in the rows that name it
    // as the output.
    QCOMPARE(CliFixture::fileHash(dataset), datasetHash);
}

// Looks for single lines and blocks of the output instead of comparing the whole, so lines can be
// added to info without breaking the test. The expected values are those that CliFixture::build()
// stores.
void TestCli::infoShowsCountsAndExperiments()
{
    const CliOutcome outcome = runCli({QStringLiteral("info"), dataset});
    QCOMPARE(outcome.status, 0);
    QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err));
    const QStringList lines = outcome.out.split(QLatin1Char('\n'));
    QVERIFY(lines.contains(QStringLiteral("search: Test search")));
    QVERIFY(lines.contains(QStringLiteral("  DimX=30 DimY=40 Dt=0.1 Dx=1 NumSims=1 NumMorphogens=3")));
    QVERIFY(lines.contains(QStringLiteral("  FrozenNumSteps=5 PreManNumSteps=40 PostManNumSteps=40 FinalGrowthNumSteps=10")));
    Model model;
    model.fromString(settlingModelText());
    // The expected line goes through Model::toString(), because the program may write numbers in
    // another form than the fixture's text does.
    QVERIFY(lines.contains(QStringLiteral("model: ") + model.toString()));
    // Product 4 only receives a link from a used product, so it is not used.
    QVERIFY(lines.contains(QStringLiteral("Prod: 4 (5)")));
    // The link from product 0 to the unused product 4 does not count, which leaves three of the
    // four.
    QVERIFY(lines.contains(QStringLiteral("Links: 3 (4)")));
    QVERIFY(lines.contains(QStringLiteral("Complex: 7 (10)")));
    QVERIFY(lines.contains(QStringLiteral("experiments: 4")));
    // Which product each treatment blocks; the model has no product 5.
    QVERIFY(lines.contains(QStringLiteral("  drug \"Octanol\": product 4")));
    QVERIFY(lines.contains(QStringLiteral("  RNAi \"B-catenin\": product 5 (not in the model)")));
    // The 2 in front is the place in the search and the one in brackets the stored Id. They agree
    // here because the fixture adds the experiments in the order in which they are stored.
    QVERIFY(outcome.out.contains(QStringLiteral("2. Cropped (Id 2)\n   manipulation: \"Head crop\"")));
    // The action comes first and its input is indented below it, so the tree reads from the result
    // back to the starting morphology.
    QVERIFY(outcome.out.contains(QStringLiteral("Crop, 4 area points\n        Morphology \"Wild type\" (Id 1)\n")));
    // A join has two inputs, listed in order: the piece that the manipulation starts from and the
    // one joined to it. The shift is the fixture's setVect(0, -120).
    QVERIFY(outcome.out.contains(QStringLiteral("Join, shifted by (0, -120), turned by 0\n"
                                                "        Morphology \"Head piece\" (Id 2)\n"
                                                "        Morphology \"Tail piece\" (Id 3)\n")));
    // The fixture sets the end time 3 and no start time, so the 0 is the start that the record has
    // by itself.
    QVERIFY(lines.contains(QStringLiteral("   drugs: \"Octanol\" from 0 to 3")));
    QVERIFY(lines.contains(QStringLiteral("   RNAi: \"B-catenin\"")));
    // This is the result set of the cropped experiment, whose expected outcome is the head piece
    // with frequency 1.
    QVERIFY(lines.contains(QStringLiteral("   result set 1 (Num=1, RegenPeriod=14): \"Head piece\" (Id 2) 1")));
}

void TestCli::checkAcceptsTheBuiltDataset()
{
    // The relative name is passed because the output repeats it in front of its verdict.
    const CliOutcome outcome = runCli({QStringLiteral("check"), QStringLiteral("cli.dat")});
    QCOMPARE(outcome.out, QStringLiteral("cli.dat: no problems found.\n"));
    QCOMPARE(outcome.status, 0);
}

// Computes the score a second time by calling Evaluator directly and expects the command to print
// the same numbers. Numbers are compared as text with 17 significant digits, which tell any two
// different finite doubles apart.
void TestCli::evaluateIsTheEvaluatorsError()
{
    const CliOutcome outcome = runCli({QStringLiteral("evaluate"), dataset, QStringLiteral("--threads"), QStringLiteral("1")});
    QCOMPARE(outcome.status, 0);
    QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err));

    // The window's computation on the same file.
    CliDataset opened;
    QString error;
    QVERIFY2(opened.open(dataset, &error), qPrintable(error));
    // The evaluator works on the search that belongs to opened, so opened is declared first and
    // outlives it.
    Evaluator evaluator(opened.search());
    QList<EvaluationTerm> terms;
    const double expected = evaluator.calcError(*opened.individual()->model(), 1000, &terms);
    QCOMPARE(evaluator.simulator()->itemsDone(), evaluator.termCount());
    // The do-nothing network's terms are the baseline column.
    Model nothing;
    QVERIFY(nothing.fromString(QStringLiteral("(0 -1 0 0 0|1 -2 0 0 0|2 -3 0 0 0|3 0 0 0 0*)")));
    QList<EvaluationTerm> baseline;
    evaluator.calcError(nothing, 1000, &baseline);
    // The loop below reads both lists with the same index, so they need the same length.
    QCOMPARE(baseline.size(), terms.size());

    const QStringList lines = outcome.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.first(), QStringLiteral("error: ") + QString::number(expected, 'g', 17));
    QCOMPARE(lines.at(1), QStringLiteral("kind\tname\tdistance\tlast step\tpenalty\tsteps\treproduced\tbaseline"));
    QCOMPARE(terms.size(), 7); // 3 morphologies, 4 experiments
    // One error line, one heading, seven terms and the time make ten lines.
    QCOMPARE(lines.size(), 2 + terms.size() + 1);
    for (int k = 0; k < terms.size(); ++k) {
        const EvaluationTerm& term = terms.at(k);
        // Rebuilds the tab-separated row from the term. A term counts as reproduced when distance
        // and penalty together are at most 0.1: 0.08 and 0.03 add up to 0.11 and give "no". The
        // last column is the same sum for the do-nothing network.
        const QString row = QStringList{term.isExperiment ? QStringLiteral("experiment") : QStringLiteral("morphology"),
                                        term.name, QString::number(term.distance, 'g', 17),
                                        QString::number(term.lastChange, 'g', 17),
                                        QString::number(term.penalty, 'g', 17), QString::number(term.steps),
                                        term.distance + term.penalty <= 0.1 ? QStringLiteral("yes") : QStringLiteral("no"),
                                        QString::number(baseline.at(k).distance + baseline.at(k).penalty, 'g', 17)}
                                .join(QLatin1Char('\t'));
        QCOMPARE(lines.at(2 + k), row);
    }
    // The time has to stay on the last line with this prefix, because withoutSeconds() removes it
    // from there before other tests compare outputs.
    QVERIFY(QRegularExpression(QStringLiteral("^seconds: \\d+\\.\\d{3}$")).match(lines.last()).hasMatch());
}

// Checks the JSON against the text output of a second run with the same arguments, which works
// because the scores do not depend on the run. The elapsed time does, so it is merely checked to
// be there and not negative.
void TestCli::evaluateJson()
{
    const CliOutcome text = runCli({QStringLiteral("evaluate"), dataset});
    const CliOutcome json = runCli({QStringLiteral("evaluate"), dataset, QStringLiteral("--json")});
    QCOMPARE(json.status, 0);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json.out.toUtf8(), &parseError);
    QCOMPARE(parseError.error, QJsonParseError::NoError);
    const QJsonObject object = document.object();
    QStringList keys = object.keys();
    keys.sort();
    // Comparing the whole sorted list also catches an added key, such as a "validation" entry that
    // nobody asked for.
    QCOMPARE(keys, (QStringList{QStringLiteral("error"), QStringLiteral("mode"), QStringLiteral("seconds"),
                                QStringLiteral("terms"), QStringLiteral("threads")}));
    QCOMPARE(object.value(QStringLiteral("mode")).toString(), QStringLiteral("exact"));
    QCOMPARE(object.value(QStringLiteral("threads")).toInt(), SearchSimulator::defaultThreadCount());
    // The number is parsed from the JSON and printed again with 17 digits. It matches the text's
    // first line if the JSON has kept the full precision.
    QCOMPARE(QStringLiteral("error: ") + QString::number(object.value(QStringLiteral("error")).toDouble(), 'g', 17),
             text.out.section(QLatin1Char('\n'), 0, 0));
    const QJsonArray terms = object.value(QStringLiteral("terms")).toArray();
    QCOMPARE(terms.size(), 7);
    const QJsonObject first = terms.first().toObject();
    QCOMPARE(first.value(QStringLiteral("kind")).toString(), QStringLiteral("morphology"));
    QCOMPARE(first.value(QStringLiteral("name")).toString(), QStringLiteral("Wild type"));
    QCOMPARE(terms.last().toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Treated"));
    // Each row says what the text's last two columns say.
    const QStringList rows = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2, terms.size());
    // The first two lines, error and heading, were skipped, so row k belongs to term k. Counted
    // from 0, column 6 is "reproduced" and column 7 the baseline.
    for (int k = 0; k < terms.size(); ++k) {
        const QJsonObject row = terms.at(k).toObject();
        const QStringList columns = rows.at(k).split(QLatin1Char('\t'));
        QCOMPARE(row.value(QStringLiteral("reproduced")).toBool(), columns.at(6) == QLatin1String("yes"));
        QCOMPARE(QString::number(row.value(QStringLiteral("baseline")).toDouble(), 'g', 17), columns.at(7));
    }
    QVERIFY(object.value(QStringLiteral("seconds")).toDouble() >= 0.0);

    // Fast mode says so, and its error is within 1e-9 of the exact one.
    const CliOutcome fast =
        runCli({QStringLiteral("evaluate"), dataset, QStringLiteral("--fast"), QStringLiteral("--threads=3"),
                QStringLiteral("--json")});
    QCOMPARE(fast.status, 0);
    const QJsonObject fastObject = QJsonDocument::fromJson(fast.out.toUtf8()).object();
    QCOMPARE(fastObject.value(QStringLiteral("mode")).toString(), QStringLiteral("fast"));
    QCOMPARE(fastObject.value(QStringLiteral("threads")).toInt(), 3);
    const double exactError = object.value(QStringLiteral("error")).toDouble();
    // The tolerance is relative: for an exact error of 2 the fast one may differ by 2e-9. An exact
    // error of 0 would leave no room at all.
    QVERIFY(std::fabs(fastObject.value(QStringLiteral("error")).toDouble() - exactError) <= 1e-9 * exactError);
}

// Adding doubles in another order can change the last digits, so equal output on one and on eight
// threads means that the sum does not follow the order in which the threads finish.
void TestCli::evaluateIsBitIdenticalAcrossThreads()
{
    const CliOutcome one = runCli({QStringLiteral("evaluate"), dataset, QStringLiteral("--threads=1")});
    const CliOutcome eight = runCli({QStringLiteral("evaluate"), dataset, QStringLiteral("--threads=8")});
    QCOMPARE(one.status, 0);
    QCOMPARE(eight.status, 0);
    QCOMPARE(withoutSeconds(eight.out), withoutSeconds(one.out));
    // Repeats the comparison with an error bound of 0. What the command prints under a bound must
    // not depend on how far other threads have got either.
    const CliOutcome bounded = runCli({QStringLiteral("evaluate"), dataset, QStringLiteral("--threads=8"),
                                       QStringLiteral("--max-error"), QStringLiteral("0")});
    const CliOutcome boundedOne = runCli({QStringLiteral("evaluate"), dataset, QStringLiteral("--threads=1"),
                                          QStringLiteral("--max-error"), QStringLiteral("0")});
    QCOMPARE(withoutSeconds(bounded.out), withoutSeconds(boundedOne.out));
}

// Search 2's experiments are scored beside search 1's, each with the
// do-nothing network's term, in the text and in the JSON object; search 1's
// rows stay as they were.
void TestCli::evaluateScoresValidationExperiments()
{
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("validation.dat"));
    // QFile::copy() does not overwrite, so a file left by an earlier run has to go first.
    QFile::remove(path);
    QVERIFY(QFile::copy(dataset, path));
    // The experiments are named as 4 and then 2, against the order of their Ids, so the rows below
    // can show that the order of the search is kept.
    QVERIFY(CliFixture::addValidationSearch(path, {4, 2}));
    // The same evaluation on the dataset without search 2 gives the lines that must stay
    // unchanged.
    const CliOutcome plain = runCli({QStringLiteral("evaluate"), dataset, QStringLiteral("--threads=2")});
    const CliOutcome outcome = runCli({QStringLiteral("evaluate"), path, QStringLiteral("--threads=2")});
    QCOMPARE(outcome.status, 0);
    QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err));

    CliDataset opened;
    QString error;
    QVERIFY2(opened.open(path, &error), qPrintable(error));
    // Search 2 is loaded from the connection of opened and scored by an evaluator of its own,
    // which gives the expected numbers without going through the command.
    Search validation(2, opened.db(), false);
    Evaluator evaluator(&validation);
    QList<EvaluationTerm> terms;
    const double expected = evaluator.calcError(*opened.individual()->model(), 1000, &terms);
    Model nothing;
    QVERIFY(nothing.fromString(Evaluator::doNothingModelText()));
    QList<EvaluationTerm> baseline;
    evaluator.calcError(nothing, 1000, &baseline);

    const QStringList before = withoutSeconds(plain.out).split(QLatin1Char('\n'));
    const QStringList lines = withoutSeconds(outcome.out).split(QLatin1Char('\n'));
    // Without its time line the plain output has nine lines: the error, the heading and seven
    // terms. They must open the new output exactly as they are.
    QCOMPARE(lines.mid(0, before.size()), before);
    QStringList expectedLines{QStringLiteral("validation error: ") + QString::number(expected, 'g', 17)};
    int reproduced = 0;
    int baselineReproduced = 0;
    for (int k = 0; k < terms.size(); ++k) {
        const EvaluationTerm& term = terms.at(k);
        // The evaluator may return terms for morphologies too, and the validation rows list
        // experiments alone.
        if (!term.isExperiment)
            continue;
        // Counted here for the summary line and for the JSON object, so that both are held against
        // the same two totals.
        reproduced += term.isReproduced() ? 1 : 0;
        baselineReproduced += baseline.at(k).isReproduced() ? 1 : 0;
        expectedLines << QStringList{QStringLiteral("validation"), term.name, QString::number(term.distance, 'g', 17),
                                     QString::number(term.lastChange, 'g', 17), QString::number(term.penalty, 'g', 17),
                                     QString::number(term.steps), term.isReproduced() ? QStringLiteral("yes") : QStringLiteral("no"),
                                     QString::number(baseline.at(k).value(), 'g', 17)}
                             .join(QLatin1Char('\t'));
    }
    // The validation error and one row for each of the two experiments.
    QCOMPARE(expectedLines.size(), 3);
    QVERIFY(expectedLines.at(1).contains(QLatin1String("\tTreated\t")));
    QCOMPARE(lines.mid(before.size(), 3), expectedLines);
    // After the nine plain lines come the three validation lines, then the summary of search 1 at
    // index 12 and the one of search 2 at index 13. Of the first summary just the beginning is
    // checked.
    QVERIFY(lines.at(before.size() + 3).startsWith(QLatin1String("reproduced: ")));
    QCOMPARE(lines.at(before.size() + 4), QStringLiteral("validation reproduced: %1 of 2, baseline %2 of 2")
                                              .arg(reproduced)
                                              .arg(baselineReproduced));

    // In JSON the validation scores have to be asked for, while the text output above showed them
    // without an option.
    const CliOutcome json = runCli({QStringLiteral("evaluate"), path, QStringLiteral("--threads=2"), QStringLiteral("--json"),
                                    QStringLiteral("--validation")});
    QCOMPARE(json.status, 0);
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
    // Without --validation the object is what it always was.
    const QJsonObject plainJson = QJsonDocument::fromJson(
        runCli({QStringLiteral("evaluate"), path, QStringLiteral("--threads=2"), QStringLiteral("--json")}).out.toUtf8()).object();
    QVERIFY(!plainJson.contains(QStringLiteral("validation")));
    for (const char* key : {"error", "mode", "seconds", "terms", "threads"})
        QVERIFY2(object.contains(QLatin1String(key)), key);
    const QJsonObject scored = object.value(QStringLiteral("validation")).toObject();
    // QCOMPARE on doubles accepts a tiny relative difference, so this is a little looser than the
    // comparison of the printed digits above.
    QCOMPARE(scored.value(QStringLiteral("error")).toDouble(), expected);
    QCOMPARE(scored.value(QStringLiteral("experiments")).toInt(), 2);
    QCOMPARE(scored.value(QStringLiteral("reproduced")).toInt(), reproduced);
    QCOMPARE(scored.value(QStringLiteral("baselineReproduced")).toInt(), baselineReproduced);
    const QJsonArray rows = scored.value(QStringLiteral("terms")).toArray();
    QCOMPARE(rows.size(), 2);
    // Experiment 4 comes before experiment 2, as addValidationSearch() was told.
    QCOMPARE(rows.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Treated"));
    QCOMPARE(rows.at(1).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Cropped"));
    QVERIFY(rows.at(1).toObject().contains(QStringLiteral("baseline")));
}

void TestCli::evaluateGivenModel()
{
    const CliOutcome inline_ = runCli({QStringLiteral("evaluate"), dataset, QStringLiteral("--model"), stillModelText()});
    const CliOutcome file = runCli({QStringLiteral("evaluate"), dataset, QStringLiteral("--model-file"), QStringLiteral("model.txt")});
    const CliOutcome own = runCli({QStringLiteral("evaluate"), dataset});
    QCOMPARE(inline_.status, 0);
    QCOMPARE(withoutSeconds(file.out), withoutSeconds(inline_.out));
    // If --model were ignored, the outputs compared above would still agree, since both runs would
    // score the stored model. This line rules that out.
    QVERIFY(withoutSeconds(own.out) != withoutSeconds(inline_.out));
    // A still model settles at once: every term ran exactly one step per phase.
    const QStringList rows = inline_.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2, 7);
    // Fields 0 to 5 run from the kind to the steps, so the text ends with last step, penalty and
    // steps. The first two must be 0, and the steps 2 or 1.
    for (const QString& row : rows)
        QVERIFY2(row.section(QLatin1Char('\t'), 0, 5).endsWith(QLatin1String("\t0\t0\t2"))
                     || row.section(QLatin1Char('\t'), 0, 5).endsWith(QLatin1String("\t0\t0\t1")),
                 qPrintable(row));
}

// Runs without --experiment, which takes the first one, and checks the three kinds of output: a
// status line for each phase, the enlarged images and the table of cells at the end.
void TestCli::runWritesPhasesImagesAndCsv()
{
    // Images left by an earlier run would otherwise satisfy the checks below.
    QDir(QStringLiteral("run-out")).removeRecursively();
    const CliOutcome outcome = runCli({QStringLiteral("run"), dataset, QStringLiteral("--out"), QStringLiteral("run-out/intact")});
    QCOMPARE(outcome.status, 0);
    QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err));
    const QStringList lines = outcome.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 5);
    const QStringList phases = {QStringLiteral("Frozen"), QStringLiteral("Pre Man"), QStringLiteral("Post Man"),
                                QStringLiteral("Final Growth"), QStringLiteral("End")};
    // A line such as "Pre Man - Dist=0.00 t=4.50 s=45 SPS=1234.56 cc=1.0e-03" matches. The first
    // group is the phase and the second the step count. The speed differs from run to run, so just
    // its form is checked.
    const QRegularExpression format(QStringLiteral("^(.+) - Dist=\\d+\\.\\d\\d t=\\d+\\.\\d\\d s=(\\d+) "
                                                   "SPS=[0-9.]{7,} cc=\\d\\.\\de[+-]\\d\\d$"));
    int lastSteps = 0;
    for (int k = 0; k < phases.size(); ++k) {
        const QRegularExpressionMatch match = format.match(lines.at(k));
        QVERIFY2(match.hasMatch(), qPrintable(lines.at(k)));
        QCOMPARE(match.captured(1), phases.at(k));
        const int steps = match.captured(2).toInt();
        // The step count runs on through the phases, so it may stay equal from one line to the
        // next but not fall.
        QVERIFY(steps >= lastSteps);
        lastSteps = steps;
    }
    // The sum of the four phase lengths in CliPhases, 95. It is an upper bound, because a phase
    // may end before its last step.
    QVERIFY(lastSteps <= 5 + 40 + 40 + 10);

    const QDir dir(QStringLiteral("run-out/intact"));
    // Four phases with two images each make eight files. The End line has no images; its state
    // goes into the CSV file.
    for (const QString& stem : {QStringLiteral("1-frozen"), QStringLiteral("2-pre-man"), QStringLiteral("3-post-man"),
                                QStringLiteral("4-final-growth")}) {
        for (const QString& kind : {QStringLiteral("-cells.png"), QStringLiteral("-concentrations.png")}) {
            const QImage image(dir.filePath(stem + kind));
            QVERIFY2(!image.isNull(), qPrintable(stem + kind));
            // The grid is 30 cells wide and 40 high, and each cell must become a square of whole
            // pixels. An image of 360 by 480 has the factor 12 in both directions, the smallest
            // that the width check below lets through.
            QCOMPARE(image.width() % 30, 0);
            QCOMPARE(image.width() / 30, image.height() / 40);
            QVERIFY(image.width() >= 360); // enlarged well beyond one pixel per cell
        }
    }
    QFile csv(dir.filePath(QStringLiteral("end-worm.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList rows = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The columns 0 to 3 are the used products. Product 4 of the stored model is not used and gets
    // no column.
    QCOMPARE(rows.first(), QStringLiteral("x,y,alive,0,1,2,3"));
    // The heading and one row for each of the 1200 cells, dead ones included.
    QCOMPARE(rows.size(), 1 + 30 * 40);
    QCOMPARE(rows.at(1).section(QLatin1Char(','), 0, 1), QStringLiteral("0,0"));
    // The second row is x=1, y=0, so x runs faster than y.
    QCOMPARE(rows.at(2).section(QLatin1Char(','), 0, 1), QStringLiteral("1,0"));
    int alive = 0;
    for (int k = 1; k < rows.size(); ++k) {
        // Seven columns have six commas between them.
        QCOMPARE(rows.at(k).count(QLatin1Char(',')), 6);
        alive += rows.at(k).section(QLatin1Char(','), 2, 2) == QLatin1String("1") ? 1 : 0;
    }
    QVERIFY(alive > 0);
}

// The suffix of the file picks the format, and the step intervals differ so that the bound on the
// number of frames is tried with several roundings.
void TestCli::runRecordsAMovie_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("every");
    QTest::newRow("GIF, every 10 steps") << QStringLiteral("cropped.gif") << 10;
    QTest::newRow("WebM, every 25 steps") << QStringLiteral("cropped.webm") << 25;
    QTest::newRow("MP4, every 7 steps") << QStringLiteral("cropped.mp4") << 7;
}

void TestCli::runRecordsAMovie()
{
    QFETCH(QString, file);
    QFETCH(int, every);
    MovieEncoder::Format format = MovieEncoder::Format::Gif;
    QString error;
    QVERIFY(MovieEncoder::formatOf(file, &format, &error));
    // What can be encoded depends on how the installed FFmpeg was built, so a missing encoder
    // skips the row instead of failing it.
    if (!MovieEncoder::canEncode(format))
        QSKIP("this FFmpeg lacks the encoder");
    const QString path = QDir::current().absoluteFilePath(file);
    // A movie left by an earlier run could otherwise be decoded in place of a new one.
    QFile::remove(path);
    const CliOutcome outcome = runCli({QStringLiteral("run"), dataset, QStringLiteral("--experiment"), QStringLiteral("Cropped"),
                                       QStringLiteral("--out"), QStringLiteral("movie-run"), QStringLiteral("--movie"), path,
                                       QStringLiteral("--movie-every"), QString::number(every)});
    QCOMPARE(outcome.status, 0);
    QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err));
    const QStringList lines = outcome.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QRegularExpressionMatch reported
        = QRegularExpression(QStringLiteral("^movie: (.+), (\\d+) frames, (\\d+)x(\\d+)$")).match(lines.last());
    // The report on the movie has to be the last line. Its path, frame count and size are taken
    // from here and then held against the decoded file.
    QVERIFY2(reported.hasMatch(), qPrintable(lines.last()));
    QCOMPARE(reported.captured(1), QDir::toNativeSeparators(path));
    // The upper limit checked below divides 95 steps by the interval, rounds up and adds one. It
    // allows 11 frames for an interval of 10, 5 for 25 and 15 for 7. A run that settles early has
    // fewer.
    const int frames = reported.captured(2).toInt();
    const QSize size(reported.captured(3).toInt(), reported.captured(4).toInt());
    // The phase lines come before it, as without a movie.
    QCOMPARE(lines.size() - 1, runCli({QStringLiteral("run"), dataset, QStringLiteral("--experiment"), QStringLiteral("Cropped"),
                                       QStringLiteral("--out"), QStringLiteral("movie-run")})
                                   .out.count(QLatin1Char('\n')));
    // A frame every `every` steps of at most 95 and one at End.
    QVERIFY2(frames >= 2 && frames <= (95 + every - 1) / every + 1, qPrintable(QString::number(frames)));
    QList<QImage> decoded;
    QVERIFY2(MovieEncoder::readFrames(path, &decoded, &error), qPrintable(error));
    // Decoding the file shows that the reported frames were really written and can be read back.
    QCOMPARE(decoded.size(), frames);
    // Two 30 x 40 images enlarged nine times side by side, the status below.
    QCOMPARE(size.width(), 2 * 270);
    // The grid alone takes 40 times 9, that is 360 pixels, so the rest of the height is the
    // status.
    QVERIFY(size.height() > 360);
    for (const QImage& frame : decoded)
        QCOMPARE(frame.size(), size);
    // A movie that repeated one picture throughout would pass the checks of count and size but not
    // this one.
    QVERIFY(decoded.first() != decoded.last());
}

// "Joined" was the third experiment added to the search, so its name and the number 3 must lead to
// the same run.
void TestCli::runSelectsExperimentByNameOrNumber()
{
    const CliOutcome byName = runCli({QStringLiteral("run"), dataset, QStringLiteral("--experiment"),
                                      QStringLiteral("Joined"), QStringLiteral("--out"), QStringLiteral("run-out/name")});
    const CliOutcome byNumber = runCli({QStringLiteral("run"), dataset, QStringLiteral("--experiment=3"),
                                        QStringLiteral("--out=run-out/number")});
    QCOMPARE(byName.status, 0);
    QCOMPARE(byNumber.status, 0);
    // The same phases to the step; only the measured speed differs.
    const QRegularExpression sps(QStringLiteral("SPS=[0-9.]+"));
    // replace() changes the string that it is called on, and the outcomes are const, so the speed
    // is cut out of copies.
    QCOMPARE(QString(byName.out).replace(sps, QString()), QString(byNumber.out).replace(sps, QString()));
    // The default experiment must give another output. Otherwise the equality above would also
    // hold if the option had no effect.
    const CliOutcome intact = runCli({QStringLiteral("run"), dataset, QStringLiteral("--out=run-out/first")});
    QVERIFY(QString(intact.out).replace(sps, QString()) != QString(byName.out).replace(sps, QString()));
}

// Each row has SQL statements that damage a copy of the dataset, further options for run, and the
// one sentence expected on stderr.
void TestCli::runRefusesWhatCannotRun_data()
{
    QTest::addColumn<QStringList>("damage");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    // Experiment 1 is the one that run takes by default, so the damage is met without an option.
    QTest::newRow("experiment without manipulation")
        << QStringList{QStringLiteral("UPDATE Experiment SET Manipulation = NULL WHERE Id = 1")} << QStringList()
        << QStringLiteral("The experiment \"Intact\" has no starting morphology.");
    QTest::newRow("negative step count")
        << QStringList{QStringLiteral("UPDATE SimParams SET PostManNumSteps = -1")} << QStringList()
        << QStringLiteral("The simulation parameters of search 1 have a negative step count.");
    // The text can be read but has no product 1. The message names Individual 1, where a model
    // from the command line is called the given model.
    QTest::newRow("model breaking the invariants")
        << QStringList{QStringLiteral("UPDATE Individual SET Model = '(0 -1 1 1 0*)'")} << QStringList()
        << QStringLiteral("Individual 1's model cannot be simulated: The model has no product 1.");
    // Just the list that ties experiments to the search is emptied. The experiments themselves
    // stay in their table.
    QTest::newRow("search without experiments")
        << QStringList{QStringLiteral("DELETE FROM SearchExperiment")} << QStringList()
        << QStringLiteral("Search 1 of the dataset has no experiment to run.");
    // The dataset is left undamaged here. notes.txt is a regular file, so no folder of that name
    // can be made.
    QTest::newRow("output folder is a file")
        << QStringList() << QStringList{QStringLiteral("--out"), QStringLiteral("notes.txt")}
        << QStringLiteral("The folder \"notes.txt\" cannot be made.");
}

void TestCli::runRefusesWhatCannotRun()
{
    QFETCH(QStringList, damage);
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    const QString path = QStringLiteral("refused.dat");
    QFile::remove(path);
    QVERIFY(QFile::copy(dataset, path));
    QVERIFY(CliFixture::damage(path, damage));
    // Taken after the damage, which itself changes the file, so that the comparison at the end
    // covers the command alone.
    const QByteArray before = CliFixture::fileHash(path);
    const CliOutcome outcome = runCli(QStringList{QStringLiteral("run"), path} + options);
    QCOMPARE(outcome.status, 2);
    QCOMPARE(outcome.err, QStringLiteral("vermalia-cli: ") + message + QLatin1Char('\n'));
    QCOMPARE(CliFixture::fileHash(path), before);
}

// Each row is one SQL statement that breaks a rule of the stored records: references that loop or
// lead nowhere, rows that are missing, and numbers far out of range. Foreign keys are off while it
// runs, so SQLite lets it through.
void TestCli::damagedDatasetsNeverCrash_data()
{
    QTest::addColumn<QString>("damage");
    // The join's first input becomes the very action that holds the join, so a walk down the tree
    // would go round without end unless the loop is noticed.
    QTest::newRow("action cycle") << QStringLiteral(
        "UPDATE JoinAction SET FromAction1 = (SELECT m.Id FROM ManipulationAction m WHERE m.JoinAction = JoinAction.Id)");
    // Both inputs of the join are the same action, so the tree has a node with two parents and a
    // plain walk meets it twice.
    QTest::newRow("shared subtree") << QStringLiteral("UPDATE JoinAction SET FromAction2 = FromAction1");
    QTest::newRow("missing input") << QStringLiteral("UPDATE CropAction SET FromAction = NULL");
    QTest::newRow("action without kind") << QStringLiteral("UPDATE ManipulationAction SET MorphologyAction = NULL");
    QTest::newRow("link to a missing region") << QStringLiteral("UPDATE RegionsLink SET ToRegion = 99");
    // Regions 1 to 3 belong to "Wild type" and region 4 to "Head piece", so link 1 now leads from
    // one morphology into another.
    QTest::newRow("link across morphologies") << QStringLiteral("UPDATE RegionsLink SET ToRegion = 4 WHERE Id = 1");
    // The catalogue has the region types 1 to 3, so no region finds its type any more.
    QTest::newRow("types outside the catalogue") << QStringLiteral("UPDATE Region SET Type = 9");
    QTest::newRow("no result sets") << QStringLiteral("DELETE FROM ResultSet");
    QTest::newRow("missing result morphology") << QStringLiteral("UPDATE ResultantMorphology SET Morphology = 77");
    QTest::newRow("empty model text") << QStringLiteral("UPDATE Individual SET Model = ''");
    // The products 0 to 2 copy the morphology fields through -1 to -3. With three morphogens in
    // the dataset, -9 names a field that is not there.
    QTest::newRow("copy of a missing field")
        << QStringLiteral("UPDATE Individual SET Model = '(0 -9 1 1 0|1 -2 1 1 0|2 -3 1 1 0|3 0 0 1 0*)'");
    QTest::newRow("grid without cells") << QStringLiteral("UPDATE SimParams SET DimX = -5, DimY = 0");
    QTest::newRow("many morphogens") << QStringLiteral("UPDATE SimParams SET NumMorphogens = 40");
    QTest::newRow("missing simulation parameters") << QStringLiteral("UPDATE Search SET SimParams = 99");
    QTest::newRow("missing experiment") << QStringLiteral("UPDATE SearchExperiment SET Experiment = 99");
    // The largest double is about 1.8e308, so doubling or squaring this value already gives
    // infinity.
    QTest::newRow("huge radii") << QStringLiteral("UPDATE RegionParam SET Value = 1e308");
    QTest::newRow("huge link distances") << QStringLiteral("UPDATE RegionsLink SET Dist = 1e300");
    QTest::newRow("huge area points") << QStringLiteral("UPDATE CropActionAreaPoint SET PointX = 1e308");
    QTest::newRow("huge join shift") << QStringLiteral("UPDATE JoinAction SET VectX = 1e300, Rot = 1e300");
    // Links and organs stay behind and refer to regions that are gone.
    QTest::newRow("no regions") << QStringLiteral("DELETE FROM Region");
}

void TestCli::damagedDatasetsNeverCrash()
{
    QFETCH(QString, damage);
    const QString path = QStringLiteral("damaged.dat");
    QVERIFY(CliFixture::damagedCopy(dataset, path, {damage}));
    const QByteArray before = CliFixture::fileHash(path);
    // The same damaged file goes through all six commands listed here, because each may read other
    // parts of the records. Those that simulate get their options before the file name.
    for (const QStringList& command :
         {QStringList{QStringLiteral("info")}, QStringList{QStringLiteral("check")},
          QStringList{QStringLiteral("evaluate"), QStringLiteral("--threads=2")},
          QStringList{QStringLiteral("run"), QStringLiteral("--out=run-out/damaged")},
          QStringList{QStringLiteral("formula")}, QStringList{QStringLiteral("graph")}}) {
        const CliOutcome outcome = runCli(command + QStringList{path});
        // runCli() works inside the test program, so a crash would end the whole test. A command
        // that returns must give one of the statuses 0 to 2.
        QVERIFY2(outcome.status >= 0 && outcome.status <= 2, qPrintable(command.first()));
        if (outcome.status == 2)
            QCOMPARE(outcome.err.count(QLatin1Char('\n')), 1);
    }
    QCOMPARE(CliFixture::fileHash(path), before);
}

void TestCli::foreignColumnNamesOpen()
{
    // Another program names the columns read by position as it likes.
    const QString path = QStringLiteral("foreign.dat");
    // damagedCopy() serves here just to run statements on a copy. Renaming a column leaves the
    // stored values and their order as they are.
    QVERIFY(CliFixture::damagedCopy(dataset, path, {QStringLiteral("ALTER TABLE SearchParams RENAME COLUMN NumGenerations TO Generations"),
                                      QStringLiteral("ALTER TABLE SimParams RENAME COLUMN Dx TO CellSize")}));
    const QString expected = runCli({QStringLiteral("evaluate"), dataset, QStringLiteral("--threads=1")}).out;
    for (const QString& command : {QStringLiteral("info"), QStringLiteral("check"), QStringLiteral("formula"),
                                   QStringLiteral("graph"), QStringLiteral("run")}) {
        QStringList arguments{command, path};
        if (command == QLatin1String("run"))
            arguments.append(QStringLiteral("--out=run-out/foreign"));
        const CliOutcome outcome = runCli(arguments);
        QCOMPARE(outcome.status, 0);
        // The renamed columns must not bring a warning either, as the data is complete.
        QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err));
    }
    const CliOutcome evaluation = runCli({QStringLiteral("evaluate"), path, QStringLiteral("--threads=1")});
    QCOMPARE(evaluation.status, 0);
    // Equal scores show that the values were read and not replaced by defaults: a wrong Dx, for
    // instance, could change the result while the status stayed 0.
    QCOMPARE(withoutSeconds(evaluation.out), withoutSeconds(expected));
}

// Rows with status 0 still simulate and must print exactly the given warning, while rows with
// status 2 are refused. An empty err marks the rows where the test looks for a sentence within
// stderr instead of comparing the whole.
void TestCli::simulatingCommandsWarnOrRefuse_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err");
    // The number of values is cells times morphogens plus one: 400000000 cells times 4 make
    // 1600000000.
    const QString refusedGrid = QStringLiteral(
        "vermalia-cli: The grid of 20000 x 20000 cells with 3 morphogens makes 1600000000 values per worm, "
        "more than the 33554432 a simulation allows.\n");
    QTest::newRow("zero time step, evaluate") << QStringLiteral("UPDATE SimParams SET Dt = 0") << QStringLiteral("evaluate") << 0
        << QStringLiteral("vermalia-cli: warning: SimParams 1: the time step Dt (0) is not positive.\n");
    // SQLite keeps text that is no number as text even in a numeric column. Read as 0, it leaves
    // the last phase without steps, and the run still succeeds.
    QTest::newRow("text step count, run") << QStringLiteral("UPDATE SimParams SET FinalGrowthNumSteps = 'x'") << QStringLiteral("run") << 0
        << QStringLiteral("vermalia-cli: warning: SimParams 1: the column FinalGrowthNumSteps holds the text \"x\", which the program reads as 0.\n");
    // The same doubled space is refused when it comes from --model. In a stored model it is a
    // warning, and the evaluation goes on.
    QTest::newRow("stored model with a doubled space, evaluate")
        << QStringLiteral("UPDATE Individual SET Model = '(0 -1 1  0|1 -2 0 0 0|2 -3 0 0 0|3 0 0 0 0*)' WHERE Id = 1")
        << QStringLiteral("evaluate") << 0
        << QStringLiteral("vermalia-cli: warning: Individual 1: product 1's deg is empty (two separators in a row).\n");
    // Link 1 would join region 1 to itself. It is left out on loading, and the evaluation runs on
    // what remains.
    QTest::newRow("region linked to itself, evaluate")
        << QStringLiteral("UPDATE RegionsLink SET ToRegion = FromRegion WHERE Id = 1") << QStringLiteral("evaluate") << 0
        << QStringLiteral("vermalia-cli: warning: RegionsLink 1: it joins region 1 to itself, so the morphology is loaded without it.\n");
    // 1200 cells times 2147483648 are 2576980377600. Both the count plus one and the product
    // exceed a 32-bit int, so the message is right only if the sum is done in a wider type.
    QTest::newRow("largest morphogen count, evaluate")
        << QStringLiteral("UPDATE SimParams SET NumMorphogens = 2147483647") << QStringLiteral("evaluate") << 2
        << QStringLiteral("vermalia-cli: The grid of 30 x 40 cells with 2147483647 morphogens makes 2576980377600 values "
                          "per worm, more than the 33554432 a simulation allows.\n");
    QTest::newRow("huge grid, evaluate") << QStringLiteral("UPDATE SimParams SET DimX = 20000, DimY = 20000")
                                         << QStringLiteral("evaluate") << 2 << refusedGrid;
    QTest::newRow("huge grid, run") << QStringLiteral("UPDATE SimParams SET DimX = 20000, DimY = 20000")
                                    << QStringLiteral("run") << 2 << refusedGrid;
    QTest::newRow("negative step count, evaluate") << QStringLiteral("UPDATE SimParams SET PostManNumSteps = -1")
        << QStringLiteral("evaluate") << 2
        << QStringLiteral("vermalia-cli: The simulation parameters of search 1 have a negative step count.\n");
    const QString negativeSteps =
        QStringLiteral("vermalia-cli: The simulation parameters of search 1 have a negative step count.\n");
    // These three commands simulate as well and must refuse the same two kinds of damage in the
    // same words.
    for (const char* other : {"report", "sensitivity", "compare"}) {
        const QString name = QString::fromLatin1(other);
        QTest::newRow(qPrintable(QStringLiteral("huge grid, ") + name))
            << QStringLiteral("UPDATE SimParams SET DimX = 20000, DimY = 20000") << name << 2 << refusedGrid;
        QTest::newRow(qPrintable(QStringLiteral("negative step count, ") + name))
            << QStringLiteral("UPDATE SimParams SET PreManNumSteps = -5") << name << 2 << negativeSteps;
    }
    QTest::newRow("no morphogen, evaluate") << QStringLiteral("UPDATE SimParams SET NumMorphogens = 0")
        << QStringLiteral("evaluate") << 2
        << QStringLiteral("vermalia-cli: The simulation parameters of search 1 have 0 morphogens; a simulation needs "
                          "at least one.\n");
    QTest::newRow("negative morphogens, report") << QStringLiteral("UPDATE SimParams SET NumMorphogens = -1")
        << QStringLiteral("report") << 2
        << QStringLiteral("vermalia-cli: The simulation parameters of search 1 have -1 morphogens; a simulation needs "
                          "at least one.\n");
    // The width stays at 30, so one empty side is enough for a refusal.
    QTest::newRow("grid without rows, run") << QStringLiteral("UPDATE SimParams SET DimY = 0") << QStringLiteral("run") << 2
        << QStringLiteral("vermalia-cli: The simulation parameters of search 1 give a grid of 30 x 0 cells; both "
                          "sides need at least one cell.\n");
    // Without regions every morphology is empty: nothing compared with
    // nothing once scored 0, every experiment reproduced.
    QTest::newRow("no living cell, evaluate") << QStringLiteral("DELETE FROM Region") << QStringLiteral("evaluate") << 2
                                              << QString();
    QTest::newRow("no living cell, sensitivity") << QStringLiteral("DELETE FROM Region") << QStringLiteral("sensitivity")
                                                 << 2 << QString();
    // One product more than the limit of 10000. The limit counts used products, which is why the
    // model comes from chainModelText(), where the chain of links keeps each product in use.
    QTest::newRow("model beyond the product limit, evaluate")
        << QStringLiteral("UPDATE Individual SET Model = '%1'").arg(chainModelText(SimNetwork::maxProducts + 1))
        << QStringLiteral("evaluate") << 2
        << QStringLiteral("vermalia-cli: Individual 1's model cannot be simulated: The model has 10001 used products, "
                          "more than the 10000 a simulation allows.\n");
}

void TestCli::simulatingCommandsWarnOrRefuse()
{
    QFETCH(QString, damage);
    QFETCH(QString, command);
    QFETCH(int, status);
    QFETCH(QString, err);
    const QString path = QStringLiteral("warned.dat");
    QVERIFY(CliFixture::damagedCopy(dataset, path, {damage}));
    QStringList arguments{command, path};
    // compare needs two datasets and gets the same file twice. run and report get a folder to
    // write into, and the others a thread count.
    if (command == QLatin1String("compare"))
        arguments.append(path);
    else if (command == QLatin1String("run") || command == QLatin1String("report"))
        arguments.append(QStringLiteral("--out=run-out/warned"));
    else
        arguments.append(QStringLiteral("--threads=2"));
    const CliOutcome outcome = runCli(arguments);
    QCOMPARE(outcome.status, status);
    if (err.isEmpty()) // after the checker's warnings, the sentence names the empty morphology
        QVERIFY2(outcome.err.contains(QLatin1String("\" has no living cell on the grid of 30 x 40 cells, so there is "
                                                    "nothing to simulate.\n")),
                 qPrintable(outcome.err));
    else
        QCOMPARE(outcome.err, err);
    // check reports every line the commands warn of.
    const CliOutcome checked = runCli({QStringLiteral("check"), path});
    // The checker must find a problem in each of these files, in those that are simulated with a
    // warning as well as in those that are refused.
    QCOMPARE(checked.status, 1);
    // Cuts the program's prefix off, so that the rest, such as "SimParams 1: the time step Dt (0)
    // is not positive." with its line feed, is looked for in what check prints.
    if (status == 0)
        QVERIFY2(checked.out.contains(err.mid(int(strlen("vermalia-cli: warning: ")))), qPrintable(checked.out));
}

void TestCli::runEndsWhenStepSumsPassTheLargestInt_data()
{
    QTest::addColumn<QString>("damage");
    // With the 5, 40 and 10 steps of the other phases the sum is 2147483055, which is 592 below
    // the largest int.
    QTest::newRow("post man near the largest int") << QStringLiteral("UPDATE SimParams SET PostManNumSteps = 2147483000");
    // The 5 frozen steps come before this phase, so the sum has passed the largest int once it is
    // done.
    QTest::newRow("pre man the largest int") << QStringLiteral("UPDATE SimParams SET PreManNumSteps = 2147483647");
    // Four times 2147483647 is 8589934588, so the sum leaves the range of an int again and again.
    QTest::newRow("every phase the largest int")
        << QStringLiteral("UPDATE SimParams SET FrozenNumSteps = 2147483647, PreManNumSteps = 2147483647, "
                          "PostManNumSteps = 2147483647, FinalGrowthNumSteps = 2147483647");
}

void TestCli::runEndsWhenStepSumsPassTheLargestInt()
{
    // The still model settles at its first step, so each phase ends there and
    // the rest of it counts as done: the sums pass the largest int.
    QFETCH(QString, damage);
    const QString path = QStringLiteral("long.dat");
    // The second statement is as necessary as the damage: with a model that keeps changing, a
    // phase could take up to two billion steps and the test would not end.
    QVERIFY(CliFixture::damagedCopy(dataset, path, {damage, QStringLiteral("UPDATE Individual SET Model = '%1'").arg(stillModelText())}));
    const CliOutcome outcome = runCli({QStringLiteral("run"), path, QStringLiteral("--out=run-out/long")});
    QCOMPARE(outcome.status, 0);
    const QStringList lines = outcome.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Four phases and End, so no phase was left out or repeated by a step count gone wrong.
    QCOMPARE(lines.size(), 5);
    QVERIFY2(lines.last().startsWith(QLatin1String("End - ")), qPrintable(lines.last()));
}

// The fill is the byte written over the whole root page of the table. Zeros and 0xff both leave a
// page that SQLite cannot read as part of a table.
void TestCli::damagedPagesAreRefused_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("fill");
    QTest::newRow("result sets zeroed") << QStringLiteral("ResultSet") << 0;
    QTest::newRow("regions overwritten") << QStringLiteral("Region") << 0xff;
    QTest::newRow("simulation parameters zeroed") << QStringLiteral("SimParams") << 0;
}

void TestCli::damagedPagesAreRefused()
{
    QFETCH(QString, table);
    QFETCH(int, fill);
    const QString path = QStringLiteral("corrupt.dat");
    QFile::remove(path);
    QVERIFY(QFile::copy(dataset, path));
    qint64 pageSize = 0;
    qint64 rootPage = 0;
    {
        // The block closes the connection before the file is changed underneath it. The two
        // queries are made after db and so are destroyed before it.
        DB db;
        QCOMPARE(db.open(path), int(DB::Opened));
        std::unique_ptr<QSqlQuery> size(db.exec(QStringLiteral("PRAGMA page_size")));
        QVERIFY(size && size->next());
        pageSize = size->value(0).toLongLong();
        // sqlite_master lists for each table the page where its tree starts. Overwriting that page
        // spoils the table while the file still opens as a database.
        std::unique_ptr<QSqlQuery> root(db.exec(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'").arg(table)));
        QVERIFY(root && root->next());
        rootPage = root->value(0).toLongLong();
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // SQLite numbers its pages from 1, so with pages of 4096 bytes the root page 5 starts at byte
    // 16384.
    QVERIFY(file.seek((rootPage - 1) * pageSize));
    QCOMPARE(file.write(QByteArray(int(pageSize), char(fill))), pageSize);
    file.close();
    // Taken after the page was overwritten, so that the last comparison shows what the commands
    // did to the file.
    const QByteArray before = CliFixture::fileHash(path);

    const CliOutcome checked = runCli({QStringLiteral("check"), path});
    // For check the damage is a finding, printed on stdout with status 1. The other commands
    // cannot go on and refuse with status 2 on stderr.
    QCOMPARE(checked.status, 1);
    QVERIFY2(checked.out.startsWith(QLatin1String("SQLite: the integrity check reports \"")), qPrintable(checked.out));
    for (const QString& command : {QStringLiteral("info"), QStringLiteral("evaluate"), QStringLiteral("run"),
                                   QStringLiteral("formula"), QStringLiteral("graph")}) {
        // No command gets further options, as each is expected to stop before it simulates or
        // writes anything.
        const CliOutcome outcome = runCli({command, path});
        QCOMPARE(outcome.status, 2);
        QVERIFY2(outcome.err.startsWith(QStringLiteral("vermalia-cli: The file \"%1\" is damaged: SQLite reports \"").arg(path)),
                 qPrintable(outcome.err));
        // The text quoted from SQLite must not bring line breaks of its own into the message.
        QCOMPARE(outcome.err.count(QLatin1Char('\n')), 1);
        QVERIFY(outcome.out.isEmpty());
    }
    QCOMPARE(CliFixture::fileHash(path), before);
}

// runCli() passes its second argument on as the progress switch, so both settings can be tried
// without a terminal.
void TestCli::progressOnlyWhenAsked()
{
    const CliOutcome quiet = runCli({QStringLiteral("run"), dataset, QStringLiteral("--out=run-out/quiet")});
    QVERIFY(quiet.err.isEmpty());
    const CliOutcome shown = runCli({QStringLiteral("run"), dataset, QStringLiteral("--out=run-out/progress")}, true);
    QCOMPARE(shown.status, 0);
    // 95 is the sum of the fixture's phases: 5, 40, 40 and 10.
    QVERIFY2(shown.err.contains(QLatin1String("run: step 1 of 95")), qPrintable(shown.err));
    const CliOutcome evaluation = runCli({QStringLiteral("evaluate"), dataset, QStringLiteral("--threads=2")}, true);
    // The seven terms are three morphologies and four experiments. How many were done at a given
    // report depends on the timing, so the number in front is left open.
    QVERIFY2(evaluation.err.contains(QLatin1String(" of 7 terms on 2 threads")), qPrintable(evaluation.err));
}

void TestCli::formulaIsTheCopiedMathML()
{
    const CliOutcome outcome = runCli({QStringLiteral("formula"), dataset});
    QCOMPARE(outcome.status, 0);
    Model model;
    model.fromString(settlingModelText());
    // Drug and RNAi names are passed as separate lists, and the command has to find both in the
    // dataset. It ends the text with a line feed that modelMathML() does not supply.
    QCOMPARE(outcome.out, modelMathML(model, {QStringLiteral("Octanol")}, {QStringLiteral("B-catenin")}) + QLatin1Char('\n'));
    QVERIFY(outcome.out.startsWith(QLatin1String("<math")));
}

void TestCli::graphIsTheDotText()
{
    Model model;
    model.fromString(settlingModelText());
    // The fixture's model has an unused product, 4, so there is something for --hide-unused to
    // leave out.
    for (bool hide : {false, true}) {
        QStringList arguments = {QStringLiteral("graph"), dataset};
        if (hide)
            arguments.append(QStringLiteral("--hide-unused"));
        const CliOutcome outcome = runCli(arguments);
        QCOMPARE(outcome.status, 0);
        QCOMPARE(outcome.out, modelDotText(model, {QStringLiteral("Octanol")}, {QStringLiteral("B-catenin")}, hide)
                                  + QLatin1Char('\n'));
    }
}

void TestCli::graphSvg()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dot")).isEmpty())
        QSKIP("Graphviz dot is not installed");
    // A drawing from an earlier run would otherwise pass for a new one.
    QFile::remove(QStringLiteral("graph-out.svg"));
    const CliOutcome outcome = runCli({QStringLiteral("graph"), dataset, QStringLiteral("--svg"), QStringLiteral("graph-out.svg")});
    QCOMPARE(outcome.status, 0);
    // The result goes to the file, so nothing may appear on stdout.
    QVERIFY(outcome.out.isEmpty());
    QFile svg(QStringLiteral("graph-out.svg"));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    const QByteArray content = svg.readAll();
    QVERIFY(content.contains("<svg"));
    // The drug's name is in the drawing, so the labels came from the dataset and not just from the
    // model.
    QVERIFY(content.contains("Octanol"));
    // dot ran in a private folder: nothing was left in the working directory.
    QVERIFY(!QFile::exists(QStringLiteral("graph.gv")));
    QVERIFY(!QFile::exists(QStringLiteral("graph.svg")));
}

// Starts the real program, because main(), its handling of the terminal and its need for a display
// are not touched by runCli().
void TestCli::executableRunsWithoutDisplay()
{
    QProcessEnvironment environment = quietEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // A platform set for the tests, such as offscreen, would be inherited and could hide that the
    // program needs a display.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VERMALIA_CLI_EXECUTABLE), {QStringLiteral("run"), dataset, QStringLiteral("--out"),
                                                            QStringLiteral("run-out/process")});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // stderr is a pipe here, so progress has to stay off although nothing on the command line says
    // so.
    QVERIFY2(process.readAllStandardError().isEmpty(), "no progress or noise when stderr is no terminal");
    QCOMPARE(process.readAllStandardOutput().count('\n'), 5);

    // The same QProcess is started again and keeps the environment set above.
    process.start(QStringLiteral(VERMALIA_CLI_EXECUTABLE), {QStringLiteral("evaluate"), QStringLiteral("notes.txt")});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 2);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
             QStringLiteral("vermalia-cli: The file \"notes.txt\" is not a dataset: it cannot be read as an SQLite database.\n"));

    // Without arguments the usage goes to stderr with status 2, while --help prints the same text
    // on stdout with status 0.
    process.start(QStringLiteral(VERMALIA_CLI_EXECUTABLE), {});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 2);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), Cli::programUsage());
}

void TestCli::unwritableOutputFails_data()
{
    QTest::addColumn<QStringList>("arguments");
    // dataset is already set here, because initTestCase() runs before the first data function.
    QTest::newRow("info") << QStringList{QStringLiteral("info"), dataset};
    QTest::newRow("check") << QStringList{QStringLiteral("check"), dataset};
    QTest::newRow("evaluate --json") << QStringList{QStringLiteral("evaluate"), dataset, QStringLiteral("--json")};
    QTest::newRow("formula") << QStringList{QStringLiteral("formula"), dataset};
}

// Every command whose result goes to stdout fails with one sentence when
// stdout cannot take it (here /dev/full, as on a full disk).
void TestCli::unwritableOutputFails()
{
    QFETCH(QStringList, arguments);
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("this system has no /dev/full");
    QProcess process;
    process.setProcessEnvironment(quietEnvironment());
    // /dev/full can be opened like a file, but each write to it fails with the error for a full
    // disk.
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(QStringLiteral(VERMALIA_CLI_EXECUTABLE), arguments);
    QVERIFY(process.waitForFinished(120000));
    // Tells an orderly exit apart from a crash, for which the exit code would mean nothing.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
             QStringLiteral("vermalia-cli: The output could not be written.\n"));
}

void TestCli::fullDiskLeavesNoOutput_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The folder that the command would make. It must not exist when the command has failed.
    QTest::addColumn<QString>("output");
    QTest::newRow("report --out") << QStringList{QStringLiteral("report"), dataset, QStringLiteral("--out"),
                                                 QStringLiteral("full/report")}
                                  << QStringLiteral("full/report");
    QTest::newRow("run --out") << QStringList{QStringLiteral("run"), dataset, QStringLiteral("--out"), QStringLiteral("full/run")}
                               << QStringLiteral("full/run");
}

// A disk that fills while files are written (a file size limit of 512 bytes makes
// every larger write fail as a full disk does): one sentence, status 2, and
// no partial output left behind.
void TestCli::fullDiskLeavesNoOutput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    // Just the parent folder is made here. The folder below it is the command's own, so the
    // command has to take it away again.
    QVERIFY(QDir().mkpath(QStringLiteral("full")));
    // The shell sets the limit and is then replaced by the program through exec, so the exit code
    // is the program's own. The first argument after the script becomes $0, here the executable,
    // and the rest become $@.
    QProcess process;
    process.setProcessEnvironment(quietEnvironment());
    // The signal a write past the limit raises is ignored, so the write fails
    // with an error instead of ending the process.
    process.start(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"),
                                                         QStringLiteral("trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\""),
                                                         QStringLiteral(VERMALIA_CLI_EXECUTABLE)}
                                                 + arguments);
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // Which file is the first to pass the limit depends on the command, so the name is left open
    // and the sentence around it is checked.
    QVERIFY2(err.startsWith(QLatin1String("vermalia-cli: The file \"")) && err.endsWith(QLatin1String("\" cannot be written.\n")),
             qPrintable(err));
    QVERIFY2(!QFileInfo::exists(output), qPrintable(output));
}

void TestCli::outOfMemoryIsOneSentence_data()
{
    QTest::addColumn<int>("threads");
    // With one thread the allocation fails in the caller itself. With two it can fail on a worker,
    // and the failure still has to arrive as the same sentence and status.
    QTest::newRow("on the caller's thread") << 1;
    QTest::newRow("on worker threads") << 2;
}

void TestCli::outOfMemoryIsOneSentence()
{
    // A model of 10000 products needs about 92 MB for each of the fixture's
    // worms; the executable gets 600 MB of address space, far less than the
    // evaluation takes and far more than the program needs to start.
#if defined(VERMALIA_SANITIZED)
    QSKIP("a sanitizer reserves terabytes of address space, so a limit on it is no memory limit");
#else
    QFETCH(int, threads);
    const QString prlimit = QStandardPaths::findExecutable(QStringLiteral("prlimit"));
    if (prlimit.isEmpty())
        QSKIP("prlimit (util-linux) is not installed");
    QFile model(QStringLiteral("big-model.txt"));
    QVERIFY(model.open(QIODevice::WriteOnly));
    // 10000 products are exactly what the limit allows, so the model is not refused for its size
    // and gets as far as needing the memory.
    model.write(chainModelText(10000).toUtf8());
    // Writes out what is still buffered before the other process reads the file.
    model.close();
    QProcess process;
    // 600 shifted left by 20 bits is 629145600 bytes. prlimit sets the limit and then runs the
    // command that follows it.
    process.start(prlimit, {QStringLiteral("--as=%1").arg(600LL << 20), QStringLiteral(VERMALIA_CLI_EXECUTABLE),
                            QStringLiteral("evaluate"), dataset, QStringLiteral("--model-file"), model.fileName(),
                            QStringLiteral("--threads=%1").arg(threads)});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    // 10000 products on 1200 cells with 8 bytes for each value take 96000000 bytes, which divided
    // by 1048576 gives 91.6 MB.
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
             QStringLiteral("vermalia-cli: There is not enough memory to simulate the model: its 10000 used products on "
                            "the grid of 30 x 40 cells take 91.6 MB for each worm.\n"));
    // The error line and the table must not have been started when the memory runs out.
    QVERIFY(process.readAllStandardOutput().isEmpty());
#endif
}

// Combines three signs of a write: the content, the time of the last change and a journal file
// beside the dataset. It then tries to write through the connection that the commands use.
void TestCli::datasetIsNeverWritten()
{
    const QDateTime modified = QFileInfo(dataset).lastModified();
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("info"), dataset}, QStringList{QStringLiteral("check"), dataset},
          QStringList{QStringLiteral("evaluate"), dataset}, QStringList{QStringLiteral("formula"), dataset},
          QStringList{QStringLiteral("graph"), dataset},
          QStringList{QStringLiteral("run"), dataset, QStringLiteral("--out=run-out/readonly")}}) {
        // Each command has to succeed, so that the checks below speak about complete runs and not
        // about early refusals.
        QCOMPARE(runCli(arguments).status, 0);
    }
    QCOMPARE(CliFixture::fileHash(dataset), datasetHash);
    // Writing the same bytes back would leave the hash unchanged but not the time.
    QCOMPARE(QFileInfo(dataset).lastModified(), modified);
    // The connection itself refuses writes.
    CliDataset opened;
    QString error;
    QVERIFY(opened.open(dataset, &error));
    // insert() returns the Id of the new row, so 0 means that no row was added.
    QCOMPARE(opened.db()->insert(QStringLiteral("Drug"), {{QStringLiteral("Name"), QStringLiteral("Written")}}), 0);
    QCOMPARE(CliFixture::fileHash(dataset), datasetHash);
    // SQLite may put a journal of this name beside the database while it writes.
    QVERIFY(!QFile::exists(QDir(QFileInfo(dataset).path()).filePath(QStringLiteral("cli.dat-journal"))));
}

// Supplies main(). The moc output is included below because the class with Q_OBJECT is defined in
// this source and not in a header.
QTEST_MAIN(TestCli)
#include "tst_cli.moc"
