/*
 * Holds a model with its error, complexity, simTime and parent ids, and stores them with the
 * memberships that place it in generations. The model is saved as text and rebuilt from it on
 * loading. The destructor deletes the model and the memberships, while generations just point
 * here.
 */
#include "records/Individual.h"

#include "model/Model.h"
#include "records/GenerationIndividual.h"

namespace Vermalia {

namespace {

// Gives 12 for 12, and a null integer for 0 or -1.
QVariant parentValue(int parent)
{
    // No row has Id 0 or below: those mean "no parent".
    return parent > 0 ? QVariant(parent) : QVariant(QVariant::Int);
}

} // namespace

Individual::Individual(Model* model) : storage("Individual")
{
    // Goes through setModel so that complexity_ is computed from the model as well.
    setModel(model ? model : new Model());
}

Individual::Individual(int id, DB* db) : storage("Individual", id, db)
{
    readRow();
}

Individual::Individual(const DBElementData& parentStorage) : storage("Individual", parentStorage)
{
    readRow();
}

Individual::~Individual()
{
    qDeleteAll(memberships_);
    delete model_;
}

void Individual::readRow()
{
    model_ = new Model();
    model_->fromString(storage.value(1).toString());
    // The stored Complexity is not trusted: it is recomputed from the model.
    complexity_ = model_->complexity();
    error_ = storage.value(3).toDouble();
    simTime_ = storage.value(4).toDouble();
    parent1_ = storage.value(5).toInt();
    parent2_ = storage.value(6).toInt();
    storage.releaseQueries();
}

void Individual::setModel(Model* model)
{
    if (model == model_)
        return;
    delete model_;
    model_ = model;
    // Overwrites a value given to setComplexity earlier, so set the model first.
    complexity_ = model_ ? model_->complexity() : 0;
}

void Individual::setParents(int parent1, int parent2)
{
    parent1_ = parent1;
    parent2_ = parent2;
}

void Individual::adoptMembership(GenerationIndividual* membership)
{
    if (membership && !memberships_.contains(membership))
        memberships_.append(membership);
}

int Individual::submit(DB* db)
{
    if (!db)
        return 0;
    // Reached when a membership asks for an id that is still 0 during submitAll below; no second
    // write is started.
    if (submitting)
        return storage.id;
    submitting = true;
    const ColumnValues values{
        {QStringLiteral("Model"), model_ ? model_->toString() : QString()},
        {QStringLiteral("Complexity"), complexity_},
        {QStringLiteral("Error"), error_},
        {QStringLiteral("SimTime"), simTime_},
        {QStringLiteral("Parent1"), parentValue(parent1_)},
        {QStringLiteral("Parent2"), parentValue(parent2_)},
    };
    bool ok = storage.beginSubmit(db);
    // The row precedes the memberships, which need its id.
    ok = storage.storeRow(values) && ok;
    ok = storage.submitAll(memberships_) && ok;
    ok = storage.endSubmit(ok);
    submitting = false;
    return ok ? storage.id : 0;
}

bool Individual::erase()
{
    return storage.eraseTree({}, memberships_);
}

} // namespace Vermalia
