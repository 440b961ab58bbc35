// The researcher's commands on the small stored dataset: the report's page,
// images and CSV, sensitivity, compare, their failures, and that Ctrl+C
// stops an evaluation with status 130 and no result.

#include "model/Model.h"
#include "records/Individual.h"
#include "sim/Evaluator.h"
#include "sim/Sensitivity.h"
#include "tests/tools/cli/CliFixture.h"
#include "tools/cli/Cli.h"
#include "session/CliDataset.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <memory>

using namespace Vermalia;
using namespace Vermalia::test;

namespace {

// runCli with a cancel flag, as the program passes its interrupt flag.
CliOutcome runCancellable(const QStringList& arguments, const std::atomic<bool>* cancel)
{
    CliOutcome outcome;
    // The streams write straight into the strings of outcome, so outcome must be declared before
    // them and live longer than they do.
    QTextStream out(&outcome.out);
    QTextStream err(&outcome.err);
    Cli cli(out, err, false);
    // Has to be set before run, which does all the work before it returns.
    cli.setCancelFlag(cancel);
    outcome.status = cli.run(arguments);
    // Empties both streams into outcome before it is handed back.
    out.flush();
    err.flush();
    return outcome;
}

QJsonObject jsonOf(const QString& text)
{
    // Text that is not valid JSON gives an empty object, whose values read as 0, false or empty.
    // The callers therefore also compare counts, names or statuses, which an empty object would
    // not satisfy.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// A CSV line split at commas outside double quotes.
QStringList csvFields(const QString& line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (const QChar c : line) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(',') && !quoted) {
            fields.append(field);
            field.clear();
        } else
            field += c;
    }
    // The last field has no comma after it. Adding it even when empty gives a line with nine
    // separating commas ten fields, also when it ends with a comma.
    fields.append(field);
    return fields;
}

} // namespace

// Runs the commands report, sensitivity and compare in this process and holds their output against
// evaluate or against the classes behind them. The three datasets made in initTestCase are shared
// by the tests, which therefore leave them as they are: a test that needs validation experiments
// adds them to a copy of its own. The expected numbers come from evaluate, Evaluator or
// Sensitivity at run time, so a change to the fixture's model mostly shows in the fixed counts,
// such as 7 terms or 18 parameters.
class TestResearchCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void reportWritesThePageImagesAndCsv();
    void reportOfTheDoNothingModelMatchesItsOwnColumn();
    void reportShowsTheTenMostSensitive();
    void reportShowsValidationBesideTraining();
    void sensitivityIsTheDirectEvaluation();
    void sensitivityLeavesOutUnusedProducts();
    void sensitivitySharesMergeToTheWhole_data();
    void sensitivitySharesMergeToTheWhole();
    void compareTwoFiles();
    void compareShowsValidationAndJointRobustness();
    void compareSaysWhenExperimentsDiffer();
    void badInput_data();
    void badInput();
    void interruptStopsWithoutResult_data();
    void interruptStopsWithoutResult();

private:
    // The dataset with the fixture's default model, whose products and links give the sensitivity
    // tests their parameters.
    QString dataset;
    // The same experiments with a model that changes nothing, so its terms must equal the
    // do-nothing ones.
    QString still;
    // The default dataset with one experiment renamed, for comparing files whose experiments
    // differ.
    QString other;
};

void TestResearchCommands::initTestCase()
{
    // The data functions below build this path again from the same file name, so a new name here
    // has to be changed there as well.
    dataset = QDir::current().absoluteFilePath(QStringLiteral("research.dat"));
    still = QDir::current().absoluteFilePath(QStringLiteral("still.dat"));
    other = QDir::current().absoluteFilePath(QStringLiteral("other.dat"));
    QVERIFY(CliFixture::build(dataset));
    QVERIFY(CliFixture::build(still, stillModelText()));
    QVERIFY(CliFixture::build(other));
    // Joined was chosen from the four experiments; compareSaysWhenExperimentsDiffer looks for both
    // the old and the new name.
    QVERIFY(CliFixture::damage(other, {QStringLiteral("UPDATE Experiment SET Name = 'Renamed' WHERE Name = 'Joined'")}));
}

void TestResearchCommands::reportWritesThePageImagesAndCsv()
{
    const QString dir = QDir::current().absoluteFilePath(QStringLiteral("report"));
    // Files left by an earlier run could otherwise satisfy the checks that each linked file
    // exists.
    QDir(dir).removeRecursively();
    const CliOutcome outcome = runCli({QStringLiteral("report"), dataset, QStringLiteral("--out"), dir,
                                       QStringLiteral("--threads"), QStringLiteral("3")});
    QCOMPARE(outcome.status, 0);
    // A plain dataset must give no warning either, since warnings go to the error output too.
    QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err));

    // terms.csv holds evaluate's terms, digit for digit.
    const QJsonObject evaluated = jsonOf(runCli({QStringLiteral("evaluate"), dataset, QStringLiteral("--json")}).out);
    const QJsonArray terms = evaluated.value(QStringLiteral("terms")).toArray();
    QFile csv(QDir(dir).filePath(QStringLiteral("terms.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.first(), QStringLiteral("kind,index,name,distance,lastStep,penalty,steps,term,reproduced,doNothingTerm"));
    QCOMPARE(lines.size(), 1 + terms.size());
    // Four experiments and three morphologies. The fixed number also makes sure that evaluate's
    // JSON was really read: with an empty object the loop below would compare nothing.
    QCOMPARE(terms.size(), 7);
    for (int k = 0; k < terms.size(); ++k) {
        const QJsonObject term = terms.at(k).toObject();
        const QStringList fields = csvFields(lines.at(1 + k));
        QCOMPARE(fields.size(), 10);
        QCOMPARE(fields.at(0), term.value(QStringLiteral("kind")).toString());
        QCOMPARE(fields.at(1).toInt(), term.value(QStringLiteral("index")).toInt());
        QCOMPARE(fields.at(2), term.value(QStringLiteral("name")).toString());
        QCOMPARE(fields.at(3).toDouble(), term.value(QStringLiteral("distance")).toDouble());
        QCOMPARE(fields.at(4).toDouble(), term.value(QStringLiteral("lastStep")).toDouble());
        QCOMPARE(fields.at(5).toDouble(), term.value(QStringLiteral("penalty")).toDouble());
        QCOMPARE(fields.at(6).toInt(), term.value(QStringLiteral("steps")).toInt());
        // A term is the distance plus the penalty, taken here from the file's own columns, so the
        // term column is checked against its parts.
        const double value = fields.at(3).toDouble() + fields.at(5).toDouble();
        QCOMPARE(fields.at(7).toDouble(), value);
        // A term of up to 0.1 counts as reproduced: a distance of 0.06 with a penalty of 0.03
        // gives 1, with a penalty of 0.05 it gives 0.
        QCOMPARE(fields.at(8), value <= 0.1 ? QStringLiteral("1") : QStringLiteral("0"));
        // Only the presence of the do-nothing term is asked for here; its value is checked with
        // the still model, where it is known.
        QVERIFY(!fields.at(9).isEmpty());
    }

    // The page names every experiment, refers only to files beside it and
    // loads no script.
    QFile page(QDir(dir).filePath(QStringLiteral("index.html")));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    for (const char* name : {"Intact", "Cropped", "Joined", "Treated", "Wild type"})
        QVERIFY2(html.contains(QLatin1String(name)), name);
    // Seventeen significant digits are enough to tell any two doubles apart, so the page must show
    // the error without loss.
    QVERIFY(html.contains(QStringLiteral("Error: <b>") + QString::number(evaluated.value(QStringLiteral("error")).toDouble(), 'g', 17)));
    QVERIFY(html.contains(QStringLiteral("<math")));
    QVERIFY(!html.contains(QStringLiteral("<script")));
    // Finds the src and href values in double quotes; the captured part is the file name alone.
    QRegularExpressionMatchIterator links = QRegularExpression(QStringLiteral("(?:src|href)=\"([^\"]*)\"")).globalMatch(html);
    int images = 0;
    while (links.hasNext()) {
        const QString file = links.next().captured(1);
        if (file == QLatin1String("network.svg") && !QFileInfo::exists(QDir(dir).filePath(file)))
            continue; // no Graphviz here: the page says so instead
        // A colon would mean an address with a scheme or a drive letter, and a leading slash a
        // path from the root. Either would break the page once its folder is moved.
        QVERIFY2(!file.contains(QLatin1Char(':')) && !file.startsWith(QLatin1Char('/')), qPrintable(file));
        QVERIFY2(QFileInfo::exists(QDir(dir).filePath(file)), qPrintable(file));
        // Counts each link that passed, among them the one to the CSV and the network drawing if
        // it was made. The least number asked for below is 4 * 6 + 3 * 3 + 1 = 34.
        ++images;
    }
    // Six pictures per experiment, three per morphology, the CSV link.
    QVERIFY2(images >= 4 * 6 + 3 * 3 + 1, qPrintable(QString::number(images)));
    // The worm images are whole-pixel enlargements of the 30 x 40 grid.
    const QImage cells(QDir(dir).filePath(QStringLiteral("e2-cells.png")));
    // The first line checks that both sides are enlarged alike, the second that the factor is
    // whole. A factor of 16, for example, gives 480 x 640: 480 * 40 = 640 * 30, and 480 is a
    // multiple of 30.
    QCOMPARE(cells.width() * 40, cells.height() * 30);
    QCOMPARE(cells.width() % 30, 0);
}

void TestResearchCommands::reportOfTheDoNothingModelMatchesItsOwnColumn()
{
    // The still model changes nothing: its terms are the do-nothing ones.
    const QString dir = QDir::current().absoluteFilePath(QStringLiteral("still-report"));
    QCOMPARE(runCli({QStringLiteral("report"), still, QStringLiteral("--out"), dir}).status, 0);
    QFile csv(QDir(dir).filePath(QStringLiteral("terms.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The header and the seven terms.
    QCOMPARE(lines.size(), 8);
    for (int k = 1; k < lines.size(); ++k) {
        const QStringList fields = csvFields(lines.at(k));
        // Column 9 is the do-nothing term and column 7 the model's own. They are compared as text,
        // so the digits must agree and not just the rounded values.
        QCOMPARE(fields.at(9), fields.at(7));
    }
}

void TestResearchCommands::reportShowsTheTenMostSensitive()
{
    // The report does not work out the sensitivity itself here: it reads the JSON that this
    // command printed, so the two commands must agree on its form.
    const CliOutcome sensitivity = runCli({QStringLiteral("sensitivity"), dataset, QStringLiteral("--json")});
    QCOMPARE(sensitivity.status, 0);
    QFile json(QStringLiteral("sensitivity.json"));
    QVERIFY(json.open(QIODevice::WriteOnly));
    json.write(sensitivity.out.toUtf8());
    // Closing writes out what is still buffered; the report would otherwise read a file cut short.
    json.close();
    const QString dir = QDir::current().absoluteFilePath(QStringLiteral("report-sensitive"));
    QCOMPARE(runCli({QStringLiteral("report"), dataset, QStringLiteral("--out"), dir, QStringLiteral("--sensitivity"),
                     json.fileName()})
                 .status,
             0);
    QFile page(QDir(dir).filePath(QStringLiteral("index.html")));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    const int start = html.indexOf(QStringLiteral("The ten most sensitive parameters"));
    QVERIFY(start > 0);
    // Cuts the page from the heading to the end of the first table after it, so that rows of other
    // tables are not counted.
    const QString section = html.mid(start, html.indexOf(QStringLiteral("</table>"), start) - start);
    // The heading row and ten of the eighteen parameters this dataset has.
    QCOMPARE(section.count(QStringLiteral("<tr>")), 1 + 10);
    const QJsonArray rows = jsonOf(sensitivity.out).value(QStringLiteral("parameters")).toArray();
    // The rows are sorted by falling effect, so the first must be among the ten. Names of links
    // such as dc(7->0) contain a greater-than sign, which the page writes in escaped form.
    QVERIFY(section.contains(rows.first().toObject().value(QStringLiteral("name")).toString().toHtmlEscaped()));
}

void TestResearchCommands::reportShowsValidationBesideTraining()
{
    const QString validated = QDir::current().absoluteFilePath(QStringLiteral("report-validated.dat"));
    QFile::remove(validated);
    QVERIFY(QFile::copy(dataset, validated));
    // The experiments are given out of order on purpose of the check below: 3 is Joined and 2 is
    // Cropped, and the report must keep this order.
    QVERIFY(CliFixture::addValidationSearch(validated, {3, 2}));
    const QString dir = QDir::current().absoluteFilePath(QStringLiteral("report-validated"));
    QDir(dir).removeRecursively();
    const CliOutcome outcome = runCli({QStringLiteral("report"), validated, QStringLiteral("--out"), dir,
                                       QStringLiteral("--threads"), QStringLiteral("2")});
    QCOMPARE(outcome.status, 0);
    QVERIFY2(outcome.err.isEmpty(), qPrintable(outcome.err));

    // terms.csv: search 1's rows as before, then one "validation" row per
    // validation experiment with evaluate's values, digit for digit.
    const QJsonObject evaluated = jsonOf(runCli({QStringLiteral("evaluate"), validated, QStringLiteral("--json"),
                                                 QStringLiteral("--validation")}).out);
    const QJsonArray terms = evaluated.value(QStringLiteral("terms")).toArray();
    const QJsonObject validation = evaluated.value(QStringLiteral("validation")).toObject();
    const QJsonArray validationTerms = validation.value(QStringLiteral("terms")).toArray();
    QCOMPARE(terms.size(), 7);
    QCOMPARE(validationTerms.size(), 2);
    QFile csv(QDir(dir).filePath(QStringLiteral("terms.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.first(), QStringLiteral("kind,index,name,distance,lastStep,penalty,steps,term,reproduced,doNothingTerm"));
    // One heading, seven training rows and two validation rows make ten lines.
    QCOMPARE(lines.size(), 1 + terms.size() + validationTerms.size());
    for (int k = 0; k < terms.size(); ++k) {
        const QStringList fields = csvFields(lines.at(1 + k));
        QCOMPARE(fields.at(0), terms.at(k).toObject().value(QStringLiteral("kind")).toString());
        QCOMPARE(fields.at(7).toDouble(), terms.at(k).toObject().value(QStringLiteral("distance")).toDouble()
                                              + terms.at(k).toObject().value(QStringLiteral("penalty")).toDouble());
    }
    // In the order given to addValidationSearch, not in the order of the training experiments.
    const QStringList names{QStringLiteral("Joined"), QStringLiteral("Cropped")};
    for (int k = 0; k < validationTerms.size(); ++k) {
        const QJsonObject term = validationTerms.at(k).toObject();
        // Validation rows follow the training rows, so the first of them is at 1 + 7 + 0 = 8.
        const QStringList fields = csvFields(lines.at(1 + terms.size() + k));
        QCOMPARE(fields.size(), 10);
        QCOMPARE(fields.at(0), QStringLiteral("validation"));
        // The index starts again at 0 for the validation rows, so kind and index together tell a
        // row apart from the training ones.
        QCOMPARE(fields.at(1).toInt(), k);
        QCOMPARE(fields.at(2), names.at(k));
        QCOMPARE(fields.at(2), term.value(QStringLiteral("name")).toString());
        QCOMPARE(fields.at(3).toDouble(), term.value(QStringLiteral("distance")).toDouble());
        QCOMPARE(fields.at(4).toDouble(), term.value(QStringLiteral("lastStep")).toDouble());
        QCOMPARE(fields.at(5).toDouble(), term.value(QStringLiteral("penalty")).toDouble());
        QCOMPARE(fields.at(6).toInt(), term.value(QStringLiteral("steps")).toInt());
        QCOMPARE(fields.at(7).toDouble(), fields.at(3).toDouble() + fields.at(5).toDouble());
        QCOMPARE(fields.at(8), term.value(QStringLiteral("reproduced")).toBool() ? QStringLiteral("1") : QStringLiteral("0"));
        // What evaluate calls baseline in its JSON is the do-nothing term of the CSV.
        QCOMPARE(fields.at(9).toDouble(), term.value(QStringLiteral("baseline")).toDouble());
    }

    // The page: the summary of both sets, then a section of the validation
    // experiments with their pictures beside the page.
    QFile page(QDir(dir).filePath(QStringLiteral("index.html")));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    // The same 17-digit form that the page uses, so the numbers can be searched for as text.
    const auto number17 = [](const QJsonValue& value) { return QString::number(value.toDouble(), 'g', 17); };
    QVERIFY(html.contains(QStringLiteral("Error: <b>") + number17(evaluated.value(QStringLiteral("error")))));
    const QString summary = QStringLiteral("Validation experiments (search: Validation; no search selects on them): "
                                           "error <b>%1</b> (the do-nothing model: %2). Reproduced validation "
                                           "experiments: <b>%3 of 2</b>.")
                                .arg(number17(validation.value(QStringLiteral("error"))),
                                     number17(validation.value(QStringLiteral("baselineError"))))
                                .arg(validation.value(QStringLiteral("reproduced")).toInt());
    QVERIFY2(html.contains(summary), qPrintable(summary));
    const int start = html.indexOf(QStringLiteral("<h2>Validation experiments"));
    // The validation section has to come after the training experiments; a missing one gives -1
    // and fails here as well.
    QVERIFY(start > html.indexOf(QStringLiteral("<h2>Experiments</h2>")));
    const QString section = html.mid(start, html.indexOf(QStringLiteral("</table>"), start) - start);
    // Searched without the closing bracket, so rows that carry attributes count too: the heading
    // row and the two experiments.
    QCOMPARE(section.count(QStringLiteral("<tr")), 1 + 2);
    for (int k = 0; k < 2; ++k) {
        QVERIFY(section.contains(QStringLiteral("<td class=\"name\">%1</td>").arg(names.at(k))));
        for (const char* picture : {"piece", "piece-concentrations", "expected", "expected-drawing", "cells", "concentrations"}) {
            // The picture names count from 1 while the CSV index counts from 0: the row with index
            // 0 belongs to the files starting with v1.
            const QString file = QStringLiteral("v%1-%2.png").arg(k + 1).arg(QLatin1String(picture));
            QVERIFY2(section.contains(QStringLiteral("src=\"%1\"").arg(file)), qPrintable(file));
            QVERIFY2(QFileInfo::exists(QDir(dir).filePath(file)), qPrintable(file));
        }
    }
}

void TestResearchCommands::sensitivityIsTheDirectEvaluation()
{
    const CliOutcome one = runCli({QStringLiteral("sensitivity"), dataset, QStringLiteral("--rel"), QStringLiteral("0.1"),
                                   QStringLiteral("--threads"), QStringLiteral("1"), QStringLiteral("--json")});
    const CliOutcome four = runCli({QStringLiteral("sensitivity"), dataset, QStringLiteral("--rel=0.1"),
                                    QStringLiteral("--threads=4"), QStringLiteral("--json")});
    QCOMPARE(one.status, 0);
    // Compares the whole output as text, so neither the number of threads nor the form of the
    // options, with a space or with an equals sign, may change one digit or the order of rows.
    QCOMPARE(four.out, one.out);
    const QJsonObject object = jsonOf(one.out);
    const QJsonArray rows = object.value(QStringLiteral("parameters")).toArray();

    CliDataset opened;
    QString error;
    QVERIFY(opened.open(dataset, &error));
    const Model& model = *opened.individual()->model();
    const QList<ModelParameter> parameters = ModelParameter::of(model);
    // The 4 used products x (lim, deg, dif) + their 3 links x (dc, hc);
    // product 4 reaches no anchor.
    QCOMPARE(parameters.size(), 18);
    QCOMPARE(rows.size(), parameters.size());
    Evaluator evaluator(opened.search());
    const double base = evaluator.calcError(model, 1000.0);
    // The evaluator made here is separate from the command's, so the error printed is confirmed by
    // a direct call.
    QCOMPARE(object.value(QStringLiteral("error")).toDouble(), base);

    // Larger than any effect, so the first row passes; from then on each row may at most equal the
    // one before it.
    double lastEffect = std::numeric_limits<double>::infinity();
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const QString name = row.value(QStringLiteral("name")).toString();
        // Looked up by name, because the rows are sorted by effect and the parameters are not.
        const auto found = std::find_if(parameters.begin(), parameters.end(),
                                        [&](const ModelParameter& p) { return p.name == name; });
        QVERIFY2(found != parameters.end(), qPrintable(name));
        // Each row is the evaluator's own error of the changed model.
        for (const double factor : {0.9, 1.1}) {
            // A new copy for each factor, so the second change does not add to the first and the
            // opened model stays as it was for the next row.
            Model changed;
            changed.copyFrom(model);
            found->set(changed, found->value * factor);
            const double expected = evaluator.calcError(changed, 1000.0);
            // The factor 0.9 belongs to errorLow and 1.1 to errorHigh, as --rel 0.1 asks for: a
            // value of 10 is tried as 9 and as 11.
            QCOMPARE(row.value(factor < 1 ? QStringLiteral("errorLow") : QStringLiteral("errorHigh")).toDouble(), expected);
        }
        const double effect = row.value(QStringLiteral("effect")).toDouble();
        QVERIFY2(effect <= lastEffect, qPrintable(name));
        lastEffect = effect;
        // A parameter that is 0 stays 0 either way: it has no effect.
        if (found->value == 0.0)
            QCOMPARE(effect, 0.0);
    }
    // Product 0 holds the head: its production acts on the error.
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        if (row.value(QStringLiteral("name")).toString() == QLatin1String("lim(0)"))
            QVERIFY(row.value(QStringLiteral("effect")).toDouble() > 0.0);
    }

    // Fast mode gives every error within 1e-9 of the exact one.
    const CliOutcome fast = runCli({QStringLiteral("sensitivity"), dataset, QStringLiteral("--rel=0.1"),
                                    QStringLiteral("--threads=2"), QStringLiteral("--fast"), QStringLiteral("--json")});
    QCOMPARE(fast.status, 0);
    // Keyed by name, since tiny differences in fast mode may swap two rows with nearly the same
    // effect.
    QHash<QString, QJsonObject> exactRows;
    for (const QJsonValue& value : rows)
        exactRows.insert(value.toObject().value(QStringLiteral("name")).toString(), value.toObject());
    const QJsonArray fastRows = jsonOf(fast.out).value(QStringLiteral("parameters")).toArray();
    // With equal sizes and each name found in the exact rows, fast mode cannot have dropped a
    // parameter unless it listed another twice.
    QCOMPARE(fastRows.size(), rows.size());
    for (const QJsonValue& value : fastRows) {
        const QJsonObject row = value.toObject();
        const QString name = row.value(QStringLiteral("name")).toString();
        QVERIFY2(exactRows.contains(name), qPrintable(name));
        for (const QString& key : {QStringLiteral("errorLow"), QStringLiteral("errorHigh")}) {
            const double exact = exactRows.value(name).value(key).toDouble();
            // Relative for errors above 1 and absolute below: an exact error of 5 allows 5e-9, one
            // of 0.2 allows 1e-9.
            QVERIFY2(std::fabs(row.value(key).toDouble() - exact) <= 1e-9 * std::max(1.0, exact), qPrintable(name));
        }
    }

    const CliOutcome text = runCli({QStringLiteral("sensitivity"), dataset, QStringLiteral("--rel"), QStringLiteral("0.1")});
    const QStringList lines = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.at(0), QStringLiteral("error: ") + QString::number(base, 'g', 17));
    // Three lines come before the rows, so with 18 parameters there are 21 and the first row is at
    // index 3.
    QCOMPARE(lines.size(), 3 + parameters.size());
    QVERIFY(lines.at(3).startsWith(rows.first().toObject().value(QStringLiteral("name")).toString() + QLatin1Char('\t')));
}

void TestResearchCommands::sensitivitySharesMergeToTheWhole_data()
{
    QTest::addColumn<int>("parts");
    QTest::newRow("two") << 2;
    QTest::newRow("three") << 3;
    // More processes than the 46 changed models: the last ones have no share.
    QTest::newRow("fifty") << 50;
}

void TestResearchCommands::sensitivitySharesMergeToTheWhole()
{
    QFETCH(int, parts);
    CliDataset opened;
    QString error;
    QVERIFY(opened.open(dataset, &error));
    const Model& model = *opened.individual()->model();
    // The undivided run that the merged shares must equal, with the same relative change and
    // thread count as theirs.
    Sensitivity whole(opened.search(), model, 0.1, 2);
    QVERIFY(whole.run(&error));

    QVector<double> all;
    std::unique_ptr<Sensitivity> first;
    for (int part = 0; part < parts; ++part) {
        auto share = std::make_unique<Sensitivity>(opened.search(), model, 0.1, 2);
        // Must come before run, since it decides which part of the changed models the run works
        // on.
        share->setShare(part, parts);
        QVERIFY(share->run(&error));
        // One share cannot rank the parameters, so there are no rows until merge has been given
        // the values of all shares.
        QVERIFY(share->rows().isEmpty());
        // The total is one more than half the share's values: a share of 10 values has a total of
        // 6. A share that is left without values, as in the row with fifty parts, still has a
        // total of 1.
        QCOMPARE(share->progressTotal(), 1 + share->shareValues(part) / 2);
        const QVector<double> values = share->shareResults();
        QCOMPARE(values.size(), share->shareValues(part));
        // The values are joined in the order of the parts. They carry no part number, so their
        // position is all that merge can go by.
        all += values;
        // The first share is kept to take the merge; the others are dropped once their values have
        // been added.
        if (part == 0)
            first = std::move(share);
    }
    // One value too few must be refused, and the refusal must leave the object fit for the full
    // merge on the next line.
    QVERIFY(!first->merge(all.mid(1)));
    QVERIFY(first->merge(all));
    QCOMPARE(first->baseError(), whole.baseError());
    QCOMPARE(first->rows().size(), whole.rows().size());
    // Rows are compared by position, so the merged result must also be sorted like the undivided
    // one.
    for (int r = 0; r < whole.rows().size(); ++r) {
        const Sensitivity::Row& a = first->rows().at(r);
        const Sensitivity::Row& b = whole.rows().at(r);
        QCOMPARE(a.parameter.name, b.parameter.name);
        QCOMPARE(a.errorLow, b.errorLow);
        QCOMPARE(a.errorHigh, b.errorHigh);
        QCOMPARE(a.reproducedLow, b.reproducedLow);
        QCOMPARE(a.reproducedHigh, b.reproducedHigh);
        QCOMPARE(a.effect, b.effect);
    }
}

// Products that reach no anchor are never simulated, so neither they nor
// their links are walked (a model of thousands of products, 4 used, gives
// 4 products' parameters).
void TestResearchCommands::sensitivityLeavesOutUnusedProducts()
{
    // 7 regulates the anchor 0; 9 regulates only itself.
    Model model;
    // Products stand before the asterisk and links after it, separated by bars. A product begins
    // with its number and a link with its source and target, so 7 0 is the link named 7->0 below.
    QVERIFY(model.fromString(QStringLiteral("(0 -1 1 1 0|1 -2 1 1 0|2 -3 1 1 0|3 0 1 1 0|7 0 1 1 0|9 0 1 1 0*"
                                            "7 0 0.5 2 0|9 9 0.5 2 0)")));
    QStringList names;
    for (const ModelParameter& parameter : ModelParameter::of(model))
        names.append(parameter.name);
    // The names in one string, for the searches below and as the message of a failure.
    const QString all = names.join(QLatin1Char(' '));
    // Products 0 to 3 and 7 x (lim, deg, dif), the link 7->0 x (dc, hc).
    QCOMPARE(names.size(), 17);
    // Looking for the bare digit works because no product that stays in has a 9 in its number; it
    // covers product 9 and its link to itself at once.
    QVERIFY2(all.contains(QLatin1String("dc(7->0)")) && !all.contains(QLatin1String("9")), qPrintable(all));
}

// A file with validation experiments gets their error and count beside the
// training ones; with no noise every reproduced experiment is kept.
void TestResearchCommands::compareShowsValidationAndJointRobustness()
{
    const QString validated = QDir::current().absoluteFilePath(QStringLiteral("validated.dat"));
    QFile::remove(validated);
    QVERIFY(QFile::copy(still, validated));
    // Added to a copy, so the still file has no validation experiments and can serve as the row
    // without them. The training experiments remain the same in both.
    QVERIFY(CliFixture::addValidationSearch(validated, {1, 2, 3}));
    const QJsonObject evaluated = jsonOf(runCli({QStringLiteral("evaluate"), validated, QStringLiteral("--json"),
                                                        QStringLiteral("--validation")}).out);
    const QJsonObject validation = evaluated.value(QStringLiteral("validation")).toObject();
    // Makes sure that the values put into the expected row below were read from a real validation
    // part.
    QCOMPARE(validation.value(QStringLiteral("experiments")).toInt(), 3);

    const CliOutcome markdown = runCli({QStringLiteral("compare"), still, validated, QStringLiteral("--markdown"),
                                        QStringLiteral("--robustness"), QStringLiteral("2"), QStringLiteral("--sigma"),
                                        QStringLiteral("0")});
    QCOMPARE(markdown.status, 0);
    const QStringList table = markdown.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The heading, the line under it, the baseline and one row for each file, so the still file is
    // at 3 and its copy at 4.
    QCOMPARE(table.size(), 5);
    QVERIFY2(table.first().endsWith(QStringLiteral(" | Validation error | Validation reproduced | Kept under joint 0 % "
                                                    "noise (mean of 2 draws) |")),
             qPrintable(table.first()));
    const QJsonObject trained = jsonOf(runCli({QStringLiteral("evaluate"), still, QStringLiteral("--json")}).out);
    // Counts experiments alone; morphology terms can be reproduced too but are not part of the
    // table's number. Both files hold the same model and training experiments, so one count serves
    // both rows.
    int reproduced = 0;
    for (const QJsonValue& term : trained.value(QStringLiteral("terms")).toArray())
        reproduced += term.toObject().value(QStringLiteral("kind")).toString() == QLatin1String("experiment")
                          && term.toObject().value(QStringLiteral("reproduced")).toBool();
    // The file without validation experiments reads "-" there.
    QVERIFY2(table.at(3).endsWith(QStringLiteral(" | - | - | %1.00/%1 |").arg(reproduced)), qPrintable(table.at(3)));
    // With two experiments kept out of two the last cell reads 2.00/2. The error is given with six
    // digits here, unlike the seventeen of the other outputs.
    QVERIFY2(table.at(4).endsWith(QStringLiteral(" | %1 | %2/3 | %3.00/%3 |")
                                      .arg(QString::number(validation.value(QStringLiteral("error")).toDouble(), 'g', 6))
                                      .arg(validation.value(QStringLiteral("reproduced")).toInt())
                                      .arg(reproduced)),
             qPrintable(table.at(4)));
}

void TestResearchCommands::compareTwoFiles()
{
    const CliOutcome json = runCli({QStringLiteral("compare"), dataset, still, QStringLiteral("--json")});
    QCOMPARE(json.status, 0);
    const QJsonObject object = jsonOf(json.out);
    QCOMPARE(object.value(QStringLiteral("sameExperiments")).toBool(), true);
    const QJsonArray models = object.value(QStringLiteral("models")).toArray();
    QCOMPARE(models.size(), 2);
    // A model is named after its file, without folder and ending.
    QCOMPARE(models.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("research"));
    QCOMPARE(models.at(1).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("still"));
    const QJsonArray experiments = object.value(QStringLiteral("experiments")).toArray();
    // The experiments alone; the three morphologies of evaluate's seven terms have no row.
    QCOMPARE(experiments.size(), 4);
    const QStringList files{dataset, still};
    for (int m = 0; m < 2; ++m) {
        const QJsonObject evaluated = jsonOf(runCli({QStringLiteral("evaluate"), files.at(m), QStringLiteral("--json")}).out);
        QCOMPARE(models.at(m).toObject().value(QStringLiteral("error")).toDouble(),
                 evaluated.value(QStringLiteral("error")).toDouble());
        // Counts the experiments seen so far and not the terms, so that it fits the rows of
        // compare, where other kinds of term are left out.
        int row = 0;
        int reproduced = 0;
        for (const QJsonValue& value : evaluated.value(QStringLiteral("terms")).toArray()) {
            const QJsonObject term = value.toObject();
            if (term.value(QStringLiteral("kind")).toString() != QLatin1String("experiment"))
                continue;
            const QJsonObject cell = experiments.at(row).toObject();
            QCOMPARE(cell.value(QStringLiteral("name")).toString(), term.value(QStringLiteral("name")).toString());
            const double expected = term.value(QStringLiteral("distance")).toDouble() + term.value(QStringLiteral("penalty")).toDouble();
            // The cell holds one entry per file, in the order in which the files were given.
            const QJsonObject entry = cell.value(QStringLiteral("terms")).toArray().at(m).toObject();
            QCOMPARE(entry.value(QStringLiteral("term")).toDouble(), expected);
            QCOMPARE(entry.value(QStringLiteral("reproduced")).toBool(), expected <= 0.1);
            reproduced += expected <= 0.1 ? 1 : 0;
            ++row;
        }
        QCOMPARE(models.at(m).toObject().value(QStringLiteral("reproduced")).toInt(), reproduced);
    }

    const CliOutcome text = runCli({QStringLiteral("compare"), dataset, still});
    const QStringList lines = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.first(), QStringLiteral("experiment\tresearch\tstill"));
    // A heading, the four experiments and two closing lines.
    QCOMPARE(lines.size(), 1 + 4 + 2);
    QVERIFY(lines.at(1).startsWith(QStringLiteral("Intact\t")));
    const CliOutcome markdown = runCli({QStringLiteral("compare"), dataset, still, QStringLiteral("--markdown")});
    const QStringList table = markdown.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(table.size(), 5);
    QCOMPARE(table.first(), QStringLiteral("| Model | Products (used/all) | Links (used/all) | Complexity (used/all) | Error | Reproduced experiments | Reproduced beyond baseline |"));
    // The baseline has no model of its own, so its used counts are dashes; the 4 products and 0
    // links show the size of a network that does nothing.
    QVERIFY(table.at(2).startsWith(QStringLiteral("| baseline (does nothing) | -/4 | -/0 | -/4 | ")));
    QVERIFY(table.at(2).endsWith(QStringLiteral(" | 0/4 |")));
    QVERIFY(table.at(4).startsWith(QStringLiteral("| still | 4/4 | 0/0 | 4/4 | ")));
    // A model that does nothing reproduces nothing beyond the network that does nothing.
    QVERIFY(table.at(4).endsWith(QStringLiteral(" | 0/4 |")));
}

void TestResearchCommands::compareSaysWhenExperimentsDiffer()
{
    const CliOutcome json = runCli({QStringLiteral("compare"), dataset, other, QStringLiteral("--json")});
    // Differing experiments are not an error: the comparison is made and the difference is
    // reported in its output.
    QCOMPARE(json.status, 0);
    const QJsonObject object = jsonOf(json.out);
    QCOMPARE(object.value(QStringLiteral("sameExperiments")).toBool(), false);
    const QJsonArray experiments = object.value(QStringLiteral("experiments")).toArray();
    QCOMPARE(experiments.size(), 5); // Joined and Renamed each in one file only
    const CliOutcome text = runCli({QStringLiteral("compare"), dataset, other});
    // The notice is on the normal output ahead of the table, so it stays with the numbers when
    // they are saved.
    QVERIFY(text.out.startsWith(QStringLiteral("The models were evaluated on different experiments")));
    // The line break and the tab make sure that this is the first cell of a row and not a mention
    // elsewhere.
    QVERIFY(text.out.contains(QStringLiteral("\nJoined\t")));
    // An experiment that a file lacks shows a dash in that file's column.
    QVERIFY(text.out.contains(QStringLiteral("\t-")));
}

void TestResearchCommands::badInput_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The message expected after the program's prefix. If it is empty, badInput checks the status
    // and the one-line form but not the words.
    QTest::addColumn<QString>("sentence");
    // A dataset that exists, so that each row fails for its own reason and not because the file
    // cannot be opened.
    const QString file = QDir::current().absoluteFilePath(QStringLiteral("research.dat"));
    QTest::newRow("report without --out") << QStringList{QStringLiteral("report"), file}
                                          << QStringLiteral("The report command needs --out DIR, the folder for the page.");
    QTest::newRow("report of a missing file")
        << QStringList{QStringLiteral("report"), QStringLiteral("missing.dat"), QStringLiteral("--out"), QStringLiteral("r")}
        << QString();
    QTest::newRow("report into a file") << QStringList{QStringLiteral("report"), file, QStringLiteral("--out"), file}
                                        << QStringLiteral("\"%1\" is a file, not a folder for the page.").arg(file);
    // Other commands take --fast, so options are checked for each command by itself. The missing
    // --out is not what gets reported: the unknown option comes first.
    QTest::newRow("unknown option") << QStringList{QStringLiteral("report"), file, QStringLiteral("--fast")}
                                    << QStringLiteral("The report command has no option \"--fast\"; see \"vermalia-cli report --help\".");
    // The lower limit itself is refused: a change of 0 would leave the model as it is. The next
    // row gives a word in place of a number and gets the same sentence.
    QTest::newRow("sensitivity rel 0") << QStringList{QStringLiteral("sensitivity"), file, QStringLiteral("--rel"), QStringLiteral("0")}
                                       << QStringLiteral("--rel needs a number above 0 and below 1, not \"0\".");
    QTest::newRow("sensitivity rel word")
        << QStringList{QStringLiteral("sensitivity"), file, QStringLiteral("--rel=big")}
        << QStringLiteral("--rel needs a number above 0 and below 1, not \"big\".");
    QTest::newRow("sensitivity threads 0")
        << QStringList{QStringLiteral("sensitivity"), file, QStringLiteral("--threads=0")}
        << QStringLiteral("--threads needs a whole number from 1 to 64, not \"0\".");
    // The surplus file is named in the message, even though it is the same file as the first.
    QTest::newRow("sensitivity two files") << QStringList{QStringLiteral("sensitivity"), file, file}
                                           << QStringLiteral("The sensitivity command takes one dataset FILE, but \"%1\" follows it.").arg(file);
    QTest::newRow("compare one file") << QStringList{QStringLiteral("compare"), file}
                                      << QStringLiteral("The compare command needs at least 2 dataset files; see \"vermalia-cli compare --help\".");
    QTest::newRow("compare json and markdown")
        << QStringList{QStringLiteral("compare"), file, file, QStringLiteral("--json"), QStringLiteral("--markdown")}
        << QStringLiteral("Give either --json or --markdown, not both.");
    // One failure path and one parser for every command: quoted text keeps
    // the sentence on one line, and the options read as those of info or run.
    QTest::newRow("file name with a newline stays one line")
        << QStringList{QStringLiteral("sensitivity"), QStringLiteral("two\nlines.dat")}
        << QStringLiteral("The file \"two\\nlines.dat\" does not exist.");
    // All other arguments are in order, so the unreadable sensitivity file is the one thing left
    // to report.
    QTest::newRow("sensitivity file with a tab stays one line")
        << QStringList{QStringLiteral("report"), file, QStringLiteral("--out"), QStringLiteral("r"), QStringLiteral("--sensitivity"),
                       QStringLiteral("a\tb.json")}
        << QStringLiteral("The sensitivity file \"a\\tb.json\" cannot be read.");
    QTest::newRow("option without value") << QStringList{QStringLiteral("report"), file, QStringLiteral("--out")}
                                          << QStringLiteral("The option --out needs a value.");
    QTest::newRow("single dash word is no option")
        << QStringList{QStringLiteral("robustness"), file, QStringLiteral("-json")}
        << QStringLiteral("The robustness command has no option \"-json\"; see \"vermalia-cli robustness --help\".");
}

void TestResearchCommands::badInput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, sentence);
    const CliOutcome outcome = runCli(arguments);
    QCOMPARE(outcome.status, 2);
    // Whoever reads the normal output gets nothing at all, not half a result, when the input is
    // refused.
    QVERIFY(outcome.out.isEmpty());
    // One line break in all; with the full comparison below it must be the last character of the
    // text.
    QCOMPARE(outcome.err.count(QLatin1Char('\n')), 1);
    QVERIFY2(outcome.err.startsWith(QStringLiteral("vermalia-cli: ")), qPrintable(outcome.err));
    if (!sentence.isEmpty())
        QCOMPARE(outcome.err, QStringLiteral("vermalia-cli: ") + sentence + QLatin1Char('\n'));
}

void TestResearchCommands::interruptStopsWithoutResult_data()
{
    QTest::addColumn<QStringList>("arguments");
    const QString file = QDir::current().absoluteFilePath(QStringLiteral("research.dat"));
    QTest::newRow("evaluate") << QStringList{QStringLiteral("evaluate"), file};
    QTest::newRow("evaluate json") << QStringList{QStringLiteral("evaluate"), file, QStringLiteral("--json")};
    // This folder name is looked for again at the end of interruptStopsWithoutResult, so the two
    // must stay the same.
    QTest::newRow("report") << QStringList{QStringLiteral("report"), file, QStringLiteral("--out"),
                                           QDir::current().absoluteFilePath(QStringLiteral("interrupted"))};
    QTest::newRow("sensitivity") << QStringList{QStringLiteral("sensitivity"), file};
    // Naming one file twice is enough here, since the command has to stop before it compares
    // anything.
    QTest::newRow("compare") << QStringList{QStringLiteral("compare"), file, file};
}

void TestResearchCommands::interruptStopsWithoutResult()
{
    QFETCH(QStringList, arguments);
    // The program's own handler: SIGINT raises the flag, the process goes on.
    Cli::installInterruptHandler();
    // Starts from a lowered flag, so that the check after raise shows the handler at work and not
    // something left over.
    Cli::interruptFlag() = false;
    // raise returns after the handler has run, so the flag can be read at once without waiting.
    std::raise(SIGINT);
    QVERIFY(Cli::interruptFlag());
    // The flag is already up when the command starts, so the test does not depend on timing: the
    // command has to notice it in the course of its work.
    const CliOutcome outcome = runCancellable(arguments, &Cli::interruptFlag());
    // Lowered before the comparisons, because a failed QCOMPARE leaves the function at once and
    // the next row would then start with the flag up.
    Cli::interruptFlag() = false;
    // Gives Ctrl+C its usual effect on the test program again; the next row installs the handler
    // anew.
    std::signal(SIGINT, SIG_DFL);
    // 128 plus 2, the number of SIGINT, as shells report a program ended by that signal.
    QCOMPARE(outcome.status, 130);
    QVERIFY2(outcome.out.isEmpty(), qPrintable(outcome.out));
    // Matters for the report row, which must not leave a page behind that looks finished.
    QVERIFY(!QFileInfo::exists(QDir::current().absoluteFilePath(QStringLiteral("interrupted/index.html"))));
}

// QTEST_MAIN supplies main and runs the private slots, initTestCase first. The moc file is
// included after it because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TestResearchCommands)
#include "tst_researchcommands.moc"
