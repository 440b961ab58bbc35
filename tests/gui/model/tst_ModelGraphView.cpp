/*
 * Checks that a ModelGraphView turns a model into dot text, has Graphviz's dot lay that text out
 * as SVG and shows the result in its scene. Each test parses the same model text, builds a view or
 * a form around the model and compares the view's text, picture and scene with what modelDotText
 * and the SVG lead it to expect. Some tests put a shell script named dot on PATH, which must
 * happen before the view is built because the constructor already runs dot. The tests share one
 * temporary folder, emptied before each of them, so that scratch directories left behind show up.
 */
#include "gui/model/ModelForm.h"
#include "gui/model/ModelGraphView.h"
#include "model/Model.h"
#include "model/ModelDot.h"

#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsSvgItem>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QtTest>

using namespace Vermalia;

namespace {

// Products stand before the '*' and links after it, both separated by '|'. Product 5 is only the
// target of the link from 0 and acts on nothing, which makes it the one product that hiding unused
// products removes: six products become five.
const char* modelText = "(0 -1 0.5 0.2 0|1 -2 0.3 0.1 0|2 -3 0.7 0.4 0|3 0 0.25 0.15 0.1|4 0.5 0.6 0.3 0|"
                        "5 0 0.2 0.1 0.3*4 0 0.5 2 0|0 5 0.5 1 1|1 2 0.5 -2 1)";

// A file that cannot be opened reads as empty, so a log that no script has written yet counts as
// zero runs.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& content, bool executable = false)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(content);
    file.close();
    // The owner's execute bit lets a script written here be found and started as dot. The file is
    // closed first, since Linux refuses to execute a file that is still open for writing.
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return true;
}

// Replaces PATH (and so the `dot` the view finds) for one test.
class PathOverride
{
public:
    // The old value is saved in the initializer list, before the body overwrites the variable.
    explicit PathOverride(const QString& path)
        : saved(qgetenv("PATH"))
    {
        qputenv("PATH", path.toLocal8Bit());
    }
    // Restoring in the destructor also covers a failed QVERIFY or QCOMPARE, which returns from the
    // test function early.
    ~PathOverride() { qputenv("PATH", saved); }

private:
    QByteArray saved;
};

} // namespace

// QtTest calls initTestCase once, then init before every test function and every data row. A slot
// ending in _data only supplies the rows for the test of the same name.
class TestModelGraphView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void picture();
    void scratchFilesStayPrivate();
    void dotArgumentsAndDirectory();
    void noPictureWithoutWorkingDot_data();
    void noPictureWithoutWorkingDot();
    void typingLaysOutOnlyTheLatestText();

private:
    QString tmp;
};

void TestModelGraphView::initTestCase()
{
    // Scratch directories of the view go below the test's own folder.
    tmp = QDir::current().absoluteFilePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(tmp));
    // On Unix, Qt takes its temporary folder from TMPDIR, so this has to be set before the first
    // view creates a scratch directory.
    qputenv("TMPDIR", tmp.toLocal8Bit());
}

void TestModelGraphView::init()
{
    // Removing the folder and making it again means that whatever a test later finds in it was
    // left by that test.
    QDir(tmp).removeRecursively();
    QVERIFY(QDir().mkpath(tmp));
}

void TestModelGraphView::picture()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dot")).isEmpty())
        QSKIP("Graphviz dot is not installed");
    Model model;
    QVERIFY(model.fromString(QString::fromLatin1(modelText)));

    ModelGraphView view(&model, {QStringLiteral("Octanol")}, {}, false);
    QCOMPARE(view.dotText, modelDotText(model, {QStringLiteral("Octanol")}, {}, false));
    QVERIFY(view.svgItem);
    QCOMPARE(view.svgItem->scene(), view.scene());
    // The rectangle is kept by value because updateModel replaces the item it came from, and the
    // size is still needed for the comparison below.
    const QRectF all = view.svgItem->boundingRect();
    QVERIFY(all.width() > 50 && all.height() > 50);

    // Hiding unused products (5) lays out a smaller graph from the hidden text.
    view.updateModel(true);
    QCOMPARE(view.dotText, modelDotText(model, {QStringLiteral("Octanol")}, {}, true));
    QVERIFY(view.svgItem);
    // The old picture is gone: the new one and its tooltip items (one per
    // shown product) are all that the scene holds.
    QCOMPARE(view.scene()->items().size(), 1 + 5);
    // The tooltip items are children of the picture, so deleting the picture deletes them too. The
    // scene's item list includes children, hence 1 + 5 above.
    QCOMPARE(view.svgItem->childItems().size(), 5);
    QVERIFY(view.svgItem->boundingRect().height() * view.svgItem->boundingRect().width()
            < all.height() * all.width());

    // Between rebuilds the picture does not follow the model.
    const QString shown = view.dotText;
    // Only updateModel rebuilds the text; changing the model alone must leave the shown text as it
    // was.
    model.removeProduct(4);
    QCOMPARE(view.dotText, shown);
}

void TestModelGraphView::scratchFilesStayPrivate()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dot")).isEmpty())
        QSKIP("Graphviz dot is not installed");
    // Files of those names in the working directory are neither used nor touched.
    QVERIFY(writeFile(QStringLiteral("graph.gv"), "digraph planted {}"));
    QVERIFY(writeFile(QStringLiteral("graph.svg"), "planted"));

    Model model;
    QVERIFY(model.fromString(QString::fromLatin1(modelText)));
    {
        // The two views differ only in the flag that hides unused products, so their drawings
        // differ in size. Equal sizes would mean that one view had picked up the other's output.
        ModelGraphView first(&model, {}, {}, false);
        ModelGraphView second(&model, {}, {}, true);
        QVERIFY(first.svgItem);
        QVERIFY(second.svgItem);
        QVERIFY(first.svgItem->boundingRect() != second.svgItem->boundingRect());
    }
    QCOMPARE(readAll(QStringLiteral("graph.gv")), QByteArray("digraph planted {}"));
    QCOMPARE(readAll(QStringLiteral("graph.svg")), QByteArray("planted"));
    // Every scratch directory is removed after its picture is read.
    QCOMPARE(QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestModelGraphView::dotArgumentsAndDirectory()
{
    // A stand-in `dot` records how it was called and writes a small SVG.
    const QString bin = QDir::current().absoluteFilePath(QStringLiteral("fakebin"));
    QVERIFY(QDir().mkpath(bin));
    const QString log = QDir::current().absoluteFilePath(QStringLiteral("dot.log"));
    const QString input = QDir::current().absoluteFilePath(QStringLiteral("dot.input"));
    // The script puts the real PATH back for itself, because the test's PATH holds only the
    // script's folder and cp would not be found there. The three values go through a single arg
    // call, so a percent sign inside a path is not taken for another placeholder.
    QVERIFY(writeFile(bin + QStringLiteral("/dot"),
                      QStringLiteral("#!/bin/sh\n"
                                     "PATH='%3'; export PATH\n"
                                     "printf '%s\\n' \"$@\" > '%1'\n"
                                     "pwd >> '%1'\n"
                                     "cp graph.gv '%2'\n"
                                     "printf '<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\">"
                                     "<rect width=\"40\" height=\"30\"/></svg>' > graph.svg\n")
                          .arg(log, input, QString::fromLocal8Bit(qgetenv("PATH")))
                          .toLocal8Bit(),
                      true));
    // This comes after the script is written, since the script must contain the PATH from before
    // the override.
    PathOverride path(bin);

    Model model;
    QVERIFY(model.fromString(QString::fromLatin1(modelText)));
    ModelGraphView view(&model, {}, {}, false);

    const QList<QByteArray> logLines = readAll(log).split('\n');
    // Three arguments, the directory and the empty piece after the last newline make five entries;
    // four are enough for at(3) to be valid.
    QVERIFY(logLines.size() >= 4);
    QCOMPARE(logLines.mid(0, 3), (QList<QByteArray>{"-Tsvg", "graph.gv", "-ograph.svg"}));
    // dot ran inside a private directory below the temporary folder, now gone.
    const QString workDir = QString::fromLocal8Bit(logLines.at(3));
    // The added slash keeps a sibling such as tmp2, or the temporary folder itself, from passing
    // as a directory below it.
    QVERIFY2(QDir::cleanPath(workDir).startsWith(QDir::cleanPath(tmp) + QLatin1Char('/')), qPrintable(workDir));
    QVERIFY(!QDir(workDir).exists());
    QCOMPARE(QString::fromUtf8(readAll(input)), view.dotText);
    QVERIFY(view.svgItem);
    // The size can only come from the script's SVG of 40 by 30, which shows that the view read the
    // file dot wrote.
    QCOMPARE(view.svgItem->boundingRect(), QRectF(0, 0, 40, 30));
}

void TestModelGraphView::noPictureWithoutWorkingDot_data()
{
    // An empty script means that no dot is written at all, so the search path leads to an empty
    // folder.
    QTest::addColumn<QByteArray>("script");

    QTest::newRow("dot missing from the search path") << QByteArray();
    QTest::newRow("dot fails without output") << QByteArray("#!/bin/sh\nexit 1\n");
    QTest::newRow("dot writes an unreadable file") << QByteArray("#!/bin/sh\necho 'not svg' > graph.svg\nexit 1\n");
}

void TestModelGraphView::noPictureWithoutWorkingDot()
{
    QFETCH(QByteArray, script);
    const QString bin = QDir::current().absoluteFilePath(QStringLiteral("emptybin"));
    // The rows share this folder, so a script from an earlier row must go before the next one
    // runs.
    QDir(bin).removeRecursively();
    QVERIFY(QDir().mkpath(bin));
    if (!script.isEmpty())
        QVERIFY(writeFile(bin + QStringLiteral("/dot"), script, true));
    PathOverride path(bin);

    Model model;
    QVERIFY(model.fromString(QString::fromLatin1(modelText)));
    ModelGraphView view(&model, {}, {}, false);
    QVERIFY(!view.svgItem);
    QVERIFY(view.scene()->items().isEmpty());
    // A rebuild that fails must leave the scene as empty as the failed first attempt did.
    view.updateModel(true);
    QVERIFY(!view.svgItem);
    QVERIFY(view.scene()->items().isEmpty());
    // Scratch directories have to disappear after a failed layout as well.
    QCOMPARE(QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

QTEST_MAIN(TestModelGraphView)
#include "tst_ModelGraphView.moc"

void TestModelGraphView::typingLaysOutOnlyTheLatestText()
{
    // A stand-in `dot` counts its runs and writes a small SVG.
    const QString bin = QDir::current().absoluteFilePath(QStringLiteral("countbin"));
    QVERIFY(QDir().mkpath(bin));
    const QString log = QDir::current().absoluteFilePath(QStringLiteral("runs.log"));
    // The script appends to the log, so lines from an earlier run of the test program would spoil
    // the counts.
    QFile::remove(log);
    QVERIFY(writeFile(bin + QStringLiteral("/dot"),
                      QStringLiteral("#!/bin/sh\n"
                                     "PATH='%2'; export PATH\n"
                                     "echo run >> '%1'\n"
                                     "printf '<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\">"
                                     "<rect width=\"40\" height=\"30\"/></svg>' > graph.svg\n")
                          .arg(log, QString::fromLocal8Bit(qgetenv("PATH")))
                          .toLocal8Bit(),
                      true));
    PathOverride path(bin);
    // Each start of the script appends one line, so the number of newlines is the number of dot
    // runs.
    auto runs = [&log] { return int(readAll(log).count('\n')); };

    Model model;
    QVERIFY(model.fromString(QString::fromLatin1(modelText)));
    ModelForm form(&model, {}, {}, nullptr, nullptr, false, QStringLiteral("Edit model"));
    QCOMPARE(runs(), 1); // the first picture
    // The spy is connected before any typing, so that no signal is missed.
    QSignalSpy followed(form.graph, &ModelGraphView::pictureFollowed);

    // Every key: the text is read at once, dot is not run while typing.
    const QString typed = QString::fromLatin1(modelText).replace(QStringLiteral("0.3*"),
                                                                  QStringLiteral("0.3|6 0 0.4 0.1 0*6 0 0.5 2 0|"));
    // Selecting everything makes the first key replace the old text. The new text adds product 6
    // and a link from 6 to 0 by widening the only "0.3*" in the model text, where the products end
    // and the links begin.
    form.textEdit->selectAll();
    QTest::keyClicks(form.textEdit, typed);
    QCOMPARE(model.toString(), typed);
    QCOMPARE(form.graph->dotText, modelDotText(model, {}, {}, false));
    QVERIFY(form.graph->dotText.contains(QStringLiteral("6 [")));
    // The form's text is already ahead of its picture here: dotText has product 6, but the only
    // run so far is the one for the first picture.
    QCOMPARE(runs(), 1);

    // Once typing pauses, the latest text is laid out once.
    QTRY_COMPARE(followed.count(), 1);
    // Waiting for the signal ran the event loop, which let the delayed layout finish. The text
    // behind the picture has now caught up with the current text.
    QCOMPARE(form.graph->pictureText, form.graph->dotText);
    QCOMPARE(form.graph->backgroundLayouts, 1);
    // One run for the first picture and one for all the keys together; a layout for each key would
    // give far more.
    QCOMPARE(runs(), 2);
    QVERIFY(form.graph->svgItem);
}
