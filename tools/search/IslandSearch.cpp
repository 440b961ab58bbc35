/*
 * Runs an evolutionary search for models over several demes, where the processes of a cluster
 * share the evaluations and rank 0 writes the resulting dataset. Each rank holds the whole
 * population and breeds the same children from the same seeded random streams, so within a
 * generation only errors, times and the outcome travel between ranks. prepare() has to succeed
 * before run(): it checks IN, settles the sizes and builds one evaluator per lane. run() then
 * starts or resumes OUT, broadcasts that state and repeats breeding, bounding, evaluating,
 * selecting and writing. A generation counts as completed only after rank 0 has committed it and
 * told the others.
 */
#include "tools/search/IslandSearch.h"

#include "cluster/Cluster.h"
#include "db/DB.h"
#include "model/Model.h"
#include "model/ModelTextCheck.h"
#include "records/Deme.h"
#include "records/Drug.h"
#include "records/Generation.h"
#include "records/GenerationIndividual.h"
#include "records/Individual.h"
#include "records/RNAi.h"
#include "records/Search.h"
#include "records/SearchParams.h"
#include "records/TypeCatalogue.h"
#include "sim/Evaluator.h"
#include "sim/SimulationLimits.h"
#include "sim/ThreadBudget.h"
#include "sim/ValidationSearch.h"
#include "tools/search/DemeSelection.h"
#include "tools/search/ModelBreeding.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <algorithm>
#include <csignal>
#include <limits>
#include <thread>

namespace Vermalia {

namespace {

// The name OUT's SearchParams carry: a resumed file must hold one of ours,
// evaluated in the same mode.
QString paramsName(bool fast)
{
    // The name is also where the evaluation mode is stored: resume() compares the whole string and
    // readStatus() recovers the fast flag from it. Changing the wording makes existing OUT files
    // count as another search.
    return QStringLiteral("Island model: mutation, crossover, ring migration")
           + (fast ? QStringLiteral(", fast evaluation") : QString());
}
// outIsLeftover() recognises a file as this program's own by this name before it lets run() delete
// it.
const QString searchName = QStringLiteral("Island-model search");
// The chance that an ordinary try crosses two parents instead of mutating one; it is drawn only
// when the deme has more than one member.
constexpr double crossoverRate = 0.3;
// Tries before a child slot stays empty (a child must compile and differ from its parents).
constexpr int breedingTries = 20;
// Every polishPeriod-th generation, a quarter of each deme's children are
// steps around its first front.
constexpr int polishPeriod = 5;
// The most members of a first front that a polishing step takes as its elite.
constexpr int polishedElite = 3;
// Limits of the population: the sorting of a deme is quadratic in its size,
// and every process holds every deme.
constexpr int maxDemes = 10000;
constexpr int maxDemeSize = 1000;
// Limits the product of the two numbers above: 100 demes of 1000 models just reach it, although
// 10000 demes or 1000 models per deme are allowed singly.
constexpr qint64 maxModels = 100000;
// Outcomes rank 0 sends with the state and after each generation.
enum Outcome { Continue = 0, Stop = 1, Refuse = 2, Fail = 3 };

using Member = IslandSearch::Member;

// The field order and the 32-bit widths must match readMember(). The deme, the bound and the
// stopped flag are left out because they belong to the children of one generation and are set
// again for each new batch.
void writeMember(QDataStream& stream, const Member& m)
{
    stream << qint32(m.id) << m.error << qint32(m.complexity) << m.simTime << qint32(m.parent1)
                  << qint32(m.parent2) << m.model << qint32(m.rank) << m.crowding;
}

void readMember(QDataStream& stream, Member& m)
{
    // The integers are read through qint32 temporaries, so the width on the wire does not depend
    // on the types of Member's fields.
    qint32 id = 0, complexity = 0, parent1 = 0, parent2 = 0, rank = 0;
    stream >> id >> m.error >> complexity >> m.simTime >> parent1 >> parent2 >> m.model >> rank >> m.crowding;
    m.rank = rank;
    m.id = id;
    m.complexity = complexity;
    m.parent1 = parent1;
    m.parent2 = parent2;
}

constexpr double stoppedError = DemeSelection::stoppedError;

// A child stepped around the elite's continuous parameters; the child starts
// as a copy of the first of the elite.
int tournament(const QVector<Member>& deme, std::mt19937_64& random)
{
    // Two positions are drawn independently and may coincide. In a deme of four, position 0 wins 7
    // of the 16 possible pairs and the last position only 1. The deme must not be empty, or the
    // range would be invalid.
    std::uniform_int_distribution<int> pick(0, deme.size() - 1);
    const int a = pick(random);
    const int b = pick(random);
    return std::min(a, b); // the deme is in selection order: the lower position wins
}

QString withoutStop(QString sentence)
{
    // The reason is put into a message that adds its own full stop, so the trailing ones are cut
    // here.
    while (sentence.endsWith(QLatin1Char('.')))
        sentence.chop(1);
    return sentence;
}

QString nativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// A file that starts as an SQLite database does (even when it cannot be read further).
bool isSqliteFile(const QString& path)
{
    QFile file(path);
    // The 16 bytes are 15 characters and the terminating zero, which is why the length is passed
    // explicitly. A shorter file cannot match.
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3", 16);
}

bool integrityOk(DB* db, const QString& pragma)
{
    const std::unique_ptr<QSqlQuery> query(db->exec(QStringLiteral("PRAGMA ") + pragma));
    // A sound database answers with the single row "ok". Problems arrive as other text, possibly
    // over several rows, so a second row also counts as a failure.
    return query && query->next() && query->value(0).toString() == QLatin1String("ok") && !query->next();
}

// What the errors depend on, as rows: every table but the search's own, the
// experiments without their publication and species (rewritten, as empty
// rows, when OUT's search is submitted). Equal for IN and the OUT made from it.
QByteArray evaluationDigest(DB* db)
{
    // A table not listed here enters the digest by default, so a change in it makes resume()
    // refuse the file. Experiment is skipped as a whole and comes back below with just the columns
    // that stay the same in OUT.
    static const QSet<QString> skipped = {QStringLiteral("Search"), QStringLiteral("SearchParams"), QStringLiteral("Deme"),
                                          QStringLiteral("Generation"), QStringLiteral("GenerationIndividual"),
                                          QStringLiteral("Individual"), QStringLiteral("Publication"),
                                          QStringLiteral("Species"), QStringLiteral("Experiment")};
    QStringList tables;
    {
        const std::unique_ptr<QSqlQuery> query(db->exec(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name")));
        while (query->next()) {
            if (!skipped.contains(query->value(0).toString()))
                tables.append(query->value(0).toString());
        }
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    auto add = [&](const QString& select) {
        const std::unique_ptr<QSqlQuery> query(db->exec(select));
        // The statement is hashed ahead of its rows, which ties the rows to their table. Null gets
        // its own marker, apart from an empty text, and 17 digits keep a double exactly. The \x02
        // after each value separates neighbours, so "ab", "c" and "a", "bc" give different
        // digests.
        hash.addData(select.toUtf8());
        while (query->next()) {
            for (int c = 0; c < query->record().count(); ++c) {
                const QVariant value = query->value(c);
                hash.addData(value.isNull() ? QByteArray("\x01null")
                                            : value.type() == QVariant::Double ? QByteArray::number(value.toDouble(), 'g', 17)
                                                                               : value.toString().toUtf8());
                hash.addData("\x02", 1);
            }
        }
    };
    // Rows are taken in the order of their first column, since the storage order may differ
    // between IN and its copy.
    for (const QString& table : tables)
        add(QStringLiteral("SELECT * FROM \"%1\" ORDER BY 1").arg(table));
    add(QStringLiteral("SELECT Id, Name, Manipulation FROM Experiment ORDER BY Id"));
    // From the Search row only the link to the simulation parameters counts; its name, seed and
    // dates are rewritten in OUT.
    add(QStringLiteral("SELECT SimParams FROM Search WHERE Id = 1"));
    return hash.result();
}

bool samePath(const QString& a, const QString& b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    // Canonical paths resolve links, so two names of one file compare equal. They are empty for a
    // missing file, which would make two missing files look the same; those are compared by
    // absolute path instead.
    if (first.exists() && second.exists())
        return first.canonicalFilePath() == second.canonicalFilePath();
    return first.absoluteFilePath() == second.absoluteFilePath();
}

void fillStatistics(Generation& generation, const QVector<Member>& members, const DemeSelection& ranking)
{
    // Without members the record keeps the values it was constructed with, and the divisions below
    // are not reached.
    if (members.isEmpty())
        return;
    double errorSum = 0.0;
    double compSum = 0.0;
    generation.minError = generation.maxError = members.first().error;
    generation.minComp = generation.maxComp = members.first().complexity;
    for (const Member& member : members) {
        errorSum += member.error;
        compSum += member.complexity;
        generation.minError = std::min(generation.minError, member.error);
        generation.maxError = std::max(generation.maxError, member.error);
        generation.minComp = std::min(generation.minComp, double(member.complexity));
        generation.maxComp = std::max(generation.maxComp, double(member.complexity));
    }
    generation.meanError = errorSum / members.size();
    generation.meanComp = compSum / members.size();
    // This is the complexity of the best member by error, not the lowest one. Members with error
    // 10 and complexity 8, and error 12 and complexity 5, give minComp 5 and bestComp 8. resume()
    // recomputes these figures and compares them with the stored ones, so a changed formula makes
    // it refuse files written before.
    generation.bestComp = std::min_element(members.begin(), members.end(), [&](const Member& a, const Member& b) {
                              return ranking.better(a, b);
                          })->complexity;
}

// Test seam: the process kills itself while writing this generation, after
// part of it is written, as a crash or "kill -9" would.
int killGeneration()
{
    bool ok = false;
    const int generation = qEnvironmentVariableIntValue("VERMALIA_SEARCH_KILL_IN_GENERATION", &ok);
    // Generations are numbered from 0, so -1 matches none when the variable is unset or not a
    // number.
    return ok ? generation : -1;
}

// A child is kept as it reads back from its stored text (six digits), which
// must compile and differ from its parents'.
bool acceptChild(const Model& child, const QStringList& parents, Member* member)
{
    Model stored;
    // The round trip through text makes the evaluated model the same one that a resumed run reads
    // from OUT. Comparing with the parents also relies on it, because their texts were produced
    // the same way. The member's fields are filled even when the child is refused, so callers must
    // drop the member on false.
    stored.fromString(child.toString());
    member->model = stored.toString();
    member->complexity = stored.complexity();
    return !parents.contains(member->model) && ModelBreeding::compiles(stored);
}

} // namespace

IslandSearch::IslandSearch(const SearchOptions& searchOptions, Cluster* processes)
    : options(searchOptions), cluster(processes)
{
}

IslandSearch::~IslandSearch()
{
    // The evaluators go before the searches they were built on, and the records of OUT before its
    // connection is closed.
    evaluators.clear();
    evaluatorSearches.clear();
    ownIndividuals.clear();
    outSearch.reset();
    if (outDb)
        outDb->close();
    if (inDb)
        inDb->close();
}

// Refused stands for options or files the search will not work with, while fail() is for an
// operation that went wrong. Both leave their text in message_, which stateBytes() passes on to
// the other ranks.
IslandSearch::Status IslandSearch::refuse(const QString& text)
{
    message_ = text;
    return Refused;
}

IslandSearch::Status IslandSearch::fail(const QString& text)
{
    message_ = text;
    return Failed;
}

// Finished means here that the search is ready to run. The first check that does not hold ends the
// preparation with its message, and nothing in this method writes to OUT.
IslandSearch::Status IslandSearch::prepare()
{
    if (options.out.isEmpty())
        return refuse(QStringLiteral("Name the file to write with --out OUT."));
    if (samePath(options.in, options.out))
        return refuse(QStringLiteral("OUT must be another file than IN: the search never writes IN."));
    if (!QFileInfo(options.in).isFile())
        return refuse(QStringLiteral("The file \"%1\" does not exist.").arg(nativePath(options.in)));
    inDb = std::make_unique<DB>();
    inDb->setReadOnly(true);
    const bool opened = inDb->open(options.in) == DB::Opened;
    // Damaged covers two cases: a database that opens but does not pass the check, and one that
    // cannot be opened although it begins like an SQLite file. A file of another kind falls
    // through to the next message.
    if (opened ? !integrityOk(inDb.get(), QStringLiteral("quick_check")) : isSqliteFile(options.in))
        return refuse(QStringLiteral("The file \"%1\" is damaged (it fails SQLite's integrity check); the search only reads it, repair or replace it.")
                          .arg(nativePath(options.in)));
    if (!opened || !inDb->exists(QStringLiteral("Search"), QStringLiteral("Id"), 1))
        return refuse(QStringLiteral("The file \"%1\" is not a dataset with a search.").arg(nativePath(options.in)));
    TypeCatalogue::reload(inDb.get());

    Search search(1, inDb.get(), false);
    // A negative option means that it was not given, and the value stored with IN's search is
    // used. An explicit 0 is taken as it is: the checks below refuse it for the demes and the deme
    // size, while a migration period of 0 turns migration off.
    seed_ = options.hasSeed ? options.seed : search.randSeed();
    demeCount_ = options.demes >= 0 ? options.demes : search.searchParams()->numDemes;
    demeSize_ = options.demeSize >= 0 ? options.demeSize : search.searchParams()->demesSize;
    migrationPeriod_ = options.migrationPeriod >= 0 ? options.migrationPeriod : search.searchParams()->migrationPeriod;
    if (demeCount_ < 1 || demeCount_ > maxDemes)
        return refuse(QStringLiteral("The number of demes is %1; give --demes from 1 to %2.").arg(demeCount_).arg(maxDemes));
    if (demeSize_ < 1)
        return refuse(QStringLiteral("A deme size of %1 leaves nothing to breed; give --deme-size from 1 to %2.")
                          .arg(demeSize_)
                          .arg(maxDemeSize));
    if (demeSize_ > maxDemeSize)
        return refuse(QStringLiteral("A deme size of %1 is more than selection can sort; give --deme-size from 1 to %2.")
                          .arg(demeSize_)
                          .arg(maxDemeSize));
    // Each number can be within its own limit while the product is not: 200 demes of 1000 models
    // would make 200000.
    if (qint64(demeCount_) * demeSize_ > maxModels)
        return refuse(QStringLiteral("%1 demes of %2 models are more than %3 models; give fewer or smaller demes.")
                          .arg(demeCount_)
                          .arg(demeSize_)
                          .arg(maxModels));
    if (migrationPeriod_ < 0)
        return refuse(QStringLiteral("The migration period must be 0 (never) or more."));
    if (options.generations < 1)
        return refuse(QStringLiteral("Give --generations 1 or more."));
    if (options.threads < 1 || options.threads > 64)
        return refuse(QStringLiteral("Give --threads from 1 to 64."));

    const QList<Drug*> drugs = search.drugs();
    const QList<RNAi*> rnais = search.rnais();
    // A model has one product for each anchor, drug and RNAi of the search. The records are needed
    // only for their counts and are deleted right after, so the sizes must be taken first.
    breeding = std::make_unique<ModelBreeding>(anchorProductCount + drugs.size() + rnais.size(), drugs.size());
    qDeleteAll(drugs);
    qDeleteAll(rnais);

    // A dataset that cannot be simulated (no living cell, no morphogen, ...)
    // would let every model score as perfect; refused before a worm is built.
    const QString refusal = simulationRefusal(&search);
    if (!refusal.isEmpty())
        return refuse(QStringLiteral("The file \"%1\" cannot be simulated: %2").arg(nativePath(options.in), refusal));

    threadBudget = std::make_unique<ThreadBudget>(options.threads);
    // Lane t works with evaluator t, which has a Search of its own, so no two lanes share one. The
    // thread budget, by contrast, is common to the evaluators.
    for (int t = 0; t < options.threads; ++t) {
        evaluatorSearches.push_back(std::make_unique<Search>(1, inDb.get(), false));
        evaluators.push_back(std::make_unique<Evaluator>(evaluatorSearches.back().get()));
        evaluators.back()->setFastMode(options.fast);
        evaluators.back()->setThreadBudget(threadBudget.get());
    }
    // With nothing to score there would be no error to tell models apart. front() exists because
    // at least one thread was required above.
    if (evaluators.front()->termCount() == 0 || evaluators.front()->experimentCount() == 0)
        return refuse(QStringLiteral("The file \"%1\" has no experiments to fit a model to.").arg(nativePath(options.in)));

    if (!options.random) {
        // The text given in the options goes before Individual 1 of IN. A random start needs
        // neither and leaves startText unset.
        QString text = options.startText;
        if (text.isEmpty()) {
            if (!inDb->exists(QStringLiteral("Individual"), QStringLiteral("Id"), 1))
                return refuse(QStringLiteral("The file \"%1\" has no Individual 1 to start from; give --start or --random.")
                                  .arg(nativePath(options.in)));
            text = Individual(1, inDb.get()).model()->toString();
        }
        Model model;
        QString why;
        if (!model.fromString(text))
            return refuse(QStringLiteral("The start model cannot be read: its text ends before the closing parenthesis."));
        // A number the reader would take as 0 (nan, 1e999, an empty field).
        const QString problem = options.startText.isEmpty() ? QString() : modelTextProblem(text.trimmed());
        // Only a text from the options is examined this way; for Individual 1 the problem stays
        // empty.
        if (!problem.isEmpty())
            return refuse(QStringLiteral("The start model cannot be read: %1").arg(problem));
        if (!ModelBreeding::compiles(model, &why))
            return refuse(QStringLiteral("The start model does not compile: %1.").arg(withoutStop(why)));
        // Children are compared with this text in acceptChild(). In any other spelling, a mutant
        // that ended up unchanged would pass as a new model.
        startText = ModelBreeding::canonicalText(model);
    }
    return Finished;
}

// The layout is mirrored by readStateBytes(), so both must change together. The status and message
// come first and are sent on a refusal too. Values that a rank can derive itself, such as which
// demes restart, are not included.
QByteArray IslandSearch::stateBytes(int status) const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << qint32(status) << message_ << qint32(completed) << qint32(nextId) << qint32(timeOffset);
    writeMember(stream, best);
    stream << qint32(demes.size());
    for (const QVector<Member>& deme : demes) {
        stream << qint32(deme.size());
        for (const Member& member : deme)
            writeMember(stream, member);
    }
    stream << qint32(demeBests.size());
    for (int d = 0; d < demeBests.size(); ++d) {
        writeMember(stream, demeBests[d]);
        stream << qint32(stagnant.value(d));
    }
    return bytes;
}

int IslandSearch::readStateBytes(const QByteArray& bytes)
{
    QDataStream stream(bytes);
    qint32 status = Fail, done = 0, id = 0, offset = 0;
    stream >> status >> message_ >> done >> id >> offset;
    readMember(stream, best);
    qint32 demeTotal = 0;
    stream >> demeTotal;
    // Negative counts are taken as 0, so resizing never gets a negative size.
    demes = QVector<QVector<Member>>(std::max(0, int(demeTotal)));
    for (QVector<Member>& deme : demes) {
        qint32 size = 0;
        stream >> size;
        deme.resize(std::max(0, int(size)));
        for (Member& member : deme)
            readMember(stream, member);
    }
    qint32 recordTotal = 0;
    stream >> recordTotal;
    demeBests = QVector<Member>(std::max(0, int(recordTotal)));
    // One counter for each recorded deme best, filled from the pairs that stateBytes() writes.
    stagnant = QVector<int>(demeBests.size(), 0);
    for (int d = 0; d < demeBests.size(); ++d) {
        qint32 count = 0;
        readMember(stream, demeBests[d]);
        stream >> count;
        stagnant[d] = count;
    }
    completed = done;
    nextId = id;
    timeOffset = offset;
    // A message that ends too early leaves the stream in an error state and counts as Fail,
    // whatever status was read at its start.
    return stream.status() == QDataStream::Ok ? status : int(Fail);
}

IslandSearch::Status IslandSearch::run(const std::function<void(const GenerationReport&)>& progress,
                                       const std::atomic<bool>* stop)
{
    // Only rank 0 opens, writes or locks OUT. The ranks have to pass the same broadcasts in the
    // same order, so a path that leaves early on one rank must be taken by the others as well.
    const bool writer = cluster->rank() == 0;
    // Rank 0 reads OUT (when it exists) and hands the population to every rank.
    int outcome = Continue;
    if (writer) {
        // The lock comes before the first look at OUT, because another search could be in the
        // middle of writing it, and its file must not be mistaken for a leftover.
        Status opened = lockOut();
        if (opened == Finished && QFileInfo::exists(options.out) && outIsLeftover()) {
            // What a kill before generation 0 left: start afresh.
            QFile::remove(options.out);
            // A journal left beside the old file could be taken by SQLite as belonging to the new
            // one of the same name.
            QFile::remove(options.out + QStringLiteral("-journal"));
        }
        // The file is looked for again since it may just have been removed. Without one, the state
        // stays empty and generation 0 creates OUT.
        if (opened == Finished && QFileInfo::exists(options.out))
            opened = resume();
        outcome = opened == Finished ? Continue : opened == Refused ? Refuse : Fail;
    }
    QByteArray bytes = writer ? stateBytes(outcome) : QByteArray();
    // The broadcast also takes place when rank 0 refuses or fails, as the others are waiting for
    // it. Rank 0 then reads its own bytes back like the rest, so the ranks go on from the same
    // state.
    if (!cluster->broadcast(&bytes))
        return fail(QStringLiteral("The processes of the search lost each other."));
    outcome = readStateBytes(bytes);
    if (outcome == Refuse)
        return Refused;
    if (outcome == Fail)
        return Failed;

    // The clock covers this run only; writeGeneration() adds the time of the earlier runs.
    runClock.start();
    while (completed < options.generations) {
        QElapsedTimer generationClock;
        generationClock.start();
        const int generation = completed;
        // The choice is made once and then holds for breeding, bounds, selection, counting and the
        // report of this generation. With restartAfter 20, a deme whose count reaches 20 in
        // generation 45 is restarted in generation 46.
        restarting = QVector<bool>(demeCount_, false);
        for (int d = 0; d < demeCount_ && generation > 0; ++d)
            restarting[d] = stagnant.value(d) >= options.restartAfter;
        QVector<Member> born = generation == 0 ? breedStart() : breed(generation);
        // In generation 0 there are no evaluated parents from which a bound could follow.
        if (generation > 0)
            setBounds(born);
        if (!evaluate(born))
            return fail(QStringLiteral("The processes of the search lost each other."));
        // Selection leaves out children by their stopped flag, so the flags must be set before it.
        markStopped(born);
        select(generation, born);
        // Progress is judged on the demes as selection and migration left them, which is also how
        // resume() sees them in the stored generations.
        noteProgress(generation, demes);
        // takeBest() has to stay the left operand: with the two exchanged, generation 0 would skip
        // the call and leave no best model to write.
        const bool bestChanged = takeBest() || generation == 0;
        if (writer && bestChanged)
            measureBest();

        outcome = Continue;
        if (writer) {
            // Generation 0 goes into a separate copy that finishOut() turns into OUT, while later
            // generations go straight into OUT. The chain ends at the first step that does not
            // succeed.
            const bool written = generation == 0 ? createOut() == Finished && writeGeneration(0, born, true)
                                                       && finishOut()
                                                 : writeGeneration(generation, born, bestChanged);
            // A failed write goes before a stop request. The request is looked at only here, after
            // the generation is committed, and only by rank 0, so the ranks stop after the same
            // generation.
            if (!written)
                outcome = Fail;
            else if (stop && stop->load())
                outcome = Stop;
        }
        QByteArray decision = writer ? QByteArray::number(outcome) : QByteArray();
        if (!cluster->broadcast(&decision))
            return fail(QStringLiteral("The processes of the search lost each other."));
        outcome = decision.toInt();
        // Rank 0 keeps the detailed message from the step that failed; the others only learn that
        // it happened.
        if (outcome == Fail)
            return writer ? Failed : fail(QStringLiteral("Rank 0 could not write OUT."));
        // finishOut() recognises generation 0 by a count of 0, so the count may rise only after
        // the writing.
        ++completed;
        if (writer && progress) {
            GenerationReport report;
            report.generation = generation;
            report.generations = options.generations;
            report.bestError = best.error;
            report.bestComplexity = best.complexity;
            // Children stopped at their bound are included here and also counted separately in
            // report.stopped.
            report.evaluations = born.size();
            report.seconds = generationClock.nsecsElapsed() / 1e9;
            report.bestId = best.id;
            report.reproduced = bestReproduced;
            report.experiments = experimentCount;
            report.stopped = int(std::count_if(born.begin(), born.end(), [](const Member& m) { return m.stopped; }));
            measureValidation(&report);
            for (int d = 0; d < demeCount_; ++d) {
                if (!restarting[d])
                    continue;
                // The report numbers demes from 0, while the note for the reader numbers them from
                // 1.
                report.restarted.append(d);
                notes.append(QStringLiteral("Deme %1 had not improved for %2 generations: generation %3 restarted it from its best model (individual %4).")
                                 .arg(d + 1)
                                 .arg(options.restartAfter)
                                 .arg(generation)
                                 .arg(demeBest(d).id));
            }
            // Notes collected since the last report, including one from resuming, go out once and
            // are then dropped.
            report.notes = notes;
            notes.clear();
            progress(report);
        }
        if (outcome == Stop)
            break;
    }
    if (writer && !finishOut())
        return Failed;
    // The count decides, not the request: a stop that arrives during the last generation still
    // ends as Finished. A resumed file that already holds enough generations skips the loop and
    // gets here directly.
    return completed < options.generations ? Stopped : Finished;
}

// Generation 0: the start model (shared by every deme) and mutants of it, or
// random models.
QVector<Member> IslandSearch::breedStart()
{
    QVector<Member> born;
    Member start;
    if (!options.random) {
        Model model;
        model.fromString(startText);
        // Ids are given in the order of born, the order in which writeGeneration() submits the
        // rows. Id 1 is not among them, as it goes to the copy of the best model.
        start.id = nextId++;
        start.model = startText;
        start.complexity = model.complexity();
        // The start model is in born once although each deme holds it, so it is evaluated and
        // stored once. select() then copies its result into the demes by id.
        born.append(start);
    }
    demes = QVector<QVector<Member>>(demeCount_);
    for (int d = 0; d < demeCount_; ++d) {
        if (!options.random)
            demes[d].append(start);
        // The start model fills slot 0, so the mutants begin at slot 1; random populations begin
        // at slot 0.
        for (int c = demes[d].size(); c < demeSize_; ++c) {
            // Each slot has its own random stream, so the number of tries one slot needs does not
            // shift the draws of another.
            std::mt19937_64 random = ModelBreeding::stream(seed_, d, 0, c);
            for (int attempt = 0; attempt < breedingTries; ++attempt) {
                Model child;
                if (options.random) {
                    breeding->randomModel(child, random);
                } else {
                    child.fromString(startText);
                    // One to three mutations in a row.
                    const int changes = 1 + std::uniform_int_distribution<int>(0, 2)(random);
                    for (int k = 0; k < changes; ++k)
                        breeding->mutate(child, random);
                }
                Member member;
                if (!acceptChild(child, {startText}, &member))
                    continue;
                // An id is used up only by an accepted child. This keeps the numbering free of
                // gaps, as writeGeneration() expects from the database.
                member.id = nextId++;
                member.parent1 = options.random ? 0 : start.id;
                born.append(member);
                demes[d].append(member);
                break;
            }
        }
    }
    return born;
}

QVector<Member> IslandSearch::breed(int generation)
{
    QVector<Member> born;
    for (int d = 0; d < demeCount_; ++d) {
        const QVector<Member>& parents = demes[d];
        if (parents.isEmpty())
            continue;
        const Member top = demeBest(d);
        // A restarting deme breeds mutants of its best only; every few
        // generations some children are steps around the first front.
        const bool restart = restarting.value(d);
        // With a deme size of 12, generations 5, 10, 15 and so on have 3 polished children; a size
        // of 3 still gives 1. A restarting deme has none.
        const int polished = restart || generation % polishPeriod != 0 ? 0 : std::max(1, demeSize_ / 4);
        std::vector<std::unique_ptr<Model>> eliteModels;
        QVector<const Model*> elite;
        // The deme order puts the lowest rank first, so the loop can end at the first member
        // beyond the first front. eliteModels owns the models, and the pointers in elite stay
        // valid as it grows because each model is allocated separately.
        for (int k = 0; k < parents.size() && k < polishedElite && polished > 0 && parents[k].rank <= 1; ++k) {
            eliteModels.push_back(std::make_unique<Model>());
            eliteModels.back()->fromString(parents[k].model);
            elite.append(eliteModels.back().get());
        }
        for (int c = 0; c < demeSize_; ++c) {
            // The stream depends on the seed, deme, generation and slot, not on how far the run
            // has come. Ranks therefore breed the same children, and a resumed run needs no stored
            // generator state.
            std::mt19937_64 random = ModelBreeding::stream(seed_, d, generation, c);
            for (int attempt = 0; attempt < breedingTries; ++attempt) {
                if (restart || (c < polished && !elite.isEmpty())) {
                    // A restart takes the deme's best as the parent, and polishing the member in
                    // first position.
                    const Member& first = restart ? top : parents.first();
                    Model child;
                    child.fromString(first.model);
                    if (restart) {
                        // One to four mutations, one more at most than an ordinary child gets.
                        const int changes = 1 + std::uniform_int_distribution<int>(0, 3)(random);
                        for (int k = 0; k < changes; ++k)
                            breeding->mutate(child, random);
                    } else {
                        breeding->polish(elite, child, random);
                    }
                    Member member;
                    if (!acceptChild(child, {first.model}, &member))
                        continue;
                    member.id = nextId++;
                    member.parent1 = first.id;
                    // select() adds a child to the pool of the deme named here. breedStart() does
                    // without it because it puts its members into the demes itself.
                    member.deme = d;
                    born.append(member);
                    break;
                }
                const Member& first = parents[tournament(parents, random)];
                Model child;
                int parent2 = 0;
                QString secondText;
                // With a single parent the draw is skipped and the child comes from mutation
                // alone.
                if (parents.size() > 1 && std::uniform_real_distribution<double>(0.0, 1.0)(random) < crossoverRate) {
                    const Member& second = parents[tournament(parents, random)];
                    Model a;
                    Model b;
                    a.fromString(first.model);
                    b.fromString(second.model);
                    breeding->crossover(a, b, child, random);
                    // Half of the crossovers are followed by one mutation.
                    if (std::uniform_int_distribution<int>(0, 1)(random) == 1)
                        breeding->mutate(child, random);
                    // Both tournaments can pick the same member; it is then recorded as the only
                    // parent.
                    if (second.id != first.id)
                        parent2 = second.id;
                    secondText = second.model;
                } else {
                    child.fromString(first.model);
                    const int changes = 1 + std::uniform_int_distribution<int>(0, 2)(random);
                    for (int k = 0; k < changes; ++k)
                        breeding->mutate(child, random);
                }
                Member member;
                // A child equal to either of its parents is refused, which often happens when
                // crossover returns one side unchanged.
                if (!acceptChild(child, {first.model, secondText}, &member))
                    continue;
                member.id = nextId++;
                member.parent1 = first.id;
                member.parent2 = parent2;
                member.deme = d;
                born.append(member);
                break;
            }
        }
    }
    return born;
}

// The order in which the children go out to the lanes of all processes:
// longest expected first, where a child is expected to take its first
// parent's time, so that the long ones start early and the short ones fill
// the gaps. Every rank computes the same order from the same population; who
// evaluates a child never changes its error.
QVector<int> IslandSearch::evaluationOrder(const QVector<Member>& members) const
{
    QHash<int, double> parentTimes;
    for (const QVector<Member>& deme : demes) {
        for (const Member& member : deme)
            parentTimes.insert(member.id, member.simTime);
    }
    QVector<double> expected(members.size(), 1.0);
    QVector<int> order(members.size());
    for (int i = 0; i < members.size(); ++i) {
        // A child whose first parent is not in the demes counts as one second, and the floor of a
        // millisecond keeps the expected times above zero.
        expected[i] = std::max(1e-3, parentTimes.value(members[i].parent1, 1.0));
        order[i] = i;
    }
    // Stable sorting keeps children with equal expectations in birth order. The ranks must agree
    // on the order, since item numbers refer to positions in it.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return expected[a] > expected[b]; });
    return order;
}

bool IslandSearch::evaluate(QVector<Member>& members)
{
    const QVector<int> order = evaluationOrder(members);
    // A lane is an evaluator; the cluster hands the children out to the lanes
    // of every process as they come free. The lanes only read the children;
    // each is evaluated with its own early-stop bound.
    const QVector<Member>& children = members;
    // An item is a position in order, not in members. The two values returned, error and seconds,
    // must match the count of 2 passed to distribute(). The timer starts after the text is read,
    // so it covers the evaluation alone.
    auto work = [&](int item, int lane) {
        const Member& child = children[order[item]];
        Model model;
        model.fromString(child.model);
        QElapsedTimer timer;
        timer.start();
        const double error = evaluators[size_t(lane)]->calcError(model, child.maxError);
        return QVector<double>{error, timer.nsecsElapsed() / 1e9};
    };
    QVector<double> all;
    if (!cluster->distribute(members.size(), int(evaluators.size()), work, 2, &all))
        return false;
    // Results arrive in item order and go back to their child. With the order 2, 0, 1, the first
    // two values belong to members[2].
    for (int k = 0; k < order.size(); ++k) {
        Member& member = members[order[k]];
        member.error = all[2 * k];
        member.simTime = all[2 * k + 1];
    }
    return true;
}

void IslandSearch::select(int generation, const QVector<Member>& born)
{
    const DemeSelection ranking(options.fast);
    // In generation 0 the demes were filled before the evaluation, so their members still lack
    // error and time and are replaced here by the evaluated ones of the same id. Later the pool
    // holds parents, which are not in born, and stays as it is.
    QHash<int, Member> evaluated;
    for (const Member& member : born)
        evaluated.insert(member.id, member);
    for (int d = 0; d < demeCount_; ++d) {
        // A restarting deme keeps its best only, beside the best's mutants.
        QVector<Member> pool = restarting.value(d) ? QVector<Member>{demeBest(d)} : demes[d];
        for (Member& member : pool) {
            if (evaluated.contains(member.id))
                member = evaluated.value(member.id);
        }
        // The members of generation 0 are in their demes already; adding them again would only
        // produce copies.
        if (generation > 0) {
            for (const Member& child : born) {
                // A child stopped at its bound is dominated by enough parents to be left out.
                if (child.deme == d && !child.stopped)
                    pool.append(child);
            }
        }
        demes[d] = ranking.select(pool, demeSize_);
    }
    // A period of 10 moves models after generations 10, 20 and so on; generation 0 and a single
    // deme are left out.
    if (generation > 0 && migrationPeriod_ > 0 && demeCount_ > 1 && generation % migrationPeriod_ == 0) {
        // The best of each deme replaces the last of the next one in the ring,
        // unless that deme holds the same model already.
        QVector<Member> migrants;
        // The migrants are picked before any deme changes, so a model moves on by one deme at a
        // time. With three demes, 0 goes to 1, 1 to 2 and 2 to 0.
        for (const QVector<Member>& deme : demes)
            migrants.append(*std::min_element(deme.begin(), deme.end(),
                                              [&](const Member& a, const Member& b) { return ranking.better(a, b); }));
        for (int d = 0; d < demeCount_; ++d) {
            QVector<Member>& target = demes[(d + 1) % demeCount_];
            const Member& migrant = migrants[d];
            if (std::any_of(target.begin(), target.end(),
                            [&](const Member& m) { return m.id == migrant.id || m.model == migrant.model; }))
                continue;
            // A deme that is not full grows by the migrant and loses no one.
            if (target.size() >= demeSize_)
                target.removeLast();
            target.append(migrant);
            // The migrant brings the rank and crowding of its old deme, so the target is ranked
            // again before tournaments read positions from it.
            ranking.order(target);
        }
    }
}

IslandSearch::Member IslandSearch::demeBest(int deme) const
{
    const DemeSelection ranking(options.fast);
    // value() gives an empty deme for a number out of range, and the reference keeps the returned
    // temporary alive to the end of the method.
    const QVector<Member>& members = demes.value(deme);
    if (members.isEmpty())
        return Member();
    return *std::min_element(members.begin(), members.end(),
                             [&](const Member& a, const Member& b) { return ranking.better(a, b); });
}

// After a generation's selection (and on resume, for every stored one): a
// deme whose best improved starts counting again; a restarted deme too.
void IslandSearch::noteProgress(int generation, const QVector<QVector<Member>>& population)
{
    const DemeSelection ranking(options.fast);
    // The records are set up on the first call and keep their contents as long as the number of
    // demes stays the same.
    if (demeBests.size() != demeCount_) {
        demeBests = QVector<Member>(demeCount_);
        stagnant = QVector<int>(demeCount_, 0);
    }
    for (int d = 0; d < demeCount_ && d < population.size(); ++d) {
        const QVector<Member>& members = population[d];
        if (members.isEmpty())
            continue;
        const Member top = *std::min_element(members.begin(), members.end(),
                                             [&](const Member& a, const Member& b) { return ranking.better(a, b); });
        // An id of 0 marks a deme without a recorded best. Otherwise only a member ranked strictly
        // ahead counts as progress, so a tied error with a lower complexity does too.
        if (generation == 0 || demeBests[d].id == 0 || ranking.better(top, demeBests[d])) {
            demeBests[d] = top;
            stagnant[d] = 0;
        } else {
            ++stagnant[d];
        }
        // The count starts again even when the restart brought nothing better. Otherwise it would
        // stay above the limit and the deme would restart in each following generation.
        if (restarting.value(d))
            stagnant[d] = 0;
    }
}

bool IslandSearch::takeBest()
{
    const DemeSelection ranking(options.fast);
    bool changed = false;
    for (const QVector<Member>& deme : demes) {
        for (const Member& member : deme) {
            // The overall best is a copy kept apart from the demes and gives way only to a member
            // ranked ahead of it, so it survives when its deme drops it.
            if (best.id == 0 || ranking.better(member, best)) {
                best = member;
                changed = true;
            }
        }
    }
    return changed;
}

void IslandSearch::countReproduced(const QList<EvaluationTerm>& terms, int* reproduced, int* experiments)
{
    *reproduced = 0;
    *experiments = 0;
    // Terms that do not stand for an experiment add to neither count.
    for (const EvaluationTerm& term : terms) {
        if (!term.isExperiment)
            continue;
        ++*experiments;
        *reproduced += term.isReproduced() ? 1 : 0;
    }
}

// The reproduced experiments of the best model, for the progress report
// (rank 0, once per new best).
void IslandSearch::measureBest()
{
    Model model;
    model.fromString(best.model);
    QList<EvaluationTerm> terms;
    // The best model is evaluated once more because evaluate() brings back only its error and
    // time, not the terms. The lanes have finished by now, so the first evaluator is free.
    evaluators.front()->calcError(model, Evaluator::defaultMaxError, &terms);
    countReproduced(terms, &bestReproduced, &experimentCount);
}

// The best model on IN's validation experiments, for the progress report:
// rank 0, evaluated once per new best, after the generation's clock and
// outside its evaluation count. Nothing when IN has no validation experiments.
void IslandSearch::measureValidation(GenerationReport* report)
{
    if (!validationLoaded) {
        // Set before the loading, so a dataset without validation experiments is searched for them
        // only once.
        validationLoaded = true;
        validationSearch = ValidationSearch::load(inDb.get());
        if (validationSearch) {
            validationEvaluator = std::make_unique<Evaluator>(validationSearch.get());
            validationEvaluator->setFastMode(options.fast);
            validationEvaluator->setThreadCount(options.threads);
        }
    }
    if (!validationEvaluator)
        return;
    // The figures of the last validated model are kept and reported again until another individual
    // becomes the best.
    if (validatedId != best.id) {
        Model model;
        model.fromString(best.model);
        QList<EvaluationTerm> terms;
        // The infinite bound keeps the evaluation from stopping early; the usual bound is applied
        // to the finished sum afterwards.
        const double sum = validationEvaluator->calcError(model, std::numeric_limits<double>::infinity(), &terms);
        validationError = Evaluator::boundedError(sum, Evaluator::defaultMaxError);
        countReproduced(terms, &validationReproduced, &validationExperiments);
        validatedId = best.id;
    }
    report->hasValidation = true;
    report->validationError = validationError;
    report->validationReproduced = validationReproduced;
    report->validationExperiments = validationExperiments;
}

bool IslandSearch::readStatus(const QString& out, SearchStatus* status, QString* message)
{
    const QString shown = nativePath(out);
    if (!QFileInfo(out).isFile()) {
        *message = QStringLiteral("The file \"%1\" does not exist.").arg(shown);
        return false;
    }
    DB db;
    db.setReadOnly(true);
    // Individual 1 is required as well, since the best model and its figures are read from it.
    if (db.open(out) != DB::Opened || !db.exists(QStringLiteral("Search"), QStringLiteral("Id"), 1)
        || !db.exists(QStringLiteral("Individual"), QStringLiteral("Id"), 1)) {
        *message = QStringLiteral("The file \"%1\" is not a dataset written by a search.").arg(shown);
        return false;
    }
    TypeCatalogue::reload(&db);
    {
        // Individual 1 is left out of the count because it is a copy of the best model and not a
        // child that was evaluated.
        const std::unique_ptr<QSqlQuery> query(db.exec(QStringLiteral(
            "SELECT (SELECT MAX(Ind) FROM Generation), (SELECT COUNT(*) FROM Individual WHERE Id > 1)")));
        // MAX over an empty table still returns a row, with a null in it, so null stands for no
        // generation.
        if (!query->next() || query->value(0).isNull()) {
            *message = QStringLiteral("The file \"%1\" holds no generation yet.").arg(shown);
            return false;
        }
        status->generation = query->value(0).toInt();
        status->evaluations = query->value(1).toInt();
    }
    Search search(1, &db, true);
    status->seed = search.randSeed();
    status->demes = search.searchParams()->numDemes;
    status->demeSize = search.searchParams()->demesSize;
    status->fast = search.searchParams()->name == paramsName(true);
    for (const Individual* individual : search.front())
        status->front.append({individual->error(), individual->complexity(), individual->id()});
    Individual shown1(1, &db);
    status->bestError = shown1.error();
    status->bestComplexity = shown1.complexity();
    // The first parent of Individual 1 names the individual it was copied from.
    status->bestId = shown1.parent1();
    Evaluator evaluator(&search);
    evaluator.setFastMode(status->fast);
    QList<EvaluationTerm> terms;
    // The number of reproduced experiments is worked out by evaluating the stored model in the
    // mode the file was made with.
    evaluator.calcError(*shown1.model(), Evaluator::defaultMaxError, &terms);
    countReproduced(terms, &status->reproduced, &status->experiments);
    if (const std::unique_ptr<Search> validation = ValidationSearch::load(&db)) {
        Evaluator validating(validation.get());
        validating.setFastMode(status->fast);
        terms.clear();
        // The same handling as in measureValidation(), so a status and a progress report give the
        // same kind of figure.
        const double sum = validating.calcError(*shown1.model(), std::numeric_limits<double>::infinity(), &terms);
        status->hasValidation = true;
        status->validationError = Evaluator::boundedError(sum, Evaluator::defaultMaxError);
        countReproduced(terms, &status->validationReproduced, &status->validationExperiments);
    }
    return true;
}

// Each child's bound, from the parents of its deme (see DemeSelection::bound).
void IslandSearch::setBounds(QVector<Member>& born) const
{
    const DemeSelection ranking(options.fast);
    for (Member& child : born) {
        child.maxError = Evaluator::defaultMaxError;
        // A restarting deme gets no bound: its pool holds only its best member, not the parents
        // that the bound counts on to dominate the child.
        if (options.earlyStop && child.deme >= 0 && child.deme < demes.size() && !restarting.value(child.deme))
            child.maxError = ranking.bound(demes[child.deme], child, demeSize_);
    }
}

// A child whose evaluation stopped at its bound returned the bound error;
// it is stored with stoppedError, above the error it would have had.
void IslandSearch::markStopped(QVector<Member>& born)
{
    for (Member& child : born) {
        // An error equal to boundError counts as a stop only for a child that had a bound below
        // it. DemeSelection::bound() returns either such a value or the default, so the first test
        // tells the two kinds apart.
        child.stopped = child.maxError < Evaluator::boundError && child.error == Evaluator::boundError;
        if (child.stopped)
            child.error = stoppedError;
    }
}

// One search at a time writes OUT: the lock file beside it names the
// process holding it and goes when that process ends (or dies).
IslandSearch::Status IslandSearch::lockOut()
{
    outLock = std::make_unique<QLockFile>(options.out + QStringLiteral(".lock"));
    // A time of 0 keeps the lock from expiring by age, as a search may run far longer than the
    // default limit. The lock of a process that has ended can still be taken over.
    outLock->setStaleLockTime(0);
    if (outLock->tryLock(0))
        return Finished;
    // LockFailedError means that another process holds the lock. Other errors mean that the lock
    // file could not be made, which is a failure and not a refusal.
    if (outLock->error() != QLockFile::LockFailedError) {
        outLock.reset();
        return fail(QStringLiteral("Cannot write \"%1\" beside OUT (the lock that keeps a second search off it).")
                        .arg(nativePath(options.out + QStringLiteral(".lock"))));
    }
    qint64 pid = 0;
    QString host;
    QString application;
    // The holder's details are read before the lock object goes, so that the message can name the
    // process.
    outLock->getLockInfo(&pid, &host, &application);
    outLock.reset();
    return refuse(QStringLiteral("The file \"%1\" is being written by another search (process %2); wait for it to end or choose another --out.")
                      .arg(nativePath(options.out))
                      .arg(pid));
}

// An empty file, or a dataset of this program's search that holds no
// generation: left by a kill before generation 0 was written.
bool IslandSearch::outIsLeftover() const
{
    // An empty file has no content to lose, so it is treated as absent.
    if (QFileInfo(options.out).size() == 0)
        return true;
    DB db;
    db.setReadOnly(true);
    // A file that cannot be read as a sound database is not called a leftover. run() then hands it
    // to resume(), which refuses it with a message instead of having it deleted.
    if (db.open(options.out) != DB::Opened || !integrityOk(&db, QStringLiteral("quick_check")))
        return false;
    const std::unique_ptr<QSqlQuery> query(db.exec(QStringLiteral(
        "SELECT (SELECT Name FROM Search WHERE Id = 1), (SELECT COUNT(*) FROM Generation)")));
    // Both conditions matter: another program's dataset without generations has a different search
    // name and is kept.
    return query && query->next() && query->value(0).toString() == searchName && query->value(1).toInt() == 0;
}

IslandSearch::Status IslandSearch::resume()
{
    const QString shown = nativePath(options.out);
    outDb = std::make_unique<DB>();
    const bool opened = outDb->open(options.out) == DB::Opened;
    // OUT gets the full integrity check, which also compares indexes with their tables, whereas
    // prepare() runs the quicker form on IN.
    if (opened ? !integrityOk(outDb.get(), QStringLiteral("integrity_check")) : isSqliteFile(options.out))
        return refuse(QStringLiteral("The file \"%1\" is damaged (it fails SQLite's integrity check); remove it or choose another --out.").arg(shown));
    if (!opened || !outDb->exists(QStringLiteral("Search"), QStringLiteral("Id"), 1))
        return refuse(QStringLiteral("The file \"%1\" exists and is not a dataset of this search; remove it or choose another --out.").arg(shown));
    {
        Search stored(1, outDb.get(), false);
        const SearchParams* params = stored.searchParams();
        // These values shape the children bred from here on, so a difference would continue
        // another search. The number of generations and of threads may differ, which lets a
        // finished run be extended.
        if (params->name != paramsName(options.fast) || stored.randSeed() != seed_ || params->numDemes != demeCount_
            || params->demesSize != demeSize_ || params->migrationPeriod != migrationPeriod_)
            return refuse(QStringLiteral("The file \"%1\" holds another search (other seed, demes, deme size, migration period or evaluation mode); remove it or choose another --out.").arg(shown));
    }
    if (evaluationDigest(inDb.get()) != evaluationDigest(outDb.get()))
        return refuse(QStringLiteral("The dataset \"%1\" has other experiments or simulation parameters than the one \"%2\" was started from; give that dataset as IN, or choose another --out.")
                          .arg(nativePath(options.in), shown));
    outSearch = std::make_unique<Search>(1, outDb.get(), true);
    demeRecords = outSearch->demes();
    if (demeRecords.size() != demeCount_)
        return refuse(QStringLiteral("The file \"%1\" holds %2 demes instead of %3; remove it or choose another --out.")
                          .arg(shown).arg(demeRecords.size()).arg(demeCount_));
    // writeGeneration() finds the rows of the population in this map, including members born
    // before the run was resumed.
    for (Individual* individual : outSearch->individuals())
        storedIndividuals.insert(individual->id(), individual);

    // Every committed generation holds all demes: the last one is the population.
    const QString damaged = QStringLiteral("The file \"%1\" is damaged (%2); remove it or choose another --out.");
    demes = QVector<QVector<Member>>(demeCount_);
    // A count of -1 means that no deme has been read yet; afterwards each deme must agree with the
    // first one.
    completed = -1;
    const DemeSelection ranking(options.fast);
    for (int d = 0; d < demeCount_; ++d) {
        const QList<Generation*>& generations = demeRecords[d]->generations();
        if (generations.isEmpty())
            return refuse(damaged.arg(shown, QStringLiteral("deme %1 has no generation").arg(d + 1)));
        const Generation* last = *std::max_element(generations.begin(), generations.end(),
                                                   [](const Generation* a, const Generation* b) { return a->ind < b->ind; });
        if (completed != -1 && completed != last->ind + 1)
            return refuse(damaged.arg(shown, QStringLiteral("its demes hold different numbers of generations")));
        // Generations are numbered from 0, so a last generation 7 means that 8 are complete and
        // that 8 is bred next.
        completed = last->ind + 1;
        // The stored seconds are carried on, so times in OUT keep growing over several runs.
        timeOffset = std::max(timeOffset, last->time);
        if (last->individuals().isEmpty() || last->individuals().size() > demeSize_)
            return refuse(damaged.arg(shown, QStringLiteral("generation %1 of deme %2 holds %3 members")
                                                 .arg(last->ind)
                                                 .arg(d + 1)
                                                 .arg(last->individuals().size())));
        for (Individual* individual : last->individuals()) {
            Member member;
            member.id = individual->id();
            member.error = individual->error();
            member.simTime = individual->simTime();
            member.parent1 = individual->parent1();
            member.parent2 = individual->parent2();
            Model model;
            const std::unique_ptr<QSqlQuery> text(outDb->exec(
                QStringLiteral("SELECT Model FROM Individual WHERE Id = %1").arg(individual->id())));
            // The text is read from the table itself, so one that cannot be read or compiled is
            // noticed here. The error must be finite and not negative, because selection compares
            // it directly.
            if (!text->next() || !model.fromString(text->value(0).toString()) || !ModelBreeding::compiles(model)
                || !std::isfinite(member.error) || member.error < 0)
                return refuse(damaged.arg(shown, QStringLiteral("individual %1 holds no model a search makes").arg(member.id)));
            // The model is written out again to get the spelling that the comparison of texts in
            // breeding and selection relies on.
            member.model = model.toString();
            member.complexity = model.complexity();
            demes[d].append(member);
        }
        // The deme order is a function of its members: ranked again, as selection left it.
        ranking.order(demes[d]);
        // The statistics written with the generation are those of the members read.
        Generation expected(demeRecords[d]);
        // This record is never submitted; it only carries the recomputed figures to the
        // comparison.
        fillStatistics(expected, demes[d], ranking);
        const std::unique_ptr<QSqlQuery> stored(outDb->exec(
            QStringLiteral("SELECT MinError, MeanError, MaxError, MinComp, MeanComp, MaxComp, BestComp FROM Generation WHERE Id = %1")
                .arg(last->id())));
        const double values[] = {expected.minError, expected.meanError, expected.maxError, expected.minComp,
                                 expected.meanComp, expected.maxComp, expected.bestComp};
        bool same = stored->next();
        // The allowance is relative above 1 and absolute below it: a value of 250 may differ by
        // 2.5e-10. The loop covers the seven columns of the query in the order of values and ends
        // at the first difference.
        for (int c = 0; c < 7 && same; ++c)
            same = std::abs(stored->value(c).toDouble() - values[c]) <= 1e-12 * std::max(1.0, std::abs(values[c]));
        if (!same)
            return refuse(damaged.arg(shown, QStringLiteral("the members of generation %1 of deme %2 are not those it was written with")
                                                 .arg(last->ind)
                                                 .arg(d + 1)));
    }
    if (!outDb->exists(QStringLiteral("Individual"), QStringLiteral("Id"), 1))
        return refuse(damaged.arg(shown, QStringLiteral("it has no Individual 1")));
    // The demes' bests and stagnation, as the stored generations made them.
    for (int g = 0; g < completed; ++g) {
        // The stored generations are replayed from the first one, because the counters are not
        // saved in OUT. Only id, error and complexity are needed, as the best order looks at
        // nothing else.
        QVector<QVector<Member>> members(demeCount_);
        for (int d = 0; d < demeCount_; ++d) {
            for (const Generation* stored : demeRecords[d]->generations()) {
                if (stored->ind != g)
                    continue;
                for (const Individual* individual : stored->individuals()) {
                    Member member;
                    member.id = individual->id();
                    member.error = individual->error();
                    member.complexity = individual->complexity();
                    members[d].append(member);
                }
            }
        }
        // The same steps as in run(): the restarts follow from the counters before noteProgress()
        // updates them, with the restartAfter of this run.
        restarting = QVector<bool>(demeCount_, false);
        for (int d = 0; d < demeCount_ && g > 0; ++d)
            restarting[d] = stagnant.value(d) >= options.restartAfter;
        noteProgress(g, members);
    }
    // The replay's last choice is dropped; run() makes its own before it breeds.
    restarting.clear();
    Individual shown1(1, outDb.get());
    // Individual 1 only shows the best model, so the id of the individual it copies is used, as in
    // the run that wrote it.
    best.id = shown1.parent1();
    best.error = shown1.error();
    best.simTime = shown1.simTime();
    {
        Model model;
        const std::unique_ptr<QSqlQuery> text(outDb->exec(QStringLiteral("SELECT Model FROM Individual WHERE Id = 1")));
        if (!text->next() || !model.fromString(text->value(0).toString()) || !ModelBreeding::compiles(model))
            return refuse(damaged.arg(shown, QStringLiteral("its Individual 1 holds no model a search makes")));
        best.model = model.toString();
        best.complexity = model.complexity();
        // The stored best error, checked against an evaluation of the stored model.
        QList<EvaluationTerm> terms;
        const double error = evaluators.front()->calcError(model, Evaluator::defaultMaxError, &terms);
        countReproduced(terms, &bestReproduced, &experimentCount);
        // Exact mode asks for the identical error, fast mode allows the tie tolerance. The
        // evaluators come from prepare(), so this check uses IN's experiments, which the digest
        // found equal to OUT's.
        if (!ranking.tie(error, best.error))
            return refuse(QStringLiteral("The file \"%1\" gives its best model the error %2, which evaluates to %3; remove it or choose another --out.")
                              .arg(shown)
                              .arg(best.error, 0, 'g', 9)
                              .arg(error, 0, 'g', 9));
    }
    // Not a refusal: the note goes out with the next progress report.
    if (!options.startText.isEmpty() || options.random)
        notes.append(QStringLiteral("Resuming \"%1\" after generation %2: %3 is ignored, the run goes on from the population stored there.")
                         .arg(shown)
                         .arg(completed - 1)
                         .arg(options.random ? QStringLiteral("--random") : QStringLiteral("--start")));
    const std::unique_ptr<QSqlQuery> query(outDb->exec(QStringLiteral("SELECT MAX(Id) FROM Individual")));
    // With 240 as the highest id the next child gets 241, which is also the id the database has to
    // give it.
    nextId = query->next() ? query->value(0).toInt() + 1 : 2;
    return Finished;
}

// OUT starts as a copy of IN without its population, written beside OUT and
// renamed once generation 0 is in it: OUT is never a file without a generation.
IslandSearch::Status IslandSearch::createOut()
{
    const QString part = options.out + QStringLiteral(".part");
    // A copy left by an interrupted start is removed first, since QFile::copy() does not
    // overwrite. Its journal goes too, so that it is not applied to the new copy.
    QFile::remove(part);
    QFile::remove(part + QStringLiteral("-journal"));
    if (!QFile::copy(options.in, part))
        return fail(QStringLiteral("Cannot write \"%1\".").arg(nativePath(part)));
    // The copy takes over the permissions of IN, and a write-protected IN would otherwise give a
    // copy that cannot be written.
    QFile(part).setPermissions(QFile(part).permissions() | QFileDevice::WriteOwner);
    outDb = std::make_unique<DB>();
    if (outDb->open(part) != DB::Opened)
        return fail(QStringLiteral("Cannot open \"%1\".").arg(nativePath(part)));
    // The clearing and the new search settings form one transaction.
    bool ok = outDb->beginTransaction();
    // Rows that refer to others go first: memberships before generations, generations before
    // demes.
    for (const QString& table : {QStringLiteral("GenerationIndividual"), QStringLiteral("Generation"),
                                 QStringLiteral("Deme"), QStringLiteral("Individual")}) {
        const std::unique_ptr<QSqlQuery> query(outDb->exec(QStringLiteral("DELETE FROM ") + table));
        ok = ok && query->isActive();
    }
    // Loaded after the deletion, so the search does not bring the old demes of IN along.
    outSearch = std::make_unique<Search>(1, outDb.get(), false);
    outSearch->setName(searchName);
    outSearch->setRandSeed(seed_);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    outSearch->setStartTime(now);
    outSearch->setEndTime(now);
    SearchParams* params = outSearch->searchParams();
    // The values stored here are the ones resume() compares before it continues the file.
    params->name = paramsName(options.fast);
    params->numDemes = demeCount_;
    params->demesSize = demeSize_;
    params->migrationPeriod = migrationPeriod_;
    params->saveIndividuals = 1;
    for (int d = 0; d < demeCount_; ++d)
        outSearch->addDeme();
    // submit() stands first and therefore runs even after a failed deletion; the rollback below
    // then undoes both.
    ok = outSearch->submit(outDb.get()) == 1 && ok;
    ok = ok ? outDb->commit() : (outDb->rollback(), false);
    // Taken after the submission, as writeGeneration() attaches its generations to these records.
    demeRecords = outSearch->demes();
    return ok ? Finished : fail(QStringLiteral("Cannot write \"%1\": %2").arg(nativePath(part), outDb->lastError().text()));
}

bool IslandSearch::finishOut()
{
    // There is no database when createOut() has not been reached, and then nothing to finish.
    if (!outDb)
        return false;
    if (completed == 0) {
        // Generation 0 is in the copy: it becomes OUT.
        const QString part = options.out + QStringLiteral(".part");
        if (QFileInfo::exists(part)) {
            // The connection is closed before the file is renamed. An existing target is removed
            // because QFile::rename() does not replace one. The same DB object is then opened
            // again, as outSearch was built on it.
            outDb->close();
            QFile::remove(options.out);
            if (!QFile::rename(part, options.out) || outDb->open(options.out) != DB::Opened) {
                message_ = QStringLiteral("Cannot write \"%1\".").arg(nativePath(options.out));
                return false;
            }
            return true;
        }
    }
    // The end date of the run (the search's row only, not its population).
    Search search(1, outDb.get(), false);
    search.setEndTime(QDateTime::currentDateTimeUtc());
    // The search is always row 1, so any other result means that the date was not written.
    if (search.submit(outDb.get()) != 1) {
        message_ = QStringLiteral("Cannot write \"%1\": %2").arg(nativePath(options.out), outDb->lastError().text());
        return false;
    }
    return true;
}

bool IslandSearch::writeGeneration(int generation, const QVector<Member>& born, bool bestChanged)
{
    DB* db = outDb.get();
    const bool kill = killGeneration() == generation;
    // The children, the copy of the best model and the generations of the demes are committed
    // together. A process that dies in between leaves OUT at the generation before, which resume()
    // can continue.
    bool ok = db->beginTransaction();
    if (generation == 0 || bestChanged) {
        // Individual 1 is the best model found so far; Parent1 names the individual it copies.
        auto* model = new Model;
        model->fromString(best.model);
        // In generation 0 a new row is made, and it must come before the children to receive id 1.
        // Later the existing row 1 is loaded and overwritten.
        std::unique_ptr<Individual> shown = generation == 0 ? std::make_unique<Individual>(model)
                                                            : std::make_unique<Individual>(1, db);
        shown->setModel(model);
        shown->setError(best.error);
        shown->setSimTime(best.simTime);
        shown->setParents(best.id, 0);
        ok = ok && shown->submit(db) == 1;
    }
    for (const Member& member : born) {
        auto* model = new Model;
        model->fromString(member.model);
        auto individual = std::make_unique<Individual>(model);
        individual->setError(member.error);
        individual->setSimTime(member.simTime);
        individual->setParents(member.parent1, member.parent2);
        // The ids were handed out in the same order by every rank.
        ok = ok && individual->submit(db) == member.id;
        // At this point a child has been submitted but the transaction is still open.
        if (kill)
            std::raise(SIGKILL);
        // The plain pointer is taken before the ownership moves into the map; the object itself
        // stays where it is.
        storedIndividuals.insert(member.id, individual.get());
        ownIndividuals[member.id] = std::move(individual);
    }
    // The elapsed milliseconds are cut to whole seconds: an offset of 120 and 45500 ms give 165.
    const int time = timeOffset + int(runClock.elapsed() / 1000);
    for (int d = 0; d < demeCount_ && ok; ++d) {
        Generation record(demeRecords[d]);
        record.ind = generation;
        record.time = time;
        fillStatistics(record, demes[d], DemeSelection(options.fast));
        // The generation is submitted before its members, whose rows refer to it.
        ok = record.submit(db) > 0;
        for (int k = 0; k < demes[d].size() && ok; ++k) {
            Individual* individual = storedIndividuals.value(demes[d][k].id);
            GenerationIndividual membership(&record, individual);
            membership.setRank(demes[d][k].rank);
            membership.setCrowdDist(demes[d][k].crowding);
            // A member without a stored record makes the whole generation fail, so no incomplete
            // population is committed.
            ok = individual && membership.submit(db) > 0;
        }
    }
    ok = ok ? db->commit() : (db->rollback(), false);
    if (!ok) {
        message_ = QStringLiteral("Cannot write generation %1 to \"%2\": %3")
                       .arg(generation)
                       .arg(nativePath(options.out), db->lastError().text());
        return false;
    }
    // Only the population's own individuals stay in memory.
    QSet<int> living;
    // A set is enough, since a migrant can be a member of several demes at once.
    for (const QVector<Member>& deme : demes) {
        for (const Member& member : deme)
            living.insert(member.id);
    }
    for (auto it = ownIndividuals.begin(); it != ownIndividuals.end();) {
        if (living.contains(it->first)) {
            ++it;
        } else {
            // The plain pointer is removed before its owner is erased, so the lookup map holds no
            // pointer to a deleted record. erase() returns the next position, which is why the
            // loop header does not advance.
            storedIndividuals.remove(it->first);
            it = ownIndividuals.erase(it);
        }
    }
    return true;
}

} // namespace Vermalia
