#pragma once

// An IslandSearch owns one Evaluator per thread (each on a Search it reads
// from IN for itself) and, on rank 0, the open OUT file and the records it
// writes. Breeding, selection and writing run on the calling thread; the
// evaluations of a generation run on worker threads that end before the
// generation is written. The cluster is not owned and must outlive the search.

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Vermalia {

class Cluster;
class DB;
class Deme;
class Evaluator;
class Individual;
class ModelBreeding;
class Search;

struct SearchOptions
{
    QString in;
    QString out;
    QString startText;         // the start model's text; empty: Individual 1 of IN
    bool random = false;       // start from random models instead
    bool hasSeed = false;      // else Search 1's RandSeed of IN
    quint32 seed = 0;
    int demes = -1;            // -1: the value stored in IN's SearchParams
    int demeSize = -1;
    int migrationPeriod = -1;
    int generations = 20;      // generations OUT holds at the end, counting generation 0
    int threads = 1;           // evaluation threads of each process
    bool fast = false;         // the evaluators' fast mode (vectorised Hill terms)
};

// What rank 0 reports after writing a generation.
struct GenerationReport
{
    int generation = 0;
    int generations = 0;
    double bestError = 0.0;
    int bestComplexity = 0;
    int evaluations = 0;       // models evaluated for this generation
    double seconds = 0.0;      // time this generation took
};

class IslandSearch
{
public:
    enum Status { Finished, Stopped, Refused, Failed };

    IslandSearch(const SearchOptions& options, Cluster* cluster);
    ~IslandSearch();
    IslandSearch(const IslandSearch&) = delete;
    IslandSearch& operator=(const IslandSearch&) = delete;

    // Reads IN and checks the options: Refused, with one sentence in
    // message(), when they cannot give a search.
    Status prepare();
    // Writes (or resumes) the generations up to the requested count. After
    // each generation rank 0 calls progress and ends the run (Stopped) when
    // stop is set; every rank follows rank 0.
    Status run(const std::function<void(const GenerationReport&)>& progress, const std::atomic<bool>* stop);

    const QString& message() const { return message_; }
    // The values the run uses (and OUT stores).
    quint32 seed() const { return seed_; }
    int demeCount() const { return demeCount_; }
    int demeSize() const { return demeSize_; }
    int migrationPeriod() const { return migrationPeriod_; }

    struct Member
    {
        int id = 0;
        double error = 0.0;
        int complexity = 0;
        double simTime = 0.0;
        int parent1 = 0;
        int parent2 = 0;
        QString model;
        int deme = 0; // the deme that bred it; not part of the state
    };

private:
    Status refuse(const QString& text);
    Status fail(const QString& text);
    QByteArray stateBytes(int status) const;
    int readStateBytes(const QByteArray& bytes);
    Status openOut();
    Status resume();
    Status createOut();
    bool writeGeneration(int generation, const QVector<Member>& born, bool bestChanged);
    bool finishOut();

    QVector<Member> breedStart();
    QVector<Member> breed(int generation);
    QVector<int> evaluationOrder(const QVector<Member>& members) const;
    bool evaluate(QVector<Member>& members);
    void select(int generation, const QVector<Member>& born);
    bool takeBest();

    SearchOptions options;
    Cluster* cluster;
    QString message_;
    quint32 seed_ = 0;
    int demeCount_ = 0;
    int demeSize_ = 0;
    int migrationPeriod_ = 0;
    QString startText;
    std::unique_ptr<ModelBreeding> breeding;

    std::unique_ptr<DB> inDb;
    std::vector<std::unique_ptr<Search>> evaluatorSearches;
    std::vector<std::unique_ptr<Evaluator>> evaluators;

    // The population: the members of each deme in rank order.
    QVector<QVector<Member>> demes;
    Member best;
    int completed = 0;
    int nextId = 2;
    int timeOffset = 0;
    QElapsedTimer runClock;

    // Rank 0 only: OUT, its search, deme records and the stored individuals
    // of the population (those loaded on resume belong to outSearch).
    std::unique_ptr<DB> outDb;
    std::unique_ptr<Search> outSearch;
    QList<Deme*> demeRecords;
    QHash<int, Individual*> storedIndividuals;
    std::map<int, std::unique_ptr<Individual>> ownIndividuals;
};

} // namespace Vermalia
