// A Search owns its SearchParams, SimParams, experiments, demes and every
// individual of its individuals, front and dominated lists (each deleted once).
// drugs() and rnais() return new copies that the caller owns; drugNames() and
// rnaiNames() give their names without copies.
#pragma once

#include "records/DBElement.h"
#include "records/DBElementData.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace Vermalia {

class Deme;
class Drug;
class Individual;
class RNAi;
class SearchExperiment;
class SearchParams;
class SimParams;
class Experiment;

// The outcome of an automated model search: its settings, the experiments it
// was evaluated on and, on a full load, its population and error/complexity front.
class Search : public DBElement
{
public:
    // New search with new, empty parameter records.
    Search();
    // withPopulation also loads the individuals, the demes and the front.
    Search(int id, DB* db, bool withPopulation);
    ~Search() override;
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    int id() const override { return storage.id; }
    // Parameters, the row, then experiments, demes and individuals.
    int submit(DB* db) override;
    // Experiments, individuals, demes, then the row.
    bool erase() override;

    // The date columns' text form (UTC; T and Z are literal letters).
    static QString dateFormat() { return QStringLiteral("yyyy-MM-ddThh:mm:ss.zzzZ"); }

    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    SearchParams* searchParams() const { return searchParams_; }
    SimParams* simParams() const { return simParams_; }
    // Delete the previous record and take the new one.
    void setSearchParams(SearchParams* params);
    void setSimParams(SimParams* params);
    quint32 randSeed() const { return randSeed_; }
    void setRandSeed(quint32 seed) { randSeed_ = seed; }
    const QDateTime& startTime() const { return startTime_; }
    void setStartTime(const QDateTime& time) { startTime_ = time; }
    const QDateTime& endTime() const { return endTime_; }
    void setEndTime(const QDateTime& time) { endTime_ = time; }

    const QList<SearchExperiment*>& experiments() const { return experiments_; }
    // A new search experiment on experiment (taken over), appended.
    SearchExperiment* addExperiment(Experiment* experiment);
    // False when absent; otherwise detached and its row queued for erase.
    bool removeExperiment(SearchExperiment* experiment);

    const QList<Deme*>& demes() const { return demes_; }
    Deme* addDeme();

    const QList<Individual*>& individuals() const { return individuals_; }
    const QList<Individual*>& candidates() const { return candidates_; }
    const QList<Individual*>& front() const { return front_; }
    const QList<Individual*>& dominated() const { return dominated_; }
    // Takes individual over: appended to individuals and to the candidates of
    // the next computeFront().
    void addIndividual(Individual* individual);
    // Moves the candidates into the front, keeps in it the individuals that no
    // other beats in both error and complexity (rising error, falling
    // complexity) and moves the others to dominated.
    void computeFront();

    // Copies (keepId true) of the experiments' drugs / RNAi, unique by name, in
    // experiment and treatment order. The caller owns them.
    QList<Drug*> drugs() const;
    QList<RNAi*> rnais() const;
    // Their names only, in the same order (no copies are made).
    QStringList drugNames() const;
    QStringList rnaiNames() const;

private:
    // The experiments' distinct drugs / RNAi in that order; not owned.
    QList<const Drug*> distinctDrugs() const;
    QList<const RNAi*> distinctRnais() const;

    QString name_;
    SearchParams* searchParams_ = nullptr;
    SimParams* simParams_ = nullptr;
    quint32 randSeed_ = 0;
    QDateTime startTime_;
    QDateTime endTime_;
    QList<SearchExperiment*> experiments_;
    QList<Deme*> demes_;
    QList<Individual*> individuals_;
    QList<Individual*> candidates_;
    QList<Individual*> front_;
    QList<Individual*> dominated_;
    DBElementData storage;
};

} // namespace Vermalia
