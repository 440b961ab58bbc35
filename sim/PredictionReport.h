#pragma once

// A PredictionReport owns a copy of the model and its evaluators; the search
// and the validation search are not owned and must not change while the
// report lives. evaluate()
// may run on any one thread while another reads progressDone() or raises the
// cancel flag; every other call belongs to the thread that made the report,
// and never while evaluate() runs.

#include "sim/Evaluator.h"
#include "sim/Sensitivity.h"

#include <QImage>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>

namespace Vermalia {

class Model;
class Search;

// Every prediction of a model side by side: the model's error, its equations
// and network, and per morphology and per experiment the expected and the
// simulated worm with the term, whether it is reproduced, and the term of the
// do-nothing model (the same four anchor products, no links, nothing made,
// lost or spread, so every worm keeps the fields it starts or is cut with).
// Validation experiments, when given, are shown the same way after them.
class PredictionReport
{
public:
    // title heads the page (the dataset's name, say).
    PredictionReport(Search* search, const Model& model, const QString& title);
    ~PredictionReport();
    PredictionReport(const PredictionReport&) = delete;
    PredictionReport& operator=(const PredictionReport&) = delete;

    void setThreadCount(int count);
    // Stops evaluate() within one network step once raised. Not owned.
    void setCancelFlag(const std::atomic<bool>* flag);
    // The ten with the largest effect are shown (the list is sorted already).
    void setSensitivity(const QList<Sensitivity::Row>& rows) { sensitivity = rows; }
    // The validation experiments (search 2 of the file): experiments no
    // search selects on, evaluated and shown beside the search's own. Null
    // (the default) for none; set before evaluate().
    void setValidation(Search* validation);

    // Evaluates the model (every term, as the "Error" button adds them up)
    // and the do-nothing model. False when cancelled or when the model is
    // refused (then error holds a sentence; empty when cancelled).
    bool evaluate(QString* error);
    // Terms evaluated so far out of all; readable from any thread.
    int progressDone() const { return done.load(std::memory_order_relaxed); }
    int progressTotal() const { return total; }

    // After evaluate(): the error as "Error" reports it (100 past 1000).
    double error() const { return error_; }
    double doNothingError() const { return doNothingError_; }
    const QList<EvaluationTerm>& terms() const { return terms_; }
    const QList<EvaluationTerm>& doNothingTerms() const { return doNothingTerms_; }
    int reproducedExperiments() const;
    int experimentTerms() const;
    // The same of the validation experiments: empty lists and zeros without them.
    bool hasValidation() const { return bool(validation); }
    double validationError() const;
    double validationDoNothingError() const;
    const QList<EvaluationTerm>& validationTerms() const;
    const QList<EvaluationTerm>& validationDoNothingTerms() const;
    int reproducedValidation() const;
    int validationExperiments() const;

    // One header line, then one line per term in accumulation order:
    // kind,index,name,distance,lastStep,penalty,steps,term,reproduced,doNothingTerm
    // with doubles in 17 significant digits and the name in quotes (RFC 4180);
    // then one line per validation experiment of the kind "validation", index
    // its place in that search. Written by TermRows and the CSV writer.
    QString csv() const;
    // Writes dir/index.html, dir/terms.csv and the images beside them
    // (dir is made when missing). False with one sentence in error; a dir
    // made by this call is removed again then.
    bool write(const QString& dir, QString* error) const;

private:
    // The validation search with its evaluators and results.
    struct Validation;

    bool writeInto(const QString& dir, QString* error) const;
    QString html() const;
    bool writeImages(const QString& dir, QString* error) const;

    Search* search;
    QString title;
    std::unique_ptr<Model> model;
    std::unique_ptr<Model> doNothing;
    std::unique_ptr<Evaluator> evaluator;
    std::unique_ptr<Evaluator> doNothingEvaluator;
    const std::atomic<bool>* cancel = nullptr;
    std::atomic<int> done{0};
    int total = 0;
    int threads = 1;
    double error_ = 0.0;
    double doNothingError_ = 0.0;
    QList<EvaluationTerm> terms_;
    QList<EvaluationTerm> doNothingTerms_;
    QList<Sensitivity::Row> sensitivity;
    // Per search experiment: the piece right after the manipulation.
    QList<QImage> pieceCells;
    QList<QImage> pieceConcentrations;
    std::unique_ptr<Validation> validation;
};

} // namespace Vermalia
