/*
 * Turns the arguments of vermalia-search into a SearchOptions, runs the island search with it on
 * the processes of a cluster, and maps the outcome to an exit status. One CommandSpec drives the
 * reading of the options, the usage text and the documentation. run() parses first; help and
 * --status end there, otherwise the search is prepared, the processes agree that all of them can
 * go on, and only then does it start. Results and JSON lines go to out, progress and failures to
 * err. Rank 0 speaks for the final outcome while the other ranks return their status silently.
 */
#include "tools/search/SearchCommand.h"

#include "api/CommandTable.h"

#include "cluster/Cluster.h"
#include "sim/SearchSimulator.h"
#include "tools/search/IslandSearch.h"

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QThread>

#include <algorithm>

namespace Vermalia {

namespace {

// What parse() hands to run(). When error is not empty the options may be only partly filled,
// since parsing ends at the first fault, so error has to be looked at before they are used.
struct Parsed
{
    SearchOptions options;
    bool help = false;
    bool json = false;
    QString status;            // --status OUT: report on OUT and end
    QString error;
};

// range: the values the option takes, as its messages name them; the
// search refuses what lies outside with the same words.
bool readCount(const QString& option, const QString& value, int* result, QString* error,
               const QString& range = QStringLiteral("of 0 or more"))
{
    bool ok = false;
    const int number = value.toInt(&ok);
    // Text that is no number, and a number too large for int, both come back with ok false. The
    // upper end of range is not tested here: with --demes, "-3" is refused at this point while 0
    // and 20000 pass on to the search.
    if (!ok || number < 0) {
        *error = QStringLiteral("%1 needs a whole number %2, not \"%3\".").arg(option, range, value);
        return false;
    }
    *result = number;
    return true;
}

// A --start value is a model text when it opens with "(", else a file holding one.
bool readStart(const QString& value, QString* text, QString* error)
{
    // Leading blanks are dropped before the test, so an indented model text still counts as text.
    // A file whose name itself begins with "(" has to be given with a path in front, such as
    // "./(a".
    if (value.trimmed().startsWith(QLatin1Char('('))) {
        *text = value.trimmed();
        return true;
    }
    QFile file(value);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("Cannot read the start model file \"%1\".").arg(QDir::toNativeSeparators(value));
        return false;
    }
    *text = QString::fromUtf8(file.readAll()).trimmed();
    return true;
}

// The options in the order given, each value read as the search needs it.
Parsed parse(const QStringList& arguments)
{
    Parsed parsed;
    // Set before the options are read, so that --threads replaces it when given.
    parsed.options.threads = SearchSimulator::defaultThreadCount();
    const ParsedCommand line = parseCommandLine(SearchCommand::command(), arguments);
    // Help and faults of the command line's form end here, before any option value is read; a help
    // request therefore leaves error empty.
    switch (line.outcome) {
    case ParsedCommand::HelpRequested:
        parsed.help = true;
        return parsed;
    case ParsedCommand::UnknownOption:
        parsed.error = QStringLiteral("There is no option \"%1\"; see \"vermalia-search --help\".").arg(line.fault);
        return parsed;
    case ParsedCommand::MissingValue:
        parsed.error = QStringLiteral("%1 needs a value; see \"vermalia-search --help\".").arg(line.fault);
        return parsed;
    case ParsedCommand::Parsed:
        break;
    }
    SearchOptions& o = parsed.options;
    // The first bad value ends the loop with its message in error. When an option occurs twice
    // here, the later value overwrites the earlier one.
    for (const auto& [option, value] : line.given) {
        // Plain switches leave this true; only options that convert or read a value can clear it.
        bool ok = true;
        if (option == QLatin1String("--random")) {
            o.random = true;
        } else if (option == QLatin1String("--json")) {
            parsed.json = true;
        } else if (option == QLatin1String("--fast")) {
            o.fast = true;
        } else if (option == QLatin1String("--out")) {
            o.out = value;
        } else if (option == QLatin1String("--status")) {
            parsed.status = value;
        } else if (option == QLatin1String("--start")) {
            ok = readStart(value, &o.startText, &parsed.error);
        } else if (option == QLatin1String("--seed")) {
            o.seed = value.toUInt(&ok);
            // Tells a given seed of 0 from no seed at all, which the value alone could not, as a
            // failed conversion also yields 0.
            o.hasSeed = ok;
            if (!ok)
                parsed.error = QStringLiteral("--seed needs a whole number from 0 to 4294967295, not \"%1\".").arg(value);
        } else if (option == QLatin1String("--demes")) {
            ok = readCount(option, value, &o.demes, &parsed.error, QStringLiteral("from 1 to 10000"));
        } else if (option == QLatin1String("--deme-size")) {
            ok = readCount(option, value, &o.demeSize, &parsed.error, QStringLiteral("from 1 to 1000"));
        } else if (option == QLatin1String("--migration-period")) {
            ok = readCount(option, value, &o.migrationPeriod, &parsed.error);
        } else if (option == QLatin1String("--generations")) {
            ok = readCount(option, value, &o.generations, &parsed.error);
        } else if (option == QLatin1String("--threads")) {
            ok = readCount(option, value, &o.threads, &parsed.error);
        }
        if (!ok)
            return parsed;
    }
    const QStringList& positional = line.files;
    // Tested before the dataset is asked for, because --status takes its file as the option's
    // value and needs no IN. Search options given along with it are read but have no effect.
    if (!parsed.status.isEmpty()) {
        if (!positional.isEmpty())
            parsed.error = QStringLiteral("--status reads OUT only; \"%1\" is one argument too many.").arg(positional.first());
        return parsed;
    }
    // Either none or too many; in the second case positional[1] is the first surplus argument,
    // which the message names.
    if (positional.size() != 1) {
        parsed.error = positional.isEmpty()
                           ? QStringLiteral("Name the dataset to search on; see \"vermalia-search --help\".")
                           : QStringLiteral("Give one dataset IN; \"%1\" is one too many.").arg(positional[1]);
        return parsed;
    }
    // Only checked once all options are read, so the order in which the two were given does not
    // matter.
    if (parsed.options.random && !parsed.options.startText.isEmpty()) {
        parsed.error = QStringLiteral("Give --start or --random, not both.");
        return parsed;
    }
    parsed.options.in = positional.first();
    return parsed;
}

// A time for the progress line in its two largest units. Rounding to whole seconds comes before
// the unit is chosen, so 59.6 gives "1 min 0 s" and not "60 s"; from an hour up the seconds are
// dropped, and 3725 gives "1 h 2 min".
QString duration(double seconds)
{
    const qint64 s = qint64(seconds + 0.5);
    if (s >= 3600)
        return QStringLiteral("%1 h %2 min").arg(s / 3600).arg((s % 3600) / 60);
    if (s >= 60)
        return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60);
    return QStringLiteral("%1 s").arg(s);
}

} // namespace

// Built once, on the first call, and shared by parse(), usage() and documentation(), so what is
// accepted and what is described come from the same table.
const CommandSpec& SearchCommand::command()
{
    // The program is one command: its options, its usage; SearchCommand::run
    // runs it.
    static const CommandSpec entry = [] {
        CommandSpec spec;
        spec.text = QStringLiteral(
            "Usage: vermalia-search IN --out OUT [OPTIONS]\n"
            "       mpirun -np N vermalia-search IN --out OUT [OPTIONS]\n"
            "       vermalia-search --status OUT\n"
            "\n"
            "Searches network models for the experiments of Search 1 of the dataset IN with\n"
            "an island model (demes that breed by mutation and crossover, select by\n"
            "non-dominated sorting on error and complexity, and pass their best models on\n"
            "in a ring; a deme that stalls restarts from its best). OUT is a copy of IN\n"
            "holding this run's search and population, one transaction per generation;\n"
            "its Individual 1 is the best model found. IN is never written. When OUT\n"
            "exists, the run checks it and resumes from its last generation; one search\n"
            "at a time writes OUT (OUT.lock).\n"
            "\n");
        spec.optionColumn = 25;
        // An option added here also needs its branch in parse(): the chain there has no final
        // else, so an option without one would be accepted and then ignored.
        spec.options = {
            {QStringLiteral("--out"), QStringLiteral("OUT"),
             QStringLiteral("the dataset to write (required)")},
            {QStringLiteral("--start"), QStringLiteral("TEXT|FILE"),
             QStringLiteral("start model text, or a file holding it (default:\n"
                            "Individual 1 of IN)")},
            {QStringLiteral("--random"), QString(),
             QStringLiteral("start from random models instead")},
            {QStringLiteral("--seed"), QStringLiteral("N"),
             QStringLiteral("random seed (default: the seed of IN's search)")},
            {QStringLiteral("--demes"), QStringLiteral("N"),
             QStringLiteral("number of demes (default: IN's SearchParams)")},
            {QStringLiteral("--deme-size"), QStringLiteral("N"),
             QStringLiteral("models per deme (default: IN's SearchParams)")},
            {QStringLiteral("--migration-period"), QStringLiteral("N"),
             QStringLiteral("generations between migrations, 0 for none\n"
                            "(default: IN's SearchParams)")},
            {QStringLiteral("--generations"), QStringLiteral("N"),
             QStringLiteral("generations OUT holds at the end, counting\n"
                            "generation 0 (default 20)")},
            {QStringLiteral("--threads"), QStringLiteral("N"),
             QStringLiteral("evaluation threads of each process (default: cores)")},
            {QStringLiteral("--fast"), QString(),
             QStringLiteral("the evaluator's fast mode (vectorised Hill terms;\n"
                            "errors within 1e-9 of the exact ones); OUT records it")},
            {QStringLiteral("--json"), QString(),
             QStringLiteral("one JSON line per generation on stdout; when IN\n"
                            "has validation experiments (Search 2, never\n"
                            "selected on), with the best model's validationError,\n"
                            "validationReproduced and validationExperiments")},
            {QStringLiteral("--status"), QStringLiteral("OUT"),
             QStringLiteral("print what OUT holds so far (generation, evaluations,\n"
                            "best error, reproduced experiments, the validation\n"
                            "error and reproduced experiments when OUT has\n"
                            "Search 2, the front) and end")},
        };
        // The exit statuses are written out as text, so they must be kept in step with the values
        // run() returns. The last line depends on how the program was built.
        spec.epilogue = QStringLiteral(
            "\n"
            "The same IN, seed and options give the same OUT whatever the number of threads\n"
            "or processes. Ctrl-C stops after the generation in progress is written.\n"
            "Exit status: 0 done, 1 OUT could not be written, 2 bad options or input,\n"
            "130 stopped (run the same command again to resume).\n"
            "MPI: %1\n")
                            .arg(Cluster::mpiBuilt()
                                     ? QStringLiteral("on (mpirun -np N spreads the evaluations over N processes)")
                                     : QStringLiteral("off (built without MPI)"));
        return spec;
    }();
    return entry;
}

QString SearchCommand::usage()
{
    return command().usage(SearchSimulator::defaultThreadCount());
}

// Describes the same command as usage() does, but passes -1 in place of this machine's thread
// count, so the text does not take up the core count of the machine that makes it.
ProgramDocs SearchCommand::documentation(const QString& version)
{
    ProgramDocs docs;
    docs.name = QStringLiteral("vermalia-search");
    docs.version = version;
    docs.title = QStringLiteral("island-model search for network models of a Vermalia dataset");
    docs.synopsis = QStringList{QStringLiteral("vermalia-search IN --out OUT [OPTIONS]"),
                     QStringLiteral("mpirun -np N vermalia-search IN --out OUT [OPTIONS]"),
                     QStringLiteral("vermalia-search --status OUT"), QStringLiteral("vermalia-search --version")};
    docs.usage = command().usage(-1);
    docs.commands = {command()};
    docs.seeAlso = QStringList{QStringLiteral("vermalia(1)"), QStringLiteral("vermalia-cli(1)"), QStringLiteral("mpirun(1)")};
    return docs;
}

namespace {

// Reads OUT without setting up a search. An unreadable OUT counts as bad input, while a failure to
// print counts as a failed write.
int printStatus(const QString& path, QTextStream& out, QTextStream& err)
{
    SearchStatus status;
    QString message;
    if (!IslandSearch::readStatus(path, &status, &message)) {
        err << message << '\n';
        return SearchCommand::BadUsage;
    }
    out << QStringLiteral("%1: generation %2 of a search of %3 demes x %4 (seed %5, %6 evaluation)\n")
               .arg(QDir::toNativeSeparators(path))
               .arg(status.generation)
               .arg(status.demes)
               .arg(status.demeSize)
               .arg(status.seed)
               .arg(status.fast ? QStringLiteral("fast") : QStringLiteral("exact"));
    out << QStringLiteral("evaluations: %1\n").arg(status.evaluations);
    out << QStringLiteral("best error: %1 (complexity %2, individual %3)\n")
               .arg(status.bestError, 0, 'g', 9)
               .arg(status.bestComplexity)
               .arg(status.bestId);
    out << QStringLiteral("reproduced: %1 of %2 experiments\n").arg(status.reproduced).arg(status.experiments);
    // Without validation experiments these lines are left out altogether, so that no zero is
    // mistaken for a result.
    if (status.hasValidation) {
        out << QStringLiteral("validation error: %1\n").arg(status.validationError, 0, 'g', 9);
        out << QStringLiteral("validation reproduced: %1 of %2 experiments\n")
                   .arg(status.validationReproduced)
                   .arg(status.validationExperiments);
    }
    out << QStringLiteral("front (error, complexity, id):\n");
    for (const SearchStatus::Point& point : status.front)
        out << QStringLiteral("  %1  %2  %3\n").arg(point.error, 0, 'g', 9).arg(point.complexity).arg(point.id);
    // Flushed before the status is asked for; an error such as a full disk may only show when the
    // buffered text is really written.
    out.flush();
    return out.status() == QTextStream::Ok ? int(SearchCommand::Done) : int(SearchCommand::WriteFailed);
}

} // namespace

// Every process of the cluster runs this with its own copy of the arguments, and the return value
// is the exit status. progressLine rewrites one line on err, plainProgress writes a dated line per
// generation there; both are independent of --json, which writes to out.
int SearchCommand::run(const QStringList& arguments, Cluster* cluster, QTextStream& out, QTextStream& err,
                       const std::atomic<bool>* stop, bool progressLine, bool plainProgress)
{
    const bool speaker = cluster->rank() == 0;
    const Parsed parsed = parse(arguments);
    if (parsed.help) {
        if (speaker)
            out << usage();
        return Done;
    }
    // Gives the same status on every rank but prints the message once, however many processes run.
    auto refuse = [&](const QString& message) {
        if (speaker)
            err << message << '\n';
        return int(BadUsage);
    };
    // Ends before any search object exists and without a call that involves the other processes;
    // only rank 0 opens the file.
    if (parsed.error.isEmpty() && !parsed.status.isEmpty())
        return speaker ? printStatus(parsed.status, out, err) : int(Done);

    IslandSearch search(parsed.options, cluster);
    // A parse error is not returned at once but carried to firstFailure(). A --start file can be
    // missing on one machine alone, and if that process left early the others would go on without
    // it.
    QString failure = parsed.error;
    if (failure.isEmpty() && search.prepare() != IslandSearch::Finished)
        failure = search.message();
    // Every process learns of the first one that cannot search, and all must
    // read the same IN, or they would breed and score different populations.
    failure = cluster->firstFailure(failure);
    // All processes take the same branch here, since firstFailure() has given them the same
    // answer; the comparison needs every one of them to take part.
    if (failure.isEmpty())
        failure = cluster->checkSameFile(parsed.options.in);
    if (!failure.isEmpty())
        return refuse(failure);

    // Totals over the generations of this run only, so after a resume the remaining time is
    // estimated from what this run has measured.
    double secondsSoFar = 0.0;
    int generationsSoFar = 0;
    auto progress = [&](const GenerationReport& report) {
        for (const QString& note : report.notes) {
            // Blanks the 100 columns of the progress line and returns to its start; otherwise the
            // tail of that line would stay visible behind a shorter note.
            if (progressLine)
                err << QLatin1Char('\r') << QString().leftJustified(100) << QLatin1Char('\r');
            err << note << '\n';
        }
        secondsSoFar += report.seconds;
        // Counted before the estimate below divides by it, so the divisor is at least 1.
        ++generationsSoFar;
        if (parsed.json) {
            const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
            const QJsonObject line = report.tree(cluster->size(), now).json();
            out << QJsonDocument(line).toJson(QJsonDocument::Compact) << '\n';
            // Flushed per generation so that a program reading the output gets each line as soon
            // as it is made.
            out.flush();
        }
        if (plainProgress) {
            // Generations count from 0, so the number of the last one is generations - 1: a search
            // of 20 ends with "19/19".
            QString line = QStringLiteral("%1 generation %2/%3: best error %4, complexity %5, individual %6, %7 of %8 "
                                          "experiments reproduced; %9 evaluations in %10 s")
                               .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODate))
                               .arg(report.generation)
                               .arg(report.generations - 1)
                               .arg(report.bestError, 0, 'g', 9)
                               .arg(report.bestComplexity)
                               .arg(report.bestId)
                               .arg(report.reproduced)
                               .arg(report.experiments)
                               .arg(report.evaluations)
                               .arg(report.seconds, 0, 'f', 1);
            // Demes are numbered from 0 in the report and from 1 in the text.
            for (const int d : report.restarted)
                line += QStringLiteral("; deme %1 restarted").arg(d + 1);
            err << line << '\n';
            err.flush();
        }
        if (progressLine) {
            // A generation that took no measurable time shows a rate of 0 instead of dividing by
            // zero.
            const double rate = report.seconds > 0 ? report.evaluations / report.seconds : 0.0;
            // With 20 generations and number 4 just done, 15 are left. If the five so far took 30
            // seconds in all, the line shows 15 * 30 / 5 = 90 seconds, as "1 min 30 s".
            const int left = report.generations - report.generation - 1;
            const QString line = QStringLiteral("generation %1/%2  best error %3  complexity %4  %5 evaluations/s  %6 to go")
                                     .arg(report.generation)
                                     .arg(report.generations - 1)
                                     .arg(report.bestError, 0, 'g', 6)
                                     .arg(report.bestComplexity)
                                     .arg(rate, 0, 'f', 2)
                                     .arg(duration(left * secondsSoFar / generationsSoFar));
            // Returns to the start of the line and pads to 100 columns, so a shorter line fully
            // covers the longer one before it.
            err << QLatin1Char('\r') << line.leftJustified(100);
            err.flush();
        }
    };
    const IslandSearch::Status status = search.run(progress, stop);
    // The other ranks map the outcome to the same codes as rank 0 does below, without printing.
    if (!speaker) {
        switch (status) {
        case IslandSearch::Refused:
            return BadUsage;
        case IslandSearch::Failed:
            return WriteFailed;
        case IslandSearch::Stopped:
            return Interrupted;
        case IslandSearch::Finished:
            break;
        }
        return Done;
    }
    // The progress line has no line end of its own; this closes it so that the final message
    // starts on a fresh line.
    if (progressLine) {
        err << '\n';
        err.flush();
    }
    switch (status) {
    case IslandSearch::Refused:
        return refuse(search.message());
    case IslandSearch::Failed:
        err << search.message() << '\n';
        return WriteFailed;
    case IslandSearch::Stopped:
        err << QStringLiteral("Stopped after a written generation; run the same command again to resume.") << '\n';
        return Interrupted;
    case IslandSearch::Finished:
        break;
    }
    // With --json this sentence is left out, so out carries nothing but JSON lines.
    if (!parsed.json)
        out << QStringLiteral("%1: %2 generations; Individual 1 is the best model found.\n")
                   .arg(QDir::toNativeSeparators(parsed.options.out))
                   .arg(parsed.options.generations);
    return Done;
}

} // namespace Vermalia
