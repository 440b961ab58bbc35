// What vermalia-cli's commands share: each command file gives its entry of
// the command table (Cli::commands()), and the helpers below read options
// and datasets the same way for all. Like every command they need a
// QGuiApplication and run on its thread.
#pragma once

#include "api/CommandIO.h"
#include "api/CommandTable.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace Vermalia {

class Cluster;

// The --threads option's value (1 to 64, default the machine's cores); false
// after a failure sentence.
bool threadsOption(const ParsedCommand& arguments, CommandIO& io, int* threads);
// The option name's whole number from low to high (value unchanged when the
// option is not given); false after a failure sentence.
bool wholeOption(const ParsedCommand& arguments, CommandIO& io, const QString& name, int low, int high, int* value);
// --sigma: a number from 0 to below 1 (value unchanged when not given); false
// after a failure sentence.
bool sigmaOption(const ParsedCommand& arguments, CommandIO& io, double* sigma);

class CliDataset;
class Model;
// The processes of mpirun exchange one step's results: every rank's done
// flag, then (when all are done) every rank's values in rank order, count(r)
// of them from rank r. Without cluster, all is mine and allDone is done.
// False when MPI fails.
bool exchangeShares(Cluster* cluster, bool done, const QVector<double>& mine, const std::function<int(int)>& count,
                    QVector<double>* all, bool* allDone);
// Opens file to simulate (CliDataset::openToSimulate) and checks
// Individual 1's model: false after a failure sentence (status 2); model
// then points into dataset.
bool openIndividual(const QString& file, CommandIO& io, CliDataset* dataset, const Model** model);

// The table entries of the commands with a file of their own.
CommandSpec reportCommandSpec();
CommandSpec sensitivityCommandSpec();
CommandSpec compareCommandSpec();
CommandSpec robustnessCommandSpec();

} // namespace Vermalia
