// DatasetChecker's check of the treatment mapping: the drug and RNAi names of
// searches 1 and 2 in the order that numbers them, read from the raw rows.

#include "session/DatasetChecker.h"

#include "db/DB.h"
#include "session/TreatmentMapping.h"

#include <QSqlQuery>

#include <memory>

namespace Vermalia {

// The position of a name in the result decides its product number, so the order of the query
// matters: by SearchExperiment Id, then by link row Id. A repeated name keeps its first place: A,
// B, A gives A, B.
QStringList DatasetChecker::treatmentNames(int search, bool drugs) const
{
    const QString link = drugs ? QStringLiteral("ExperimentDrug") : QStringLiteral("ExperimentRNAi");
    const QString named = drugs ? QStringLiteral("Drug") : QStringLiteral("RNAi");
    QStringList names;
    // The arg() calls fill the lowest remaining places in turn: the first takes %1 to %4, the
    // search number %5, and the last %6 to %8.
    std::unique_ptr<QSqlQuery> query(db->exec(
        QStringLiteral("SELECT n.%1 FROM SearchExperiment s, %2 t, %3 n WHERE s.%4 = %5 AND t.%6 = s.%7 "
                       "AND n.Id = t.%8 ORDER BY s.Id, t.Id")
            .arg(column(named, QStringLiteral("Name")), link, named, column(QStringLiteral("SearchExperiment"), QStringLiteral("Search")))
            .arg(search)
            .arg(column(link, QStringLiteral("Experiment")), column(QStringLiteral("SearchExperiment"), QStringLiteral("Experiment")),
                 column(link, named))));
    // A null query leaves the list empty. A NULL name is skipped and takes no number, so the names
    // after it move up.
    while (query && query->next()) {
        const QString name = query->value(0).toString();
        if (!query->value(0).isNull() && !names.contains(name))
            names.append(name);
    }
    return names;
}

void DatasetChecker::checkTreatments()
{
    // The queries below join these tables, so the check ends without a line of its own when one is
    // not usable.
    for (const char* table : {"SearchExperiment", "ExperimentDrug", "ExperimentRNAi", "Drug", "RNAi"}) {
        if (!usable(QString::fromLatin1(table)))
            return;
    }
    const QList<TreatmentMapping::Treatment> training =
        TreatmentMapping::of(treatmentNames(1, true), treatmentNames(1, false));
    for (const QString& line : TreatmentMapping::problems(training, nullptr))
        add(QStringLiteral("Search"), 1, line);
    // Without a Search row of Id 2 there are no validation treatments to compare.
    if (!db->exists(QStringLiteral("Search"), QStringLiteral("Id"), 2))
        return;
    const QList<TreatmentMapping::Treatment> validation =
        TreatmentMapping::of(treatmentNames(2, true), treatmentNames(2, false));
    // Passing search 1's mapping adds the comparison between the searches to the one with the
    // bundled convention.
    for (const QString& line : TreatmentMapping::problems(validation, &training))
        add(QStringLiteral("Search"), 2, line);
}

} // namespace Vermalia
