#pragma once

// Builds the experiment database that every bundled dataset shares: the
// region-level morphologies, the manipulations and the experiments with their
// publications, species, treatments and result sets. Everything is written to
// the given database through the record classes; the caller owns the database
// and the records handed back.

#include <QList>
#include <QString>

namespace Vermalia {

class DB;
class SimParams;

namespace Datasets {

// Simulation settings shared by all bundled searches.
SimParams* sharedSimParams();

// Fills the type tables (Head, Trunk, Tail; Eye, Brain, Phar.; VNC) and
// reloads the type catalogue from db. db must hold the empty schema.
bool writeTypeTables(DB* db);

// Writes morphologies, manipulations and experiments into db (after
// writeTypeTables) and returns the experiment ids in search order; an empty
// list on failure. Morphology 1 is the intact wild type.
QList<int> writeExperiments(DB* db);

// As writeExperiments(), and also the validation experiments, whose ids go to
// validation in scoring order: published outcomes that no search selects on
// but every tool scores (search 2 of a bundled file). They name the drugs and
// RNAi in the training experiments' order, so each treatment blocks the same
// product in both searches.
QList<int> writeExperiments(DB* db, QList<int>* validation);

} // namespace Datasets
} // namespace Vermalia
