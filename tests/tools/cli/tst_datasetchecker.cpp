// The dataset check on a sound dataset and on copies damaged one fault at a
// time: each fault gives exactly its own problem lines, and `check` exits 1.

#include "model/SimNetwork.h"
#include "records/TypeCatalogue.h"
#include "tests/tools/cli/CliFixture.h"
#include "tools/cli/Cli.h"
#include "session/CliDataset.h"
#include "session/DatasetChecker.h"

#include <QRegularExpression>
#include <QtTest>

using namespace Vermalia;
using namespace Vermalia::test;

// Runs the dataset checker on a sound dataset and on copies spoiled by SQL statements, and
// compares the problem lines it returns. initTestCase() builds the sound file once. damaged()
// copies it for each row of damaged_data(), applies the row's statements, opens the copy and
// matches the checker's lines one by one against the row's patterns. The last test takes the same
// path through the command line program, adding its exit status, its two output streams and the
// promise that checking leaves the file unchanged.
class TestDatasetChecker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void schemaIsReadFromTheSchemaScript();
    void soundDatasetIsClean();
    void damaged_data();
    void damaged();
    void checkCommandExitsOneAndListsProblems();

private:
    // Absolute path of the sound dataset. The tests that do damage work on a copy, so one test's
    // faults can't reach another; a new test must do the same.
    QString pristine;
};

// Qt Test calls this once before the other slots and skips them all if it fails, so they can rely
// on the file being there.
void TestDatasetChecker::initTestCase()
{
    pristine = QDir::current().absoluteFilePath(QStringLiteral("pristine.dat"));
    QVERIFY(CliFixture::build(pristine));
}

void TestDatasetChecker::schemaIsReadFromTheSchemaScript()
{
    // Each reference is a pair of column and target table. The two names can be equal, as for
    // Morphology, or differ, as for Type, which points to RegionType.
    const QList<DatasetChecker::TableLayout>& tables = DatasetChecker::schema();
    QCOMPARE(tables.first().name, QStringLiteral("RegionType"));
    // Without this flag the test would pass when the schema has no Region table, because the
    // checks in the loop would never run.
    bool foundRegion = false;
    for (const DatasetChecker::TableLayout& table : tables) {
        if (table.name != QLatin1String("Region"))
            continue;
        foundRegion = true;
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(table.columns, (QStringList{QStringLiteral("Id"), QStringLiteral("Morphology"), QStringLiteral("Type")}));
        QVERIFY(table.references.contains(qMakePair(QStringLiteral("Morphology"), QStringLiteral("Morphology"))));
        QVERIFY(table.references.contains(qMakePair(QStringLiteral("Type"), QStringLiteral("RegionType"))));
    }
    QVERIFY(foundRegion);
}

void TestDatasetChecker::soundDatasetIsClean()
{
    CliDataset dataset;
    QString error;
    QVERIFY2(dataset.openFile(pristine, &error), qPrintable(error));
    DatasetChecker checker(dataset.db());
    QCOMPARE(checker.check(), QStringList());
}

// A row expects the complete list of problems, so its statements must not cause side effects that
// the checker would also report. The patterns use \d+ where the number of the row is not fixed by
// the test.
void TestDatasetChecker::damaged_data()
{
    QTest::addColumn<QStringList>("statements");
    // Treatments take product numbers from 4 upwards, drugs before RNAi. With the drug gone,
    // B-catenin moves from 5 to 4.
    QTest::addColumn<QStringList>("expected"); // one pattern per problem line, in order

    // The fixture's treated experiment names the drug "Octanol" and the RNAi
    // "B-catenin": products 4 and 5, as in the bundled datasets.
    QTest::newRow("RNAi moved onto the drug's product when the drug is missing")
        << QStringList{QStringLiteral("DELETE FROM ExperimentDrug")}
        << QStringList{QStringLiteral("^Search 1: RNAi \"B-catenin\" blocks product 4, not product 5 as in the "
                                      "bundled datasets: its experiments name the drugs and RNAi in another order "
                                      "than \"Octanol\", \"B-catenin\", \"APC-1\", or lack one of them\\.$")};
    // The link gets Id 0 to come ahead of the fixture's own link. Octanol keeps product 4, APC-1
    // takes 5 and B-catenin moves on to 6, so two lines are expected.
    QTest::newRow("RNAi named first moves the others")
        << QStringList{QStringLiteral("INSERT INTO RNAi (Id, Name) VALUES (7, 'APC-1')"),
                       QStringLiteral("INSERT INTO ExperimentRNAi (Id, Experiment, RNAi) VALUES (0, 4, 7)")}
        << QStringList{QStringLiteral("^Search 1: RNAi \"APC-1\" blocks product 5, not product 6 "),
                       QStringLiteral("^Search 1: RNAi \"B-catenin\" blocks product 6, not product 5 ")};
    // Search 2 lists experiment 9 before experiment 4, so Notum takes product 5 and B-catenin 6.
    // Octanol stays at 4 although its experiment comes second, because drugs are numbered first.
    // B-catenin gives two lines: one against the bundled order, one against search 1.
    QTest::newRow("validation experiments name the treatments in another order")
        << QStringList{QStringLiteral("INSERT INTO Search (Id, Name, SearchParams, SimParams) SELECT 2, 'Validation', "
                                      "SearchParams, SimParams FROM Search WHERE Id = 1"),
                       QStringLiteral("INSERT INTO RNAi (Id, Name) VALUES (7, 'Notum')"),
                       QStringLiteral("INSERT INTO Experiment (Id, Name, Manipulation) SELECT 9, 'Other', "
                                      "Manipulation FROM Experiment WHERE Id = 4"),
                       QStringLiteral("INSERT INTO ExperimentRNAi (Experiment, RNAi) VALUES (9, 7)"),
                       QStringLiteral("INSERT INTO SearchExperiment (Search, Experiment) VALUES (2, 9), (2, 4)")}
        << QStringList{QStringLiteral("^Search 2: RNAi \"Notum\" of the validation experiments blocks product 5; "
                                      "no experiment of search 1 names it\\.$"),
                       QStringLiteral("^Search 2: RNAi \"B-catenin\" blocks product 6, not product 5 as in the "
                                      "bundled datasets"),
                       QStringLiteral("^Search 2: RNAi \"B-catenin\" blocks product 6 in the validation experiments "
                                      "but product 5 in search 1's: they name the drugs and RNAi in another order\\.$")};
    // A link to the owning row is reported as a parent, in other words than the plain reference of
    // the next row.
    QTest::newRow("dangling parent link")
        << QStringList{QStringLiteral("UPDATE Region SET Morphology = 999 WHERE Id = 4")}
        << QStringList{QStringLiteral("^Region 4: its parent Morphology 999 does not exist\\.$")};
    QTest::newRow("dangling reference")
        << QStringList{QStringLiteral("UPDATE ResultantMorphology SET Morphology = 77 WHERE Id = 1")}
        << QStringList{QStringLiteral("^ResultantMorphology 1: the column Morphology names Morphology 77, which does not exist\\.$")};
    QTest::newRow("empty required reference")
        << QStringList{QStringLiteral("UPDATE Experiment SET Manipulation = NULL WHERE Id = 1")}
        << QStringList{QStringLiteral("^Experiment 1: the column Manipulation is empty\\.$")};
    // The subquery finds the action that stands for the join itself, so the join becomes its own
    // first input. The checker has to notice this instead of following the inputs forever.
    QTest::newRow("action tree cycle")
        << QStringList{QStringLiteral("UPDATE JoinAction SET FromAction1 = "
                                      "(SELECT m.Id FROM ManipulationAction m WHERE m.JoinAction = JoinAction.Id)")}
        << QStringList{QStringLiteral("^ManipulationAction \\d+: its inputs lead back to itself "
                                      "\\(a cycle in the tree of manipulation 3\\)\\.$")};
    // Both inputs of the join now name one action. There is no cycle, but a tree allows an action
    // to be the input of one other action only.
    QTest::newRow("shared subtree")
        << QStringList{QStringLiteral("UPDATE JoinAction SET FromAction2 = FromAction1")}
        << QStringList{QStringLiteral("^ManipulationAction \\d+: it is the input of more than one action "
                                      "in the tree of manipulation 3\\.$")};
    QTest::newRow("missing input")
        << QStringList{QStringLiteral("UPDATE CropAction SET FromAction = NULL")}
        << QStringList{QStringLiteral("^CropAction 1: its input FromAction is missing \\(in the tree of manipulation 2\\)\\.$")};
    // An input that names an unknown action gets its own line, unlike the empty input of the row
    // above.
    QTest::newRow("dangling input")
        << QStringList{QStringLiteral("UPDATE CropAction SET FromAction = 500")}
        << QStringList{QStringLiteral("^CropAction 1: its input FromAction names ManipulationAction 500, which does not exist\\.$")};
    // Clearing the only kind column that was set leaves an action that is neither a crop nor
    // anything else.
    QTest::newRow("action without kind")
        << QStringList{QStringLiteral("UPDATE ManipulationAction SET CropAction = NULL WHERE CropAction IS NOT NULL")}
        << QStringList{QStringLiteral("^ManipulationAction \\d+: the row names no action kind\\.$")};
    QTest::newRow("region type outside the catalogue")
        << QStringList{QStringLiteral("UPDATE Region SET Type = 9 WHERE Id = 2")}
        << QStringList{QStringLiteral("^Region 2: Type 9 is not in the catalogue of region types \\(1 to 3\\)\\.$")};
    // SQLite keeps text that is not a number even in an integer column, so the checker meets the
    // word itself and prints it in place of a number.
    QTest::newRow("region type not a number")
        << QStringList{QStringLiteral("UPDATE Region SET Type = 'Head' WHERE Id = 1")}
        << QStringList{QStringLiteral("^Region 1: Type Head is not in the catalogue of region types \\(1 to 3\\)\\.$")};
    QTest::newRow("spot organ type outside the catalogue")
        << QStringList{QStringLiteral("UPDATE SpotOrgan SET Type = 4")}
        << QStringList{QStringLiteral("^SpotOrgan 1: Type 4 is not in the catalogue of spot organ types \\(1 to 3\\)\\.$")};
    // The valid range comes from the catalogue table in the file. When that table is empty there
    // is no range to print, so the wording changes.
    QTest::newRow("line organ type with an empty catalogue")
        << QStringList{QStringLiteral("DELETE FROM LineOrganType")}
        << QStringList{QStringLiteral("^LineOrgan 1: Type 1 is not in the catalogue, which has no line organ types\\.$")};
    QTest::newRow("organ of both kinds")
        << QStringList{QStringLiteral("UPDATE Organ SET LineOrgan = 1 WHERE SpotOrgan IS NOT NULL")}
        << QStringList{QStringLiteral("^Organ \\d+: the row names 2 organ kinds at once\\.$")};
    // Region 4 belongs to morphology 2, while the link starts from a region of morphology 1. Both
    // regions exist, so a check for dangling references alone would not find this.
    QTest::newRow("link across morphologies")
        << QStringList{QStringLiteral("UPDATE RegionsLink SET ToRegion = 4 WHERE Id = 1")}
        << QStringList{QStringLiteral("^RegionsLink 1: it joins a region of morphology 1 to a region of morphology 2\\.$")};
    QTest::newRow("frequencies not summing to 1")
        << QStringList{QStringLiteral("UPDATE ResultantMorphology SET Frequency = 0.5 WHERE Id = 1")}
        << QStringList{QStringLiteral("^ResultSet 1: its frequencies sum to 0\\.5 instead of 1\\.$")};
    // The sum is off by 0.0008 here and passes, and off by 0.0011 in the next row and fails. The
    // tolerance lies between the two.
    QTest::newRow("frequencies within the tolerance")
        << QStringList{QStringLiteral("UPDATE ResultantMorphology SET Frequency = 0.9992 WHERE Id = 1")}
        << QStringList{};
    QTest::newRow("frequencies just outside the tolerance")
        << QStringList{QStringLiteral("UPDATE ResultantMorphology SET Frequency = 1.0011 WHERE Id = 1")}
        << QStringList{QStringLiteral("^ResultSet 1: its frequencies sum to 1\\.0011 instead of 1\\.$")};
    // An empty result set has its own wording instead of a sum of 0.
    QTest::newRow("result set without morphology")
        << QStringList{QStringLiteral("DELETE FROM ResultantMorphology WHERE ResultSet = 2")}
        << QStringList{QStringLiteral("^ResultSet 2: it has no resultant morphology, so its frequencies do not sum to 1\\.$")};
    // In the model text the products stand before the asterisk, separated by bars, each starting
    // with its number. This one lists 0, 1 and 2 only.
    QTest::newRow("model without product 3")
        << QStringList{QStringLiteral("UPDATE Individual SET Model = '(0 -1 1 1 0|1 -2 1 1 0|2 -3 1 1 0*0 1 0.5 2 1)'")}
        << QStringList{QStringLiteral("^Individual 1: The model has no product 3\\.$")};
    // Product 3 is present this time, so the one fault left is the link after the asterisk, whose
    // first two numbers are its ends, 0 and 9.
    QTest::newRow("model link to a missing product")
        << QStringList{QStringLiteral("UPDATE Individual SET Model = '(0 -1 1 1 0|1 -2 1 1 0|2 -3 1 1 0|3 0 0 1 0*0 9 0.5 2 1)'")}
        << QStringList{QStringLiteral("^Individual 1: The link from 0 to 9 names the product 9, which the model does not have\\.$")};
    QTest::newRow("truncated model text")
        << QStringList{QStringLiteral("UPDATE Individual SET Model = '(0 -1 1 1 0|1 -2'")}
        << QStringList{QStringLiteral("^Individual 1: the model text ends before its closing parenthesis\\.$")};
    QTest::newRow("no individual 1")
        << QStringList{QStringLiteral("UPDATE Individual SET Id = 5")}
        << QStringList{QStringLiteral("^Individual: there is no row with Id 1, the model the program shows\\.$")};
    // The SearchExperiment rows go first, since they would otherwise be left pointing to a search
    // that no longer exists.
    QTest::newRow("no search 1")
        << QStringList{QStringLiteral("DELETE FROM SearchExperiment"), QStringLiteral("DELETE FROM Search")}
        << QStringList{QStringLiteral("^Search: there is no row with Id 1, the search the program opens\\.$")};
    QTest::newRow("negative step count")
        << QStringList{QStringLiteral("UPDATE SimParams SET PreManNumSteps = -3")}
        << QStringList{QStringLiteral("^SimParams 1: the step count PreManNumSteps \\(-3\\) is negative\\.$")};
    // The value still fits a 32-bit int, whose largest value is 2147483647, so it is the limit on
    // steps that catches it and not the check for integers out of range.
    QTest::newRow("step count far beyond settling")
        << QStringList{QStringLiteral("UPDATE SimParams SET PostManNumSteps = 2147483000")}
        << QStringList{QStringLiteral("^SimParams 1: the step count PostManNumSteps \\(2147483000\\) is far beyond any "
                                      "settling \\(more than 10000000\\)\\.$")};
    QTest::newRow("no morphogen")
        << QStringList{QStringLiteral("UPDATE SimParams SET NumMorphogens = 0")}
        << QStringList{QStringLiteral("^SimParams 1: NumMorphogens is 0, so a result is compared over no field at all\\.$")};
    // These columns are read by position, so a new name does no harm and no line is expected. The
    // next row shows the opposite for a parent link, which is needed by name.
    QTest::newRow("column read by position under another name")
        << QStringList{QStringLiteral("ALTER TABLE SearchParams RENAME COLUMN NumGenerations TO Generations"),
                       QStringLiteral("ALTER TABLE SimParams RENAME COLUMN Dx TO CellSize")}
        << QStringList{};
    QTest::newRow("parent link under another name")
        << QStringList{QStringLiteral("ALTER TABLE ResultSet RENAME COLUMN Experiment TO Exp")}
        << QStringList{QStringLiteral("^ResultSet: the column Experiment is missing\\.$")};
    QTest::newRow("region linked to itself")
        << QStringList{QStringLiteral("UPDATE RegionsLink SET ToRegion = FromRegion WHERE Id = 1")}
        << QStringList{QStringLiteral("^RegionsLink 1: it joins region 1 to itself, so the morphology is loaded without it\\.$")};
    // The text is read as 0, which is a valid step count, so no second line about the value
    // follows.
    QTest::newRow("text in an integer column")
        << QStringList{QStringLiteral("UPDATE SimParams SET PreManNumSteps = 'x'")}
        << QStringList{QStringLiteral("^SimParams 1: the column PreManNumSteps holds the text \"x\", which the program reads as 0\\.$")};
    QTest::newRow("empty simulation parameter")
        << QStringList{QStringLiteral("UPDATE SimParams SET FrozenNumSteps = NULL")}
        << QStringList{QStringLiteral("^SimParams 1: the column FrozenNumSteps is empty \\(NULL\\), which the program reads as 0\\.$")};
    // One fault gives two lines: the blob is reported for its type, and since it reads as 0 the
    // frequencies of result set 1 no longer sum to 1.
    QTest::newRow("blob in a real column")
        << QStringList{QStringLiteral("UPDATE ResultantMorphology SET Frequency = X'01' WHERE Id = 1")}
        << QStringList{QStringLiteral("^ResultantMorphology 1: the column Frequency holds a blob, which the program reads as 0\\.$"),
                       QStringLiteral("^ResultSet 1: its frequencies sum to 0 instead of 1\\.$")};
    // 4294967296 is 2 to the power of 32, one more than even an unsigned 32-bit integer holds.
    QTest::newRow("integer beyond int")
        << QStringList{QStringLiteral("UPDATE ResultSet SET Num = 4294967296 WHERE Id = 1")}
        << QStringList{QStringLiteral("^ResultSet 1: the column Num holds 4294967296, beyond the program's integers, which the program reads as 0\\.$")};
    // SQLite turns a literal too large for a double into infinity, which is printed as inf. The
    // next row uses a huge value that is still finite and meets the same limit.
    QTest::newRow("infinite time step")
        << QStringList{QStringLiteral("UPDATE SimParams SET Dt = 9e999")}
        << QStringList{QStringLiteral("^SimParams 1: the time step Dt \\(inf\\) is larger than 100, so the steps overflow\\.$")};
    QTest::newRow("huge time step")
        << QStringList{QStringLiteral("UPDATE SimParams SET Dt = 1e308")}
        << QStringList{QStringLiteral("^SimParams 1: the time step Dt \\(1e\\+308\\) is larger than 100, so the steps overflow\\.$")};
    // The second line multiplies the cells by one more than the number of morphogens: 400000000
    // times 4 gives 1600000000.
    QTest::newRow("huge grid")
        << QStringList{QStringLiteral("UPDATE SimParams SET DimX = 20000, DimY = 20000")}
        << QStringList{QStringLiteral("^SimParams 1: the grid DimX x DimY \\(20000 x 20000\\) has 400000000 cells, more than the 1048576 a simulation is meant for\\.$"),
                       QStringLiteral("^SimParams 1: The grid of 20000 x 20000 cells with 3 morphogens makes 1600000000 values per worm, more than the 33554432 a simulation allows\\.$")};
    // Only the morphogen limit is passed here: 30 x 40 cells times 101 make 121200 values, far
    // below the limit per worm.
    QTest::newRow("many morphogens")
        << QStringList{QStringLiteral("UPDATE SimParams SET NumMorphogens = 100")}
        << QStringList{QStringLiteral("^SimParams 1: NumMorphogens \\(100\\) is more than the 16 a simulation is meant for\\.$")};
    // 1200 cells times 2147483648 make 2576980377600, so both the added one and the product need
    // more than 32 bits.
    QTest::newRow("largest morphogen count")
        << QStringList{QStringLiteral("UPDATE SimParams SET NumMorphogens = 2147483647")}
        << QStringList{QStringLiteral("^SimParams 1: NumMorphogens \\(2147483647\\) is more than the 16 a simulation is meant for\\.$"),
                       QStringLiteral("^SimParams 1: The grid of 30 x 40 cells with 2147483647 morphogens makes 2576980377600 values per worm, more than the 33554432 a simulation allows\\.$")};
    // The morphologies must be deleted before the result sets, because the subquery finds them
    // through the ResultSet rows.
    QTest::newRow("experiment without result set")
        << QStringList{QStringLiteral("DELETE FROM ResultantMorphology WHERE ResultSet IN (SELECT Id FROM ResultSet WHERE Experiment = 2)"),
                       QStringLiteral("DELETE FROM ResultSet WHERE Experiment = 2")}
        << QStringList{QStringLiteral("^SearchExperiment 2: its experiment 2 has no result set, so the error leaves it out\\.$")};
    // One product above the limit. On the fixture's 1200 cells that makes about 12 million values,
    // so the limit per worm adds no second line.
    QTest::newRow("model beyond the product limit")
        << QStringList{QStringLiteral("UPDATE Individual SET Model = '%1'").arg(chainModelText(SimNetwork::maxProducts + 1))}
        << QStringList{QStringLiteral("^Individual 1: The model has 10001 used products, more than the 10000 a simulation allows\\.$")};
    // 9000 products are within the product limit, and on the fixture's grid they would make only
    // 10800000 values. The grid is enlarged to 10000 cells to reach 90000000 and pass the limit
    // per worm.
    QTest::newRow("model beyond the values of a worm")
        << QStringList{QStringLiteral("UPDATE Individual SET Model = '%1'").arg(chainModelText(9000)),
                       QStringLiteral("UPDATE SimParams SET DimX = 100, DimY = 100")}
        << QStringList{QStringLiteral("^Individual 1: The model's 9000 used products on the grid of 100 x 100 cells make 90000000 values per worm, more than the 33554432 a simulation allows\\.$")};
    QTest::newRow("missing table")
        << QStringList{QStringLiteral("DROP TABLE Deme")}
        << QStringList{QStringLiteral("^Deme: the table is missing\\.$")};
    // Positions count from 0: without URL, Year moves from 3 to 2. The missing column and the
    // moved one are reported separately.
    QTest::newRow("missing and moved columns")
        << QStringList{QStringLiteral("ALTER TABLE Publication RENAME TO OldPublication"),
                       QStringLiteral("CREATE TABLE Publication (Id INTEGER PRIMARY KEY, Title TEXT, Year INTEGER)"),
                       QStringLiteral("DROP TABLE OldPublication")}
        << QStringList{QStringLiteral("^Publication: the column URL is missing\\.$"),
                       QStringLiteral("^Publication: the column Year is at position 2 instead of 3\\.$")};
}

void TestDatasetChecker::damaged()
{
    QFETCH(QStringList, statements);
    QFETCH(QStringList, expected);
    const QString path = QStringLiteral("damaged.dat");
    // QFile::copy() does not overwrite, so the copy left by the row before has to go first. The
    // result is ignored because on the first row there may be nothing to remove.
    QFile::remove(path);
    QVERIFY(QFile::copy(pristine, path));
    // The damage is done before the dataset is opened, so the checker sees the file in its final
    // state.
    QVERIFY(CliFixture::damage(path, statements));

    CliDataset dataset;
    QString error;
    QVERIFY2(dataset.openFile(path, &error), qPrintable(error));
    DatasetChecker checker(dataset.db());
    const QStringList problems = checker.check();
    // The sizes must be compared before the loop, which uses one index for both lists. On a
    // mismatch all problem lines are printed, which shows the extra or absent one.
    QVERIFY2(problems.size() == expected.size(), qPrintable(problems.join(QLatin1Char('\n'))));
    for (int k = 0; k < expected.size(); ++k) {
        // Matching by index also fixes the order in which the checker reports its problems.
        QVERIFY2(QRegularExpression(expected.at(k)).match(problems.at(k)).hasMatch(), qPrintable(problems.at(k)));
    }
}

void TestDatasetChecker::checkCommandExitsOneAndListsProblems()
{
    const QString path = QStringLiteral("broken.dat");
    QFile::remove(path);
    QVERIFY(QFile::copy(pristine, path));
    QVERIFY(CliFixture::damage(path, {QStringLiteral("UPDATE Region SET Type = 9 WHERE Id = 2"),
                                      QStringLiteral("UPDATE ResultantMorphology SET Frequency = 0.5 WHERE Id = 1")}));
    // Taken after the damage, so that the comparison below covers the check command alone.
    const QByteArray before = CliFixture::fileHash(path);
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    const int status = Cli(outStream, errStream).run({QStringLiteral("check"), path});
    // A QTextStream buffers its output, so the strings are complete only after the flush.
    outStream.flush();
    errStream.flush();
    QCOMPARE(status, 1);
    // Problems go to the output stream in full and the error stream stays empty: a damaged dataset
    // is a result of the check, told by status 1, not a failure of the command.
    QCOMPARE(out, QStringLiteral("Region 2: Type 9 is not in the catalogue of region types (1 to 3).\n"
                                 "ResultSet 1: its frequencies sum to 0.5 instead of 1.\n"));
    QVERIFY(err.isEmpty());
    QCOMPARE(CliFixture::fileHash(path), before);

    // Evaluating a file with a damaged schema fails with one sentence.
    QVERIFY(CliFixture::damage(path, {QStringLiteral("DROP TABLE Deme")}));
    // Fresh strings and streams keep the text of the first run out of this comparison. The file
    // still has the two earlier faults, but the message names only the missing table.
    QString out2;
    QString err2;
    QTextStream outStream2(&out2);
    QTextStream errStream2(&err2);
    QCOMPARE(Cli(outStream2, errStream2).run({QStringLiteral("evaluate"), path}), 2);
    errStream2.flush();
    QCOMPARE(err2, QStringLiteral("vermalia-cli: The file \"broken.dat\" is not a complete dataset (Deme: the table is "
                                  "missing); \"vermalia-cli check\" lists every problem.\n"));
}

// Runs the private slots in the order of their declaration, after initTestCase().
QTEST_MAIN(TestDatasetChecker)
#include "tst_datasetchecker.moc"
