// A dataset file opened read-only for one command. A CliDataset owns its DB,
// Search 1 (loaded without its population) and Individual 1, and deletes the
// two records before it closes the DB. Opening reloads the process-wide type
// catalogue from the file, so only one CliDataset should be open at a time.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace Vermalia {

class DB;
class Individual;
class Search;

class CliDataset
{
public:
    CliDataset();
    ~CliDataset();
    CliDataset(const CliDataset&) = delete;
    CliDataset& operator=(const CliDataset&) = delete;

    // Opens path read-only. False, with one sentence for the user in error,
    // when there is no such file or it is no SQLite database or holds none of
    // the dataset tables.
    bool openFile(const QString& path, QString* error);
    // openFile, then requires a file that passes SQLite's integrity check,
    // the tables and columns the loading code reads (DatasetChecker::
    // schemaProblems) and rows Search 1 and Individual 1, and loads both.
    bool open(const QString& path, QString* error);
    // open, then refuses what cannot be simulated (simulationRefusal: the
    // parameters, a starting morphology without living cells), before the
    // caller allocates a single worm.
    bool openToSimulate(const QString& path, QString* error);

    // What check reports about the file, for the commands that simulate to
    // print as warnings (DatasetChecker::check).
    QStringList warnings() const;

    DB* db() const { return db_.get(); }
    Search* search() const { return search_.get(); }
    Individual* individual() const { return individual_.get(); }
    const QString& path() const { return path_; }

private:
    QString path_;
    std::unique_ptr<DB> db_;
    std::unique_ptr<Search> search_;
    std::unique_ptr<Individual> individual_;
};

} // namespace Vermalia
