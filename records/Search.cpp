/*
 * Loads, saves and erases a model search with its parameters, experiments, demes and individuals,
 * and works out which individuals offer the best trade between error and complexity. New
 * individuals wait in candidates_ until computeFront() merges them into front_, so the front is
 * current only after that call. The drug and RNAi lists are gathered from the experiments on each
 * call, first as borrowed pointers and then as copies or names.
 */
#include "records/Search.h"

#include "records/Deme.h"
#include "records/Drug.h"
#include "records/Experiment.h"
#include "records/ExperimentDrug.h"
#include "records/ExperimentRNAi.h"
#include "records/Individual.h"
#include "records/RNAi.h"
#include "records/SearchExperiment.h"
#include "records/SearchParams.h"
#include "records/SimParams.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vermalia {

namespace {

QDateTime readDate(const QVariant& value)
{
    // The parsed clock time is relabelled as UTC, not shifted, since the Z in the text is a plain
    // letter to the parser. Text that does not parse gives an invalid date, which dateValue()
    // writes back as null.
    QDateTime time = QDateTime::fromString(value.toString(), Search::dateFormat());
    if (time.isValid())
        time.setTimeSpec(Qt::UTC);
    return time;
}

QVariant dateValue(const QDateTime& time)
{
    // Converted to UTC first because the format's Z is fixed text: 14:00 at two hours east of UTC
    // is written as 12:00.
    return time.isValid() ? QVariant(time.toUTC().toString(Search::dateFormat()))
                          : QVariant(QVariant::String);
}

// NaN errors sort last so that the ordering stays strict and weak.
double errorKey(const Individual* individual)
{
    const double e = individual->error();
    return std::isnan(e) ? std::numeric_limits<double>::infinity() : e;
}

} // namespace

Search::Search()
    : searchParams_(new SearchParams()), simParams_(new SimParams()), storage("Search")
{
}

Search::Search(int id, DB* db, bool withPopulation) : storage("Search", id, db)
{
    name_ = storage.value(1).toString();
    searchParams_ = new SearchParams(storage.value(2).toInt(), storage.db);
    simParams_ = new SimParams(storage.value(3).toInt(), storage.db);
    randSeed_ = quint32(storage.value(4).toLongLong());
    startTime_ = readDate(storage.value(5));
    endTime_ = readDate(storage.value(6));

    storage.selectChildren(QStringLiteral("SearchExperiment"));
    while (storage.nextChild())
        experiments_.append(new SearchExperiment(this, storage));

    if (withPopulation) {
        QHash<int, Individual*> byId;
        storage.selectJoinedChain(QStringLiteral("Individual"), QStringLiteral("GenerationIndividual"),
                                  QStringLiteral("Generation"), QStringLiteral("Deme"));
        while (storage.nextChild()) {
            auto* individual = new Individual(storage);
            individuals_.append(individual);
            byId.insert(individual->id(), individual);
        }
        // With no candidates yet, the whole population enters as the old front, so every
        // individual that is not kept lands in dominated_.
        front_ = individuals_;
        computeFront();

        // Demes come last because their constructor needs byId filled.
        storage.selectChildren(QStringLiteral("Deme"));
        while (storage.nextChild())
            demes_.append(new Deme(this, storage, byId));
    }
    storage.releaseQueries();
}

Search::~Search()
{
    qDeleteAll(experiments_);
    qDeleteAll(demes_);
    // The lists overlap, for example a front member is also in individuals_, so the set makes sure
    // that each object is deleted once.
    QSet<Individual*> owned;
    for (const QList<Individual*>* list : {&individuals_, &candidates_, &front_, &dominated_}) {
        for (Individual* individual : *list)
            owned.insert(individual);
    }
    qDeleteAll(owned);
    delete searchParams_;
    delete simParams_;
}

void Search::setSearchParams(SearchParams* params)
{
    // Without this check the record just passed in would be deleted and then kept.
    if (params == searchParams_)
        return;
    delete searchParams_;
    searchParams_ = params;
}

void Search::setSimParams(SimParams* params)
{
    if (params == simParams_)
        return;
    delete simParams_;
    simParams_ = params;
}

int Search::submit(DB* db)
{
    if (!db)
        return 0;
    const ColumnRefs refs{
        {QStringLiteral("SearchParams"), searchParams_},
        {QStringLiteral("SimParams"), simParams_},
    };
    // The seed goes through a 64-bit type because a quint32 above 2147483647 does not fit a signed
    // int.
    const ColumnValues values{
        {QStringLiteral("Name"), name_},
        {QStringLiteral("RandSeed"), qlonglong(randSeed_)},
        {QStringLiteral("StartDatetime"), dateValue(startTime_)},
        {QStringLiteral("EndDatetime"), dateValue(endTime_)},
    };
    bool ok = storage.beginSubmit(db);
    // Each step runs even if an earlier one failed; ok remembers the failure for endSubmit().
    ok = storage.storeRow(refs, values) && ok;
    ok = storage.submitAll(experiments_) && ok;
    ok = storage.submitAll(demes_) && ok;
    ok = storage.submitAll(individuals_) && ok;
    return storage.endSubmit(ok) ? storage.id : 0;
}

bool Search::erase()
{
    return storage.eraseTree({}, experiments_, individuals_, demes_);
}

SearchExperiment* Search::addExperiment(Experiment* experiment)
{
    auto* searchExperiment = new SearchExperiment(this, experiment);
    experiments_.append(searchExperiment);
    return searchExperiment;
}

bool Search::removeExperiment(SearchExperiment* experiment)
{
    if (!experiments_.removeOne(experiment))
        return false;
    experiment->detach();
    storage.addPendingErase(experiment);
    return true;
}

Deme* Search::addDeme()
{
    auto* deme = new Deme(this);
    demes_.append(deme);
    return deme;
}

void Search::addIndividual(Individual* individual)
{
    // A duplicate in candidates_ would tie with itself in computeFront() and could be kept twice.
    if (!individual || individuals_.contains(individual))
        return;
    individuals_.append(individual);
    candidates_.append(individual);
}

void Search::computeFront()
{
    front_.append(candidates_);
    if (!front_.isEmpty()) {
        // After sorting by error and then complexity, a later entry can stay only by being simpler
        // than the best so far or by equalling it in both. The error/complexity pairs (0.1, 9),
        // (0.2, 9), (0.3, 5), (0.3, 5), (0.4, 6) keep the first, third and fourth.
        std::stable_sort(front_.begin(), front_.end(), [](const Individual* a, const Individual* b) {
            const double ea = errorKey(a);
            const double eb = errorKey(b);
            if (ea != eb)
                return ea < eb;
            return a->complexity() < b->complexity();
        });
        double bestError = errorKey(front_.first());
        int bestComplexity = front_.first()->complexity();
        QList<Individual*> kept{front_.first()};
        for (int i = 1; i < front_.size(); ++i) {
            Individual* individual = front_.at(i);
            // An individual with a NaN error, keyed as infinity, can still stay when it is simpler
            // than all those with a finite error.
            if (individual->complexity() < bestComplexity) {
                kept.append(individual);
                bestError = errorKey(individual);
                bestComplexity = individual->complexity();
            } else if (individual->complexity() == bestComplexity
                       && errorKey(individual) == bestError) {
                kept.append(individual);
            } else if (!candidates_.contains(individual)) {
                // Only an individual that was in the front before is moved here; a beaten
                // candidate remains in individuals_ alone.
                dominated_.append(individual);
            }
        }
        front_ = kept;
    }
    candidates_.clear();
}

QList<const Drug*> Search::distinctDrugs() const
{
    // The first drug met under a name wins: treatments A, B in one experiment and B, C in the next
    // give A, B, C. The pointers are borrowed from the experiments and must not outlive them.
    QList<const Drug*> result;
    QSet<QString> names;
    for (const SearchExperiment* searchExperiment : experiments_) {
        const Experiment* experiment = searchExperiment->experiment();
        if (!experiment)
            continue;
        for (const ExperimentDrug* treatment : experiment->drugTreatments()) {
            const Drug* drug = treatment->drug();
            if (!drug || names.contains(drug->name()))
                continue;
            names.insert(drug->name());
            result.append(drug);
        }
    }
    return result;
}

QList<const RNAi*> Search::distinctRnais() const
{
    // Same rule as in distinctDrugs(), with names compared among the RNAi only.
    QList<const RNAi*> result;
    QSet<QString> names;
    for (const SearchExperiment* searchExperiment : experiments_) {
        const Experiment* experiment = searchExperiment->experiment();
        if (!experiment)
            continue;
        for (const ExperimentRNAi* injection : experiment->rnaiTreatments()) {
            const RNAi* rnai = injection->rnai();
            if (!rnai || names.contains(rnai->name()))
                continue;
            names.insert(rnai->name());
            result.append(rnai);
        }
    }
    return result;
}

QList<Drug*> Search::drugs() const
{
    QList<Drug*> result;
    for (const Drug* drug : distinctDrugs())
        result.append(new Drug(*drug, true));
    return result;
}

QList<RNAi*> Search::rnais() const
{
    QList<RNAi*> result;
    for (const RNAi* rnai : distinctRnais())
        result.append(new RNAi(*rnai, true));
    return result;
}

QStringList Search::drugNames() const
{
    QStringList names;
    for (const Drug* drug : distinctDrugs())
        names.append(drug->name());
    return names;
}

QStringList Search::rnaiNames() const
{
    QStringList names;
    for (const RNAi* rnai : distinctRnais())
        names.append(rnai->name());
    return names;
}

} // namespace Vermalia
