// vermalia-modelsearch: evaluates models on a dataset's search and runs the
// evolutionary model search whose results the gallery datasets hold.
//
//   vermalia-modelsearch evaluate DATASET [--model TEXT|--model-file FILE] [--threads N] [--show]
//   vermalia-modelsearch search DATASET RUNFILE [--seed N] [--generations N] [--population N]
//                              [--threads N] [--start FILE]

#include "db/DB.h"
#include "model/Model.h"
#include "records/Experiment.h"
#include "records/Individual.h"
#include "records/Search.h"
#include "records/TypeCatalogue.h"
#include "sim/Evaluator.h"
#include "sim/SearchSimulator.h"
#include "sim/Worm.h"
#include "tools/modelsearch/ModelSearch.h"
#include "tools/modelsearch/WormText.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

#include <memory>

using namespace Vermalia;

namespace {

// Picks the model to evaluate: --model wins over --model-file, and with neither option the
// dataset's Individual 1 supplies it. A file that cannot be opened and an individual without a
// model both give an empty string, so the caller has to check that the text parses.
QString readModelText(const QCommandLineParser& parser, DB* db)
{
    if (parser.isSet(QStringLiteral("model")))
        return parser.value(QStringLiteral("model"));
    if (parser.isSet(QStringLiteral("model-file"))) {
        QFile file(parser.value(QStringLiteral("model-file")));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return QString();
        // Trimming drops the newline that editors leave at the end of a file, so the parser sees
        // the same text as with --model.
        return QString::fromUtf8(file.readAll()).trimmed();
    }
    Individual individual(1, db);
    return individual.model() ? individual.model()->toString() : QString();
}

// Scores one model against Search 1 and prints a line per term, then a summary. The return value
// becomes the exit code: 1 when the model text cannot be read, otherwise 0, however large the
// error is.
int evaluate(const QCommandLineParser& parser, DB* db)
{
    QTextStream out(stdout);
    Model model;
    const QString text = readModelText(parser, db);
    if (!model.fromString(text)) {
        out << "cannot read the model\n";
        return 1;
    }
    Search search(1, db, false);
    Evaluator evaluator(&search);
    evaluator.setThreadCount(parser.value(QStringLiteral("threads")).toInt());
    QList<EvaluationTerm> terms;
    QElapsedTimer timer;
    timer.start();
    // The call returns the total error and also fills terms, from which the lines below are
    // printed. The clock runs around this call alone, so loading the search and printing are not
    // in the reported time.
    const double error = evaluator.calcError(model, Evaluator::defaultMaxError, &terms);
    const double seconds = timer.elapsed() / 1000.0;
    int reproduced = 0;
    int experiments = 0;
    for (const EvaluationTerm& term : terms) {
        // A term counts as met when distance and penalty together stay within 0.1: 0.06 + 0.03 =
        // 0.09 prints "ok", while 0.06 + 0.05 = 0.11 does not. Terms of both kinds get the mark,
        // but only experiments enter the reproduced count.
        const double value = term.distance + term.penalty;
        if (term.isExperiment) {
            ++experiments;
            if (value <= 0.1)
                ++reproduced;
        }
        out << QStringLiteral("%1 %2  d=%3 pen=%4 steps=%5  %6\n")
                   .arg(term.isExperiment ? QLatin1Char('E') : QLatin1Char('M'))
                   .arg(value <= 0.1 ? QStringLiteral("ok ") : QStringLiteral("   "))
                   .arg(term.distance, 7, 'f', 4)
                   .arg(term.penalty, 7, 'f', 4)
                   .arg(term.steps, 6)
                   .arg(term.name);
    }
    out << QStringLiteral("error %1  reproduced %2/%3  complexity %4 (%5 within)  time %6 s\n")
               .arg(error, 0, 'g', 6)
               .arg(reproduced)
               .arg(experiments)
               .arg(model.complexity())
               .arg(model.complexityWithin(anchorProductCount))
               .arg(seconds, 0, 'f', 2);
    // The worms are read from the evaluator's own simulator, so this has to come after
    // calcError().
    if (parser.isSet(QStringLiteral("show"))) {
        SearchSimulator* simulator = evaluator.simulator();
        for (int i = 0; i < simulator->morphologyCount(); ++i)
            out << "\n== morphology " << simulator->morphologyName(i) << " (settled | start)\n"
                << wormText(*simulator->worms()[i], simulator->morphologyWorms()[i]);
        for (int j = 0; j < simulator->experimentCount(); ++j) {
            out << "\n== " << simulator->experiment(j)->name() << " (result | target)\n";
            // An experiment without a target gets its heading but no worms, since there is nothing
            // to print beside the result.
            if (evaluator.hasTarget(j))
                out << wormText(*simulator->resultWorms()[j], evaluator.targets()[j]);
        }
    }
    return 0;
}

} // namespace

// Exit codes: 0 for success, 1 when the dataset or the command fails, 2 for a wrong command line.
int main(int argc, char* argv[])
{
    // The rasteriser paints into images; a GUI application gives it fonts
    // and image formats without a display (offscreen platform).
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                      : qgetenv("QT_QPA_PLATFORM"));
    // Qt chooses its platform plugin while this object is constructed, so the variable must be set
    // before it.
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("evaluate or search"));
    parser.addPositionalArgument(QStringLiteral("dataset"), QStringLiteral("dataset file"));
    parser.addOptions({
        {QStringLiteral("model"), QStringLiteral("Model text."), QStringLiteral("text")},
        {QStringLiteral("model-file"), QStringLiteral("File holding a model text."), QStringLiteral("file")},
        {QStringLiteral("threads"), QStringLiteral("Worker threads."), QStringLiteral("n"), QStringLiteral("2")},
        {QStringLiteral("show"), QStringLiteral("Print the simulated worms.")},
        {QStringLiteral("seed"), QStringLiteral("Random seed of a new run."), QStringLiteral("n"), QStringLiteral("1")},
        {QStringLiteral("generations"), QStringLiteral("Generations to reach."), QStringLiteral("n"), QStringLiteral("20")},
        {QStringLiteral("population"), QStringLiteral("Individuals per generation."), QStringLiteral("n"), QStringLiteral("12")},
        {QStringLiteral("start"), QStringLiteral("File holding the starting model text."), QStringLiteral("file")},
    });
    // process() ends the program itself for --help and for unknown options; only the positional
    // arguments are left to check.
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    QTextStream err(stderr);
    if (args.size() < 2) {
        err << parser.helpText();
        return 2;
    }
    DB db;
    if (db.open(args[1], false) != 0) {
        err << "cannot open " << args[1] << '\n';
        return 1;
    }
    // Both commands build their searches and models from this dataset, so its types are loaded
    // before either starts.
    TypeCatalogue::reload(&db);
    if (args[0] == QLatin1String("evaluate"))
        return evaluate(parser, &db);
    // search needs its RUNFILE as the third argument; with any other count control falls through
    // to the help text and exit code 2.
    if (args[0] == QLatin1String("search") && args.size() == 3) {
        ModelSearch::Options options;
        options.runFile = args[2];
        // The parser supplies the default texts declared above for options that are not given.
        // toUInt() and toInt() yield 0 for text that is not a number.
        options.seed = parser.value(QStringLiteral("seed")).toUInt();
        options.generations = parser.value(QStringLiteral("generations")).toInt();
        options.population = parser.value(QStringLiteral("population")).toInt();
        options.threads = parser.value(QStringLiteral("threads")).toInt();
        if (parser.isSet(QStringLiteral("start"))) {
            QFile file(parser.value(QStringLiteral("start")));
            if (file.open(QIODevice::ReadOnly | QIODevice::Text))
                options.startModel = QString::fromUtf8(file.readAll()).trimmed();
        }
        return ModelSearch(&db, options).run() ? 0 : 1;
    }
    err << parser.helpText();
    return 2;
}
