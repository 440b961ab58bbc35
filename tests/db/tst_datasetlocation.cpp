/*
 * Checks in which order dataset folders are searched and what path comes back, using a temporary
 * directory tree that is rebuilt for each test. The folders are passed in explicitly for the
 * ordering tests, which keeps them independent of the machine. Only locate() works on the real
 * current directory, so its test switches there and back again.
 */
#include "db/DatasetLocation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Vermalia;

// A scratch tree with a working directory, an installed prefix (bin/ and
// share/vermalia/datasets) and one generic data folder.
class tst_DatasetLocation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void foldersInOrder();
    void firstFolderHoldingTheFileWins_data();
    void firstFolderHoldingTheFileWins();
    void locateKeepsTheWorkingDirectoryPathRelative();

private:
    QString work() const { return root->filePath(QStringLiteral("work")); }
    QString bin() const { return root->filePath(QStringLiteral("prefix/bin")); }
    QString data() const { return root->filePath(QStringLiteral("data")); }
    // Maps the short place names used in the data rows to full dataset folders; a name other than
    // "work" or "prefix" yields the data folder.
    QString folderOf(const QString& place) const;
    static void put(const QString& folder, const QString& fileName);

    // Owns the tree on disk. It is null until init() runs, so the path helpers may be used only
    // after that.
    std::unique_ptr<QTemporaryDir> root;
};

QString tst_DatasetLocation::folderOf(const QString& place) const
{
    if (place == QLatin1String("work"))
        return work() + QStringLiteral("/datasets");
    if (place == QLatin1String("prefix"))
        return root->filePath(QStringLiteral("prefix/share/vermalia/datasets"));
    return data() + QStringLiteral("/vermalia/datasets");
}

// Creates the folder if necessary and an empty file in it, since the search is tested by presence
// and not by content. A failed check returns only from this helper.
void tst_DatasetLocation::put(const QString& folder, const QString& fileName)
{
    QVERIFY(QDir().mkpath(folder));
    QFile file(QDir(folder).filePath(fileName));
    QVERIFY(file.open(QIODevice::WriteOnly));
}

void tst_DatasetLocation::init()
{
    // Assigning a new directory deletes the previous tree, so files put there by one row cannot
    // satisfy the next. The datasets folders are not created here; put() adds them on demand.
    root = std::make_unique<QTemporaryDir>();
    QVERIFY(root->isValid());
    QVERIFY(QDir().mkpath(work()));
    QVERIFY(QDir().mkpath(bin()));
}

void tst_DatasetLocation::foldersInOrder()
{
    // The list holds the same data folder twice and an empty entry in between; the result must
    // contain it once, so three entries become one folder.
    const QStringList folders = DatasetLocation::folders(work(), bin(), {data(), QString(), data()});
    QCOMPARE(folders, (QStringList{folderOf(QStringLiteral("work")), folderOf(QStringLiteral("prefix")),
                                   folderOf(QStringLiteral("data"))}));
    // Without an executable's folder the prefix is left out.
    QCOMPARE(DatasetLocation::folders(work(), QString(), {}), QStringList{folderOf(QStringLiteral("work"))});
}

// Each row removes the earliest holder of the one before, so the expected place moves one step
// down the search order.
void tst_DatasetLocation::firstFolderHoldingTheFileWins_data()
{
    QTest::addColumn<QStringList>("holders");
    QTest::addColumn<QString>("expected"); // empty: found nowhere

    QTest::newRow("working directory before the prefix and the data folder")
        << QStringList{QStringLiteral("work"), QStringLiteral("prefix"), QStringLiteral("data")} << "work";
    QTest::newRow("installed prefix when the working directory lacks it")
        << QStringList{QStringLiteral("prefix"), QStringLiteral("data")} << "prefix";
    QTest::newRow("data folder last") << QStringList{QStringLiteral("data")} << "data";
    QTest::newRow("found nowhere") << QStringList{} << "";
}

void tst_DatasetLocation::firstFolderHoldingTheFileWins()
{
    QFETCH(QStringList, holders);
    QFETCH(QString, expected);
    for (const QString& place : holders)
        put(folderOf(place), QStringLiteral("3D.dat"));
    // Another file in an earlier folder does not count.
    put(folderOf(QStringLiteral("work")), QStringLiteral("3A.dat"));

    // Returns the full path of the first match, or an empty string when no folder has the file.
    const QString found = DatasetLocation::find(QStringLiteral("3D.dat"), work(), bin(), {data()});
    QCOMPARE(found, expected.isEmpty() ? QString() : QDir(folderOf(expected)).filePath(QStringLiteral("3D.dat")));
}

void tst_DatasetLocation::locateKeepsTheWorkingDirectoryPathRelative()
{
    const QString previous = QDir::currentPath();
    // The current directory belongs to the whole process, so it is restored before the
    // comparisons: a failing QCOMPARE would return early and leave it inside the temporary tree.
    QVERIFY(QDir::setCurrent(work()));
    put(folderOf(QStringLiteral("work")), QStringLiteral("3A.dat"));
    const QString inWork = DatasetLocation::locate(QStringLiteral("3A.dat"));
    // A name found nowhere still yields the relative path under datasets/, which gives the caller
    // a path to name in a message.
    const QString nowhere = DatasetLocation::locate(QStringLiteral("no-such-model.dat"));
    QVERIFY(QDir::setCurrent(previous));
    QCOMPARE(inWork, QStringLiteral("datasets/3A.dat"));
    QCOMPARE(nowhere, QStringLiteral("datasets/no-such-model.dat"));
}

// Needs no display, as only a QCoreApplication is created.
QTEST_GUILESS_MAIN(tst_DatasetLocation)
#include "tst_datasetlocation.moc"
