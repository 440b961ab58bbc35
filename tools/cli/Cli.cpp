/*
 * Runs one command of the command line program against a Vermalia dataset file. A table pairs each
 * command word with its help, its options and a handler; the dispatcher looks up the word, parses
 * the remaining arguments against that entry, checks the number of files and calls the handler,
 * whose return value becomes the exit status. The handlers here open the dataset themselves, turn
 * down unusable input before costly work, print results to io.out and report failures through
 * io.fail. evaluate and run pass the dataset's search and a model to the simulation engine, while
 * formula and graph only turn the stored model into text. An interrupt merely sets a shared atomic
 * flag, and the evaluation is stopped through the cancel flag that io carries.
 */
#include "tools/cli/Cli.h"

#include "api/CommandIO.h"
#include "api/CommandDocs.h"
#include "api/CommandTable.h"
#include "api/OutputFormats.h"

#include "db/DB.h"
#include "db/FileWriting.h"
#include "model/DotLayout.h"
#include "model/Model.h"
#include "model/ModelDot.h"
#include "model/ModelMathML.h"
#include "model/ModelProd.h"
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
#include "sim/TermRows.h"
#include "sim/Simulator.h"
#include "session/CliDataset.h"
#include "api/OneLine.h"
#include "session/DatasetChecker.h"
#include "tools/cli/ResearchCommands.h"
#include "tools/cli/RunMovie.h"
#include "session/TreatmentMapping.h"
#include "session/ValidationSet.h"
#include "sim/ExperimentRun.h"
#include "sim/Worm.h"
#include "sim/WormImages.h"
#include "session/Evaluation.h"
#include "session/EvaluationReport.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QTextStream>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <memory>
#include <new>

namespace Vermalia {

namespace {

// Goes to CommandIO and to the documentation. The usage texts and several messages spell the name
// out, so a rename has to change them too.
const QString programName = QStringLiteral("vermalia-cli");
// 30 seconds, the limit handed to layoutDotAsSvg when graph writes an SVG.
constexpr int dotTimeoutMs = 30000;

// 17 significant digits are enough to read any IEEE double back unchanged; fewer can merge
// neighbouring values. The price is a longer figure: 0.1 prints as 0.10000000000000001.
QString number17(double value)
{
    return QString::number(value, 'g', 17);
}

// A name from the dataset in info's listing, kept on its line.
QString quotedName(const QString& name)
{
    return QLatin1Char('"') + oneLine(name) + QLatin1Char('"');
}

// Builds the one-line text for an action in info's tree. The kind picks the class for each
// static_cast, so a kind must always belong to the class it is cast to here; nothing checks this
// at run time.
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
    // These three kinds share the class AreaAction and differ here only in the word printed, so
    // one cast serves them all.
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
    // Reached only for a kind without a case above, which then prints as an empty label. Leaving
    // out a default lets a compiler that checks enum switches point at a newly added kind.
    return QString();
}

// Prints an action before its inputs, two spaces per level, so the last step of a manipulation
// stands on top and what it works on below it. info starts at depth 3, which puts the root at six
// spaces and its inputs at eight. A null input still gets a line, so a gap in the tree is visible.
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

// Words the failure for a run that ran out of memory from the figures that set its size: the used
// products and the grid. Without simulation parameters the dimensions are passed as 0, so the
// helper can be called with a null params.
QString runMemoryFailure(const Model& model, const SimParams* params)
{
    return memoryFailure(model.usedProducts(anchorProductCount).size(), params ? params->dimX : 0,
                         params ? params->dimY : 0, params ? params->numMorphogens : 0);
}

// Makes the common start of a phase's image names: number 2 with status "Pre Man" gives
// "2-pre-man", to which run adds "-cells.png" and "-concentrations.png". The lower case and
// hyphens keep spaces out of the file names.
QString phaseFileStem(const ExperimentRun::PhaseEnd& phase)
{
    return QStringLiteral("%1-%2").arg(phase.number).arg(phase.status.toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
}

// Reports the failure itself, so a caller that gets false returns Cli::Failure without another
// message; calling io.fail again would print a second sentence.
bool openDataset(CliDataset& dataset, const QString& path, CommandIO& io)
{
    QString error;
    if (dataset.open(path, &error))
        return true;
    io.fail(error);
    return false;
}

// Writes data to path unless path is the dataset file; false with a
// sentence in error otherwise.
bool writeFile(const QString& path, const QByteArray& data, const CliDataset& dataset, QString* error)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo target(path);
    const QFileInfo source(dataset.path());
    // Canonical paths resolve links and relative parts, so the dataset is recognised under another
    // spelling of its path too. For a file that does not exist the canonical path is empty, which
    // is why existence is tested first.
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

// Prints the dataset from the outside in: search, parameters, model and counts, treatment mapping,
// validation experiments, experiments and finally a population if there is one. The search and the
// individual are used without a null test, so the command depends on openDataset refusing a file
// that lacks them.
int infoCommand(const ParsedCommand& arguments, CommandIO& io)
{
    CliDataset dataset;
    if (!openDataset(dataset, arguments.file(), io))
        return Cli::Failure;
    const Search* search = dataset.search();
    io.out << "search: " << oneLine(search->name()) << '\n';
    // A search without parameters just loses this block; the rest of the listing is still printed.
    if (const SimParams* p = search->simParams()) {
        io.out << "simulation parameters: " << quotedName(p->name) << " (Id " << p->id() << ")\n";
        io.out << "  DimX=" << p->dimX << " DimY=" << p->dimY << " Dt=" << QString::number(p->dt)
            << " Dx=" << QString::number(p->dx) << " NumSims=" << p->numSims << " NumMorphogens=" << p->numMorphogens
            << '\n';
        io.out << "  FrozenNumSteps=" << p->frozenNumSteps << " PreManNumSteps=" << p->preManNumSteps
            << " PostManNumSteps=" << p->postManNumSteps << " FinalGrowthNumSteps=" << p->finalGrowthNumSteps << '\n';
    }
    const Model* model = dataset.individual()->model();
    io.out << "model: " << model->toString() << '\n';
    // The first figure counts what is used, the one in brackets everything stored: 5 used products
    // out of 8 print as "Prod: 5 (8)". The two lines below follow the same pattern for links and
    // complexity.
    io.out << "Prod: " << QStringLiteral("%1 (%2)").arg(model->usedProducts(anchorProductCount).size()).arg(model->products.size()) << '\n';
    io.out << "Links: " << QStringLiteral("%1 (%2)").arg(model->linksWithin(anchorProductCount).size()).arg(model->links.size()) << '\n';
    io.out << "Complex: " << QStringLiteral("%1 (%2)").arg(model->complexityWithin(anchorProductCount)).arg(model->complexity()) << '\n';
    QList<int> productIds;
    for (const ModelProd* product : model->products)
        productIds.append(product->id);
    for (const QString& line :
         TreatmentMapping::infoLines(TreatmentMapping::of(search->drugNames(), search->rnaiNames()), productIds))
        io.out << line << '\n';
    // load gives a null pointer when there is no validation set, and the whole block is then left
    // out. An entry whose experiment is missing keeps its place in the list, so the count still
    // matches the entries of the search.
    if (const std::unique_ptr<Search> validation = ValidationSet::load(dataset.db())) {
        QStringList names;
        for (const SearchExperiment* entry : validation->experiments())
            names.append(entry->experiment() ? entry->experiment()->name() : QStringLiteral("(missing experiment)"));
        io.out << "validation experiments (search 2, scored but never selected on): " << names.size() << '\n';
        for (int j = 0; j < names.size(); ++j)
            io.out << "  " << j + 1 << ". " << oneLine(names.at(j)) << '\n';
    }

    const QList<SearchExperiment*>& experiments = search->experiments();
    io.out << "experiments: " << experiments.size() << '\n';
    for (int j = 0; j < experiments.size(); ++j) {
        const Experiment* experiment = experiments.at(j)->experiment();
        // A missing experiment is listed under its number instead of being skipped, because run
        // --experiment counts the same list from 1. Skipping it would shift the numbers of all
        // experiments after it.
        if (!experiment) {
            io.out << j + 1 << ". (missing experiment)\n";
            continue;
        }
        io.out << j + 1 << ". " << oneLine(experiment->name()) << " (Id " << experiment->id() << ")\n";
        const Manipulation* manipulation = experiment->manipulation();
        if (manipulation) {
            io.out << "   manipulation: " << quotedName(manipulation->name()) << " (Id " << manipulation->id() << ")\n";
            writeActionTree(io.out, manipulation->root(), 3);
        }
        QStringList drugs;
        // A treatment whose drug is missing prints an empty quoted name but keeps its start and
        // end times; the RNAi list below treats a missing RNAi the same way.
        for (const ExperimentDrug* treatment : experiment->drugTreatments()) {
            drugs.append(QStringLiteral("%1 from %2 to %3")
                             .arg(quotedName(treatment->drug() ? treatment->drug()->name() : QString()))
                             .arg(treatment->startTime())
                             .arg(treatment->endTime()));
        }
        io.out << "   drugs: " << (drugs.isEmpty() ? QStringLiteral("none") : drugs.join(QStringLiteral(", "))) << '\n';
        QStringList rnais;
        for (const ExperimentRNAi* injection : experiment->rnaiTreatments())
            rnais.append(quotedName(injection->rnai() ? injection->rnai()->name() : QString()));
        io.out << "   RNAi: " << (rnais.isEmpty() ? QStringLiteral("none") : rnais.join(QStringLiteral(", "))) << '\n';
        const QList<ResultSet*>& sets = experiment->resultSets();
        if (sets.isEmpty())
            io.out << "   result sets: none\n";
        for (int s = 0; s < sets.size(); ++s) {
            const ResultSet* set = sets.at(s);
            QStringList outcomes;
            // A resultant without its morphology is shown with an empty name and Id 0, so its
            // frequency still appears and the listed frequencies remain complete.
            for (const ResultantMorphology* resultant : set->resultantMorphologies()) {
                const Morphology* morphology = resultant->morphology();
                outcomes.append(QStringLiteral("%1 (Id %2) %3")
                                    .arg(quotedName(morphology ? morphology->name() : QString()))
                                    .arg(morphology ? morphology->id() : 0)
                                    .arg(resultant->frequency()));
            }
            io.out << "   result set " << s + 1 << " (Num=" << set->num() << ", RegenPeriod=" << QString::number(set->regenPeriod())
                << "): " << (outcomes.isEmpty() ? QStringLiteral("no morphology") : outcomes.join(QStringLiteral(", ")))
                << '\n';
        }
    }
    // A search's OUT holds a population: its error/complexity front, lowest
    // error first.
    const std::unique_ptr<QSqlQuery> members(dataset.db()->exec(QStringLiteral("SELECT 1 FROM GenerationIndividual LIMIT 1")));
    // The query fetches at most one row, only to learn whether the file holds a population before
    // a second Search is built for it. Both a null query and an empty result mean there is none.
    if (members && members->next()) {
        const Search population(1, dataset.db(), true);
        if (!population.front().isEmpty()) {
            io.out << "front (error, complexity, individual): " << population.front().size() << '\n';
            for (const Individual* member : population.front())
                io.out << "  " << QString::number(member->error(), 'g', 9) << '\t' << member->complexity() << '\t'
                       << member->id() << '\n';
        }
    }
    io.out.flush();
    return Cli::Success;
}

// Separates a file that cannot be opened, which is a failure, from one that opens but has
// problems, which gives ProblemsFound, so a script can tell the two apart by exit status. It opens
// with openFile where the other commands here use open, and leaves judging the contents to
// DatasetChecker.
int checkCommand(const ParsedCommand& arguments, CommandIO& io)
{
    CliDataset dataset;
    QString error;
    if (!dataset.openFile(arguments.file(), &error))
        return io.fail(error);
    DatasetChecker checker(dataset.db());
    const QStringList problems = checker.check();
    for (const QString& problem : problems)
        io.out << problem << '\n';
    if (problems.isEmpty())
        io.out << oneLine(QDir::toNativeSeparators(arguments.file())) << ": no problems found.\n";
    io.out.flush();
    return problems.isEmpty() ? Cli::Success : Cli::ProblemsFound;
}

// Works in stages, each of which can end the command: options, model text, dataset, invariants,
// simulation, baseline and validation, and only then the output. Nothing goes to io.out before the
// last stage has succeeded, so a failed or interrupted evaluation leaves no partial result there.
int evaluateCommand(const ParsedCommand& arguments, CommandIO& io)
{
    if (arguments.has(QStringLiteral("--model")) && arguments.has(QStringLiteral("--model-file")))
        return io.fail(QStringLiteral("Give either --model or --model-file, not both."));
    double maxError = Evaluator::defaultMaxError;
    if (arguments.has(QStringLiteral("--max-error"))) {
        bool ok = false;
        maxError = arguments.value(QStringLiteral("--max-error")).toDouble(&ok);
        // The parse can succeed and still yield a NaN, which has to be refused separately: every
        // ordering comparison with NaN is false, so it could never act as a limit. An infinite
        // value is let through.
        if (!ok || std::isnan(maxError))
            return io.fail(QStringLiteral("--max-error needs a number, not \"%1\".").arg(arguments.value(QStringLiteral("--max-error"))));
    }
    int threads = 1;
    // threadsOption is given io to report a bad value itself, so only the status is returned here.
    if (!threadsOption(arguments, io, &threads))
        return Cli::Failure;
    QString modelText;
    // Records where the model comes from. It decides below which model is evaluated and is passed
    // to refusedModel, so that a refusal can speak of the dataset's model or of the one given by
    // option.
    bool ownModel = true;
    if (arguments.has(QStringLiteral("--model"))) {
        modelText = arguments.value(QStringLiteral("--model")).trimmed();
        ownModel = false;
    } else if (arguments.has(QStringLiteral("--model-file"))) {
        const QString path = arguments.value(QStringLiteral("--model-file"));
        QFile file(path);
        // Tested before opening so that a missing file and an unreadable one get different
        // sentences. isFile is false for a folder as well, so a folder never reaches open.
        if (!QFileInfo(path).isFile())
            return io.fail(QStringLiteral("The model file \"%1\" does not exist.").arg(QDir::toNativeSeparators(path)));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return io.fail(QStringLiteral("The model file \"%1\" cannot be read.").arg(QDir::toNativeSeparators(path)));
        // Trimming removes the line break that editors leave at the end of a file, so the text is
        // the same as when it is given through --model.
        modelText = QString::fromUtf8(file.readAll()).trimmed();
        ownModel = false;
    }

    CliDataset dataset;
    if (!openDataset(dataset, arguments.file(), io))
        return Cli::Failure;
    // Refused before the evaluator builds its worms.
    const QString refusal = simulationRefusal(dataset.search());
    if (!refusal.isEmpty())
        return io.fail(refusal);
    // Declared outside the branch that fills it, because model may point to it until the output is
    // written.
    Model given;
    const Model* model = dataset.individual()->model();
    if (!ownModel) {
        QString error;
        if (!EvaluationReport::readModel(modelText, &given, &error))
            return io.fail(error);
        model = &given;
    }
    QString invariants;
    // Checked before the evaluator is built. This is the first of two gates: a model that passes
    // here can still be refused when it is compiled into a network, which shows in compiled.ok
    // after the evaluation.
    if (!model->checkInvariants(&invariants))
        return io.fail(EvaluationReport::refusedModel(ownModel, invariants));

    Evaluator evaluator(dataset.search());
    evaluator.setThreadCount(threads);
    evaluator.setFastMode(arguments.has(QStringLiteral("--fast")));
    // The validation scoring further down receives the same flag, so an interrupt is noticed in
    // either stage.
    evaluator.setCancelFlag(io.cancel);
    // Read before the evaluation starts, so the progress callback works with a copy and needs only
    // the count of finished items from the evaluator while it is busy.
    const int total = evaluator.termCount();
    QElapsedTimer clock;
    clock.start();
    QList<EvaluationTerm> terms;
    SimNetwork::CompileResult compiled;
    double error = 0.0;
    // With progress the evaluation runs beside this thread, which shows how
    // many terms are done; nothing else touches the evaluator meanwhile.
    io.runWithProgress([&]() { error = evaluator.calcError(*model, maxError, &terms, &compiled); },
                       [&]() {
                           // The count is capped at total, so the line can never read like "13 of
                           // 12 terms".
                           return QStringLiteral("evaluate: %1 of %2 terms on %3 threads")
                               .arg(std::min(evaluator.simulator()->itemsDone(), total))
                               .arg(total)
                               .arg(threads);
                       });
    // Nanoseconds to seconds, 2500000000 becoming 2.5. This covers the main evaluation alone.
    const double seconds = clock.nsecsElapsed() / 1e9;
    // Tested before the other outcomes, because a cancelled evaluation leaves error and terms
    // unfinished and they must not be taken for a result or a fault of the model.
    if (evaluator.isCancelled())
        return Cli::Interrupted;
    if (!evaluator.failure().isEmpty())
        return io.fail(evaluator.failure());
    if (!compiled.ok)
        return io.fail(EvaluationReport::refusedModel(ownModel, compiled.message));
    // Held back until the main evaluation has succeeded, so that a failure up to this point prints
    // its one sentence without warnings around it.
    io.warn(dataset.warnings());

    // The baseline is computed with the same evaluator, which is why it comes after the model's
    // own error and terms have been stored in local variables.
    const QList<EvaluationTerm> baselineTerms = EvaluationReport::baselineTerms(&evaluator);
    // Search 2's validation experiments, scored beside the training ones.
    const bool json = arguments.has(QStringLiteral("--json"));
    // Text output always scores the validation set when the file has one; JSON does so only with
    // --validation and otherwise skips the extra simulation. A null pointer stands both for "not
    // asked for" and for "none in the file", and everything below tests just that pointer.
    const std::unique_ptr<Search> validation =
        !json || arguments.has(QStringLiteral("--validation")) ? ValidationSet::load(dataset.db()) : nullptr;
    ValidationSet::Score validationScore;
    if (validation) {
        QString why;
        // false has two meanings: an empty reason says that the scoring was interrupted, a filled
        // one that it failed. The reason must be tested before it is reported, or an interrupt
        // would end as a failure with an empty sentence.
        if (!ValidationSet::score(validation.get(), *model, threads, evaluator.fastMode(), io.cancel, &validationScore,
                                  &why)) {
            if (why.isEmpty())
                return Cli::Interrupted;
            return io.fail(why);
        }
    }
    // The clock was never restarted, so this figure includes the baseline and the validation
    // scoring. It is reported only when a validation set was scored; otherwise the shorter time of
    // the main evaluation is used.
    const double totalSeconds = clock.nsecsElapsed() / 1e9;

    if (json) {
        Evaluation result;
        result.error = error;
        result.terms = terms;
        result.baseline = baselineTerms;
        result.seconds = validation ? totalSeconds : seconds;
        // Mode and thread count are read back from the evaluator, not from the options, so the
        // result names the settings it holds.
        result.fast = evaluator.fastMode();
        result.threads = evaluator.threadCount();
        if (validation)
            result.validation = validationScore;
        io.out << Json::line(result.tree().json());
    } else {
        io.out << "error: " << number17(error) << '\n';
        io.out << Tsv::header(TermRows::textColumns());
        // Terms and baseline are paired by position. A term beyond the end of the baseline list
        // gets a null pointer instead of an access past the end.
        for (int k = 0; k < terms.size(); ++k)
            io.out << Tsv::row(TermRows::row(terms.at(k), k < baselineTerms.size() ? &baselineTerms.at(k) : nullptr),
                               TermRows::textColumns());
        if (validation)
            ValidationSet::writeText(io.out, terms, baselineTerms, validationScore);
        io.out << "seconds: " << QString::number(validation ? totalSeconds : seconds, 'f', 3) << '\n';
    }
    io.out.flush();
    return Cli::Success;
}

// Picks the experiment, makes the output folder, refuses what cannot be simulated, and then lets
// ExperimentRun drive the simulation. Images, CSV, movie frames and status lines are produced
// inside its two callbacks, which share state with this function by reference; write errors are
// collected there and turned into an exit status after the run.
int runCommand(const ParsedCommand& arguments, CommandIO& io)
{
    CliDataset dataset;
    if (!openDataset(dataset, arguments.file(), io))
        return Cli::Failure;
    Search* search = dataset.search();
    const QList<SearchExperiment*>& experiments = search->experiments();
    if (experiments.isEmpty())
        return io.fail(QStringLiteral("Search 1 of the dataset has no experiment to run."));

    // Without the option the first experiment of the search is run.
    int index = 0;
    if (arguments.has(QStringLiteral("--experiment"))) {
        const QString wanted = arguments.value(QStringLiteral("--experiment"));
        bool isNumber = false;
        const int number = wanted.toInt(&isNumber);
        index = -1;
        // A number in range wins over a name: with five experiments "3" takes the third, even if
        // another is called "3". Text such as "0" or "9" is out of range and is then compared with
        // the names. Among equal names the first is taken, since the loop stops as soon as index
        // is set.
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
            return io.fail(QStringLiteral("The search has no experiment \"%1\": give a number from 1 to %2 or a name that \"info\" lists.")
                            .arg(wanted)
                            .arg(experiments.size()));
    }
    Experiment* experiment = experiments.at(index)->experiment();
    // The search can list an entry whose experiment is not there; info shows it as "(missing
    // experiment)" under the same number.
    if (!experiment)
        return io.fail(QStringLiteral("Experiment %1 of the search is missing from the dataset.").arg(index + 1));

    const QString outDir = arguments.has(QStringLiteral("--out")) ? arguments.value(QStringLiteral("--out"))
                                                                  : QStringLiteral(".");
    // A folder this run makes is removed again when the run cannot complete it.
    const bool outDirExisted = QFileInfo(outDir).isDir();
    // mkpath makes missing parents too and also succeeds for a folder that is already there. Its
    // result therefore cannot tell who made the folder, and existence has to be read before this
    // call.
    if (!QDir().mkpath(outDir))
        return io.fail(QStringLiteral("The folder \"%1\" cannot be made.").arg(QDir::toNativeSeparators(outDir)));

    const SimParams* params = search->simParams();
    const QString refusal = simulationRefusal(search);
    if (!refusal.isEmpty())
        return io.fail(refusal);
    const Model* model = dataset.individual()->model();
    QString invariants;
    if (!model->checkInvariants(&invariants))
        return io.fail(EvaluationReport::refusedModel(true, invariants));
    // Receives pointers obtained from dataset, which is declared earlier and is therefore
    // destroyed later than the run.
    ExperimentRun run(search, experiment, *model);
    SimNetwork::CompileResult compiled;
    // Loading can exhaust memory with a large grid or many products. Catching bad_alloc here turns
    // that into an ordinary failure sentence; other exceptions pass through.
    try {
        compiled = run.load();
    } catch (const std::bad_alloc&) {
        return io.fail(runMemoryFailure(*model, params));
    }
    if (!compiled.ok)
        return io.fail(EvaluationReport::refusedModel(true, compiled.message));
    // Set after load and before the first step, so that the whole run uses one way of computing.
    run.simulator()->network().setFastMode(arguments.has(QStringLiteral("--fast")));
    // From here on there is at least one worm and a displayed one, which the acceptance check
    // below and the first phase rely on.
    if (!run.displayedWorm() || run.simulator()->worms().isEmpty())
        return io.fail(QStringLiteral("The experiment \"%1\" has no starting morphology.").arg(experiment->name()));
    // Refused before any output, so that the failure stays one sentence.
    for (const Worm* worm : run.simulator()->worms()) {
        if (!run.simulator()->network().accepts(*worm))
            return io.fail(ExperimentRun::refusedStepMessage());
    }

    io.warn(dataset.warnings());
    // Declared outside the branch because both callbacks refer to it; it is touched only while
    // recording is true.
    RunMovie movie;
    const bool recording = arguments.has(QStringLiteral("--movie"));
    if (recording) {
        // The same default as the help text of --movie-every states; change both together.
        int every = 10;
        if (arguments.has(QStringLiteral("--movie-every"))) {
            bool ok = false;
            every = arguments.value(QStringLiteral("--movie-every")).toInt(&ok);
            if (!ok || every < 1)
                return io.fail(QStringLiteral("--movie-every needs a whole number of steps, 1 or more, not \"%1\".")
                                .arg(arguments.value(QStringLiteral("--movie-every"))));
        }
        QString movieError;
        const QString moviePath = arguments.value(QStringLiteral("--movie"));
        const QFileInfo movieFile(moviePath);
        // The movie is not written through writeFile, so the test that keeps the dataset from
        // being overwritten is repeated here.
        if (movieFile.exists() && movieFile.canonicalFilePath() == QFileInfo(dataset.path()).canonicalFilePath())
            return io.fail(QStringLiteral("\"%1\" is the dataset file, which is never written.").arg(QDir::toNativeSeparators(moviePath)));
        // Done before the first step, so a movie that cannot be prepared ends the command at once
        // and not after a long simulation.
        if (!movie.prepare(moviePath, every, &movieError))
            return io.fail(movieError);
    } else if (arguments.has(QStringLiteral("--movie-every"))) {
        // Refused, not ignored: an interval without a movie most likely means that --movie was
        // forgotten.
        return io.fail(QStringLiteral("--movie-every needs --movie FILE."));
    }

    const QDir dir(outDir);
    QString writeError;
    // Keeps the first write error: once writeError is filled, later calls do nothing. The
    // callbacks have no way to end the command from here, so the text is examined after the run;
    // that is also why writeFile's own result is not used.
    auto save = [&](const QString& name, const QByteArray& data) {
        if (writeError.isEmpty())
            writeFile(dir.filePath(name), data, dataset, &writeError);
    };
    // Encodes the image in memory instead of saving it straight to disk, so images and CSV alike
    // go through writeFile and its test against the dataset path.
    auto png = [](const QImage& image) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    // The first callback runs at the end of each phase, the second reports finished steps out of
    // the total. A false result means that a step was refused during the run, which is a separate
    // matter from write errors.
    const bool stepped = run.run(
        [&](const ExperimentRun::PhaseEnd& phase) {
            // Finishes the progress display first, so that the status line printed below does not
            // mix with it.
            io.endProgress();
            const Worm* worm = run.displayedWorm();
            // End arrives through the same callback as the phases, told apart only by its status
            // text. It writes the worm's fields as CSV instead of images. A phase without a
            // displayed worm writes no images but still prints its status line.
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
            io.out << run.statusLine(phase.status, phase.stepsPerSecond, phase.change) << '\n';
            // Flushed at each phase so that the lines appear as the run proceeds, even when the
            // output goes to a pipe or a file.
            io.out.flush();
        },
        [&](qint64 done, qint64 total) {
            // The movie is told of each reported step and not just of every Nth one; the interval
            // was given to prepare. Recording does not depend on whether progress is shown.
            if (recording)
                movie.stepDone(run, done);
            if (io.progress)
                io.showProgress(QStringLiteral("run: step %1 of %2").arg(done).arg(total));
        });
    io.endProgress();
    // A write error is reported ahead of a refused step. The folder is deleted with all its
    // contents, so this may happen only when it did not exist before the run; a folder that was
    // already there keeps its files, including those of earlier runs.
    if (!writeError.isEmpty()) {
        if (!outDirExisted)
            QDir(outDir).removeRecursively();
        return io.fail(writeError);
    }
    if (!stepped)
        return io.fail(ExperimentRun::refusedStepMessage());
    // The movie is completed only after a run without errors. Its line comes after finish has
    // succeeded, so the path, frame count and size are never announced for a movie that failed.
    if (recording) {
        QString movieError;
        if (!movie.finish(&movieError))
            return io.fail(movieError);
        io.out << "movie: " << QDir::toNativeSeparators(arguments.value(QStringLiteral("--movie"))) << ", "
            << movie.frameCount() << " frames, " << movie.frameSize().width() << 'x' << movie.frameSize().height()
            << '\n';
        io.out.flush();
    }
    return Cli::Success;
}

// Needs no simulation: the text comes from the stored model and the drug and RNAi names of the
// search, so simulation limits are not checked.
int formulaCommand(const ParsedCommand& arguments, CommandIO& io)
{
    CliDataset dataset;
    if (!openDataset(dataset, arguments.file(), io))
        return Cli::Failure;
    io.out << modelMathML(*dataset.individual()->model(), dataset.search()->drugNames(), dataset.search()->rnaiNames())
        << '\n';
    io.out.flush();
    return Cli::Success;
}

// Without --svg the dot text itself is the output and no other program is started. With it, the
// same text is laid out by Graphviz, the result goes to the given file and nothing is printed.
int graphCommand(const ParsedCommand& arguments, CommandIO& io)
{
    CliDataset dataset;
    if (!openDataset(dataset, arguments.file(), io))
        return Cli::Failure;
    const QString dot = modelDotText(*dataset.individual()->model(), dataset.search()->drugNames(),
                                     dataset.search()->rnaiNames(), arguments.has(QStringLiteral("--hide-unused")));
    if (!arguments.has(QStringLiteral("--svg"))) {
        io.out << dot << '\n';
        io.out.flush();
        return Cli::Success;
    }
    QProcess process;
    const QByteArray svg = layoutDotAsSvg(dot, process, dotSvgArguments(), dotTimeoutMs);
    // An empty result is the only sign of failure here, so a missing program and a failed layout
    // share one message.
    if (svg.isEmpty())
        return io.fail(QStringLiteral("Graphviz \"dot\" did not lay out the graph; is Graphviz installed?"));
    QString error;
    // Goes through writeFile so that an OUT naming the dataset is refused.
    if (!writeFile(arguments.value(QStringLiteral("--svg")), svg, dataset, &error))
        return io.fail(error);
    return Cli::Success;
}

// The table entries of the commands above.
CommandSpec infoCommandSpec()
{
    CommandSpec spec;
    spec.name = QStringLiteral("info");
    spec.summary = QStringList{QStringLiteral("the search, its simulation parameters, Individual 1's model"), QStringLiteral("with its counts, and every experiment")};
    // Describes what infoCommand prints, so a line added or changed there needs the same change
    // here.
    spec.text = QStringLiteral(
        "Usage: vermalia-cli info FILE\n"
        "\n"
        "Prints the name of search 1, its simulation parameters, the model text of\n"
        "Individual 1 with the counts the model form shows (\"Prod:\", \"Links:\",\n"
        "\"Complex:\" as used (all)), and each experiment with its manipulation's\n"
        "actions, its drug and RNAi treatments and its result sets. After the counts\n"
        "it lists which product each drug (its diffusion) and RNAi (its production)\n"
        "blocks, numbered in the order search 1's experiments first name them, drugs\n"
        "first, and the validation experiments of search 2 when the file has them.\n"
        "A file that holds a search's population (the OUT of vermalia-search) ends\n"
        "with its error/complexity front: error, complexity and individual id, lowest\n"
        "error first.\n");
    // Cli::run calls the handler through this pointer, so every handler takes the parsed arguments
    // and the CommandIO and returns an exit status.
    spec.run = &infoCommand;
    return spec;
}

CommandSpec checkCommandSpec()
{
    CommandSpec spec;
    spec.name = QStringLiteral("check");
    spec.summary = QStringList{QStringLiteral("validates the dataset, one line per problem")};
    // The list follows what DatasetChecker tests, and the last sentence gives the numbers behind
    // the statuses checkCommand returns. Both are plain text and have to be kept in step by hand.
    spec.text = QStringLiteral(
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
        "has a result set; the frequencies of each result set sum to 1 +- 0.001;\n"
        "the drugs and RNAi block the products of the bundled datasets' convention\n"
        "(drug \"Octanol\" product 4, RNAi \"B-catenin\" 5 and \"APC-1\" 6, given by\n"
        "the order the experiments first name them), and the validation experiments\n"
        "of search 2 map every treatment onto the product search 1 gives it.\n"
        "\n"
        "Prints one line per problem, naming the table and the row Id; evaluate and\n"
        "run print the same lines as warnings. Exit status 1 when anything is\n"
        "wrong, 0 when the dataset is clean.\n");
    spec.run = &checkCommand;
    return spec;
}

CommandSpec evaluateCommandSpec()
{
    CommandSpec spec;
    spec.name = QStringLiteral("evaluate");
    spec.summary = QStringList{QStringLiteral("the error of Individual 1's model (or of another model)")};
    // The %1 is replaced by the baseline network's text, so the help shows the very model
    // EvaluationReport defines; a literal percent sign followed by a digit must not be added here.
    // Backslashes are doubled for C++: "\\t" in the source reads as \t on the screen.
    spec.text = QStringLiteral(
        "Usage: vermalia-cli evaluate FILE [--model TEXT | --model-file F] [--max-error X]\n"
        "                             [--threads N] [--fast] [--json [--validation]]\n"
        "\n"
        "Computes the error of Individual 1's model over the experiments of search 1\n"
        "exactly as the simulator's \"Error\" button does. Prints \"error: \" and the\n"
        "value with 17 significant digits, then one tab-separated row per term in\n"
        "the order they are added up (kind, name, distance, last step value,\n"
        "settling penalty, steps run, \"yes\" or \"no\" for reproduced: distance\n"
        "plus penalty at most 0.1, and the baseline: the same term of the network\n"
        "that does nothing,\n"
        "  %1\n"
        "), then \"seconds: \" and the elapsed time.\n"
        "Experiments without a result morphology have no term. When the file holds\n"
        "validation experiments (search 2, on which no search selects), they follow:\n"
        "\"validation error: \" (the error on search 2), one row per experiment as\n"
        "above with the kind \"validation\", then the reproduced counts of both\n"
        "sets beside the do-nothing network's (\"reproduced: \", \"validation\n"
        "reproduced: \").\n"
        "In a row a backslash, tab, line feed or carriage return of a name is\n"
        "written \\\\, \\t, \\n or \\r, so every row is one line of tab-separated cells.\n"
        "\n")
                    .arg(EvaluationReport::baselineModelText());
    spec.optionColumn = 19;
    // Each entry gives the option, a word for its value and its description. Those without a word
    // for a value, --fast, --json and --validation, are the ones evaluateCommand only tests with
    // has. The command looks options up by these exact spellings, so renaming one here alone would
    // leave the code testing for an option that no longer exists.
    spec.options = {
        {QStringLiteral("--model"), QStringLiteral("TEXT"),
         QStringLiteral("evaluate this model text instead of Individual 1's")},
        {QStringLiteral("--model-file"), QStringLiteral("F"),
         QStringLiteral("read the model text from the file F")},
        {QStringLiteral("--max-error"), QStringLiteral("X"),
         QStringLiteral("stop once the error passes X and report 100\n"
                        "(default 1000, as the simulator)")},
        {QStringLiteral("--threads"), QStringLiteral("N"),
         QStringLiteral("simulate independent terms on N threads, 1 to 64\n"
                        "(default: the machine's cores")
             + coresMark + QStringLiteral("); every N\ngives the same error, bit for bit")},
        {QStringLiteral("--fast"), QString(),
         QStringLiteral("vectorised Hill terms: faster, within 1e-9 of the\n"
                        "exact error, the same for every N")},
        {QStringLiteral("--json"), QString(),
         QStringLiteral("print one JSON object with the keys \"error\", \"terms\",\n"
                        "\"seconds\", \"mode\" (exact or fast) and \"threads\" instead;\n"
                        "each term holds \"reproduced\" and \"baseline\" too")},
        {QStringLiteral("--validation"), QString(),
         QStringLiteral("with --json: also \"validation\", search 2's \"error\",\n"
                        "\"reproduced\", \"experiments\", \"baselineError\",\n"
                        "\"baselineReproduced\" and \"terms\", when the file has\n"
                        "validation experiments (the text always shows them)")},
    };
    spec.run = &evaluateCommand;
    return spec;
}

CommandSpec runCommandSpec()
{
    CommandSpec spec;
    spec.name = QStringLiteral("run");
    spec.summary = QStringList{QStringLiteral("one experiment through its phases, with images and a CSV")};
    spec.text = QStringLiteral(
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
        "\n");
    spec.optionColumn = 28;
    // The defaults named in these texts, the first experiment, the current folder and 10 steps,
    // are set in runCommand and must be changed in both places.
    spec.options = {
        {QStringLiteral("--experiment"), QStringLiteral("INDEX|NAME"),
         QStringLiteral("the experiment's number as \"info\" lists it\n"
                        "(1 = the first, the default) or its name")},
        {QStringLiteral("--out"), QStringLiteral("DIR"),
         QStringLiteral("the folder for the files (default: the current\n"
                        "folder; made when missing)")},
        {QStringLiteral("--fast"), QString(),
         QStringLiteral("vectorised Hill terms (as \"evaluate --fast\")")},
        {QStringLiteral("--movie"), QStringLiteral("FILE"),
         QStringLiteral("also record the run from Frozen to End as a movie:\n"
                        "both images side by side with the status line, a\n"
                        "frame every N steps and one at End, 10 frames a\n"
                        "second; .webm (VP9), .mp4 (H.264) or .gif by the\n"
                        "suffix. Prints \"movie: FILE, F frames, WxH\" last")},
        {QStringLiteral("--movie-every"), QStringLiteral("N"),
         QStringLiteral("steps between frames, 1 or more (default 10)")},
    };
    spec.run = &runCommand;
    return spec;
}

CommandSpec formulaCommandSpec()
{
    CommandSpec spec;
    spec.name = QStringLiteral("formula");
    spec.summary = QStringList{QStringLiteral("the MathML text of Individual 1's model")};
    // Promises the same text as the model form copies, so a change to what formulaCommand prints
    // would break this sentence.
    spec.text = QStringLiteral(
        "Usage: vermalia-cli formula FILE\n"
        "\n"
        "Prints the MathML text of Individual 1's model, one equation per used\n"
        "product: exactly what the model form's \"Copy MathML\" copies.\n");
    spec.run = &formulaCommand;
    return spec;
}

CommandSpec graphCommandSpec()
{
    CommandSpec spec;
    spec.name = QStringLiteral("graph");
    spec.summary = QStringList{QStringLiteral("the Graphviz dot text of Individual 1's model, or its SVG")};
    spec.text = QStringLiteral(
        "Usage: vermalia-cli graph FILE [--hide-unused] [--svg OUT]\n"
        "\n"
        "Prints the Graphviz dot text of Individual 1's network as the model graph\n"
        "draws it.\n"
        "\n");
    spec.optionColumn = 18;
    // --svg carries a value and --hide-unused is a plain switch. The two can be combined, since
    // graphCommand applies the switch while building the dot text, before it looks at --svg.
    spec.options = {
        {QStringLiteral("--hide-unused"), QString(),
         QStringLiteral("leave out the products that are not used and their links")},
        {QStringLiteral("--svg"), QStringLiteral("OUT"),
         QStringLiteral("lay the graph out with Graphviz \"dot\" as the model graph\n"
                        "does and write the SVG to the file OUT instead")},
    };
    spec.run = &graphCommand;
    return spec;
}

} // namespace

// The table is built on the first call and lives until the program ends. findCommand hands out
// pointers to its entries, so it must stay constant: adding or removing an entry later could leave
// those pointers dangling.
const QList<CommandSpec>& Cli::commands()
{
    // One entry per command: its name, its lines in the program's usage, its
    // usage and options, the dataset files it takes and the function that
    // runs it. The parser, the help, the manual page and the shell
    // completions all read this table.
    static const QList<CommandSpec> table = {
        infoCommandSpec(),    checkCommandSpec(), evaluateCommandSpec(), runCommandSpec(),
        formulaCommandSpec(), graphCommandSpec(), reportCommandSpec(),   sensitivityCommandSpec(),
        compareCommandSpec(), robustnessCommandSpec(),
    };
    return table;
}

// QTextStream cannot be copied, so the object refers to the caller's streams, which must outlive
// it. cancel and cluster are not constructor arguments; run passes them on, so they have to be set
// before it is called.
Cli::Cli(QTextStream& out_, QTextStream& err_, bool progress_) : out(out_), err(err_), progress(progress_) {}

// The command list is generated from the table, so a new entry shows up without an edit here. The
// exit statuses are plain text and must follow the values the handlers return.
QString Cli::programUsage()
{
    return QStringLiteral(
               "Usage: vermalia-cli COMMAND FILE [OPTIONS]\n"
               "\n"
               "Works on a Vermalia dataset file (.dat) without a window, with the same\n"
               "engine as the simulator, so its figures are the simulator's. The dataset\n"
               "file is only read, never written.\n"
               "\n"
               "Commands:\n")
        + commandList(commands())
        + QStringLiteral(
               "\n"
               "Run \"vermalia-cli COMMAND --help\" for the options of a command.\n"
               "To search models for a dataset, see \"vermalia-search --help\" (a program of its own).\n"
               "\n"
               "Exit status: 0 done, 1 check found problems, 2 failure (one sentence on\n"
               "standard error), 130 interrupted (Ctrl+C; nothing is printed as a result).\n");
}

// Gives an empty string for an unknown command, so a caller has to check the name first if it
// wants to print something useful.
QString Cli::commandUsage(const QString& command)
{
    const CommandSpec* found = findCommand(commands(), command);
    // The default thread count depends on the machine and is therefore handed in when the text is
    // made; the table itself holds only coresMark in the --threads entry.
    return found ? found->usage(SearchSimulator::defaultThreadCount()) : QString();
}

// Collects the same table and usage text that the parser and the help use, so the generated
// documents cannot list other commands than the program accepts. Only the version comes from the
// caller.
ProgramDocs Cli::documentation(const QString& version)
{
    ProgramDocs docs;
    docs.name = programName;
    docs.version = version;
    docs.title = QStringLiteral("the Vermalia simulator's engine on the command line");
    docs.synopsis = QStringList{QStringLiteral("vermalia-cli COMMAND FILE [OPTIONS]"), QStringLiteral("vermalia-cli COMMAND --help"),
                     QStringLiteral("vermalia-cli --version")};
    docs.usage = programUsage();
    docs.commands = commands();
    docs.seeAlso = QStringList{QStringLiteral("vermalia(1)"), QStringLiteral("vermalia-search(1)")};
    return docs;
}

// One flag for the whole process, because a signal handler receives no object to work on. Cli::run
// does not read it directly; it passes on cancel, so an interrupt reaches a command only when
// cancel was set from this flag.
std::atomic<bool>& Cli::interruptFlag()
{
    // Constant initialisation sets this value before the function is first entered, so a call from
    // the signal handler never has to construct it.
    static std::atomic<bool> flag{false};
    return flag;
}

namespace {

// Does nothing but store to the flag: printing, allocating or locking is not permitted in a signal
// handler. The work ends later, where the running code looks at the flag.
void onInterrupt(int)
{
    Cli::interruptFlag().store(true);
}

} // namespace

void Cli::installInterruptHandler()
{
    // Replaces the default action, so Ctrl+C no longer ends the process by itself. Whether the
    // handler stays in place after the first signal depends on the platform.
    std::signal(SIGINT, onInterrupt);
}

// Takes the arguments without the program's name, so the first one is the command word. Each way
// out returns an exit status, and the handler is reached only after the command, its options and
// its number of files have been accepted.
int Cli::run(const QStringList& arguments)
{
    CommandIO io(programName, out, err, progress, cancel);
    io.cluster = cluster;
    // Usage that nobody asked for goes to the error stream with Failure, while help that was
    // requested goes to the output with Success. A pipe reading the output thus never receives
    // help in place of data.
    if (arguments.isEmpty()) {
        err << programUsage();
        err.flush();
        return Failure;
    }
    const QString& first = arguments.first();
    if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")) {
        // "help run" prints the usage of run. An unknown name after help is not an error: the
        // general usage is printed and the result is still Success.
        if (arguments.size() > 1 && findCommand(commands(), arguments.at(1)))
            out << commandUsage(arguments.at(1));
        else
            out << programUsage();
        out.flush();
        return Success;
    }
    const CommandSpec* command = findCommand(commands(), first);
    if (!command)
        return io.fail(QStringLiteral("\"%1\" is not a command; \"vermalia-cli --help\" lists the commands.").arg(first));

    // The command word is cut off, so the parser sees only options and files.
    const ParsedCommand parsed = parseCommandLine(*command, arguments.mid(1));
    switch (parsed.outcome) {
    case ParsedCommand::HelpRequested:
        out << commandUsage(command->name);
        out.flush();
        return Success;
    case ParsedCommand::UnknownOption:
        // Passing both texts to one arg call fills the markers in a single pass. The command name
        // goes into both places marked %1, and an option typed as "--%1" is shown as it stands
        // instead of being replaced in turn.
        return io.fail(QStringLiteral("The %1 command has no option \"%2\"; see \"vermalia-cli %1 --help\".")
                           .arg(command->name, parsed.fault));
    case ParsedCommand::MissingValue:
        return io.fail(QStringLiteral("The option %1 needs a value.").arg(parsed.fault));
    case ParsedCommand::Parsed:
        break;
    }
    // The wording follows the minimum: a command with minFiles 2 says "at least 2 dataset files",
    // one with minFiles 1 asks for "a dataset FILE".
    if (parsed.files.size() < command->minFiles)
        return io.fail(QStringLiteral("The %1 command needs %2; see \"vermalia-cli %1 --help\".")
                           .arg(command->name, command->minFiles > 1
                                                   ? QStringLiteral("at least %1 dataset files").arg(command->minFiles)
                                                   : QStringLiteral("a dataset FILE")));
    // Names the first surplus file: with maxFiles 1 and the files a.dat and b.dat, index 1 is
    // b.dat. The index is valid because the size was just found to be larger.
    if (parsed.files.size() > command->maxFiles)
        return io.fail(QStringLiteral("The %1 command takes one dataset FILE, but \"%2\" follows it.")
                           .arg(command->name, parsed.files.at(command->maxFiles)));
    // The number of files now lies between minFiles and maxFiles, so a command that requires a
    // file can call file() without testing for one.
    return command->run(parsed, io);
}

} // namespace Vermalia
