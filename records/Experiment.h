// An Experiment owns its treatments and result sets and private copies of its
// Manipulation, Publication and Species; the setters delete the previous copy.
#pragma once

#include "records/DBElement.h"
#include "records/DBElementData.h"

#include <QList>
#include <QString>

namespace Vermalia {

class Drug;
class ExperimentDrug;
class ExperimentRNAi;
class Manipulation;
class Publication;
class RNAi;
class ResultSet;
class Species;

// One wet-lab experiment: a manipulation on worms of a species, with drug and
// RNAi treatments, and the outcomes observed after regeneration.
class Experiment : public DBElement
{
public:
    // Empty name; no manipulation, publication or species yet (stored as NULL).
    Experiment();
    // Loads the row, the manipulation tree, publication, species, treatments
    // and result sets.
    Experiment(int id, DB* db);
    // Deep copy of every part; keepId true makes the copy name the same rows,
    // so that its submit updates them. The copy starts with no pending erase.
    Experiment(const Experiment& other, bool keepId);
    ~Experiment() override;
    Experiment(const Experiment&) = delete;
    Experiment& operator=(const Experiment&) = delete;

    int id() const override { return storage.id; }
    // Publication, species and manipulation, the row, then RNAi injections,
    // drug treatments and result sets, in one transaction.
    int submit(DB* db) override;
    // Injections, treatments and result sets, then the row; the referenced
    // rows stay.
    bool erase() override;

    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    Manipulation* manipulation() const { return manipulation_; }
    Publication* publication() const { return publication_; }
    Species* species() const { return species_; }
    void setManipulation(Manipulation* manipulation);
    void setPublication(Publication* publication);
    void setSpecies(Species* species);

    const QList<ExperimentRNAi*>& rnaiTreatments() const { return rnaiTreatments_; }
    const QList<ExperimentDrug*>& drugTreatments() const { return drugTreatments_; }
    const QList<ResultSet*>& resultSets() const { return resultSets_; }
    // New children, appended; the drug / RNAi is taken over.
    ExperimentRNAi* addRNAi(RNAi* rnai);
    ExperimentDrug* addDrug(Drug* drug);
    ResultSet* addResultSet();
    // A copy of set (keepId false: new rows at the next submit), appended.
    ResultSet* copyResultSet(const ResultSet* set);
    // False when absent; otherwise detached and its row queued for erase.
    bool removeRNAi(ExperimentRNAi* treatment);
    bool removeDrug(ExperimentDrug* treatment);
    bool removeResultSet(ResultSet* set);

    // Takes over every part of edited (a keepId copy of this experiment that
    // a form changed) and the rows its edits removed, which this experiment's
    // next submit then erases; edited is left empty. The previous parts are
    // deleted.
    void takeEditsFrom(Experiment& edited);

private:
    QString name_;
    Manipulation* manipulation_ = nullptr;
    Publication* publication_ = nullptr;
    Species* species_ = nullptr;
    QList<ExperimentRNAi*> rnaiTreatments_;
    QList<ExperimentDrug*> drugTreatments_;
    QList<ResultSet*> resultSets_;
    DBElementData storage;
};

} // namespace Vermalia
