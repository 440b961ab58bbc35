#pragma once

// Writes the bundled datasets: for a gallery model a fresh dataset file made
// from the schema (types, the shared experiment database, search 1 with its
// settings, experiments, individuals and population) and the picture of its
// network laid out by Graphviz. Runs on the calling thread; it opens its own
// database connections and closes them before returning.

#include "tools/datasets/GalleryModel.h"

#include <QString>
#include <QStringList>

namespace Vermalia {
namespace Datasets {

struct BuildResult
{
    bool ok = false;
    QString message;
};

// datPath is replaced when it exists.
BuildResult writeDataset(const QString& datPath, const GalleryModel& model);

// The dot text of Individual 1 of a dataset file, with the search's drug and
// RNAi names on their products and unused products hidden; empty on failure.
QString datasetDotText(const QString& datPath);

// Lays dot text out as SVG with the Graphviz program "dot" found on the path.
BuildResult writeSvg(const QString& svgPath, const QString& dotText);

// Every table of a dataset file, row by row in Id order, one line per row
// ("Table|v1|v2|..."), tables in name order: a content fingerprint that does
// not depend on the SQLite page layout.
QStringList dumpTables(const QString& datPath);

// Search 1 of a dataset file, typically the OUT file of vermalia-search, as a
// gallery model: its settings, every individual with its error, time and
// parents, and every generation of every deme. Individual 1 (the best model
// found) is the one shown; the list holds it last so that parents come before
// their children, and writeDataset() gives every individual its row id back.
bool importSearch(const QString& datPath, GalleryModel* model, QString* message);

// Builds all seven gallery datasets from modelsDir/<name>.txt into outDir
// (<name>.dat and <name>.svg; no picture when withSvg is false).
BuildResult buildGallery(const QString& modelsDir, const QString& outDir, bool withSvg);

} // namespace Datasets
} // namespace Vermalia
