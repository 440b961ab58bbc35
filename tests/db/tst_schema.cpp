#include "db/DB.h"
#include "db/Schema.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

using namespace Vermalia;

namespace {

// table_info gives one row per column in table order, with the name in field 1. An unknown table
// gives no rows and so an empty list, which failedScriptCreatesNothing uses to show that a table
// is absent. The name goes into the statement unquoted, so it must be a plain identifier.
QStringList columnsOf(DB& db, const QString& table)
{
    std::unique_ptr<QSqlQuery> query(db.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)));
    QStringList names;
    while (query->next())
        names.append(query->value(1).toString());
    return names;
}

} // namespace

class TestSchema : public QObject
{
    Q_OBJECT

private slots:
    void columnPositions_data();
    void columnPositions();
    void everyTableStartsWithIntegerKey();
    void foreignKeysHoldParentsAndReferences();
    void failedScriptCreatesNothing();
};

// One row per table with its columns in exact order; two swapped columns fail. A new table needs a
// row here and a higher count in everyTableStartsWithIntegerKey.
void TestSchema::columnPositions_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    // The table name doubles as the row's tag, so a failure names its table.
    auto row = [](const char* table, const QStringList& columns) {
        QTest::newRow(table) << QString::fromLatin1(table) << columns;
    };
    row("Morphology", {"Id", "Name"});
    row("Region", {"Id", "Morphology", "Type"});
    row("RegionParam", {"Id", "Region", "ParamInd", "Value"});
    row("RegionsLink", {"Id", "FromRegion", "ToRegion", "Dist", "Ratio", "Ang"});
    row("MorphologyImage", {"Id", "Morphology", "Data"});
    row("Manipulation", {"Id", "Name", "RootAction"});
    row("ManipulationAction",
        {"Id", "MorphologyAction", "RemoveAction", "CropAction", "JoinAction", "IrradiationAction"});
    row("MorphologyAction", {"Id", "Morphology"});
    row("RemoveAction", {"Id", "FromAction"});
    row("CropAction", {"Id", "FromAction"});
    row("IrradiationAction", {"Id", "FromAction"});
    row("JoinAction", {"Id", "FromAction1", "FromAction2", "VectX", "VectY", "Rot"});
    row("RemoveActionAreaPoint", {"Id", "RemoveAction", "PointInd", "PointX", "PointY"});
    row("CropActionAreaPoint", {"Id", "CropAction", "PointInd", "PointX", "PointY"});
    row("IrradiationActionAreaPoint", {"Id", "IrradiationAction", "PointInd", "PointX", "PointY"});
    row("Experiment", {"Id", "Name", "Manipulation", "Publication", "Species"});
    row("ExperimentDrug", {"Id", "Experiment", "Drug", "StartTime", "EndTime"});
    row("ExperimentRNAi", {"Id", "Experiment", "RNAi"});
    row("ResultSet", {"Id", "Experiment", "Num", "RegenPeriod"});
    row("ResultantMorphology", {"Id", "ResultSet", "Morphology", "Frequency"});
    row("Drug", {"Id", "Name"});
    row("RNAi", {"Id", "Name"});
    row("Species", {"Id", "Name"});
    row("Publication", {"Id", "Title", "URL", "Year"});
    row("SimParams", {"Id", "Name", "DimX", "DimY", "Dt", "Dx", "FrozenNumSteps", "PreManNumSteps",
                      "PostManNumSteps", "FinalGrowthNumSteps", "NumSims", "NumMorphogens"});
    row("SearchParams",
        {"Id", "Name", "NumDemes", "DemesSize", "NumGenerations", "MigrationPeriod", "SaveIndividuals"});
    row("Search", {"Id", "Name", "SearchParams", "SimParams", "RandSeed", "StartDatetime", "EndDatetime"});
    row("SearchExperiment", {"Id", "Search", "Experiment"});
    row("Deme", {"Id", "Search"});
    row("Generation", {"Id", "Deme", "Ind", "Time", "MinError", "MeanError", "MaxError", "MinComp",
                       "MeanComp", "MaxComp", "BestComp"});
    row("GenerationIndividual", {"Id", "Generation", "Individual", "Rank", "CrowdDist"});
    row("Individual", {"Id", "Model", "Complexity", "Error", "SimTime", "Parent1", "Parent2"});
    row("Organ", {"Id", "Region", "VecX", "VecY", "SpotOrgan", "LineOrgan"});
    row("SpotOrgan", {"Id", "Type", "Rot"});
    row("LineOrgan", {"Id", "Type", "VecEnd1X", "VecEnd1Y", "VecEnd2X", "VecEnd2Y"});
    row("RegionType", {"Id", "Name"});
    row("SpotOrganType", {"Id", "Name"});
    row("LineOrganType", {"Id", "Name"});
}

void TestSchema::columnPositions()
{
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    // Runs again for each data row, so every table is read from a newly created dataset.
    QVERIFY(test::createScratchDataset(QStringLiteral("schema.dat")));
    DB db;
    QCOMPARE(db.open(QStringLiteral("schema.dat"), false), 0);
    QCOMPARE(columnsOf(db, table), columns);
}

void TestSchema::everyTableStartsWithIntegerKey()
{
    QVERIFY(test::createScratchDataset(QStringLiteral("schema.dat")));
    DB db;
    QCOMPARE(db.open(QStringLiteral("schema.dat"), false), 0);
    // SQLite's internal tables would be listed here too: an AUTOINCREMENT column brings in
    // sqlite_sequence, whose first column is not Id, and the test would fail.
    std::unique_ptr<QSqlQuery> tables(db.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")));
    int count = 0;
    while (tables->next()) {
        const QString table = tables->value(0).toString();
        std::unique_ptr<QSqlQuery> info(db.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)));
        // Only the first row is fetched, which describes the table's first column.
        QVERIFY(info->next());
        QCOMPARE(info->value(1).toString(), QStringLiteral("Id"));
        QCOMPARE(info->value(2).toString(), QStringLiteral("INTEGER"));
        // Field 5 is the column's place in the primary key, counted from 1, and 0 for a column
        // outside it. Together with the type INTEGER this makes Id an alias of SQLite's rowid.
        QCOMPARE(info->value(5).toInt(), 1);
        ++count;
    }
    // Keeps the loop from passing on too few tables. The number equals the rows in
    // columnPositions_data, so a table added to the schema alone is noticed here.
    QCOMPARE(count, 38);
}

// insert gives 0 for a refused row and a positive id for a stored one, so each rule is tested by
// the sign of the result.
void TestSchema::foreignKeysHoldParentsAndReferences()
{
    QVERIFY(test::createScratchDataset(QStringLiteral("schema.dat"), true));
    DB db;
    QCOMPARE(db.open(QStringLiteral("schema.dat"), false), 0);
    // No dangling ids anywhere in a fresh file with types.
    std::unique_ptr<QSqlQuery> check(db.exec(QStringLiteral("PRAGMA foreign_key_check")));
    // foreign_key_check returns one row per violation, so no row means that every reference
    // resolves.
    QVERIFY(!check->next());
    // A parent column and a reference column each refuse a missing row.
    QCOMPARE(db.insert(QStringLiteral("RegionParam"), {{QStringLiteral("Region"), 5}}), 0);
    QCOMPARE(db.insert(QStringLiteral("ExperimentDrug"), {{QStringLiteral("Drug"), 5}}), 0);
    QCOMPARE(db.insert(QStringLiteral("Region"), {{QStringLiteral("Type"), 9}}), 0);
    // Type 9 is refused and type 3 accepted in the same column, which shows that the missing row
    // causes the refusal and not the columns left out. Type 3 exists because the dataset was
    // created with its types.
    QVERIFY(db.insert(QStringLiteral("Region"), {{QStringLiteral("Type"), 3}}) > 0);
    // NULL references are allowed (the unused kind columns of an action).
    QVERIFY(db.insert(QStringLiteral("ManipulationAction"), ColumnValues()) > 0);
    // Individuals may name parents that were never stored.
    QVERIFY(db.insert(QStringLiteral("Individual"), {{QStringLiteral("Parent1"), 77}}) > 0);
}

void TestSchema::failedScriptCreatesNothing()
{
    {
        // SQLite accepts a file of zero length as an empty database. Truncate drops what an
        // earlier run left, and the block closes the file before the database opens it.
        QFile file(QStringLiteral("partial.dat"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    DB db;
    QCOMPARE(db.open(QStringLiteral("partial.dat"), false), 0);
    // A table late in the script exists already: its CREATE fails and every
    // table created before it is rolled back.
    db.exec(QStringLiteral("CREATE TABLE Search (Id INTEGER PRIMARY KEY)"));
    QVERIFY(!createDatasetSchema(&db));
    // Depth 0 shows that the failed script ended its transaction; one left open would swallow
    // later writes.
    QCOMPARE(db.transactionDepth(), 0);
    QCOMPARE(columnsOf(db, QStringLiteral("Morphology")), QStringList());
    // The table that was there before the script keeps its single column, so the rollback removed
    // only what the script had added.
    QCOMPARE(columnsOf(db, QStringLiteral("Search")), QStringList{"Id"});
    // A null database must be reported as a failure, not dereferenced.
    QVERIFY(!createDatasetSchema(nullptr));
}

// Provides a QCoreApplication, which Qt's SQL drivers need, without a graphical platform.
QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
