#pragma once

// A small evolutionary model search over one dataset's search: a population
// of models is mutated (parameters, links, hidden products) and the best by
// error, then complexity, survive. Every generation is appended to the run
// file as soon as it is complete, and a run resumes from the last generation
// written. Runs on the calling thread; the evaluator may use worker threads.

#include "tools/datasets/GalleryModel.h"

#include <QString>

#include <random>

namespace Vermalia {

class DB;
class Model;

class ModelSearch
{
public:
    struct Options
    {
        QString runFile;
        QString startModel;   // model text of the first generation (else Individual 1)
        quint32 seed = 1;
        int generations = 20; // generations to reach, counting those already written
        int population = 12;
        int threads = 2;
    };

    ModelSearch(DB* db, const Options& options);
    bool run();

    // One random change of model (mutation operators of the search); the
    // products 0 to 3 and the treatment targets keep their ids.
    static void mutate(Model& model, std::mt19937& random);

private:
    DB* db;
    Options options;
    Datasets::GalleryModel state;
};

} // namespace Vermalia
