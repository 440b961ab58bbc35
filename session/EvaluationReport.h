// What "vermalia-cli evaluate" reads and refuses, shared with every other
// front end of the engine (the Python module) so their figures and messages
// stay equal (the result itself is session/Evaluation.h). Plain functions;
// the model and the terms stay the caller's.
#pragma once

#include "sim/Evaluator.h"

#include <QList>
#include <QString>

namespace Vermalia {

class Model;

namespace EvaluationReport {

// A term is reproduced when its distance plus settling penalty is at most
// EvaluationTerm::reproducedBound.
bool reproduced(const EvaluationTerm& term);

// The do-nothing network (Evaluator::doNothingModelText).
QString baselineModelText();
// The do-nothing network's terms on the evaluator's search (evaluated there).
QList<EvaluationTerm> baselineTerms(Evaluator* evaluator);

// Reads a model given as text into model: false, with the sentence for the
// user in error, when the text is not a complete "(products*links)" text or
// the model breaks the invariants the simulation relies on.
bool readModel(const QString& text, Model* model, QString* error);

// The sentence for a model the simulation refuses (why: the reason).
QString refusedModel(bool individual, const QString& why);

} // namespace EvaluationReport

} // namespace Vermalia
