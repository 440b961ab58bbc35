// Randomly damaged copies of a small dataset through every command: each
// ends with status 0, 1 or 2, every message is one line, the file is never
// written, a file that check finds unreadable is never scored, and no
// damage gives a perfect score.
// The seed is printed; VERMALIA_TEST_SEED=N replays a run, VERMALIA_MUTATIONS=N
// sets the number of files (default 300).

#include "tests/tools/cli/CliFixture.h"
#include "tools/cli/Cli.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <random>

using namespace Vermalia;
using namespace Vermalia::test;

namespace {

// Values a mutated cell takes. Step counts stay small so that a model that
// never settles still ends soon; the grid may be refused but is never large
// enough to take long.
QStringList valuesFor(const QString& table, const QString& column, const QString& type)
{
    // The values are SQL literals that go into the UPDATE as they stand, so text carries its own
    // single quotes. A blob and a word are possible in a number column because SQLite column types
    // are affinities and not strict checks.
    if (table == QLatin1String("SimParams") && column.endsWith(QLatin1String("NumSteps")))
        return {QStringLiteral("-1"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("300"),
                QStringLiteral("'x'"), QStringLiteral("NULL"), QStringLiteral("X'00'")};
    // 7 gives a small grid that can be worked with; 2147483647 is the largest 32-bit int, so even
    // a product with 2 no longer fits one.
    if (table == QLatin1String("SimParams") && column.startsWith(QLatin1String("Dim")))
        return {QStringLiteral("-1"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("7"),
                QStringLiteral("2147483647"), QStringLiteral("'x'"), QStringLiteral("NULL")};
    // Broken, empty and non-text models stand beside whole ones. A model text is put between
    // single quotes here, which works as long as the text holds no single quote itself.
    if (table == QLatin1String("Individual") && column == QLatin1String("Model"))
        return {QStringLiteral("''"), QStringLiteral("'(0 -1 1 1 0'"), QStringLiteral("'(,' || char(10) || '--1)'"),
                QStringLiteral("'%1'").arg(stillModelText()), QStringLiteral("'(0 -9 1 1 0|1 0 0 0 0|2 0 0 0 0|3 0 0 0 0*)'"),
                QStringLiteral("'%1'").arg(chainModelText(10001)), QStringLiteral("NULL"), QStringLiteral("X'28002a29'")};
    // Tried in columns of all remaining types. The text with char(10) holds a line break, which
    // tests the rule that a message quoting stored text stays on one line.
    QStringList common = {QStringLiteral("NULL"), QStringLiteral("'x'"), QStringLiteral("X'00ff'"),
                          QStringLiteral("'a' || char(10) || 'b'")};
    // Matches INT as well as INTEGER; the caller passes the type in upper case. 4294967296 is
    // 2^32, which would turn into 0 if it were cut to 32 bits, and 2147483647 is the last value
    // that fits an int.
    if (type.contains(QLatin1String("INT")))
        return common + QStringList{QStringLiteral("-1"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                    QStringLiteral("3"), QStringLiteral("99"), QStringLiteral("2147483647"),
                                    QStringLiteral("4294967296")};
    // 1e308 is finite, but doubling it passes the largest double of about 1.8e308. SQLite reads
    // 9e999 and -9e999 as plus and minus infinity.
    if (type == QLatin1String("REAL"))
        return common + QStringList{QStringLiteral("0"), QStringLiteral("-0.5"), QStringLiteral("1e308"),
                                    QStringLiteral("9e999"), QStringLiteral("-9e999"), QStringLiteral("0.5")};
    return common + QStringList{QStringLiteral("''"), QStringLiteral("'Head'")};
}

} // namespace

// Builds one undamaged dataset and the list of its tables, then makes and tests the damaged copies
// in a single loop. All random choices come from one generator, so a copy depends on the seed and
// on the copies before it: file 40 is reached by making files 0 to 39 first.
class TestMutatedDatasets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void mutatedFilesAreHandled();

private:
    // Path of the undamaged dataset. Each round copies it afresh, and the compare command reads it
    // as its second file, so it must stay unchanged for the whole run.
    QString pristine;
    QStringList tables;
};

void TestMutatedDatasets::initTestCase()
{
    pristine = QDir::current().absoluteFilePath(QStringLiteral("mutation-source.dat"));
    QVERIFY(CliFixture::build(pristine));
    DB db;
    QCOMPARE(db.open(pristine), int(DB::Opened));
    // The order matters: pick chooses a table by its position, so a seed would not replay the same
    // edits if the names came in another order.
    std::unique_ptr<QSqlQuery> query(db.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")));
    while (query && query->next())
        tables.append(query->value(0).toString());
    // An empty list would make pick(0) ask for numbers from 0 to -1, a range the distribution does
    // not allow.
    QVERIFY(tables.size() > 10);
}

void TestMutatedDatasets::mutatedFilesAreHandled()
{
    const MutationRun run = mutationRun(300);
    const unsigned seed = run.seed;
    const int files = run.files;
    std::mt19937 random(seed);
    // Gives a number from 0 to n - 1, so n must be at least 1. The standard fixes the numbers of
    // mt19937 but not how the distribution maps them, so a seed is sure to replay only with the
    // same standard library.
    auto pick = [&random](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };

    const QString path = QStringLiteral("mutated.dat");
    for (int file = 0; file < files; ++file) {
        // QFile::copy does not overwrite, so the last round's copy has to go first.
        QFile::remove(path);
        QVERIFY(QFile::copy(pristine, path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QStringList done;
        // Files 5, 11, 17 and so on get byte damage, 50 of the default 300; the others are edited
        // through SQL.
        if (file % 6 == 5) {
            // Byte-level damage: a few runs of random bytes anywhere past the header.
            done = damageBytes(path, 4, pick);
        } else {
            DB db;
            QCOMPARE(db.open(path, true), int(DB::Opened));
            // One to five edits, each on a table picked anew, so the same table may be hit twice.
            for (int edit = 1 + pick(5); edit > 0; --edit) {
                const QString table = tables.at(pick(tables.size()));
                // Read again for every edit, since an earlier one may have renamed a column. In
                // the result, field 1 is the column's name and field 2 its declared type.
                std::unique_ptr<QSqlQuery> info(db.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table)));
                QStringList columns;
                QStringList types;
                while (info && info->next()) {
                    columns.append(info->value(1).toString());
                    types.append(info->value(2).toString().toUpper());
                }
                if (columns.isEmpty())
                    continue;
                // 0 deletes a row, 1 renames a column, and the other 18 of 20 values change a
                // cell, so nine edits in ten are changes of a value.
                const int kind = pick(20);
                QString statement;
                if (kind == 0) {
                    // Picks one of the first three rows. With an offset past the last row the
                    // subquery is empty and nothing is deleted.
                    statement = QStringLiteral("DELETE FROM \"%1\" WHERE rowid IN (SELECT rowid FROM \"%1\" LIMIT 1 OFFSET %2)")
                                    .arg(table)
                                    .arg(pick(3));
                } else if (kind == 1) {
                    statement = QStringLiteral("ALTER TABLE \"%1\" RENAME COLUMN \"%2\" TO \"Other%3\"")
                                    .arg(table, columns.at(pick(columns.size())))
                                    .arg(pick(1000));
                } else {
                    const int c = pick(columns.size());
                    const QStringList values = valuesFor(table, columns.at(c), types.at(c));
                    statement = QStringLiteral("UPDATE \"%1\" SET \"%2\" = %3 WHERE rowid IN (SELECT rowid FROM \"%1\" LIMIT 1 OFFSET %4)")
                                    .arg(table, columns.at(c), values.at(pick(values.size())))
                                    .arg(pick(4));
                }
                // The result is not checked: a statement that SQLite refuses, for example because
                // of a constraint, just leaves the file with one edit fewer. It is listed in done
                // all the same.
                std::unique_ptr<QSqlQuery> query(db.exec(statement));
                done.append(statement.left(200));
            }
        }
        // The edits are filled in last, because a further arg() would replace any place marker
        // standing in their text.
        const QString what = QStringLiteral("file %1 of seed %2: %3").arg(file).arg(seed).arg(done.join(QStringLiteral("; ")));
        // Taken after the damage and before the first command, so the comparison at the end of the
        // round covers all the commands together.
        const QByteArray before = CliFixture::fileHash(path);

        const CliOutcome checked = runCli({QStringLiteral("check"), path});
        QVERIFY2(checked.status >= 0 && checked.status <= 2, qPrintable(what));
        // How check reports a file that SQLite itself cannot read; evaluate must then fail too.
        const bool unreadable = checked.out.startsWith(QLatin1String("SQLite: "));
        // evaluate and info on every file, each other command on a share of them.
        QList<QStringList> commands = {{QStringLiteral("evaluate"), path, QStringLiteral("--threads=2")},
                                       {QStringLiteral("info"), path}};
        const QList<QStringList> shared = {
            {QStringLiteral("run"), path, QStringLiteral("--out=mutated-run")},
            {QStringLiteral("report"), path, QStringLiteral("--out=mutated-report"), QStringLiteral("--threads=2")},
            {QStringLiteral("sensitivity"), path, QStringLiteral("--rel=0.1"), QStringLiteral("--threads=2"), QStringLiteral("--fast")},
            {QStringLiteral("compare"), path, pristine, QStringLiteral("--threads=2")},
            {QStringLiteral("graph"), path},
            {QStringLiteral("formula"), path},
            {QStringLiteral("evaluate"), path, QStringLiteral("--json"), QStringLiteral("--fast")}};
        // One of seven commands in turn. As 7 and the 6 of the damage kinds have no common factor,
        // 42 files in a row bring each command together with each kind.
        commands.append(shared.at(file % shared.size()));
        QList<CliOutcome> outcomes{checked};
        for (const QStringList& arguments : qAsConst(commands)) {
            const QString command = arguments.join(QLatin1Char(' '));
            const CliOutcome outcome = runCli(arguments);
            QVERIFY2(outcome.status == 0 || outcome.status == 2, qPrintable(command + QLatin1String(", ") + what));
            if (arguments.first() == QLatin1String("evaluate") && unreadable)
                QVERIFY2(outcome.status == 2, qPrintable(QLatin1String("scored an unreadable file, ") + what));
            // A success is never a perfect score of nothing: the fixture's
            // worms differ from every expected result, so no reading of a
            // damaged copy can give an error of exactly 0.
            if (arguments.size() == 3 && arguments.first() == QLatin1String("evaluate") && outcome.status == 0)
                QVERIFY2(!outcome.out.startsWith(QLatin1String("error: 0\n")),
                         qPrintable(QLatin1String("a perfect score, ") + what));
            outcomes.append(outcome);
        }
        for (const CliOutcome& outcome : outcomes) {
            // Every message is one line of its own; a failure is the last.
            const QStringList lines = outcome.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            // The split above drops empty parts and would hide a last line without its line break,
            // so the end of the text is checked by itself.
            QVERIFY2(outcome.err.isEmpty() || outcome.err.endsWith(QLatin1Char('\n')), qPrintable(what));
            int failures = 0;
            for (const QString& line : lines) {
                // A line break that slipped into a message would start a line without this prefix
                // and be caught here.
                QVERIFY2(line.startsWith(QLatin1String("vermalia-cli: ")), qPrintable(line + QLatin1String(" | ") + what));
                if (!line.startsWith(QLatin1String("vermalia-cli: warning: ")))
                    ++failures;
            }
            // Status 2 goes with exactly one failure line. Status 1, which only check may return,
            // goes with none, because its findings are on the normal output.
            QCOMPARE(failures, outcome.status == 2 ? 1 : 0);
            if (outcome.status == 2)
                QVERIFY2(!lines.last().startsWith(QLatin1String("vermalia-cli: warning: ")), qPrintable(what));
        }
        for (const QString& line : checked.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            QVERIFY2(!line.contains(QLatin1Char('\r')) && !line.contains(QChar(0)), qPrintable(what));
        // Compares content and not times, so a command that wrote and restored the same bytes
        // would pass.
        QVERIFY2(CliFixture::fileHash(path) == before, qPrintable(QLatin1String("written: ") + what));
    }
}

QTEST_MAIN(TestMutatedDatasets)
#include "tst_mutateddatasets.moc"
