// Randomly damaged copies of a search's OUT, resumed: every resume ends with
// status 0, 1 or 2 and one-line messages, never a crash; a resume that
// succeeds leaves a file that passes SQLite's integrity check and whose
// Individual 1 holds the error a fresh evaluation gives (no false success).
// The seed is printed; VERMALIA_TEST_SEED=N replays a run, VERMALIA_MUTATIONS=N
// sets the number of files (default 40).

#include "db/DB.h"
#include "model/Model.h"
#include "records/Individual.h"
#include "records/Search.h"
#include "sim/Evaluator.h"
#include "tests/tools/cli/CliFixture.h"
#include "tests/tools/search/SearchFixture.h"

#include <QFile>
#include <QSqlQuery>
#include <QtTest>

#include <memory>
#include <random>

using namespace Vermalia;
using namespace Vermalia::test;

namespace {

// The tables a resume reads, and values that break them in every way the
// loaders can meet: text, NULL, blobs, ids that name nothing, extreme numbers.
const QStringList searchTables = {QStringLiteral("Individual"), QStringLiteral("GenerationIndividual"),
                                  QStringLiteral("Generation"), QStringLiteral("Deme"), QStringLiteral("Search"),
                                  QStringLiteral("SearchParams"), QStringLiteral("SimParams")};
const QStringList damagingValues = {QStringLiteral("NULL"), QStringLiteral("'x'"), QStringLiteral("X'00ff'"),
                                    QStringLiteral("-1"), QStringLiteral("0"), QStringLiteral("99999"),
                                    QStringLiteral("2147483647"), QStringLiteral("1e308"), QStringLiteral("''"),
                                    QStringLiteral("'(0 -1 nan 0 0|1 -2 0 0 0|2 -3 0 0 0|3 0 0 0 0*)'"),
                                    QStringLiteral("'(0 -1 1 1 0'")};

QStringList columnsOf(DB& db, const QString& table)
{
    QStringList columns;
    std::unique_ptr<QSqlQuery> info(db.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table)));
    while (info && info->next())
        columns.append(info->value(1).toString());
    return columns;
}

} // namespace

class TestMutatedOut : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void damagedOutIsRefusedOrResumedTruly();

private:
    QString in;
    QString reference;
};

void TestMutatedOut::initTestCase()
{
    in = QStringLiteral("in.dat");
    QVERIFY(CliFixture::build(in));
    reference = QStringLiteral("reference.dat");
    QFile::remove(reference);
    QCOMPARE(runSearch(shortSearch(in, reference)).status, 0);
}

void TestMutatedOut::damagedOutIsRefusedOrResumedTruly()
{
    const MutationRun run = mutationRun(40);
    const unsigned seed = run.seed;
    const int files = run.files;
    std::mt19937 random(seed);
    auto pick = [&random](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };

    const QString path = QStringLiteral("mutated-out.dat");
    int resumed = 0;
    for (int file = 0; file < files; ++file) {
        QFile::remove(path);
        QFile::remove(path + QStringLiteral(".lock"));
        QVERIFY(QFile::copy(reference, path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QStringList done;
        if (file % 5 == 4) {
            done = damageBytes(path, 3, pick);
        } else {
            DB db;
            QCOMPARE(db.open(path, true), int(DB::Opened));
            for (int edit = 1 + pick(3); edit > 0; --edit) {
                const QString table = searchTables.at(pick(searchTables.size()));
                const QStringList columns = columnsOf(db, table);
                if (columns.isEmpty())
                    continue;
                const QString statement =
                    pick(6) == 0
                        ? QStringLiteral("DELETE FROM \"%1\" WHERE rowid IN (SELECT rowid FROM \"%1\" LIMIT 1 OFFSET %2)")
                              .arg(table)
                              .arg(pick(8))
                        : QStringLiteral("UPDATE \"%1\" SET \"%2\" = %3 WHERE rowid IN (SELECT rowid FROM \"%1\" LIMIT 1 OFFSET %4)")
                              .arg(table, columns.at(pick(columns.size())), damagingValues.at(pick(damagingValues.size())))
                              .arg(pick(8));
                std::unique_ptr<QSqlQuery> query(db.exec(statement));
                done.append(statement);
            }
        }
        const QString what = QStringLiteral("file %1 of seed %2: %3").arg(file).arg(seed).arg(done.join(QStringLiteral("; ")));

        QStringList arguments = shortSearch(in, path);
        arguments.last() = QStringLiteral("4"); // one generation past what OUT holds
        const SearchOutcome outcome = runSearch(arguments);
        QVERIFY2(outcome.status >= 0 && outcome.status <= 2, qPrintable(what));
        for (const QString& line : outcome.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            QVERIFY2(!line.contains(QLatin1Char('\r')) && !line.trimmed().isEmpty(), qPrintable(what));
        if (outcome.status != 0)
            continue;
        ++resumed;
        // A resume that went through: a sound file whose best is what it claims.
        DB db;
        db.setReadOnly(true);
        QCOMPARE(db.open(path), int(DB::Opened));
        std::unique_ptr<QSqlQuery> check(db.exec(QStringLiteral("PRAGMA integrity_check")));
        QVERIFY2(check && check->next() && check->value(0).toString() == QLatin1String("ok"), qPrintable(what));
        Search search(1, &db, false);
        Individual best(1, &db);
        Evaluator evaluator(&search);
        QVERIFY2(best.model() && !best.model()->products.isEmpty(), qPrintable(what));
        QCOMPARE(best.error(), evaluator.calcError(*best.model(), Evaluator::defaultMaxError));
    }
    qInfo("%d of %d damaged files resumed; the others were refused", resumed, files);
}

QTEST_MAIN(TestMutatedOut)
#include "tst_mutatedout.moc"
