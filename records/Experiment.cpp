#include "records/Experiment.h"

#include "records/ExperimentDrug.h"
#include "records/ExperimentRNAi.h"
#include "records/Manipulation.h"
#include "records/Publication.h"
#include "records/ResultSet.h"
#include "records/Species.h"

#include <utility>

namespace Vermalia {

Experiment::Experiment() : storage("Experiment") {}

Experiment::Experiment(int id, DB* db) : storage("Experiment", id, db)
{
    name_ = storage.value(1).toString();
    // A NULL column reads as 0, so the experiment then holds an object built with id 0, not a null
    // pointer.
    manipulation_ = new Manipulation(storage.value(2).toInt(), storage.db);
    publication_ = new Publication(storage.value(3).toInt(), storage.db);
    species_ = new Species(storage.value(4).toInt(), storage.db);

    storage.selectChildren(QStringLiteral("ExperimentRNAi"));
    // Each child must be built before nextChild() moves the row it shares, and each loop must
    // finish before the next selectChildren() replaces the query.
    while (storage.nextChild())
        rnaiTreatments_.append(new ExperimentRNAi(this, storage));
    storage.selectChildren(QStringLiteral("ExperimentDrug"));
    while (storage.nextChild())
        drugTreatments_.append(new ExperimentDrug(this, storage));
    storage.selectChildren(QStringLiteral("ResultSet"));
    while (storage.nextChild())
        resultSets_.append(new ResultSet(this, storage));
    storage.releaseQueries();
}

Experiment::Experiment(const Experiment& other, bool keepId)
    : DBElement(), name_(other.name_), storage(other.storage, keepId)
{
    if (other.manipulation_)
        manipulation_ = new Manipulation(*other.manipulation_, keepId);
    if (other.publication_)
        publication_ = new Publication(*other.publication_, keepId);
    if (other.species_)
        species_ = new Species(*other.species_, keepId);
    for (const ExperimentRNAi* treatment : other.rnaiTreatments_)
        rnaiTreatments_.append(new ExperimentRNAi(*treatment, this, keepId));
    for (const ExperimentDrug* treatment : other.drugTreatments_)
        drugTreatments_.append(new ExperimentDrug(*treatment, this, keepId));
    for (const ResultSet* set : other.resultSets_)
        resultSets_.append(new ResultSet(*set, this, keepId));
}

Experiment::~Experiment()
{
    qDeleteAll(rnaiTreatments_);
    qDeleteAll(drugTreatments_);
    qDeleteAll(resultSets_);
    delete manipulation_;
    delete publication_;
    delete species_;
}

void Experiment::setManipulation(Manipulation* manipulation)
{
    // Without this check, setting the current object again would delete it and keep a dangling
    // pointer.
    if (manipulation == manipulation_)
        return;
    delete manipulation_;
    manipulation_ = manipulation;
}

void Experiment::setPublication(Publication* publication)
{
    if (publication == publication_)
        return;
    delete publication_;
    publication_ = publication;
}

void Experiment::setSpecies(Species* species)
{
    if (species == species_)
        return;
    delete species_;
    species_ = species;
}

int Experiment::submit(DB* db)
{
    if (!db)
        return 0;
    const ColumnRefs refs{
        {QStringLiteral("Publication"), publication_},
        {QStringLiteral("Species"), species_},
        {QStringLiteral("Manipulation"), manipulation_},
    };
    bool ok = storage.beginSubmit(db);
    // storeRow() submits the referenced records in column order, Manipulation, Publication,
    // Species, and puts their ids into this row. The row comes before the child lists so that they
    // find a valid experiment id.
    ok = storage.storeRow(refs, ColumnValues{{QStringLiteral("Name"), name_}}) && ok;
    ok = storage.submitAll(rnaiTreatments_) && ok;
    ok = storage.submitAll(drugTreatments_) && ok;
    ok = storage.submitAll(resultSets_) && ok;
    return storage.endSubmit(ok) ? storage.id : 0;
}

bool Experiment::erase()
{
    return storage.eraseTree({}, rnaiTreatments_, drugTreatments_, resultSets_);
}

ExperimentRNAi* Experiment::addRNAi(RNAi* rnai)
{
    auto* treatment = new ExperimentRNAi(this, rnai);
    rnaiTreatments_.append(treatment);
    return treatment;
}

ExperimentDrug* Experiment::addDrug(Drug* drug)
{
    auto* treatment = new ExperimentDrug(this, drug);
    drugTreatments_.append(treatment);
    return treatment;
}

ResultSet* Experiment::addResultSet()
{
    auto* set = new ResultSet(this);
    resultSets_.append(set);
    return set;
}

ResultSet* Experiment::copyResultSet(const ResultSet* set)
{
    if (!set)
        return nullptr;
    auto* copy = new ResultSet(*set, this, false);
    resultSets_.append(copy);
    return copy;
}

bool Experiment::removeRNAi(ExperimentRNAi* treatment)
{
    // A treatment that is not in the list is left untouched and stays with the caller.
    if (!rnaiTreatments_.removeOne(treatment))
        return false;
    treatment->detach();
    // The storage now owns the treatment and will delete it, so the caller must not.
    storage.addPendingErase(treatment);
    return true;
}

bool Experiment::removeDrug(ExperimentDrug* treatment)
{
    if (!drugTreatments_.removeOne(treatment))
        return false;
    treatment->detach();
    storage.addPendingErase(treatment);
    return true;
}

bool Experiment::removeResultSet(ResultSet* set)
{
    // Same steps as for treatments: out of the list first, so that the destructor and the pending
    // list cannot both delete the set.
    if (!resultSets_.removeOne(set))
        return false;
    set->detach();
    storage.addPendingErase(set);
    return true;
}

void Experiment::takeEditsFrom(Experiment& edited)
{
    if (&edited == this)
        return;
    name_ = edited.name_;
    setManipulation(std::exchange(edited.manipulation_, nullptr));
    setPublication(std::exchange(edited.publication_, nullptr));
    setSpecies(std::exchange(edited.species_, nullptr));
    qDeleteAll(rnaiTreatments_);
    qDeleteAll(drugTreatments_);
    qDeleteAll(resultSets_);
    rnaiTreatments_ = std::exchange(edited.rnaiTreatments_, {});
    drugTreatments_ = std::exchange(edited.drugTreatments_, {});
    resultSets_ = std::exchange(edited.resultSets_, {});
    for (ExperimentRNAi* treatment : qAsConst(rnaiTreatments_))
        treatment->setExperiment(this);
    for (ExperimentDrug* treatment : qAsConst(drugTreatments_))
        treatment->setExperiment(this);
    for (ResultSet* set : qAsConst(resultSets_))
        set->setExperiment(this);
    storage.takePendingErases(edited.storage);
}

} // namespace Vermalia
