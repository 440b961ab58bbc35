/*
 * Finds what is wrong with a dataset file and words each finding as one line of text. The expected
 * layout comes from running the dataset schema in an in-memory SQLite database; readFileTables
 * compares the file with it once and keeps the result, which usable() and column() consult for the
 * later queries. check() runs the integrity check, then the schema comparison, then the content
 * checks, which pass over tables that failed the comparison. Their order matters, because
 * checkTypes leaves the rows it reported to later checks and checkSearch leaves the grid size to
 * checkIndividual.
 */
#include "session/DatasetChecker.h"

#include "db/DB.h"
#include "db/Schema.h"
#include "model/Model.h"
#include "model/ModelTextCheck.h"
#include "model/SimNetwork.h"
#include "records/SimParams.h"
#include "records/TypeCatalogue.h"
#include "sim/SimulationLimits.h"
#include "api/OneLine.h"

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace Vermalia {

namespace {

// Makes a name an SQL identifier, so that a table or column whose name is an SQL keyword or holds
// a space still parses.
QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// The schema as SQLite itself reads it: the statements are run on a private
// in-memory database and its catalogue is read back.
QList<DatasetChecker::TableLayout> readSchema()
{
    QList<DatasetChecker::TableLayout> tables;
    // Qt keeps connections in a global table by name, and adding one under a name in use replaces
    // it; a fresh UUID keeps this one apart from the program's other connections.
    const QString connection = QUuid::createUuid().toString();
    {
        // The handle and the query live in an inner block because removeDatabase() below needs
        // every object that uses the connection to be gone first.
        QSqlDatabase memory = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        memory.setDatabaseName(QStringLiteral(":memory:"));
        // If the in-memory database does not open, the list stays empty and there is no layout to
        // compare a file with.
        if (memory.open()) {
            QSqlQuery query(memory);
            for (const QString& statement : datasetSchemaStatements())
                query.exec(statement);
            QStringList names;
            query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"));
            while (query.next())
                names.append(query.value(0).toString());
            for (const QString& name : names) {
                DatasetChecker::TableLayout table;
                table.name = name;
                query.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(name)));
                // table_info returns a row per column in declared order, with the name at index 1
                // and the type at index 2. The index in these two lists is therefore the column's
                // position, which the comparison in readFileTables rests on. Types are put in
                // upper case for the tests in checkNumbers.
                while (query.next()) {
                    table.columns.append(query.value(1).toString());
                    table.types.append(query.value(2).toString().toUpper());
                }
                query.exec(QStringLiteral("PRAGMA foreign_key_list(%1)").arg(quoted(name)));
                // In foreign_key_list, index 3 is the referring column and index 2 the table it
                // points to, so a pair reads (column, target table).
                while (query.next())
                    table.references.append(qMakePair(query.value(3).toString(), query.value(2).toString()));
                tables.append(table);
            }
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return tables;
}

// A reference that must name a row: an empty one leaves the record that holds
// it without the part the simulation needs.
struct Required
{
    const char* table;
    const char* column;
};
constexpr Required requiredReferences[] = {
    {"Experiment", "Manipulation"},   {"ResultantMorphology", "Morphology"},
    {"SearchExperiment", "Experiment"}, {"MorphologyAction", "Morphology"},
    {"Search", "SimParams"},         {"ExperimentDrug", "Drug"},
    {"ExperimentRNAi", "RNAi"},       {"RegionsLink", "FromRegion"},
    {"RegionsLink", "ToRegion"},
};

// The parent links among the references: the row belongs to the row it names.
bool isParentLink(const QString& table, const QString& column)
{
    // Keys are "Table.Column" in the schema's own spelling, compared with case. A link listed here
    // changes two things: checkReferences calls the target a parent, and isNamedByLoader demands
    // the exact column name in the file.
    static const QSet<QString> links = {
        QStringLiteral("Region.Morphology"),          QStringLiteral("RegionParam.Region"),
        QStringLiteral("MorphologyImage.Morphology"), QStringLiteral("Organ.Region"),
        QStringLiteral("ExperimentDrug.Experiment"),  QStringLiteral("ExperimentRNAi.Experiment"),
        QStringLiteral("ResultSet.Experiment"),       QStringLiteral("ResultantMorphology.ResultSet"),
        QStringLiteral("SearchExperiment.Search"),    QStringLiteral("Deme.Search"),
        QStringLiteral("Generation.Deme"),            QStringLiteral("GenerationIndividual.Generation"),
        QStringLiteral("RemoveActionAreaPoint.RemoveAction"), QStringLiteral("CropActionAreaPoint.CropAction"),
        QStringLiteral("IrradiationActionAreaPoint.IrradiationAction"),
    };
    return links.contains(table + QLatin1Char('.') + column);
}

// Columns through which an action names its inputs; the tree walk reports
// empty ones there, with the tree they belong to.
bool isInputColumn(const QString& table, const QString& column)
{
    // The table test keeps a column of the same name in a table that is no action from being taken
    // for an input.
    return (column == QLatin1String("FromAction") || column == QLatin1String("FromAction1")
            || column == QLatin1String("FromAction2"))
        && table.endsWith(QLatin1String("Action"));
}

// Columns the loading code names in its queries (a WHERE, JOIN or ORDER BY):
// they must have the schema's name. Every other column is read by position.
bool isNamedByLoader(const QString& table, const QString& column)
{
    static const QSet<QString> named = {
        QStringLiteral("RegionsLink.FromRegion"),       QStringLiteral("RegionParam.ParamInd"),
        QStringLiteral("RemoveActionAreaPoint.PointInd"), QStringLiteral("CropActionAreaPoint.PointInd"),
        QStringLiteral("IrradiationActionAreaPoint.PointInd"), QStringLiteral("GenerationIndividual.Individual"),
    };
    // Queries in this checker also write these names directly, such as r.Id, a.Morphology or
    // s.Search, without asking column(). That works because a usable table is sure to have them
    // under the schema's name.
    return column == QLatin1String("Id") || isParentLink(table, column)
        || named.contains(table + QLatin1Char('.') + column);
}

} // namespace

const QList<DatasetChecker::TableLayout>& DatasetChecker::schema()
{
    // Built on the first call and kept for the whole run, so the references handed out stay valid
    // and later checkers pay nothing for it.
    static const QList<TableLayout> tables = readSchema();
    return tables;
}

DatasetChecker::DatasetChecker(DB* db_) : db(db_) {}

// Fills fileTables with one entry per schema table, in schema order and including the missing
// ones. column() relies on that: it uses an index into schema() as an index into fileTables.
void DatasetChecker::readFileTables()
{
    if (tablesRead)
        return;
    tablesRead = true;
    for (const TableLayout& expected : schema()) {
        FileTable table;
        std::unique_ptr<QSqlQuery> query(db->exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(expected.name))));
        // table_info yields no rows, rather than an error, for a table that does not exist, so the
        // first row is the proof that the table is present.
        while (query && query->next()) {
            table.present = true;
            table.columns.append(query->value(1).toString());
        }
        if (!table.present) {
            table.problems.append(QStringLiteral("%1: the table is missing.").arg(expected.name));
            fileTables.append(qMakePair(expected.name, table));
            continue;
        }
        // Each expected column must stand at its own position c, counted from 0. Extra columns
        // after the last expected one are not looked at, so a file may have more columns than the
        // schema.
        for (int c = 0; c < expected.columns.size(); ++c) {
            const QString& name = expected.columns.at(c);
            int at = -1;
            // SQLite compares column names without regard to case, so "dimx" counts as DimX here.
            for (int k = 0; k < table.columns.size() && at < 0; ++k) {
                if (table.columns.at(k).compare(name, Qt::CaseInsensitive) == 0)
                    at = k;
            }
            if (at == c)
                continue;
            // The file's column at this position, when it is another column
            // of the schema, stands where this one should.
            const bool taken = c < table.columns.size()
                && std::any_of(expected.columns.begin(), expected.columns.end(), [&](const QString& other) {
                       return other.compare(table.columns.at(c), Qt::CaseInsensitive) == 0;
                   });
            // Take a schema of Id, A, B. A file with Id, B lacks A, because B, a schema column,
            // stands at position 1; B is then reported at position 1 instead of 2. A file with Id,
            // X, B passes: X is no schema column, so it is taken as a renamed A, unless the loader
            // names A in a query, when A counts as missing.
            if (at >= 0)
                table.problems.append(QStringLiteral("%1: the column %2 is at position %3 instead of %4.")
                                          .arg(expected.name, name)
                                          .arg(at)
                                          .arg(c));
            else if (c >= table.columns.size() || taken || isNamedByLoader(expected.name, name))
                table.problems.append(QStringLiteral("%1: the column %2 is missing.").arg(expected.name, name));
            // Otherwise another name stands at the column's position: it is
            // read by position, so the name does not matter.
        }
        fileTables.append(qMakePair(expected.name, table));
    }
}

// A table counts as soon as it exists, even with column problems, so that a damaged or older
// layout is still recognised as a dataset and gets detailed messages.
int DatasetChecker::presentTableCount()
{
    readFileTables();
    int count = 0;
    for (const auto& entry : fileTables)
        count += entry.second.present ? 1 : 0;
    return count;
}

QStringList DatasetChecker::integrityProblems()
{
    QStringList result;
    std::unique_ptr<QSqlQuery> query(db->exec(QStringLiteral("PRAGMA integrity_check")));
    // A check that cannot start is itself a finding. Returning an empty list here would make
    // callers take the file for sound; when the driver gives no text, a fixed sentence stands in.
    if (!query || query->lastError().isValid()) {
        const QString why = query ? query->lastError().databaseText() : QString();
        result.append(why.isEmpty() ? QStringLiteral("the integrity check cannot be run") : why);
        return result;
    }
    // Stops at ten lines, since a badly damaged file can yield a long list and one line is enough
    // to reject it.
    while (query->next() && result.size() < 10) {
        const QString line = query->value(0).toString();
        if (line != QLatin1String("ok"))
            result.append(line);
    }
    // next() also returns false when reading fails halfway. Without this test, a failure before
    // the first complaint would look like a file that passed. With complaints already listed, the
    // error adds nothing to the verdict.
    if (query->lastError().isValid() && result.isEmpty())
        result.append(query->lastError().databaseText());
    return result;
}

// Lists the problems table by table in schema order. Each text ends in a full stop, which
// CliDataset::open cuts off when it quotes the first one.
QStringList DatasetChecker::schemaProblems()
{
    readFileTables();
    QStringList result;
    for (const auto& entry : fileTables)
        result += entry.second.problems;
    return result;
}

// Guards the content queries: a table with a missing or misplaced column would make them fail or
// read the wrong values. It does not read the file itself, so before readFileTables has run it
// answers false for every table.
bool DatasetChecker::usable(const QString& table) const
{
    for (const auto& entry : fileTables) {
        if (entry.first == table)
            return entry.second.present && entry.second.problems.isEmpty();
    }
    return false;
}

// Gives the name the file uses for a schema column, quoted for SQL. Columns are matched by
// position, so where a file has X at the place of A, asking for A returns "X" in quotes and the
// query reads what the loader reads. fileTables must be filled before this is called, because it
// is indexed in step with schema().
QString DatasetChecker::column(const QString& table, const QString& name) const
{
    for (int t = 0; t < schema().size(); ++t) {
        if (schema().at(t).name != table)
            continue;
        const int c = schema().at(t).columns.indexOf(name);
        const QStringList& columns = fileTables.at(t).second.columns;
        if (c >= 0 && c < columns.size())
            return quoted(columns.at(c));
    }
    // Reached for a name the schema does not know or a position the file does not have; the name
    // is then used as it was given.
    return quoted(name);
}

// Both forms of add pass the finished text through oneLine, because it may quote values from the
// file and the caller expects one line per problem. This form names the row, as in "Region 12:
// ...".
void DatasetChecker::add(const QString& table, int id, const QString& text)
{
    problems.append(oneLine(QStringLiteral("%1 %2: %3").arg(table).arg(id).arg(text)));
}

// For findings about a table or the file as a whole, where there is no row to name.
void DatasetChecker::add(const QString& table, const QString& text)
{
    problems.append(oneLine(QStringLiteral("%1: %2").arg(table, text)));
}

QStringList DatasetChecker::check()
{
    problems.clear();
    // Nothing read from a damaged file can be trusted, so nothing else is
    // checked on it.
    for (const QString& line : integrityProblems())
        add(QStringLiteral("SQLite"), QStringLiteral("the integrity check reports \"%1\".").arg(line));
    if (!problems.isEmpty())
        return problems;
    // Besides listing the problems, this call fills fileTables, without which usable() would turn
    // every check below into a no-op.
    for (const QString& line : schemaProblems())
        problems.append(oneLine(line));
    // Cleared on each run so that marks from an earlier check() do not hide rows. checkTypes fills
    // it and checkNumbers and checkReferences read it, so checkTypes has to stay ahead of both.
    reportedTypeRows.clear();
    checkSearch();
    checkIndividual();
    checkTypes();
    checkNumbers();
    checkReferences();
    checkRequiredReferences();
    checkKinds();
    checkLinks();
    checkActionTrees();
    checkResultSets();
    checkFrequencies();
    checkTreatments();
    return problems;
}

// Looks for references that name a row which does not exist. The pairs to test come from the
// foreign keys of the schema, not of the file, so a new reference in the schema is covered without
// a change here. Empty references are passed over; checkRequiredReferences and checkActionTrees
// deal with those that matter.
void DatasetChecker::checkReferences()
{
    for (const TableLayout& expected : schema()) {
        if (!usable(expected.name))
            continue;
        for (const auto& reference : expected.references) {
            const QString& name = reference.first;
            const QString& target = reference.second;
            // If the target table is itself missing or misshapen, that is already reported, and
            // testing against it could list every referring row as well.
            if (!usable(target))
                continue;
            const QString field = column(expected.name, name);
            // The three names go in through one arg() call, which fills all places in a single
            // pass. A chain of calls would also replace a %1 or %2 that happened to be part of a
            // column name taken from the file.
            std::unique_ptr<QSqlQuery> query(db->exec(
                QStringLiteral("SELECT t.Id, t.%2 FROM %1 t WHERE t.%2 IS NOT NULL AND NOT EXISTS "
                               "(SELECT 1 FROM %3 r WHERE r.Id = t.%2) ORDER BY t.Id")
                    .arg(quoted(expected.name), field, quoted(target))));
            while (query && query->next()) {
                const int id = query->value(0).toInt();
                // A mark such as "Region:7" means checkTypes has already reported that row. The
                // row is skipped whole here, whichever reference column is being looked at.
                if (reportedTypeRows.contains(QStringLiteral("%1:%2").arg(expected.name).arg(id)))
                    continue;
                const QString value = query->value(1).toString();
                // The wording follows the role of the column. A Region 7 whose Morphology 3 is
                // gone gives "Region 7: its parent Morphology 3 does not exist."
                if (isParentLink(expected.name, name))
                    add(expected.name, id, QStringLiteral("its parent %1 %2 does not exist.").arg(target, value));
                else if (isInputColumn(expected.name, name))
                    add(expected.name, id, QStringLiteral("its input %1 names ManipulationAction %2, which does not exist.")
                                           .arg(name, value));
                else
                    add(expected.name, id, QStringLiteral("the column %1 names %2 %3, which does not exist.")
                                           .arg(name, target, value));
            }
        }
    }
}

// Reports rows whose entry in requiredReferences is NULL, the case checkReferences leaves out. The
// query uses the file's name for the column, while the message uses the schema's name, which is
// the one the program's user can look up.
void DatasetChecker::checkRequiredReferences()
{
    for (const Required& required : requiredReferences) {
        const QString table = QString::fromLatin1(required.table);
        const QString name = QString::fromLatin1(required.column);
        if (!usable(table))
            continue;
        std::unique_ptr<QSqlQuery> query(
            db->exec(QStringLiteral("SELECT Id FROM %1 WHERE %2 IS NULL ORDER BY Id").arg(quoted(table), column(table, name))));
        while (query && query->next())
            add(table, query->value(0).toInt(), QStringLiteral("the column %1 is empty.").arg(name));
    }
}

// Tests the Type of each region and organ against the loaded catalogue. The catalogue is
// process-wide, so the answer is about this file only if it was reloaded from it beforehand, as
// CliDataset::openFile does.
void DatasetChecker::checkTypes()
{
    const TypeCatalogue* catalogue = TypeCatalogue::instance();
    const struct
    {
        const char* table;
        const char* kind;
        int count;
        // The lookup differs per table, so each entry carries its own; the loop below then stays
        // the same for all three. The lambdas hold the catalogue pointer and are used within this
        // function alone.
        std::function<bool(const QVariant&)> inCatalogue;
    } typed[] = {
        {"Region", "region", int(catalogue->regionTypes().size()),
         [catalogue](const QVariant& v) { return catalogue->regionTypeFor(v) != nullptr; }},
        {"SpotOrgan", "spot organ", int(catalogue->spotOrganTypes().size()),
         [catalogue](const QVariant& v) { return catalogue->spotOrganTypeFor(v) != nullptr; }},
        {"LineOrgan", "line organ", int(catalogue->lineOrganTypes().size()),
         [catalogue](const QVariant& v) { return catalogue->lineOrganTypeFor(v) != nullptr; }},
    };
    for (const auto& entry : typed) {
        const QString table = QString::fromLatin1(entry.table);
        if (!usable(table))
            continue;
        std::unique_ptr<QSqlQuery> query(
            db->exec(QStringLiteral("SELECT Id, %2 FROM %1 ORDER BY Id").arg(quoted(table), column(table, QStringLiteral("Type")))));
        while (query && query->next()) {
            const QVariant value = query->value(1);
            if (entry.inCatalogue(value))
                continue;
            const int id = query->value(0).toInt();
            // The text of a null value would be empty and leave a gap in the message, so NULL is
            // spelled out.
            const QString shown = value.isNull() ? QStringLiteral("NULL") : value.toString();
            // With 3 region types, Region 12 of Type 9 gives "Type 9 is not in the catalogue of
            // region types (1 to 3)." An empty catalogue needs its own wording, because the range
            // would read "1 to 0".
            if (entry.count == 0)
                add(table, id, QStringLiteral("Type %1 is not in the catalogue, which has no %2 types.")
                                   .arg(shown, QString::fromLatin1(entry.kind)));
            else
                add(table, id, QStringLiteral("Type %1 is not in the catalogue of %2 types (1 to %3).")
                                   .arg(shown, QString::fromLatin1(entry.kind))
                                   .arg(entry.count));
            // The mark keeps the same row from being listed again by the later checks of numbers
            // and references.
            reportedTypeRows.append(QStringLiteral("%1:%2").arg(table).arg(id));
        }
    }
}

void DatasetChecker::checkNumbers()
{
    // A value the program reads as a number but that does not convert to one
    // (text, a blob, an integer beyond the program's int) is read as 0, and
    // so is an empty (NULL) simulation parameter. Elsewhere NULL is common
    // (an empty reference, a parent not recorded) and means none or 0.
    for (const TableLayout& expected : schema()) {
        if (!usable(expected.name))
            continue;
        // Starts at 1, so the column at position 0 is not tested.
        for (int c = 1; c < expected.columns.size(); ++c) {
            const QString& name = expected.columns.at(c);
            const QString& type = expected.types.at(c);
            // "INT" is looked for anywhere in the type, the way SQLite itself decides that a
            // column is an integer one, so INT, INTEGER and BIGINT all qualify. REAL must match
            // exactly; columns of other types are passed over.
            const bool integer = type.contains(QLatin1String("INT"));
            if (!integer && type != QLatin1String("REAL"))
                continue;
            const QString field = column(expected.name, name);
            // A declared type in SQLite is a preference, not a guarantee, so an INTEGER column can
            // hold text or a blob. typeof() tells how each single value is stored. The conditions
            // collected here are joined with OR, so one match is enough to report the row.
            QStringList bad = {QStringLiteral("typeof(%1) IN ('text', 'blob')").arg(field)};
            if (expected.name == QLatin1String("SimParams"))
                bad.append(QStringLiteral("%1 IS NULL").arg(field));
            // The limits are those of a 32-bit int: 2147483647 passes and 2147483648 is reported.
            // The typeof test confines the comparison to stored integers, since SQLite ranks any
            // text or blob above any number and those already have a condition of their own.
            if (integer)
                bad.append(QStringLiteral("(typeof(%1) = 'integer' AND (%1 > 2147483647 OR %1 < -2147483648))").arg(field));
            std::unique_ptr<QSqlQuery> query(db->exec(
                QStringLiteral("SELECT Id, typeof(%2), %2 FROM %1 WHERE %3 ORDER BY Id")
                    .arg(quoted(expected.name), field, bad.join(QStringLiteral(" OR ")))));
            while (query && query->next()) {
                const int id = query->value(0).toInt();
                // Unlike in checkReferences, the mark hides the Type column alone; bad numbers in
                // the row's other columns are still reported.
                if (name == QLatin1String("Type") && reportedTypeRows.contains(QStringLiteral("%1:%2").arg(expected.name).arg(id)))
                    continue;
                const QString kind = query->value(1).toString();
                // The stored kind picks the phrase, and what is left after null, blob and text is
                // an integer out of range. Text is cut to 40 characters. A Dt of "fast" in row 1
                // gives: SimParams 1: the column Dt holds the text "fast", which the program reads
                // as 0.
                QString what;
                if (kind == QLatin1String("null"))
                    what = QStringLiteral("is empty (NULL)");
                else if (kind == QLatin1String("blob"))
                    what = QStringLiteral("holds a blob");
                else if (kind == QLatin1String("text"))
                    what = QStringLiteral("holds the text \"%1\"").arg(query->value(2).toString().left(40));
                else
                    what = QStringLiteral("holds %1, beyond the program's integers").arg(query->value(2).toString());
                add(expected.name, id, QStringLiteral("the column %1 %2, which the program reads as 0.").arg(name, what));
            }
        }
    }
}

// An action or organ row says what it is by filling exactly one of several reference columns. This
// check reports rows that fill none or more than one.
void DatasetChecker::checkKinds()
{
    const struct
    {
        const char* table;
        const char* what;
        QStringList columns;
    } kinds[] = {
        {"ManipulationAction", "action kind",
         {QStringLiteral("MorphologyAction"), QStringLiteral("RemoveAction"), QStringLiteral("CropAction"),
          QStringLiteral("JoinAction"), QStringLiteral("IrradiationAction")}},
        {"Organ", "organ kind", {QStringLiteral("SpotOrgan"), QStringLiteral("LineOrgan")}},
    };
    for (const auto& entry : kinds) {
        const QString table = QString::fromLatin1(entry.table);
        if (!usable(table))
            continue;
        // In SQLite a comparison yields 0 or 1, so the sum of the IS NOT NULL tests is the number
        // of filled columns. An Organ with both SpotOrgan and LineOrgan set gives 1 + 1 = 2 and is
        // reported as naming 2 organ kinds at once.
        QStringList counted;
        for (const QString& name : entry.columns)
            counted.append(QStringLiteral("(%1 IS NOT NULL)").arg(column(table, name)));
        std::unique_ptr<QSqlQuery> query(db->exec(
            QStringLiteral("SELECT Id, %2 FROM %1 ORDER BY Id").arg(quoted(table), counted.join(QLatin1Char('+')))));
        while (query && query->next()) {
            const int n = query->value(1).toInt();
            if (n == 0)
                add(table, query->value(0).toInt(), QStringLiteral("the row names no %1.").arg(QString::fromLatin1(entry.what)));
            else if (n > 1)
                add(table, query->value(0).toInt(), QStringLiteral("the row names %1 %2s at once.")
                                                        .arg(n)
                                                        .arg(QString::fromLatin1(entry.what)));
        }
    }
}

// Reports links between regions that cannot belong to one morphology: a region joined to itself,
// or two regions of different morphologies.
void DatasetChecker::checkLinks()
{
    if (!usable(QStringLiteral("RegionsLink")) || !usable(QStringLiteral("Region")))
        return;
    const QString link = QStringLiteral("RegionsLink");
    const QString from = column(link, QStringLiteral("FromRegion"));
    const QString to = column(link, QStringLiteral("ToRegion"));
    // The loader drops a link whose two ends are one region.
    std::unique_ptr<QSqlQuery> self(
        db->exec(QStringLiteral("SELECT Id, %1 FROM RegionsLink WHERE %1 = %2 ORDER BY Id").arg(from, to)));
    while (self && self->next())
        add(link, self->value(0).toInt(),
            QStringLiteral("it joins region %1 to itself, so the morphology is loaded without it.")
                .arg(self->value(1).toString()));
    // The inner joins leave out links with an end that does not exist, which checkReferences
    // reports. IS NOT also compares NULL: a region without a morphology against one of morphology
    // 3 is a mismatch, while with <> the row would silently drop out.
    std::unique_ptr<QSqlQuery> query(db->exec(QStringLiteral(
        "SELECT l.Id, a.Morphology, b.Morphology FROM RegionsLink l JOIN Region a ON a.Id = l.%1 "
        "JOIN Region b ON b.Id = l.%2 WHERE a.Morphology IS NOT b.Morphology ORDER BY l.Id").arg(from, to)));
    while (query && query->next())
        add(link, query->value(0).toInt(),
            QStringLiteral("it joins a region of morphology %1 to a region of morphology %2.")
                .arg(query->value(1).toString(), query->value(2).toString()));
}

// Walks the action tree of each manipulation and reports missing roots and inputs, cycles, shared
// actions and excessive depth. All rows are read into hashes first, so the walk itself runs no
// queries.
void DatasetChecker::checkActionTrees()
{
    const QStringList tables = {QStringLiteral("Manipulation"), QStringLiteral("ManipulationAction"),
                                QStringLiteral("RemoveAction"), QStringLiteral("CropAction"),
                                QStringLiteral("JoinAction"), QStringLiteral("IrradiationAction")};
    // One unusable table ends the whole check, because a walk through part of the tables would
    // miss inputs or find faults that are not there.
    for (const QString& table : tables) {
        if (!usable(table))
            return;
    }

    // Base rows: id -> (kind table, kind row id). Kind rows: id -> input ids
    // (0 for an empty input column).
    struct Base
    {
        QString kindTable;
        int kindId = 0;
    };
    QHash<int, Base> bases;
    {
        static const char* kindTables[] = {"MorphologyAction", "RemoveAction", "CropAction", "JoinAction",
                                           "IrradiationAction"};
        QStringList kindColumns;
        for (const char* kind : kindTables)
            kindColumns.append(column(QStringLiteral("ManipulationAction"), QString::fromLatin1(kind)));
        std::unique_ptr<QSqlQuery> query(db->exec(
            QStringLiteral("SELECT Id, %1 FROM ManipulationAction").arg(kindColumns.join(QStringLiteral(", ")))));
        while (query && query->next()) {
            // A row that names no kind keeps an empty kindTable. It has no entry in inputs, so the
            // walk treats it as a leaf; checkKinds reports it.
            Base base;
            // The first filled column decides the kind and ends the loop. value(k + 1) skips the
            // Id, and the limit of 5 must match the length of kindTables, whose order is also the
            // order of the selected columns.
            for (int k = 0; k < 5 && base.kindTable.isEmpty(); ++k) {
                if (!query->value(k + 1).isNull()) {
                    base.kindTable = QString::fromLatin1(kindTables[k]);
                    base.kindId = query->value(k + 1).toInt();
                }
            }
            bases.insert(query->value(0).toInt(), base);
        }
    }
    // MorphologyAction has no entry here because it takes no inputs. That is what ends the walk at
    // the leaves.
    QHash<QString, QHash<int, QList<QVariant>>> inputs; // kind table -> row id -> input columns
    const struct
    {
        const char* table;
        QStringList columns;
    } inner[] = {{"RemoveAction", {QStringLiteral("FromAction")}},
                 {"CropAction", {QStringLiteral("FromAction")}},
                 {"IrradiationAction", {QStringLiteral("FromAction")}},
                 {"JoinAction", {QStringLiteral("FromAction1"), QStringLiteral("FromAction2")}}};
    for (const auto& entry : inner) {
        const QString table = QString::fromLatin1(entry.table);
        QStringList fields;
        for (const QString& name : entry.columns)
            fields.append(column(table, name));
        std::unique_ptr<QSqlQuery> query(
            db->exec(QStringLiteral("SELECT Id, %2 FROM %1").arg(quoted(table), fields.join(QStringLiteral(", ")))));
        QHash<int, QList<QVariant>>& rows = inputs[table];
        while (query && query->next()) {
            QList<QVariant> values;
            // The count comes from the result itself: two columns for the kinds with one input and
            // three for JoinAction, so the list holds one or two values.
            for (int c = 1; c < query->record().count(); ++c)
                values.append(query->value(c));
            rows.insert(query->value(0).toInt(), values);
        }
    }

    std::unique_ptr<QSqlQuery> manipulations(db->exec(
        QStringLiteral("SELECT Id, %1 FROM Manipulation ORDER BY Id").arg(column(QStringLiteral("Manipulation"), QStringLiteral("RootAction")))));
    while (manipulations && manipulations->next()) {
        const int manipulationId = manipulations->value(0).toInt();
        if (manipulations->value(1).isNull()) {
            add(QStringLiteral("Manipulation"), manipulationId, QStringLiteral("it has no root action."));
            continue;
        }
        // Both sets start empty for each manipulation, so an action used by two different
        // manipulations is no finding. visited holds every action met in this tree, path just
        // those between the root and the current action.
        QSet<int> visited;
        QSet<int> path;
        // Depth-first from the root. A dangling id was already reported by the
        // reference check; here only what the loader would refuse is added.
        std::function<void(int, int)> walk = [&](int baseId, int depth) {
            if (!bases.contains(baseId))
                return;
            // This must come before the visited test, because every action on the path is also in
            // visited and a cycle would be reported as a shared input. If 5 takes 8 and 8 takes 5,
            // the second visit to 5 finds it on the path. If 5 joins 6 and 7 and both take 8, the
            // second visit to 8 finds it in visited alone. Returning in both cases keeps the walk
            // finite.
            if (path.contains(baseId)) {
                add(QStringLiteral("ManipulationAction"), baseId,
                    QStringLiteral("its inputs lead back to itself (a cycle in the tree of manipulation %1).")
                        .arg(manipulationId));
                return;
            }
            if (visited.contains(baseId)) {
                add(QStringLiteral("ManipulationAction"), baseId,
                    QStringLiteral("it is the input of more than one action in the tree of manipulation %1.")
                        .arg(manipulationId));
                return;
            }
            // Caps the recursion, which goes one call deeper for each action in a chain. The root
            // has depth 0, so the message appears for an action more than 10000 steps below it.
            if (depth > 10000) {
                add(QStringLiteral("Manipulation"), manipulationId, QStringLiteral("its action tree is too deep to load."));
                return;
            }
            visited.insert(baseId);
            path.insert(baseId);
            // The key is known to exist from the test at the top, so operator[] inserts nothing,
            // and the reference stays valid through the recursion below.
            const Base& base = bases[baseId];
            const auto tableIt = inputs.constFind(base.kindTable);
            if (tableIt != inputs.constEnd()) {
                const auto rowIt = tableIt->constFind(base.kindId);
                // A kind row that is not found ends the walk here without a message, since
                // checkReferences has reported the broken reference.
                if (rowIt != tableIt->constEnd()) {
                    const QList<QVariant>& values = *rowIt;
                    for (int k = 0; k < values.size(); ++k) {
                        if (values.at(k).isNull()) {
                            // Two values mean a JoinAction, whose inputs are numbered from 1:
                            // index 0 is FromAction1 and index 1 is FromAction2. With a single
                            // value the column has no number.
                            const QString column = values.size() > 1 ? QStringLiteral("FromAction%1").arg(k + 1)
                                                                     : QStringLiteral("FromAction");
                            add(base.kindTable, base.kindId,
                                QStringLiteral("its input %1 is missing (in the tree of manipulation %2).")
                                    .arg(column)
                                    .arg(manipulationId));
                        } else {
                            walk(values.at(k).toInt(), depth + 1);
                        }
                    }
                }
            }
            // Taken off on the way back up, so that a sibling branch does not see this action as
            // its ancestor. The early returns above all come before the insertion, so insertions
            // and removals stay paired.
            path.remove(baseId);
        };
        walk(manipulations->value(1).toInt(), 0);
    }
}

// Checks the simulation parameters that search 1 points to. The findings go from grid to time
// step, step counts and morphogens, and a grid that passes is handed on to checkIndividual.
void DatasetChecker::checkSearch()
{
    if (!usable(QStringLiteral("Search")))
        return;
    std::unique_ptr<QSqlQuery> query(db->exec(
        QStringLiteral("SELECT %1 FROM Search WHERE Id = 1").arg(column(QStringLiteral("Search"), QStringLiteral("SimParams")))));
    if (!query || !query->next()) {
        add(QStringLiteral("Search"), QStringLiteral("there is no row with Id 1, the search the program opens."));
        return;
    }
    const QVariant simParamsId = query->value(0);
    // An empty reference is reported by checkRequiredReferences and an unusable table by the
    // schema comparison, so neither needs a message here.
    if (simParamsId.isNull() || !usable(QStringLiteral("SimParams")))
        return;
    const QString table = QStringLiteral("SimParams");
    // The order of these names fixes the indexes used below: Id is value 0, DimX is 1, and so on
    // to NumMorphogens at 8. A new name belongs at the end, or the indexes must be moved along.
    QStringList fields;
    for (const char* name : {"DimX", "DimY", "Dt", "FrozenNumSteps", "PreManNumSteps", "PostManNumSteps",
                             "FinalGrowthNumSteps", "NumMorphogens"})
        fields.append(column(table, QString::fromLatin1(name)));
    std::unique_ptr<QSqlQuery> params(db->exec(QStringLiteral("SELECT Id, %1 FROM SimParams WHERE Id = %2")
                                                   .arg(fields.join(QStringLiteral(", ")))
                                                   .arg(simParamsId.toLongLong())));
    if (!params || !params->next())
        return; // reported as a dangling reference
    // The values as the loader reads them (SimParams by position, toInt).
    SimParams read;
    read.dimX = params->value(1).toInt();
    read.dimY = params->value(2).toInt();
    read.dt = params->value(3).toDouble();
    read.frozenNumSteps = params->value(4).toInt();
    read.preManNumSteps = params->value(5).toInt();
    read.postManNumSteps = params->value(6).toInt();
    read.finalGrowthNumSteps = params->value(7).toInt();
    read.numMorphogens = params->value(8).toInt();
    const int id = params->value(0).toInt();
    // The test uses the converted numbers but the message shows the raw ones: a DimX of "abc"
    // becomes 0 and is reported as "abc", which the user can find in the file. The cell count is
    // taken in 64 bits, since 100000 x 100000 is 10000000000 and would overflow an int.
    if (read.dimX <= 0 || read.dimY <= 0)
        add(table, id, QStringLiteral("the grid DimX x DimY (%1 x %2) has no cells.")
                           .arg(params->value(1).toString(), params->value(2).toString()));
    else if (qint64(read.dimX) * read.dimY > maxUsualGridCells)
        add(table, id, QStringLiteral("the grid DimX x DimY (%1 x %2) has %3 cells, more than the %4 a simulation is meant for.")
                           .arg(read.dimX)
                           .arg(read.dimY)
                           .arg(qint64(read.dimX) * read.dimY)
                           .arg(maxUsualGridCells));
    // Written as a negated comparison so that a NaN, for which every comparison is false, is
    // reported as well. The upper limit in the next branch is tested the same way.
    if (!(read.dt > 0.0))
        add(table, id, QStringLiteral("the time step Dt (%1) is not positive.").arg(params->value(3).toString()));
    else if (!(read.dt <= maxDt))
        add(table, id, QStringLiteral("the time step Dt (%1) is larger than %2, so the steps overflow.")
                           .arg(params->value(3).toString())
                           .arg(maxDt));
    const char* steps[] = {"FrozenNumSteps", "PreManNumSteps", "PostManNumSteps", "FinalGrowthNumSteps"};
    for (int k = 0; k < 4; ++k) {
        // Read again in 64 bits rather than taken from the int fields above, so a count beyond the
        // int range is judged and shown at its real size. Value 4 + k belongs to steps[k].
        const qint64 count = params->value(4 + k).toLongLong();
        if (count < 0)
            add(table, id, QStringLiteral("the step count %1 (%2) is negative.")
                               .arg(QString::fromLatin1(steps[k]), params->value(4 + k).toString()));
        else if (count > suspiciousStepCount)
            add(table, id, QStringLiteral("the step count %1 (%2) is far beyond any settling (more than %3).")
                               .arg(QString::fromLatin1(steps[k]), params->value(4 + k).toString())
                               .arg(suspiciousStepCount));
    }
    if (read.numMorphogens < 0)
        add(table, id, QStringLiteral("NumMorphogens (%1) is negative.").arg(params->value(8).toString()));
    else if (read.numMorphogens == 0)
        add(table, id, QStringLiteral("NumMorphogens is 0, so a result is compared over no field at all."));
    else if (read.numMorphogens > maxUsualMorphogens)
        add(table, id, QStringLiteral("NumMorphogens (%1) is more than the %2 a simulation is meant for.")
                           .arg(read.numMorphogens)
                           .arg(maxUsualMorphogens));
    // What the commands that simulate refuse (the step counts are reported above).
    const QString refusal = gridRefusal(read);
    // gridRefusal is given the values as converted, as the simulation would see them. Its text can
    // come on top of a grid message from above.
    if (!refusal.isEmpty()) {
        add(table, id, refusal);
        return; // the model is not held against a grid that is refused already
    }
    // This is reached only with a grid that is not refused. Each earlier return leaves both
    // members as they were, and checkIndividual copes with that by using a size of at least 1.
    gridX = read.dimX;
    gridY = read.dimY;
}

// Tests the model of individual 1 in stages: reading the text, looking for values that do not
// convert, checking the model's own rules, and building the network. Each stage needs the model
// left by the one before, so a failed reading or a broken rule ends the check.
void DatasetChecker::checkIndividual()
{
    if (!usable(QStringLiteral("Individual")))
        return;
    std::unique_ptr<QSqlQuery> query(db->exec(
        QStringLiteral("SELECT %1 FROM Individual WHERE Id = 1").arg(column(QStringLiteral("Individual"), QStringLiteral("Model")))));
    if (!query || !query->next()) {
        add(QStringLiteral("Individual"), QStringLiteral("there is no row with Id 1, the model the program shows."));
        return;
    }
    Model model;
    QString message;
    const QString text = query->value(0).toString();
    if (!model.fromString(text)) {
        add(QStringLiteral("Individual"), 1, QStringLiteral("the model text ends before its closing parenthesis."));
        return;
    }
    // The reader takes what it cannot convert as 0; the program then
    // simulates another model than the text shows.
    const QString problem = modelTextProblem(text);
    // Reported without returning, because the model was still read, with zeros in place of the bad
    // values, and the later stages can find further problems in it.
    if (!problem.isEmpty())
        add(QStringLiteral("Individual"), 1, problem);
    if (!model.checkInvariants(&message)) {
        add(QStringLiteral("Individual"), 1, message);
        return;
    }
    // The network adds its own demands (initial copies naming an existing
    // field, its size limits on the search's grid).
    SimNetwork network(0.1, std::max(1, gridX), std::max(1, gridY));
    const SimNetwork::CompileResult compiled = network.compile(model);
    if (!compiled.ok)
        add(QStringLiteral("Individual"), 1, compiled.message);
}

void DatasetChecker::checkResultSets()
{
    // The error leaves out an experiment of search 1 without a result set.
    if (!usable(QStringLiteral("SearchExperiment")) || !usable(QStringLiteral("Experiment"))
        || !usable(QStringLiteral("ResultSet")))
        return;
    const QString experiment = column(QStringLiteral("SearchExperiment"), QStringLiteral("Experiment"));
    // The join with Experiment leaves out rows whose experiment does not exist, which
    // checkReferences reports. Rows of other searches are not looked at.
    std::unique_ptr<QSqlQuery> query(db->exec(
        QStringLiteral("SELECT s.Id, s.%1 FROM SearchExperiment s JOIN Experiment e ON e.Id = s.%1 "
                       "WHERE s.Search = 1 AND NOT EXISTS (SELECT 1 FROM ResultSet r WHERE r.Experiment = e.Id) "
                       "ORDER BY s.Id")
            .arg(experiment)));
    while (query && query->next())
        add(QStringLiteral("SearchExperiment"), query->value(0).toInt(),
            QStringLiteral("its experiment %1 has no result set, so the error leaves it out.")
                .arg(query->value(1).toString()));
}

// Checks that the frequencies of the morphologies in each result set add up to 1.
void DatasetChecker::checkFrequencies()
{
    if (!usable(QStringLiteral("ResultSet")) || !usable(QStringLiteral("ResultantMorphology")))
        return;
    // The left join keeps result sets that have no morphology. For those COUNT(m.Id) is 0, and
    // TOTAL gives 0.0 where SUM would give NULL.
    std::unique_ptr<QSqlQuery> query(db->exec(QStringLiteral(
        "SELECT s.Id, COUNT(m.Id), TOTAL(m.%1) FROM ResultSet s "
        "LEFT JOIN ResultantMorphology m ON m.ResultSet = s.Id GROUP BY s.Id ORDER BY s.Id")
            .arg(column(QStringLiteral("ResultantMorphology"), QStringLiteral("Frequency")))));
    while (query && query->next()) {
        const int id = query->value(0).toInt();
        const double sum = query->value(2).toDouble();
        // Tested first, because an empty set also sums to 0 and would otherwise get the less
        // helpful message about the sum. The tolerance of 0.001 allows for rounded entries: three
        // times 0.3333 is 0.9999 and passes, while three times 0.33 is 0.99 and is reported. The
        // negated comparison catches a NaN too.
        if (query->value(1).toInt() == 0)
            add(QStringLiteral("ResultSet"), id,
                QStringLiteral("it has no resultant morphology, so its frequencies do not sum to 1."));
        else if (!(std::abs(sum - 1.0) <= 0.001))
            add(QStringLiteral("ResultSet"), id,
                QStringLiteral("its frequencies sum to %1 instead of 1.").arg(QString::number(sum, 'g', 6)));
    }
}

} // namespace Vermalia
