#include "tools/search/IslandSearch.h"

#include "cluster/Cluster.h"
#include "db/DB.h"
#include "model/Model.h"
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
#include "tools/search/ModelBreeding.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <csignal>
#include <thread>

namespace Vermalia {

namespace {

// The name OUT's SearchParams carry: a resumed file must hold one of ours,
// evaluated in the same mode.
QString paramsName(bool fast)
{
    return QStringLiteral("Island model: mutation, crossover, ring migration")
           + (fast ? QStringLiteral(", fast evaluation") : QString());
}
const QString searchName = QStringLiteral("Island-model search");
constexpr double crossoverRate = 0.3;
// Tries before a child slot stays empty (a child must compile and differ from its parents).
constexpr int breedingTries = 20;
// Outcomes rank 0 sends with the state and after each generation.
enum Outcome { Continue = 0, Stop = 1, Refuse = 2, Fail = 3 };

using Member = IslandSearch::Member;

void writeMember(QDataStream& stream, const Member& m)
{
    stream << qint32(m.id) << m.error << qint32(m.complexity) << m.simTime << qint32(m.parent1)
                  << qint32(m.parent2) << m.model;
}

void readMember(QDataStream& stream, Member& m)
{
    qint32 id = 0, complexity = 0, parent1 = 0, parent2 = 0;
    stream >> id >> m.error >> complexity >> m.simTime >> parent1 >> parent2 >> m.model;
    m.id = id;
    m.complexity = complexity;
    m.parent1 = parent1;
    m.parent2 = parent2;
}

// Lower error first, then lower complexity, then the older individual.
bool better(const Member& a, const Member& b)
{
    if (a.error != b.error)
        return a.error < b.error;
    if (a.complexity != b.complexity)
        return a.complexity < b.complexity;
    return a.id < b.id;
}

// The pool in selection order: its error/complexity front first (rising
// error), then the others by error and complexity; each individual once.
QVector<Member> selectionOrder(QVector<Member> pool)
{
    std::sort(pool.begin(), pool.end(), better);
    pool.erase(std::unique(pool.begin(), pool.end(), [](const Member& a, const Member& b) { return a.id == b.id; }),
               pool.end());
    QVector<Member> front;
    QVector<Member> rest;
    for (const Member& member : pool) {
        const bool onFront = front.isEmpty() || member.complexity < front.last().complexity
                             || (member.complexity == front.last().complexity && member.error == front.last().error);
        (onFront ? front : rest).append(member);
    }
    return front + rest;
}

int tournament(const QVector<Member>& deme, std::mt19937_64& random)
{
    std::uniform_int_distribution<int> pick(0, deme.size() - 1);
    const int a = pick(random);
    const int b = pick(random);
    return std::min(a, b); // the deme is in selection order: the lower position wins
}

QString withoutStop(QString sentence)
{
    while (sentence.endsWith(QLatin1Char('.')))
        sentence.chop(1);
    return sentence;
}

QString nativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

bool samePath(const QString& a, const QString& b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (first.exists() && second.exists())
        return first.canonicalFilePath() == second.canonicalFilePath();
    return first.absoluteFilePath() == second.absoluteFilePath();
}

void fillStatistics(Generation& generation, const QVector<Member>& members)
{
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
    generation.bestComp = std::min_element(members.begin(), members.end(), better)->complexity;
}

// Test seam: the process kills itself while writing this generation, after
// part of it is written, as a crash or "kill -9" would.
int killGeneration()
{
    bool ok = false;
    const int generation = qEnvironmentVariableIntValue("VERMALIA_SEARCH_KILL_IN_GENERATION", &ok);
    return ok ? generation : -1;
}

// A child is kept as it reads back from its stored text (six digits), which
// must compile and differ from its parents'.
bool acceptChild(const Model& child, const QStringList& parents, Member* member)
{
    Model stored;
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
    evaluators.clear();
    evaluatorSearches.clear();
    ownIndividuals.clear();
    outSearch.reset();
    if (outDb)
        outDb->close();
    if (inDb)
        inDb->close();
}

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
    if (inDb->open(options.in) != DB::Opened || !inDb->exists(QStringLiteral("Search"), QStringLiteral("Id"), 1))
        return refuse(QStringLiteral("The file \"%1\" is not a dataset with a search.").arg(nativePath(options.in)));
    TypeCatalogue::reload(inDb.get());

    Search search(1, inDb.get(), false);
    seed_ = options.hasSeed ? options.seed : search.randSeed();
    demeCount_ = options.demes >= 0 ? options.demes : search.searchParams()->numDemes;
    demeSize_ = options.demeSize >= 0 ? options.demeSize : search.searchParams()->demesSize;
    migrationPeriod_ = options.migrationPeriod >= 0 ? options.migrationPeriod : search.searchParams()->migrationPeriod;
    if (demeCount_ < 1)
        return refuse(QStringLiteral("The number of demes is %1; give --demes 1 or more.").arg(demeCount_));
    if (demeSize_ < 1)
        return refuse(QStringLiteral("A deme size of %1 leaves nothing to breed; give --deme-size 1 or more.").arg(demeSize_));
    if (migrationPeriod_ < 0)
        return refuse(QStringLiteral("The migration period must be 0 (never) or more."));
    if (options.generations < 1)
        return refuse(QStringLiteral("Give --generations 1 or more."));
    if (options.threads < 1 || options.threads > 64)
        return refuse(QStringLiteral("Give --threads from 1 to 64."));

    const QList<Drug*> drugs = search.drugs();
    const QList<RNAi*> rnais = search.rnais();
    breeding = std::make_unique<ModelBreeding>(anchorProductCount + drugs.size() + rnais.size());
    qDeleteAll(drugs);
    qDeleteAll(rnais);

    for (int t = 0; t < options.threads; ++t) {
        evaluatorSearches.push_back(std::make_unique<Search>(1, inDb.get(), false));
        evaluators.push_back(std::make_unique<Evaluator>(evaluatorSearches.back().get()));
        evaluators.back()->setFastMode(options.fast);
    }
    if (evaluators.front()->termCount() == 0 || evaluators.front()->experimentCount() == 0)
        return refuse(QStringLiteral("The file \"%1\" has no experiments to fit a model to.").arg(nativePath(options.in)));

    if (!options.random) {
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
        if (!ModelBreeding::compiles(model, &why))
            return refuse(QStringLiteral("The start model does not compile: %1.").arg(withoutStop(why)));
        startText = ModelBreeding::canonicalText(model);
    }
    return Finished;
}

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
    demes = QVector<QVector<Member>>(std::max(0, int(demeTotal)));
    for (QVector<Member>& deme : demes) {
        qint32 size = 0;
        stream >> size;
        deme.resize(std::max(0, int(size)));
        for (Member& member : deme)
            readMember(stream, member);
    }
    completed = done;
    nextId = id;
    timeOffset = offset;
    return stream.status() == QDataStream::Ok ? status : int(Fail);
}

IslandSearch::Status IslandSearch::run(const std::function<void(const GenerationReport&)>& progress,
                                       const std::atomic<bool>* stop)
{
    const bool writer = cluster->rank() == 0;
    // Rank 0 reads OUT (when it exists) and hands the population to every rank.
    int outcome = Continue;
    if (writer) {
        const Status opened = QFileInfo::exists(options.out) ? resume() : Finished;
        outcome = opened == Finished ? Continue : opened == Refused ? Refuse : Fail;
    }
    QByteArray bytes = writer ? stateBytes(outcome) : QByteArray();
    if (!cluster->broadcast(&bytes))
        return fail(QStringLiteral("The processes of the search lost each other."));
    outcome = readStateBytes(bytes);
    if (outcome == Refuse)
        return Refused;
    if (outcome == Fail)
        return Failed;

    runClock.start();
    while (completed < options.generations) {
        QElapsedTimer generationClock;
        generationClock.start();
        const int generation = completed;
        QVector<Member> born = generation == 0 ? breedStart() : breed(generation);
        if (!evaluate(born))
            return fail(QStringLiteral("The processes of the search lost each other."));
        select(generation, born);
        const bool bestChanged = takeBest() || generation == 0;

        outcome = Continue;
        if (writer) {
            const bool written = generation == 0 ? createOut() == Finished && writeGeneration(0, born, true)
                                                       && finishOut()
                                                 : writeGeneration(generation, born, bestChanged);
            if (!written)
                outcome = Fail;
            else if (stop && stop->load())
                outcome = Stop;
        }
        QByteArray decision = writer ? QByteArray::number(outcome) : QByteArray();
        if (!cluster->broadcast(&decision))
            return fail(QStringLiteral("The processes of the search lost each other."));
        outcome = decision.toInt();
        if (outcome == Fail)
            return writer ? Failed : fail(QStringLiteral("Rank 0 could not write OUT."));
        ++completed;
        if (writer && progress) {
            GenerationReport report;
            report.generation = generation;
            report.generations = options.generations;
            report.bestError = best.error;
            report.bestComplexity = best.complexity;
            report.evaluations = born.size();
            report.seconds = generationClock.nsecsElapsed() / 1e9;
            progress(report);
        }
        if (outcome == Stop)
            break;
    }
    if (writer && !finishOut())
        return Failed;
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
        start.id = nextId++;
        start.model = startText;
        start.complexity = model.complexity();
        born.append(start);
    }
    demes = QVector<QVector<Member>>(demeCount_);
    for (int d = 0; d < demeCount_; ++d) {
        if (!options.random)
            demes[d].append(start);
        for (int c = demes[d].size(); c < demeSize_; ++c) {
            std::mt19937_64 random = ModelBreeding::stream(seed_, d, 0, c);
            for (int attempt = 0; attempt < breedingTries; ++attempt) {
                Model child;
                if (options.random) {
                    breeding->randomModel(child, random);
                } else {
                    child.fromString(startText);
                    const int changes = 1 + std::uniform_int_distribution<int>(0, 2)(random);
                    for (int k = 0; k < changes; ++k)
                        breeding->mutate(child, random);
                }
                Member member;
                if (!acceptChild(child, {startText}, &member))
                    continue;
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
        for (int c = 0; c < demeSize_; ++c) {
            std::mt19937_64 random = ModelBreeding::stream(seed_, d, generation, c);
            for (int attempt = 0; attempt < breedingTries; ++attempt) {
                const Member& first = parents[tournament(parents, random)];
                Model child;
                int parent2 = 0;
                QString secondText;
                if (parents.size() > 1 && std::uniform_real_distribution<double>(0.0, 1.0)(random) < crossoverRate) {
                    const Member& second = parents[tournament(parents, random)];
                    Model a;
                    Model b;
                    a.fromString(first.model);
                    b.fromString(second.model);
                    breeding->crossover(a, b, child, random);
                    if (std::uniform_int_distribution<int>(0, 1)(random) == 1)
                        breeding->mutate(child, random);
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
        expected[i] = std::max(1e-3, parentTimes.value(members[i].parent1, 1.0));
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return expected[a] > expected[b]; });
    return order;
}

bool IslandSearch::evaluate(QVector<Member>& members)
{
    // The bound every child's error is computed with.
    const double maxError = Evaluator::defaultMaxError;
    const QVector<int> order = evaluationOrder(members);
    // A lane is an evaluator; the cluster hands the children out to the lanes
    // of every process as they come free. The lanes only read the children.
    const QVector<Member>& children = members;
    auto work = [&](int item, int lane) {
        Model model;
        model.fromString(children[order[item]].model);
        QElapsedTimer timer;
        timer.start();
        const double error = evaluators[size_t(lane)]->calcError(model, maxError);
        return QVector<double>{error, timer.nsecsElapsed() / 1e9};
    };
    QVector<double> all;
    if (!cluster->distribute(members.size(), int(evaluators.size()), work, 2, &all))
        return false;
    for (int k = 0; k < order.size(); ++k) {
        Member& member = members[order[k]];
        member.error = all[2 * k];
        member.simTime = all[2 * k + 1];
    }
    return true;
}

void IslandSearch::select(int generation, const QVector<Member>& born)
{
    QHash<int, Member> evaluated;
    for (const Member& member : born)
        evaluated.insert(member.id, member);
    for (int d = 0; d < demeCount_; ++d) {
        QVector<Member>& deme = demes[d];
        for (Member& member : deme) {
            if (evaluated.contains(member.id))
                member = evaluated.value(member.id);
        }
        if (generation > 0) {
            for (const Member& child : born) {
                if (child.deme == d)
                    deme.append(child);
            }
        }
    }
    for (QVector<Member>& deme : demes)
        deme = selectionOrder(deme).mid(0, demeSize_);
    if (generation > 0 && migrationPeriod_ > 0 && demeCount_ > 1 && generation % migrationPeriod_ == 0) {
        // The best of each deme replaces the last of the next one in the ring.
        QVector<Member> migrants;
        for (const QVector<Member>& deme : demes)
            migrants.append(deme.first());
        for (int d = 0; d < demeCount_; ++d) {
            QVector<Member>& target = demes[(d + 1) % demeCount_];
            const Member& migrant = migrants[d];
            if (std::any_of(target.begin(), target.end(), [&](const Member& m) { return m.id == migrant.id; }))
                continue;
            if (target.size() >= demeSize_)
                target.removeLast();
            target.append(migrant);
            target = selectionOrder(target);
        }
    }
}

bool IslandSearch::takeBest()
{
    bool changed = false;
    for (const QVector<Member>& deme : demes) {
        for (const Member& member : deme) {
            if (best.id == 0 || better(member, best)) {
                best = member;
                changed = true;
            }
        }
    }
    return changed;
}

IslandSearch::Status IslandSearch::resume()
{
    const QString shown = nativePath(options.out);
    outDb = std::make_unique<DB>();
    if (outDb->open(options.out) != DB::Opened || !outDb->exists(QStringLiteral("Search"), QStringLiteral("Id"), 1))
        return refuse(QStringLiteral("The file \"%1\" exists and is not a dataset of this search; remove it or choose another --out.").arg(shown));
    {
        Search stored(1, outDb.get(), false);
        const SearchParams* params = stored.searchParams();
        if (params->name != paramsName(options.fast) || stored.randSeed() != seed_ || params->numDemes != demeCount_
            || params->demesSize != demeSize_ || params->migrationPeriod != migrationPeriod_)
            return refuse(QStringLiteral("The file \"%1\" holds another search (other seed, demes, deme size, migration period or evaluation mode); remove it or choose another --out.").arg(shown));
    }
    outSearch = std::make_unique<Search>(1, outDb.get(), true);
    demeRecords = outSearch->demes();
    if (demeRecords.size() != demeCount_)
        return refuse(QStringLiteral("The file \"%1\" holds %2 demes instead of %3; remove it or choose another --out.")
                          .arg(shown).arg(demeRecords.size()).arg(demeCount_));
    for (Individual* individual : outSearch->individuals())
        storedIndividuals.insert(individual->id(), individual);

    // Every committed generation holds all demes: the last one is the population.
    demes = QVector<QVector<Member>>(demeCount_);
    completed = -1;
    for (int d = 0; d < demeCount_; ++d) {
        const QList<Generation*>& generations = demeRecords[d]->generations();
        if (generations.isEmpty())
            return fail(QStringLiteral("The file \"%1\" holds a deme without generations.").arg(shown));
        const Generation* last = *std::max_element(generations.begin(), generations.end(),
                                                   [](const Generation* a, const Generation* b) { return a->ind < b->ind; });
        if (completed != -1 && completed != last->ind + 1)
            return fail(QStringLiteral("The demes of \"%1\" hold different numbers of generations.").arg(shown));
        completed = last->ind + 1;
        timeOffset = std::max(timeOffset, last->time);
        QVector<QPair<int, Member>> ranked;
        for (Individual* individual : last->individuals()) {
            int rank = 0;
            for (const GenerationIndividual* membership : individual->memberships()) {
                if (membership->generation() == last)
                    rank = membership->rank();
            }
            Member member;
            member.id = individual->id();
            member.error = individual->error();
            member.complexity = individual->complexity();
            member.simTime = individual->simTime();
            member.parent1 = individual->parent1();
            member.parent2 = individual->parent2();
            member.model = individual->model()->toString();
            ranked.append({rank, member});
        }
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const QPair<int, Member>& a, const QPair<int, Member>& b) { return a.first < b.first; });
        for (const auto& entry : ranked)
            demes[d].append(entry.second);
    }
    Individual shown1(1, outDb.get());
    best.id = shown1.parent1();
    best.error = shown1.error();
    best.complexity = shown1.complexity();
    best.simTime = shown1.simTime();
    best.model = shown1.model()->toString();
    const std::unique_ptr<QSqlQuery> query(outDb->exec(QStringLiteral("SELECT MAX(Id) FROM Individual")));
    nextId = query->next() ? query->value(0).toInt() + 1 : 2;
    return Finished;
}

// OUT starts as a copy of IN without its population, written beside OUT and
// renamed once generation 0 is in it: OUT is never a file without a generation.
IslandSearch::Status IslandSearch::createOut()
{
    const QString part = options.out + QStringLiteral(".part");
    QFile::remove(part);
    QFile::remove(part + QStringLiteral("-journal"));
    if (!QFile::copy(options.in, part))
        return fail(QStringLiteral("Cannot write \"%1\".").arg(nativePath(part)));
    QFile(part).setPermissions(QFile(part).permissions() | QFileDevice::WriteOwner);
    outDb = std::make_unique<DB>();
    if (outDb->open(part) != DB::Opened)
        return fail(QStringLiteral("Cannot open \"%1\".").arg(nativePath(part)));
    bool ok = outDb->beginTransaction();
    for (const QString& table : {QStringLiteral("GenerationIndividual"), QStringLiteral("Generation"),
                                 QStringLiteral("Deme"), QStringLiteral("Individual")}) {
        const std::unique_ptr<QSqlQuery> query(outDb->exec(QStringLiteral("DELETE FROM ") + table));
        ok = ok && query->isActive();
    }
    outSearch = std::make_unique<Search>(1, outDb.get(), false);
    outSearch->setName(searchName);
    outSearch->setRandSeed(seed_);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    outSearch->setStartTime(now);
    outSearch->setEndTime(now);
    SearchParams* params = outSearch->searchParams();
    params->name = paramsName(options.fast);
    params->numDemes = demeCount_;
    params->demesSize = demeSize_;
    params->migrationPeriod = migrationPeriod_;
    params->saveIndividuals = 1;
    for (int d = 0; d < demeCount_; ++d)
        outSearch->addDeme();
    ok = outSearch->submit(outDb.get()) == 1 && ok;
    ok = ok ? outDb->commit() : (outDb->rollback(), false);
    demeRecords = outSearch->demes();
    return ok ? Finished : fail(QStringLiteral("Cannot write \"%1\": %2").arg(nativePath(part), outDb->lastError().text()));
}

bool IslandSearch::finishOut()
{
    if (!outDb)
        return false;
    if (completed == 0) {
        // Generation 0 is in the copy: it becomes OUT.
        const QString part = options.out + QStringLiteral(".part");
        if (QFileInfo::exists(part)) {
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
    bool ok = db->beginTransaction();
    if (generation == 0 || bestChanged) {
        // Individual 1 is the best model found so far; Parent1 names the individual it copies.
        auto* model = new Model;
        model->fromString(best.model);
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
        if (kill)
            std::raise(SIGKILL);
        storedIndividuals.insert(member.id, individual.get());
        ownIndividuals[member.id] = std::move(individual);
    }
    const int time = timeOffset + int(runClock.elapsed() / 1000);
    for (int d = 0; d < demeCount_ && ok; ++d) {
        Generation record(demeRecords[d]);
        record.ind = generation;
        record.time = time;
        fillStatistics(record, demes[d]);
        ok = record.submit(db) > 0;
        for (int k = 0; k < demes[d].size() && ok; ++k) {
            Individual* individual = storedIndividuals.value(demes[d][k].id);
            GenerationIndividual membership(&record, individual);
            membership.setRank(k);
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
    for (const QVector<Member>& deme : demes) {
        for (const Member& member : deme)
            living.insert(member.id);
    }
    for (auto it = ownIndividuals.begin(); it != ownIndividuals.end();) {
        if (living.contains(it->first)) {
            ++it;
        } else {
            storedIndividuals.remove(it->first);
            it = ownIndividuals.erase(it);
        }
    }
    return true;
}

} // namespace Vermalia
