// A small experiment database for the editor tests, written from the schema:
// two morphologies ("Wild type" 1 and "Short" 2), two manipulations ("Cut",
// "Intact"), two publications, two species, two drugs ("Alpha", "Beta"), one
// RNAi ("smedwi-1") and the stored experiment "Stored" using the first of each.
// The catalogue is reloaded from the file; the fixture owns the open DB.
#pragma once

#include <QString>

#include <memory>

namespace Vermalia {

class DB;
class Experiment;

namespace test {

// Settings of the program's identity, written below the working directory
// and emptied.
void useScratchSettings();

struct ExperimentFixture
{
    // Writes path (replacing any file) and opens it. ok is false on failure.
    explicit ExperimentFixture(const QString& path = QStringLiteral("experiments.dat"));
    ~ExperimentFixture();
    ExperimentFixture(const ExperimentFixture&) = delete;
    ExperimentFixture& operator=(const ExperimentFixture&) = delete;

    // Row count of a table.
    int count(const QString& table) const;
    // The single value of a one-row, one-column query.
    QString scalar(const QString& sql) const;

    std::unique_ptr<DB> db;
    bool ok = false;
    int wildTypeId = 0;
    int shortId = 0;
    int cutId = 0;
    int intactId = 0;
    int paperId = 0;     // "Head regeneration", https://example.org/head
    int bookId = 0;      // "Tail regeneration", no URL
    int speciesId = 0;   // "Schmidtea mediterranea"
    int otherSpeciesId = 0;
    int alphaId = 0;
    int betaId = 0;
    int rnaiId = 0;
    int experimentId = 0;
};

} // namespace test
} // namespace Vermalia
