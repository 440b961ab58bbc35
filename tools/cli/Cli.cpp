#include "tools/cli/Cli.h"

#include "db/DB.h"
#include "db/FileWriting.h"
#include "model/DotLayout.h"
#include "model/Model.h"
#include "model/ModelDot.h"
#include "model/ModelMathML.h"
#include "records/ActionAreaPoint.h"
#include "records/Drug.h"
#include "records/Experiment.h"
#include "records/ExperimentDrug.h"
#include "records/ExperimentRNAi.h"
#include "records/Individual.h"
#include "records/Manipulation.h"
#include "records/ManipulationAction.h"
#include "records/Morphology.h"
#include "records/RNAi.h"
#include "records/ResultSet.h"
#include "records/ResultantMorphology.h"
#include "records/Search.h"
#include "records/SearchExperiment.h"
#include "records/SimParams.h"
#include "model/SimNetwork.h"
#include "sim/Evaluator.h"
#include "sim/SearchSimulator.h"
#include "sim/SimulationLimits.h"
#include "sim/Simulator.h"
#include "tools/cli/CliDataset.h"
#include "tools/cli/CliText.h"
#include "tools/cli/DatasetChecker.h"
#include "tools/cli/ResearchCommands.h"
#include "tools/cli/RunMovie.h"
#include "sim/ExperimentRun.h"
#include "sim/Worm.h"
#include "sim/WormImages.h"
#include "tools/cli/EvaluationReport.h"

#include <QBuffer>
#include <QDateTime>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <memory>
#include <new>
#include <thread>

namespace Vermalia {

namespace {

const QString programName = QStringLiteral("vermalia-cli");
constexpr int dotTimeoutMs = 30000;

// The sentence for a model that is refused, Individual 1's or one given on
// the command line, with the reason.
QString number17(double value)
{
    return QString::number(value, 'g', 17);
}

QString quotedName(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString actionLabel(const ManipulationAction* action)
{
    switch (action->kind()) {
    case ManipulationAction::KindMorphology: {
        const Morphology* morphology = static_cast<const MorphologyAction*>(action)->morphology();
        return morphology ? QStringLiteral("Morphology %1 (Id %2)").arg(quotedName(morphology->name())).arg(morphology->id())
                          : QStringLiteral("Morphology (none)");
    }
    case ManipulationAction::KindJoin: {
        const auto* join = static_cast<const JoinAction*>(action);
        return QStringLiteral("Join, shifted by (%1, %2), turned by %3")
            .arg(join->vect().x())
            .arg(join->vect().y())
            .arg(join->rot());
    }
    case ManipulationAction::KindRemove:
    case ManipulationAction::KindCrop:
    case ManipulationAction::KindIrradiation: {
        const auto* area = static_cast<const AreaAction*>(action);
        const char* kind = action->kind() == ManipulationAction::KindRemove ? "Remove"
            : action->kind() == ManipulationAction::KindCrop                ? "Crop"
                                                                            : "Irradiation";
        return QStringLiteral("%1, %2 area points").arg(QLatin1String(kind)).arg(area->areaPoints().size());
    }
    }
    return QString();
}

void writeActionTree(QTextStream& out, const ManipulationAction* action, int depth)
{
    const QString indent(depth * 2, QLatin1Char(' '));
    if (!action) {
        out << indent << "(missing input)\n";
        return;
    }
    out << indent << actionLabel(action) << '\n';
    if (depth > 200)
        return; // a damaged file cannot make this recurse without end
    for (const ManipulationAction* input : action->inputs())
        writeActionTree(out, input, depth + 1);
}

QString runMemoryFailure(const Model& model, const SimParams* params)
{
    return memoryFailure(model.usedProducts(anchorProductCount).size(), params ? params->dimX : 0,
                         params ? params->dimY : 0, params ? params->numMorphogens : 0);
}

QString phaseFileStem(const ExperimentRun::PhaseEnd& phase)
{
    return QStringLiteral("%1-%2").arg(phase.number).arg(phase.status.toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
}

} // namespace

struct Cli::Arguments
{
    QString command;
    QString file;
    QHash<QString, QString> values;
    QSet<QString> flags;

    bool has(const QString& option) const { return values.contains(option) || flags.contains(option); }
    QString value(const QString& option) const { return values.value(option); }
};

// One entry per command: the options (with their leading dashes) that take a
// value and those that do not, its line in the program's usage, its own usage
// and the member that runs it.
struct Cli::Command
{
    QString name;
    QStringList valueOptions;
    QStringList flagOptions;
    QStringList summary; // the lines after "  NAME FILE" in the program's usage
    QString usage;
    int (Cli::*handler)(const Arguments&);
};

const QList<Cli::Command>& Cli::commands()
{
    static const QList<Command> table = {
        {QStringLiteral("info"), {}, {},
         {QStringLiteral("the search, its simulation parameters, Individual 1's model"),
          QStringLiteral("with its counts, and every experiment")},
         QStringLiteral(
         "Usage: vermalia-cli info FILE\n"
         "\n"
         "Prints the name of search 1, its simulation parameters, the model text of\n"
         "Individual 1 with the counts the model form shows (\"Prod:\", \"Links:\",\n"
         "\"Complex:\" as used (all)), and each experiment with its manipulation's\n"
         "actions, its drug and RNAi treatments and its result sets.\n"),
         &Cli::info},
        {QStringLiteral("check"), {}, {},
         {QStringLiteral("validates the dataset, one line per problem")},
         QStringLiteral(
         "Usage: vermalia-cli check FILE\n"
         "\n"
         "Validates a dataset: SQLite's own integrity check passes (nothing else is\n"
         "checked on a damaged file); every table and column the program reads is\n"
         "present at its position (columns read by position may have any name);\n"
         "numbers convert; references and parent links name existing rows; every\n"
         "action tree is free of cycles and missing inputs; no region is linked to\n"
         "itself; Type values lie in the type catalogue; search 1 and its simulation\n"
         "parameters are usable and within the simulation's limits; Individual 1's\n"
         "model meets the model invariants and limits; every experiment of search 1\n"
         "has a result set; the frequencies of each result set sum to 1 +- 0.001.\n"
         "\n"
         "Prints one line per problem, naming the table and the row Id; evaluate and\n"
         "run print the same lines as warnings. Exit status 1 when anything is\n"
         "wrong, 0 when the dataset is clean.\n"),
         &Cli::check},
        {QStringLiteral("evaluate"),
         {QStringLiteral("--model"), QStringLiteral("--model-file"), QStringLiteral("--max-error"),
          QStringLiteral("--threads")},
         {QStringLiteral("--json"), QStringLiteral("--fast")},
         {QStringLiteral("the error of Individual 1's model (or of another model)")},
         QStringLiteral(
                "Usage: vermalia-cli evaluate FILE [--model TEXT | --model-file F] [--max-error X]\n"
                "                             [--threads N] [--fast] [--json]\n"
                "\n"
                "Computes the error of Individual 1's model over the experiments of search 1\n"
                "exactly as the simulator's \"Error\" button does. Prints \"error: \" and the\n"
                "value with 17 significant digits, then one tab-separated row per term in\n"
                "the order they are added up (kind, name, distance, last step value,\n"
                "settling penalty, steps run, \"yes\" or \"no\" for reproduced: distance\n"
                "plus penalty at most 0.1, and the baseline: the same term of the network\n"
                "that does nothing,\n"
                "  %2\n"
                "), then \"seconds: \" and the elapsed time.\n"
                "Experiments without a result morphology have no term.\n"
                "\n"
                "  --model TEXT     evaluate this model text instead of Individual 1's\n"
                "  --model-file F   read the model text from the file F\n"
                "  --max-error X    stop once the error passes X and report 100\n"
                "                   (default 1000, as the simulator)\n"
                "  --threads N      simulate independent terms on N threads, 1 to 64\n"
                "                   (default: the machine's cores, here %1); every N\n"
                "                   gives the same error, bit for bit\n"
                "  --fast           vectorised Hill terms: faster, within 1e-9 of the\n"
                "                   exact error, the same for every N\n"
                "  --json           print one JSON object with the keys \"error\", \"terms\",\n"
                "                   \"seconds\", \"mode\" (exact or fast) and \"threads\" instead;\n"
                "                   each term holds \"reproduced\" and \"baseline\" too\n")
         .arg(SearchSimulator::defaultThreadCount())
         .arg(EvaluationReport::baselineModelText()),
         &Cli::evaluate},
        {QStringLiteral("run"),
         {QStringLiteral("--experiment"), QStringLiteral("--out"), QStringLiteral("--movie"),
          QStringLiteral("--movie-every")},
         {QStringLiteral("--fast")},
         {QStringLiteral("one experiment through its phases, with images and a CSV")},
         QStringLiteral(
         "Usage: vermalia-cli run FILE [--experiment INDEX|NAME] [--out DIR] [--fast]\n"
         "                        [--movie FILE [--movie-every N]]\n"
         "\n"
         "Runs one experiment of search 1 through the phases Frozen, Pre Man, Post Man\n"
         "and Final Growth as the simulator's \"Run Exper.\" does, checking convergence\n"
         "after every step; the manipulation is applied at the end of Pre Man. At the\n"
         "end of each phase it writes the cell image and the concentration image of\n"
         "the displayed worm, enlarged (N-phase-cells.png, N-phase-concentrations.png),\n"
         "and prints the simulator's status line; at End it writes the worm's fields\n"
         "as end-worm.csv (x, y, alive, then one column per product id).\n"
         "\n"
         "  --experiment INDEX|NAME   the experiment's number as \"info\" lists it\n"
         "                            (1 = the first, the default) or its name\n"
         "  --out DIR                 the folder for the files (default: the current\n"
         "                            folder; made when missing)\n"
         "  --fast                    vectorised Hill terms (as \"evaluate --fast\")\n"
         "  --movie FILE              also record the run from Frozen to End as a movie:\n"
         "                            both images side by side with the status line, a\n"
         "                            frame every N steps and one at End, 10 frames a\n"
         "                            second; .webm (VP9), .mp4 (H.264) or .gif by the\n"
         "                            suffix. Prints \"movie: FILE, F frames, WxH\" last\n"
         "  --movie-every N           steps between frames, 1 or more (default 10)\n"),
         &Cli::runExperiment},
        {QStringLiteral("formula"), {}, {},
         {QStringLiteral("the MathML text of Individual 1's model")},
         QStringLiteral(
         "Usage: vermalia-cli formula FILE\n"
         "\n"
         "Prints the MathML text of Individual 1's model, one equation per used\n"
         "product: exactly what the model form's \"Copy MathML\" copies.\n"),
         &Cli::formula},
        {QStringLiteral("graph"), {QStringLiteral("--svg")}, {QStringLiteral("--hide-unused")},
         {QStringLiteral("the Graphviz dot text of Individual 1's model, or its SVG")},
         QStringLiteral(
         "Usage: vermalia-cli graph FILE [--hide-unused] [--svg OUT]\n"
         "\n"
         "Prints the Graphviz dot text of Individual 1's network as the model graph\n"
         "draws it.\n"
         "\n"
         "  --hide-unused   leave out the products that are not used and their links\n"
         "  --svg OUT       lay the graph out with Graphviz \"dot\" as the model graph\n"
         "                  does and write the SVG to the file OUT instead\n"),
         &Cli::graph},
    };
    return table;
}

const Cli::Command* Cli::findCommand(const QString& name)
{
    for (const Command& command : commands()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

Cli::Cli(QTextStream& out_, QTextStream& err_, bool progress_) : out(out_), err(err_), progress(progress_) {}

QString Cli::programUsage()
{
    QString text = QStringLiteral(
        "Usage: vermalia-cli COMMAND FILE [OPTIONS]\n"
        "\n"
        "Works on a Vermalia dataset file (.dat) without a window, with the same\n"
        "engine as the simulator, so its figures are the simulator's. The dataset\n"
        "file is only read, never written.\n"
        "\n"
        "Commands:\n");
    // "  NAME FILE" in a column of 16, the summary after it, continued below.
    const QString continuation = QLatin1Char('\n') + QString(18, QLatin1Char(' '));
    for (const Command& command : commands()) {
        text += QStringLiteral("  ") + (command.name + QStringLiteral(" FILE")).leftJustified(16)
            + command.summary.join(continuation) + QLatin1Char('\n');
    }
    for (const ResearchCommand& command : researchCommands()) {
        const QString head = command.name + QStringLiteral(" FILE");
        text += QStringLiteral("  ") + head.leftJustified(16) + (head.size() < 16 ? QString() : continuation)
            + command.summary + QLatin1Char('\n');
    }
    text += QStringLiteral(
        "\n"
        "Run \"vermalia-cli COMMAND --help\" for the options of a command.\n"
        "To search models for a dataset, see \"vermalia-search --help\" (a program of its own).\n"
        "\n"
        "Exit status: 0 done, 1 check found problems, 2 failure (one sentence on\n"
        "standard error), 130 interrupted (Ctrl+C; nothing is printed as a result).\n");
    return text;
}

QString Cli::commandUsage(const QString& command)
{
    if (const ResearchCommand* research = findResearchCommand(command))
        return research->usage();
    const Command* found = findCommand(command);
    return found ? found->usage : QString();
}

void Cli::warn(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    if (progress)
        showProgress(QString(), true);
    for (const QString& line : lines)
        err << programName << ": warning: " << oneLine(line) << '\n';
    err.flush();
}

std::atomic<bool>& Cli::interruptFlag()
{
    static std::atomic<bool> flag{false};
    return flag;
}

namespace {

void onInterrupt(int)
{
    Cli::interruptFlag().store(true);
}

} // namespace

void Cli::installInterruptHandler()
{
    std::signal(SIGINT, onInterrupt);
}

int Cli::fail(const QString& sentence)
{
    if (progress)
        showProgress(QString(), true);
    // Text quoted from outside keeps the sentence on one line.
    err << programName << ": " << oneLine(sentence) << '\n';
    err.flush();
    return Failure;
}

namespace {

bool isHelp(const QString& argument)
{
    return argument == QLatin1String("--help") || argument == QLatin1String("-h");
}

} // namespace

QString Cli::parseFault(const Command& command, const QStringList& arguments)
{
    // The tokens in order, as the parser read them: the first help request
    // wins (empty result), else the first option it refused.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (isHelp(argument))
            return QString();
        if (argument == QLatin1String("--"))
            break;
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-"))
            continue;
        const int equals = argument.indexOf(QLatin1Char('='));
        const QString option = equals > 0 ? argument.left(equals) : argument;
        if (command.valueOptions.contains(option)) {
            if (equals > 0)
                continue;
            if (i + 1 >= arguments.size())
                return QStringLiteral("The option %1 needs a value.").arg(option);
            ++i;
        } else if (!command.flagOptions.contains(option) || equals > 0) {
            return QStringLiteral("The %1 command has no option \"%2\"; see \"vermalia-cli %1 --help\".")
                .arg(command.name, argument);
        }
    }
    return QString();
}

int Cli::run(const QStringList& arguments)
{
    if (arguments.isEmpty()) {
        err << programUsage();
        err.flush();
        return Failure;
    }
    const QString& first = arguments.first();
    if (isHelp(first) || first == QLatin1String("help")) {
        if (arguments.size() > 1 && (findCommand(arguments.at(1)) || findResearchCommand(arguments.at(1))))
            out << commandUsage(arguments.at(1));
        else
            out << programUsage();
        out.flush();
        return Success;
    }
    if (const ResearchCommand* research = findResearchCommand(first)) {
        CommandIO io(out, err, progress, cancel);
        io.cluster = cluster;
        return research->run(arguments.mid(1), io);
    }
    const Command* command = findCommand(first);
    if (!command)
        return fail(QStringLiteral("\"%1\" is not a command; \"vermalia-cli --help\" lists the commands.").arg(first));

    // Long options only ("--name" or "--name=value"); "-h" is the one short
    // one. A single dash with several letters reads as short options, none of
    // which exist, so it is refused like any other unknown option.
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOption(help);
    auto bare = [](const QString& option) { return option.mid(2); };
    for (const QString& option : command->valueOptions)
        parser.addOption(QCommandLineOption(bare(option), QString(), QStringLiteral("value")));
    for (const QString& option : command->flagOptions)
        parser.addOption(QCommandLineOption(bare(option)));
    // The parser skips the first argument as the program's name.
    if (!parser.parse(arguments)) {
        const QString fault = parseFault(*command, arguments);
        if (!fault.isEmpty())
            return fail(fault);
        if (!parser.isSet(help))
            return fail(parser.errorText());
    }
    if (parser.isSet(help)) {
        out << command->usage;
        out.flush();
        return Success;
    }

    Arguments parsed;
    parsed.command = command->name;
    for (const QString& option : command->valueOptions) {
        if (parser.isSet(bare(option)))
            parsed.values.insert(option, parser.value(bare(option)));
    }
    for (const QString& option : command->flagOptions) {
        if (parser.isSet(bare(option)))
            parsed.flags.insert(option);
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return fail(QStringLiteral("The %1 command needs a dataset FILE; see \"vermalia-cli %1 --help\".").arg(command->name));
    if (positional.size() > 1)
        return fail(QStringLiteral("The %1 command takes one dataset FILE, but \"%2\" follows it.")
                        .arg(command->name, positional.at(1)));
    parsed.file = positional.first();
    return (this->*command->handler)(parsed);
}

bool Cli::openDataset(CliDataset& dataset, const QString& path)
{
    QString error;
    if (dataset.open(path, &error))
        return true;
    fail(error);
    return false;
}

bool Cli::writeFile(const QString& path, const QByteArray& data, const CliDataset& dataset, QString* error)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo target(path);
    const QFileInfo source(dataset.path());
    if (target.exists() && target.canonicalFilePath() == source.canonicalFilePath()) {
        *error = QStringLiteral("\"%1\" is the dataset file, which is never written.").arg(shown);
        return false;
    }
    if (!writeWholeFile(path, data)) {
        *error = QStringLiteral("The file \"%1\" cannot be written.").arg(shown);
        return false;
    }
    return true;
}

void Cli::showProgress(const QString& text, bool final)
{
    if (!progress)
        return;
    if (!progressClock.isValid())
        progressClock.start();
    const qint64 now = progressClock.elapsed();
    if (!final && lastProgressMs >= 0 && now - lastProgressMs < 100)
        return;
    lastProgressMs = final ? -1 : now;
    // Carriage return and erase-line keep one progress line on the terminal.
    err << "\r\x1b[K";
    if (!final)
        err << text;
    err.flush();
}

int Cli::info(const Arguments& arguments)
{
    CliDataset dataset;
    if (!openDataset(dataset, arguments.file))
        return Failure;
    const Search* search = dataset.search();
    out << "search: " << search->name() << '\n';
    if (const SimParams* p = search->simParams()) {
        out << "simulation parameters: " << quotedName(p->name) << " (Id " << p->id() << ")\n";
        out << "  DimX=" << p->dimX << " DimY=" << p->dimY << " Dt=" << QString::number(p->dt)
            << " Dx=" << QString::number(p->dx) << " NumSims=" << p->numSims << " NumMorphogens=" << p->numMorphogens
            << '\n';
        out << "  FrozenNumSteps=" << p->frozenNumSteps << " PreManNumSteps=" << p->preManNumSteps
            << " PostManNumSteps=" << p->postManNumSteps << " FinalGrowthNumSteps=" << p->finalGrowthNumSteps << '\n';
    }
    const Model* model = dataset.individual()->model();
    out << "model: " << model->toString() << '\n';
    out << "Prod: " << QStringLiteral("%1 (%2)").arg(model->usedProducts(anchorProductCount).size()).arg(model->products.size()) << '\n';
    out << "Links: " << QStringLiteral("%1 (%2)").arg(model->linksWithin(anchorProductCount).size()).arg(model->links.size()) << '\n';
    out << "Complex: " << QStringLiteral("%1 (%2)").arg(model->complexityWithin(anchorProductCount)).arg(model->complexity()) << '\n';

    const QList<SearchExperiment*>& experiments = search->experiments();
    out << "experiments: " << experiments.size() << '\n';
    for (int j = 0; j < experiments.size(); ++j) {
        const Experiment* experiment = experiments.at(j)->experiment();
        if (!experiment) {
            out << j + 1 << ". (missing experiment)\n";
            continue;
        }
        out << j + 1 << ". " << experiment->name() << " (Id " << experiment->id() << ")\n";
        const Manipulation* manipulation = experiment->manipulation();
        if (manipulation) {
            out << "   manipulation: " << quotedName(manipulation->name()) << " (Id " << manipulation->id() << ")\n";
            writeActionTree(out, manipulation->root(), 3);
        }
        QStringList drugs;
        for (const ExperimentDrug* treatment : experiment->drugTreatments()) {
            drugs.append(QStringLiteral("%1 from %2 to %3")
                             .arg(quotedName(treatment->drug() ? treatment->drug()->name() : QString()))
                             .arg(treatment->startTime())
                             .arg(treatment->endTime()));
        }
        out << "   drugs: " << (drugs.isEmpty() ? QStringLiteral("none") : drugs.join(QStringLiteral(", "))) << '\n';
        QStringList rnais;
        for (const ExperimentRNAi* injection : experiment->rnaiTreatments())
            rnais.append(quotedName(injection->rnai() ? injection->rnai()->name() : QString()));
        out << "   RNAi: " << (rnais.isEmpty() ? QStringLiteral("none") : rnais.join(QStringLiteral(", "))) << '\n';
        const QList<ResultSet*>& sets = experiment->resultSets();
        if (sets.isEmpty())
            out << "   result sets: none\n";
        for (int s = 0; s < sets.size(); ++s) {
            const ResultSet* set = sets.at(s);
            QStringList outcomes;
            for (const ResultantMorphology* resultant : set->resultantMorphologies()) {
                const Morphology* morphology = resultant->morphology();
                outcomes.append(QStringLiteral("%1 (Id %2) %3")
                                    .arg(quotedName(morphology ? morphology->name() : QString()))
                                    .arg(morphology ? morphology->id() : 0)
                                    .arg(resultant->frequency()));
            }
            out << "   result set " << s + 1 << " (Num=" << set->num() << ", RegenPeriod=" << QString::number(set->regenPeriod())
                << "): " << (outcomes.isEmpty() ? QStringLiteral("no morphology") : outcomes.join(QStringLiteral(", ")))
                << '\n';
        }
    }
    out.flush();
    return Success;
}

int Cli::check(const Arguments& arguments)
{
    CliDataset dataset;
    QString error;
    if (!dataset.openFile(arguments.file, &error))
        return fail(error);
    DatasetChecker checker(dataset.db());
    const QStringList problems = checker.check();
    for (const QString& problem : problems)
        out << problem << '\n';
    if (problems.isEmpty())
        out << oneLine(QDir::toNativeSeparators(arguments.file)) << ": no problems found.\n";
    out.flush();
    return problems.isEmpty() ? Success : ProblemsFound;
}

int Cli::evaluate(const Arguments& arguments)
{
    if (arguments.has(QStringLiteral("--model")) && arguments.has(QStringLiteral("--model-file")))
        return fail(QStringLiteral("Give either --model or --model-file, not both."));
    double maxError = Evaluator::defaultMaxError;
    if (arguments.has(QStringLiteral("--max-error"))) {
        bool ok = false;
        maxError = arguments.value(QStringLiteral("--max-error")).toDouble(&ok);
        if (!ok || std::isnan(maxError))
            return fail(QStringLiteral("--max-error needs a number, not \"%1\".").arg(arguments.value(QStringLiteral("--max-error"))));
    }
    int threads = SearchSimulator::defaultThreadCount();
    if (arguments.has(QStringLiteral("--threads"))) {
        bool ok = false;
        threads = arguments.value(QStringLiteral("--threads")).toInt(&ok);
        if (!ok || threads < 1 || threads > SearchSimulator::maxThreadCount)
            return fail(QStringLiteral("--threads needs a whole number from 1 to %1, not \"%2\".")
                            .arg(SearchSimulator::maxThreadCount)
                            .arg(arguments.value(QStringLiteral("--threads"))));
    }
    QString modelText;
    bool ownModel = true;
    if (arguments.has(QStringLiteral("--model"))) {
        modelText = arguments.value(QStringLiteral("--model")).trimmed();
        ownModel = false;
    } else if (arguments.has(QStringLiteral("--model-file"))) {
        const QString path = arguments.value(QStringLiteral("--model-file"));
        QFile file(path);
        if (!QFileInfo(path).isFile())
            return fail(QStringLiteral("The model file \"%1\" does not exist.").arg(QDir::toNativeSeparators(path)));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return fail(QStringLiteral("The model file \"%1\" cannot be read.").arg(QDir::toNativeSeparators(path)));
        modelText = QString::fromUtf8(file.readAll()).trimmed();
        ownModel = false;
    }

    CliDataset dataset;
    if (!openDataset(dataset, arguments.file))
        return Failure;
    // Refused before the evaluator builds its worms.
    const QString refusal = simulationRefusal(dataset.search());
    if (!refusal.isEmpty())
        return fail(refusal);
    Model given;
    const Model* model = dataset.individual()->model();
    if (!ownModel) {
        QString error;
        if (!EvaluationReport::readModel(modelText, &given, &error))
            return fail(error);
        model = &given;
    }
    QString invariants;
    if (!model->checkInvariants(&invariants))
        return fail(EvaluationReport::refusedModel(ownModel, invariants));

    Evaluator evaluator(dataset.search());
    evaluator.setThreadCount(threads);
    evaluator.setFastMode(arguments.has(QStringLiteral("--fast")));
    evaluator.setCancelFlag(cancel);
    const int total = evaluator.termCount();
    QElapsedTimer clock;
    clock.start();
    QList<EvaluationTerm> terms;
    SimNetwork::CompileResult compiled;
    double error = 0.0;
    if (progress) {
        // The evaluation runs beside this thread, which shows how many terms
        // are done; nothing else touches the evaluator meanwhile.
        std::atomic<bool> finished{false};
        std::thread worker([&]() {
            error = evaluator.calcError(*model, maxError, &terms, &compiled);
            finished = true;
        });
        while (!finished) {
            showProgress(QStringLiteral("evaluate: %1 of %2 terms on %3 threads")
                             .arg(std::min(evaluator.simulator()->itemsDone(), total))
                             .arg(total)
                             .arg(threads));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        worker.join();
    } else {
        error = evaluator.calcError(*model, maxError, &terms, &compiled);
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (progress)
        showProgress(QString(), true);
    if (evaluator.isCancelled())
        return Interrupted;
    if (!evaluator.failure().isEmpty())
        return fail(evaluator.failure());
    if (!compiled.ok)
        return fail(EvaluationReport::refusedModel(ownModel, compiled.message));
    warn(dataset.warnings());

    const QList<EvaluationTerm> baselineTerms = EvaluationReport::baselineTerms(&evaluator);

    if (arguments.has(QStringLiteral("--json"))) {
        QJsonObject object =
            EvaluationReport::json(error, terms, seconds, evaluator.fastMode(), evaluator.threadCount());
        EvaluationReport::addBaseline(&object, terms, baselineTerms);
        out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) << '\n';
    } else {
        out << "error: " << number17(error) << '\n';
        out << "kind\tname\tdistance\tlast step\tpenalty\tsteps\treproduced\tbaseline\n";
        for (int k = 0; k < terms.size(); ++k) {
            const EvaluationTerm& term = terms.at(k);
            out << (term.isExperiment ? "experiment" : "morphology") << '\t' << term.name << '\t'
                << number17(term.distance) << '\t' << number17(term.lastChange) << '\t' << number17(term.penalty)
                << '\t' << term.steps << '\t' << (EvaluationReport::reproduced(term) ? "yes" : "no") << '\t'
                << (k < baselineTerms.size() ? number17(baselineTerms.at(k).distance + baselineTerms.at(k).penalty)
                                             : QString()) << '\n';
        }
        out << "seconds: " << QString::number(seconds, 'f', 3) << '\n';
    }
    out.flush();
    return Success;
}

int Cli::runExperiment(const Arguments& arguments)
{
    CliDataset dataset;
    if (!openDataset(dataset, arguments.file))
        return Failure;
    Search* search = dataset.search();
    const QList<SearchExperiment*>& experiments = search->experiments();
    if (experiments.isEmpty())
        return fail(QStringLiteral("Search 1 of the dataset has no experiment to run."));

    int index = 0;
    if (arguments.has(QStringLiteral("--experiment"))) {
        const QString wanted = arguments.value(QStringLiteral("--experiment"));
        bool isNumber = false;
        const int number = wanted.toInt(&isNumber);
        index = -1;
        if (isNumber && number >= 1 && number <= experiments.size()) {
            index = number - 1;
        } else {
            for (int j = 0; j < experiments.size() && index < 0; ++j) {
                const Experiment* experiment = experiments.at(j)->experiment();
                if (experiment && experiment->name() == wanted)
                    index = j;
            }
        }
        if (index < 0)
            return fail(QStringLiteral("The search has no experiment \"%1\": give a number from 1 to %2 or a name that \"info\" lists.")
                            .arg(wanted)
                            .arg(experiments.size()));
    }
    Experiment* experiment = experiments.at(index)->experiment();
    if (!experiment)
        return fail(QStringLiteral("Experiment %1 of the search is missing from the dataset.").arg(index + 1));

    const QString outDir = arguments.has(QStringLiteral("--out")) ? arguments.value(QStringLiteral("--out"))
                                                                  : QStringLiteral(".");
    // A folder this run makes is removed again when the run cannot complete it.
    const bool outDirExisted = QFileInfo(outDir).isDir();
    if (!QDir().mkpath(outDir))
        return fail(QStringLiteral("The folder \"%1\" cannot be made.").arg(QDir::toNativeSeparators(outDir)));

    const SimParams* params = search->simParams();
    const QString refusal = simulationRefusal(search);
    if (!refusal.isEmpty())
        return fail(refusal);
    const Model* model = dataset.individual()->model();
    QString invariants;
    if (!model->checkInvariants(&invariants))
        return fail(EvaluationReport::refusedModel(true, invariants));
    ExperimentRun run(search, experiment, *model);
    SimNetwork::CompileResult compiled;
    try {
        compiled = run.load();
    } catch (const std::bad_alloc&) {
        return fail(runMemoryFailure(*model, params));
    }
    if (!compiled.ok)
        return fail(EvaluationReport::refusedModel(true, compiled.message));
    run.simulator()->network().setFastMode(arguments.has(QStringLiteral("--fast")));
    if (!run.displayedWorm() || run.simulator()->worms().isEmpty())
        return fail(QStringLiteral("The experiment \"%1\" has no starting morphology.").arg(experiment->name()));
    // Refused before any output, so that the failure stays one sentence.
    for (const Worm* worm : run.simulator()->worms()) {
        if (!run.simulator()->network().accepts(*worm))
            return fail(ExperimentRun::refusedStepMessage());
    }

    warn(dataset.warnings());
    RunMovie movie;
    const bool recording = arguments.has(QStringLiteral("--movie"));
    if (recording) {
        int every = 10;
        if (arguments.has(QStringLiteral("--movie-every"))) {
            bool ok = false;
            every = arguments.value(QStringLiteral("--movie-every")).toInt(&ok);
            if (!ok || every < 1)
                return fail(QStringLiteral("--movie-every needs a whole number of steps, 1 or more, not \"%1\".")
                                .arg(arguments.value(QStringLiteral("--movie-every"))));
        }
        QString movieError;
        const QString moviePath = arguments.value(QStringLiteral("--movie"));
        const QFileInfo movieFile(moviePath);
        if (movieFile.exists() && movieFile.canonicalFilePath() == QFileInfo(dataset.path()).canonicalFilePath())
            return fail(QStringLiteral("\"%1\" is the dataset file, which is never written.").arg(QDir::toNativeSeparators(moviePath)));
        if (!movie.prepare(moviePath, every, &movieError))
            return fail(movieError);
    } else if (arguments.has(QStringLiteral("--movie-every"))) {
        return fail(QStringLiteral("--movie-every needs --movie FILE."));
    }

    const QDir dir(outDir);
    QString writeError;
    auto save = [&](const QString& name, const QByteArray& data) {
        if (writeError.isEmpty())
            writeFile(dir.filePath(name), data, dataset, &writeError);
    };
    auto png = [](const QImage& image) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    const bool stepped = run.run(
        [&](const ExperimentRun::PhaseEnd& phase) {
            showProgress(QString(), true);
            const Worm* worm = run.displayedWorm();
            if (phase.status == QLatin1String("End")) {
                save(QStringLiteral("end-worm.csv"), run.displayedWormCsv().toUtf8());
                if (recording)
                    movie.ended(run);
            } else if (worm) {
                const QString stem = phaseFileStem(phase);
                const WormImages images = drawWormImages(run.simulator());
                save(stem + QStringLiteral("-cells.png"), png(enlargedForViewing(images.cells)));
                save(stem + QStringLiteral("-concentrations.png"), png(enlargedForViewing(images.concentrations)));
            }
            out << run.statusLine(phase.status, phase.stepsPerSecond, phase.change) << '\n';
            out.flush();
        },
        [&](qint64 done, qint64 total) {
            if (recording)
                movie.stepDone(run, done);
            if (progress)
                showProgress(QStringLiteral("run: step %1 of %2").arg(done).arg(total));
        });
    showProgress(QString(), true);
    if (!writeError.isEmpty()) {
        if (!outDirExisted)
            QDir(outDir).removeRecursively();
        return fail(writeError);
    }
    if (!stepped)
        return fail(ExperimentRun::refusedStepMessage());
    if (recording) {
        QString movieError;
        if (!movie.finish(&movieError))
            return fail(movieError);
        out << "movie: " << QDir::toNativeSeparators(arguments.value(QStringLiteral("--movie"))) << ", "
            << movie.frameCount() << " frames, " << movie.frameSize().width() << 'x' << movie.frameSize().height()
            << '\n';
        out.flush();
    }
    return Success;
}

int Cli::formula(const Arguments& arguments)
{
    CliDataset dataset;
    if (!openDataset(dataset, arguments.file))
        return Failure;
    out << modelMathML(*dataset.individual()->model(), dataset.search()->drugNames(), dataset.search()->rnaiNames())
        << '\n';
    out.flush();
    return Success;
}

int Cli::graph(const Arguments& arguments)
{
    CliDataset dataset;
    if (!openDataset(dataset, arguments.file))
        return Failure;
    const QString dot = modelDotText(*dataset.individual()->model(), dataset.search()->drugNames(),
                                     dataset.search()->rnaiNames(), arguments.has(QStringLiteral("--hide-unused")));
    if (!arguments.has(QStringLiteral("--svg"))) {
        out << dot << '\n';
        out.flush();
        return Success;
    }
    QProcess process;
    const QByteArray svg = layoutDotAsSvg(dot, process, dotSvgArguments(), dotTimeoutMs);
    if (svg.isEmpty())
        return fail(QStringLiteral("Graphviz \"dot\" did not lay out the graph; is Graphviz installed?"));
    QString error;
    if (!writeFile(arguments.value(QStringLiteral("--svg")), svg, dataset, &error))
        return fail(error);
    return Success;
}

} // namespace Vermalia
