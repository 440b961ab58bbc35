// Where the program finds its bundled datasets ("<name>.dat" and "<name>.svg").
// Pure functions of the folders they are given; no state.
#pragma once

#include <QString>
#include <QStringList>

namespace Vermalia {

namespace DatasetLocation {

// The folders searched, in order:
//  1. "datasets" in the working directory (a run from the source tree),
//  2. "../share/vermalia/datasets" beside the executable's folder (an
//     installed prefix, wherever it was installed),
//  3. "vermalia/datasets" under each generic data folder of the platform
//     (XDG_DATA_HOME, then XDG_DATA_DIRS: ~/.local/share, /usr/local/share, /usr/share).
QStringList folders(const QString& workingDir, const QString& applicationDir, const QStringList& dataDirs);

// The first existing folders(...)/fileName; empty when there is none.
QString find(const QString& fileName, const QString& workingDir, const QString& applicationDir,
             const QStringList& dataDirs);

// find() with the process's working directory, the executable's folder (when
// an application object exists) and the platform's data folders. A file of
// the working directory, and one found nowhere, is the relative
// "datasets/" + fileName, so messages name the path the program looks at first.
QString locate(const QString& fileName);

} // namespace DatasetLocation

} // namespace Vermalia
