// What "vermalia-cli evaluate" reports, shared with every other front end of
// the engine (the Python module) so their figures and messages stay equal.
// Plain functions; the model and the terms stay the caller's.
#pragma once

#include "sim/Evaluator.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace Vermalia {

class Model;

namespace EvaluationReport {

// The object printed by "evaluate --json": "error", "terms" (one object per
// term in accumulation order), "seconds", and the "mode" ("exact" or "fast")
// and "threads" the evaluation ran with.
QJsonObject json(double error, const QList<EvaluationTerm>& terms, double seconds, bool fast, int threads);

// A term is reproduced when its distance plus settling penalty is at most
// EvaluationTerm::reproducedBound.
bool reproduced(const EvaluationTerm& term);

// The do-nothing network (Evaluator::doNothingModelText).
QString baselineModelText();
// The do-nothing network's terms on the evaluator's search (evaluated there).
QList<EvaluationTerm> baselineTerms(Evaluator* evaluator);

// Adds to every row of object's "terms" whether that term is reproduced
// ("reproduced") and the do-nothing network's term ("baseline", distance
// plus penalty) for the same row.
void addBaseline(QJsonObject* object, const QList<EvaluationTerm>& terms, const QList<EvaluationTerm>& baseline);

// Reads a model given as text into model: false, with the sentence for the
// user in error, when the text is not a complete "(products*links)" text or
// the model breaks the invariants the simulation relies on.
bool readModel(const QString& text, Model* model, QString* error);

// The sentence for a model the simulation refuses (why: the reason).
QString refusedModel(bool individual, const QString& why);

} // namespace EvaluationReport

} // namespace Vermalia
