// Helpers of the search tests: the short search on the command-line fixture's
// small dataset, run in-process or as a program, and the rows a run writes.
#pragma once

#include "cluster/Cluster.h"
#include "db/DB.h"
#include "tests/tools/cli/CliFixture.h"
#include "tools/search/SearchCommand.h"

#include <QProcessEnvironment>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTextStream>

#include <atomic>
#include <memory>

namespace Vermalia {
namespace test {

// 2 demes of 4 models, 3 generations, migration every second generation.
inline QStringList shortSearch(const QString& in, const QString& out)
{
    return {in, QStringLiteral("--out"), out, QStringLiteral("--seed"), QStringLiteral("7"),
            QStringLiteral("--demes"), QStringLiteral("2"), QStringLiteral("--deme-size"), QStringLiteral("4"),
            QStringLiteral("--migration-period"), QStringLiteral("2"), QStringLiteral("--generations"),
            QStringLiteral("3")};
}

struct SearchOutcome
{
    int status = -1;
    QString out;
    QString err;
};

inline SearchOutcome runSearch(const QStringList& arguments, const std::atomic<bool>* stop = nullptr)
{
    SearchOutcome outcome;
    QTextStream out(&outcome.out);
    QTextStream err(&outcome.err);
    Cluster single;
    outcome.status = SearchCommand::run(arguments, &single, out, err, stop, false);
    out.flush();
    err.flush();
    return outcome;
}

// Every row the search writes, but for the columns that hold measured times
// (Search dates, Generation.Time, Individual.SimTime); doubles in full.
inline QStringList searchRows(const QString& path)
{
    DB db;
    db.setReadOnly(true);
    if (db.open(path) != DB::Opened)
        return {QStringLiteral("cannot open ") + path};
    const QStringList selects = {
        QStringLiteral("SELECT Id, Name, SearchParams, SimParams, RandSeed FROM Search"),
        QStringLiteral("SELECT * FROM SearchParams"),
        QStringLiteral("SELECT * FROM SearchExperiment"),
        QStringLiteral("SELECT * FROM Deme"),
        QStringLiteral("SELECT Id, Deme, Ind, MinError, MeanError, MaxError, MinComp, MeanComp, MaxComp, BestComp "
                       "FROM Generation"),
        QStringLiteral("SELECT * FROM GenerationIndividual"),
        QStringLiteral("SELECT Id, Model, Complexity, Error, Parent1, Parent2 FROM Individual"),
    };
    QStringList rows;
    for (const QString& select : selects) {
        const std::unique_ptr<QSqlQuery> query(db.exec(select + QStringLiteral(" ORDER BY Id")));
        while (query->next()) {
            QStringList values;
            for (int c = 0; c < query->record().count(); ++c) {
                const QVariant value = query->value(c);
                values.append(value.type() == QVariant::Double ? QString::number(value.toDouble(), 'g', 17)
                                                               : value.toString());
            }
            rows.append(select.section(QLatin1Char(' '), -1) + QLatin1Char(':') + values.join(QLatin1Char('|')));
        }
    }
    return rows;
}

} // namespace test
} // namespace Vermalia
