// The seam every file choice goes through: what the helpers ask for and how
// replacement choosers nest.

#include "gui/common/FileChooser.h"

#include "tests/support/FileChoices.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

using namespace Vermalia;

// A replacement chooser is in force from its construction to its destruction, so these tests
// control it through block scope. While one is in place the helpers return its answer and no
// dialog opens.
class TestFileChooser : public QObject
{
    Q_OBJECT

private slots:
    void helpersAskForTheirKind_data();
    void helpersAskForTheirKind();
    void scopesNestAndRestore();
    void answersAreUsedInOrderThenCancel();
    void folderDialogTakesANewName_data();
    void folderDialogTakesANewName();
};

void TestFileChooser::folderDialogTakesANewName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("a new name is made") << QStringLiteral("predictions");
    QTest::newRow("an existing folder is taken") << QStringLiteral("existing");
}

void TestFileChooser::folderDialogTakesANewName()
{
    QFETCH(QString, typed);
    QTemporaryDir root;
    // Made for both rows, so "predictions" is the name that does not exist yet and "existing" the
    // one that does.
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("existing")));
    // Accepted as its button would, without showing the dialog.
    FolderDialog dialog(nullptr, QStringLiteral("Save all predictions"), root.path());
    QCOMPARE(dialog.fileMode(), QFileDialog::Directory);
    // Stands in for typing the name into the dialog.
    dialog.selectFile(typed);
    const QString expected = QDir(root.path()).filePath(typed);
    // value(0) gives an empty string for an empty list, so a missing selection fails the
    // comparison and does not crash.
    QCOMPARE(QDir::cleanPath(dialog.selectedFiles().value(0)), expected);
    // In Directory mode a plain QFileDialog refuses a name that does not exist and stays open. For
    // the new name, FolderDialog must therefore make the folder before the acceptance goes
    // through.
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(QFileInfo(expected).isDir());
}

void TestFileChooser::helpersAskForTheirKind_data()
{
    // The kind travels as an int, which needs no meta type declaration, and is cast back in the
    // test.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("filter");

    QTest::newRow("open file") << int(FileRequest::Kind::Open) << QStringLiteral("Images (*.png)");
    QTest::newRow("save file") << int(FileRequest::Kind::Save) << QStringLiteral("Movies (*.mp4)");
    // chooseFolder() takes no filter, so its request must carry an empty one.
    QTest::newRow("folder has no filter") << int(FileRequest::Kind::Folder) << QString();
}

void TestFileChooser::helpersAskForTheirKind()
{
    QFETCH(int, kind);
    QFETCH(QString, filter);

    QWidget parent;
    test::FileChoices choices({QStringLiteral("/chosen/name")});
    const QString caption = QStringLiteral("Pick one");
    const QString dir = QStringLiteral("/start/here");
    QString answer;
    switch (FileRequest::Kind(kind)) {
    case FileRequest::Kind::Open:
        answer = chooseOpenFile(&parent, caption, dir, filter);
        break;
    case FileRequest::Kind::Save:
        answer = chooseSaveFile(&parent, caption, dir, filter);
        break;
    case FileRequest::Kind::Folder:
        answer = chooseFolder(&parent, caption, dir);
        break;
    }
    QCOMPARE(answer, QStringLiteral("/chosen/name"));
    QCOMPARE(choices.count(), 1);
    // The request is what the helper built from its arguments. Each field is compared, so a
    // swapped caption and folder would show.
    const FileRequest request = choices.last();
    QCOMPARE(int(request.kind), kind);
    QCOMPARE(request.parent, &parent);
    QCOMPARE(request.caption, caption);
    QCOMPARE(request.dir, dir);
    QCOMPARE(request.filter, filter);
}

void TestFileChooser::scopesNestAndRestore()
{
    test::FileChoices outer({QStringLiteral("outer-1"), QStringLiteral("outer-2")});
    {
        test::FileChoices inner({QStringLiteral("inner")});
        // The innermost chooser answers. It uses up none of the outer answers, so "outer-1" is
        // still next once this block ends.
        QCOMPARE(chooseSaveFile(nullptr, QString(), QString(), QString()), QStringLiteral("inner"));
        QCOMPARE(inner.count(), 1);
    }
    QCOMPARE(chooseSaveFile(nullptr, QString(), QString(), QString()), QStringLiteral("outer-1"));
    {
        // A plain chooser function works as well.
        int asked = 0;
        // The lambda refers to asked, which is declared before the scope and so outlives it.
        ScopedFileChooser scope([&asked](const FileRequest& request) {
            ++asked;
            return request.caption + QStringLiteral(".png");
        });
        QCOMPARE(chooseOpenFile(nullptr, QStringLiteral("drawing"), QString(), QString()),
                 QStringLiteral("drawing.png"));
        QCOMPARE(asked, 1);
    }
    QCOMPARE(chooseFolder(nullptr, QString(), QString()), QStringLiteral("outer-2"));
    // Counts the two requests that reached the outer chooser, not those answered by the inner
    // ones.
    QCOMPARE(outer.count(), 2);
}

void TestFileChooser::answersAreUsedInOrderThenCancel()
{
    // An empty answer stands for a cancelled dialog and does not end the list: "third" still
    // follows it. The fourth call finds no answer left, gets an empty string as well, and is still
    // counted.
    test::FileChoices choices({QStringLiteral("first"), QString(), QStringLiteral("third")});
    QStringList answers;
    for (int i = 0; i < 4; ++i)
        answers << chooseOpenFile(nullptr, QString(), QString(), QString());
    QCOMPARE(answers, QStringList({QStringLiteral("first"), QString(), QStringLiteral("third"), QString()}));
    QCOMPARE(choices.count(), 4);
}

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TestFileChooser)
#include "tst_FileChooser.moc"
