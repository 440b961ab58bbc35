#pragma once

// An IslandSearch owns one Evaluator per thread (each on a Search it reads
// from IN for itself) and, on rank 0, the open OUT file and the records it
// writes. Breeding, selection and writing run on the calling thread; the
// evaluations of a generation run on worker threads that end before the
// generation is written. The cluster is not owned and must outlive the search.

#include "session/SearchResults.h"
#include "sim/Evaluator.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLockFile>
#include <QString>
#include <QStringList>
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
class Individual;
class ModelBreeding;
class Search;
class ThreadBudget;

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
    bool earlyStop = true;     // stop a child's evaluation once selection cannot keep it
    int restartAfter = 15;     // generations without a better deme best before the deme restarts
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
    // Reads OUT (and evaluates its Individual 1 for the reproduced
    // experiments); false with one sentence in message when it cannot.
    static bool readStatus(const QString& out, SearchStatus* status, QString* message);
    // The experiments with a target, and those of them that terms reproduce.
    static void countReproduced(const QList<EvaluationTerm>& terms, int* reproduced, int* experiments);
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
        // Selection's view of the member in its deme: front number (1 = not
        // dominated) and crowding distance within that front.
        int rank = 0;
        double crowding = 0.0;
        // The error above which selection certainly drops this child; its
        // evaluation may stop there. Not part of the state.
        double maxError = Evaluator::defaultMaxError;
        bool stopped = false; // its evaluation stopped at maxError
    };

private:
    Status refuse(const QString& text);
    Status fail(const QString& text);
    QByteArray stateBytes(int status) const;
    int readStateBytes(const QByteArray& bytes);
    Status lockOut();
    bool outIsLeftover() const;
    Status resume();
    Status checkOut(const QString& shown);
    Status createOut();
    bool writeGeneration(int generation, const QVector<Member>& born, bool bestChanged);
    bool finishOut();

    QVector<Member> breedStart();
    QVector<Member> breed(int generation);
    QVector<int> evaluationOrder(const QVector<Member>& members) const;
    void setBounds(QVector<Member>& born) const;
    bool evaluate(QVector<Member>& members);
    static void markStopped(QVector<Member>& born);
    void select(int generation, const QVector<Member>& born);
    bool takeBest();
    void measureBest();
    void measureValidation(GenerationReport* report);
    Member demeBest(int deme) const;
    void noteProgress(int generation, const QVector<QVector<Member>>& population);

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
    // The evaluators' threads: those whose child is done join the others'.
    std::unique_ptr<ThreadBudget> threadBudget;
    std::vector<std::unique_ptr<Evaluator>> evaluators;

    // The population: the members of each deme in rank order.
    QVector<QVector<Member>> demes;
    Member best;
    QStringList notes;         // one-line notices for the next report (rank 0)
    // Restarts: the best each deme has had, the generations since it last
    // improved, and the demes that restart in the generation in progress.
    QVector<Member> demeBests;
    QVector<int> stagnant;
    QVector<bool> restarting;
    int bestReproduced = 0;
    int experimentCount = 0;
    // Rank 0: the validation experiments of IN (null without them) and the
    // best model's score there, measured for the individual validatedId.
    bool validationLoaded = false;
    std::unique_ptr<Search> validationSearch;
    std::unique_ptr<Evaluator> validationEvaluator;
    int validatedId = 0;
    double validationError = 0.0;
    int validationReproduced = 0;
    int validationExperiments = 0;
    int completed = 0;
    int nextId = 2;
    int timeOffset = 0;
    QElapsedTimer runClock;

    // Rank 0 only: OUT, its search, deme records and the stored individuals
    // of the population (those loaded on resume belong to outSearch).
    std::unique_ptr<QLockFile> outLock;
    std::unique_ptr<DB> outDb;
    std::unique_ptr<Search> outSearch;
    QList<Deme*> demeRecords;
    QHash<int, Individual*> storedIndividuals;
    std::map<int, std::unique_ptr<Individual>> ownIndividuals;
};

} // namespace Vermalia
