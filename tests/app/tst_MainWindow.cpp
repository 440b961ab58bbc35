/*
 * Drives the main window as a user would, by simulated presses, keys and menu actions, and checks
 * its layout, message boxes and stored settings. initTestCase points QSettings at the working
 * directory and init empties the store, so geometry saved by one test does not reach the next.
 * Tests place pictures and datasets in the relative datasets folder before they construct a
 * MainWindow, because the gallery loads its pictures at that point. A MessageBoxCatcher is created
 * before the action that opens a box, and the boxes it records often show which model was asked
 * for.
 */
#include "app/MainWindow.h"
#include "gui/common/PictureWindow.h"
#include "gui/model/NetworkPicture.h"

#include "db/DB.h"
#include "gui/common/ZoomGraphicsView.h"
#include "tests/support/ModalDialogWatcher.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QtTest>

using namespace Vermalia;

namespace {

// Searches all labels below the window for the exact caption text and returns null if none has it,
// which the caller has to check. The index counts in gallery order and must lie within modelNames.
QLabel* captionOf(MainWindow& window, int index)
{
    const QString text = QStringLiteral("Model Fig. ") + window.modelNames.at(index);
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->text() == text)
            return label;
    return nullptr;
}

// A failed QVERIFY leaves just this helper: the test is marked as failed, but the calling function
// carries on.
void showWindow(MainWindow& window)
{
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
}

} // namespace

// Qt Test runs initTestCase once at the start and init before each test function and each of its
// data rows. The gallery tests rely on modelNames and galleryViews sharing one index, in which 3
// is model 3D and 6 is model 8.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void galleryRows();
    void menusAndTitle();
    void pressOnFourthPictureOpens3D_data();
    void pressOnFourthPictureOpens3D();
    void keysOnAPictureOpenIt_data();
    void keysOnAPictureOpenIt();
    void pressOutsidePicturesOpensNothing_data();
    void pressOutsidePicturesOpensNothing();
    void openDatasetFailures_data();
    void openDatasetFailures();
    void openDatasetSucceeds();
    void galleryFindsInstalledDatasets();
    void settingsRoundTrip_data();
    void settingsRoundTrip();
    void aboutBox();
    void galleryPicturesNameTheirProducts();
};

void TestMainWindow::initTestCase()
{
    // A QSettings made without arguments builds its location from these two names, so they are set
    // before the first one is created.
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmark"));
    QCoreApplication::setApplicationName(QStringLiteral("VermalianModels"));
    // setPath affects only QSettings objects created afterwards, so it has to run before any
    // window exists.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QDir::currentPath());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QDir::currentPath());
    // Opening a QFile for writing does not create missing folders, and the tests below write into
    // this one.
    QDir().mkpath(QStringLiteral("datasets"));
}

void TestMainWindow::init()
{
    // Without this, the size saved by an earlier window would break the settings row that expects
    // the 800 x 600 default.
    QSettings().clear();
}

void TestMainWindow::galleryRows()
{
    MainWindow window;
    // The order matters as much as the names: other tests pick a model by its position in this
    // list.
    QCOMPARE(window.modelNames,
             QStringList({"3A", "3B", "3C", "3D", "3E", "3F", "8"}));
    QCOMPARE(window.galleryViews.size(), 7);

    QVBoxLayout* main = qobject_cast<QVBoxLayout*>(window.centralWidget()->layout());
    QVERIFY(main);
    // Four items come before the three picture rows. Item 2 is the hint and item 3 the separator
    // line, and the rows start at item 4.
    QCOMPARE(main->count(), 4 + 3);
    QCOMPARE(qobject_cast<QLabel*>(main->itemAt(2)->widget())->text(),
             QStringLiteral("Click on a model to open it in the simulator."));
    QCOMPARE(qobject_cast<QFrame*>(main->itemAt(3)->widget())->frameShape(), QFrame::HLine);

    // Rows of 3, 3 and 1; each cell is the caption above its picture.
    const QList<int> rowSizes{3, 3, 1};
    // Counts on across the rows while c restarts in each: row 1, column 0 is index 3, the picture
    // of model 3D.
    int index = 0;
    for (int r = 0; r < rowSizes.size(); ++r) {
        QHBoxLayout* row = qobject_cast<QHBoxLayout*>(main->itemAt(4 + r)->layout());
        QVERIFY(row);
        QCOMPARE(row->count(), rowSizes.at(r));
        for (int c = 0; c < row->count(); ++c, ++index) {
            QVBoxLayout* box = qobject_cast<QVBoxLayout*>(row->itemAt(c)->layout());
            QVERIFY(box);
            QCOMPARE(box->count(), 2);
            QLabel* caption = qobject_cast<QLabel*>(box->itemAt(0)->widget());
            QVERIFY(caption);
            QCOMPARE(caption->text(), QStringLiteral("Model Fig. ") + window.modelNames.at(index));
            // Compares the pointers, which ties the place on screen to the index in galleryViews.
            QCOMPARE(box->itemAt(1)->widget(), window.galleryViews.at(index));
        }
    }
    QCOMPARE(index, 7);
}

void TestMainWindow::menusAndTitle()
{
    MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Vermalian Models"));
    QVERIFY2(!window.windowIcon().isNull(), "window icon resource missing");

    const QList<QAction*> menus = window.menuBar()->actions();
    QCOMPARE(menus.size(), 2);
    QCOMPARE(menus.at(0)->text(), QStringLiteral("&File"));
    QCOMPARE(menus.at(1)->text(), QStringLiteral("&Help"));

    // value(0) gives null for an empty menu, so the QVERIFY below can report it, where at(0) would
    // assert.
    QAction* exitAction = menus.at(0)->menu()->actions().value(0);
    QAction* aboutAction = menus.at(1)->menu()->actions().value(0);
    QVERIFY(exitAction && aboutAction);
    QCOMPARE(exitAction->text(), QStringLiteral("Exit"));
    QCOMPARE(exitAction->shortcut(), QKeySequence(QStringLiteral("Alt+F4")));
    QCOMPARE(exitAction->statusTip(), QStringLiteral("Exit the application"));
    QVERIFY(!exitAction->icon().isNull());
    QCOMPARE(aboutAction->text(), QStringLiteral("&About"));
    QCOMPARE(aboutAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+A")));
    QCOMPARE(aboutAction->statusTip(), QStringLiteral("Show the applications's About box"));
    QVERIFY(!aboutAction->icon().isNull());

    // The window has to be visible first, or the last check would hold even if Exit did nothing.
    showWindow(window);
    exitAction->trigger();
    QVERIFY(!window.isVisible());
}

void TestMainWindow::pressOnFourthPictureOpens3D_data()
{
    QTest::addColumn<bool>("withPicture");
    QTest::newRow("empty view of a missing picture") << false;
    QTest::newRow("press on the drawn picture") << true;
}

// Both rows expect the same boxes, because only the picture differs between them. A press has to
// reach the view whether it lands on a drawn item or on an empty scene.
void TestMainWindow::pressOnFourthPictureOpens3D()
{
    QFETCH(bool, withPicture);
    const QString picture = QStringLiteral("datasets/3D.svg");
    // Clears a picture left by an earlier row or run, so that the row without a picture really has
    // none.
    QFile::remove(picture);
    // The file object goes out of scope before the window is built, which closes it and puts the
    // whole picture on disk.
    if (withPicture) {
        QFile file(picture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"80\">"
                   "<rect x=\"0\" y=\"0\" width=\"120\" height=\"80\" fill=\"#3a7\"/></svg>");
    }

    MainWindow window;
    showWindow(window);
    // The picture is already loaded, so its file can go now and is not left behind if a check
    // below fails.
    QFile::remove(picture);
    if (withPicture)
        QVERIFY(!window.galleryViews.at(3)->scene()->itemsBoundingRect().isEmpty());
    test::MessageBoxCatcher catcher;
    ZoomGraphicsView* view = window.galleryViews.at(3);
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->viewport()->rect().center());

    // The box is recorded by the time mousePress returns. The dataset is absent on purpose: the
    // path in the message proves which model the press asked for.
    QCOMPARE(catcher.boxes().size(), 1);
    QCOMPARE(catcher.boxes().at(0).title, QStringLiteral("Cannot find database file"));
    QCOMPARE(catcher.boxes().at(0).text,
             QStringLiteral("Unable to find the database file (datasets/3D.dat)."));
    QCOMPARE(catcher.boxes().at(0).icon, QMessageBox::Critical);
    // The gallery stays usable: the last picture opens its own model.
    ZoomGraphicsView* last = window.galleryViews.at(6);
    // Near the corner instead of the centre, so a press away from the middle of the view has to
    // count too.
    QTest::mousePress(last->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    // The catcher keeps the earlier box, so the new one is at index 1.
    QCOMPARE(catcher.boxes().size(), 2);
    QCOMPARE(catcher.boxes().at(1).text,
             QStringLiteral("Unable to find the database file (datasets/8.dat)."));
}

void TestMainWindow::keysOnAPictureOpenIt_data()
{
    QTest::addColumn<int>("key");
    // Also serves as the condition for reading the message text, since no box exists when it is 0.
    QTest::addColumn<int>("opened"); // message boxes of a missing dataset
    QTest::newRow("Return opens") << int(Qt::Key_Return) << 1;
    QTest::newRow("Enter opens") << int(Qt::Key_Enter) << 1;
    QTest::newRow("Space opens") << int(Qt::Key_Space) << 1;
    QTest::newRow("a letter does not") << int(Qt::Key_A) << 0;
}

void TestMainWindow::keysOnAPictureOpenIt()
{
    QFETCH(int, key);
    QFETCH(int, opened);
    MainWindow window;
    showWindow(window);
    // Tab moves through the pictures in the gallery's order.
    for (ZoomGraphicsView* view : window.galleryViews)
        QCOMPARE(view->focusPolicy(), Qt::StrongFocus);
    // Focus starts on the third picture and Tab has to carry it to the fourth, which then receives
    // the key under test. hasFocus() needs an active window, so the window is shown first.
    window.galleryViews.at(2)->setFocus(Qt::TabFocusReason);
    QVERIFY(window.galleryViews.at(2)->hasFocus());
    QTest::keyClick(window.galleryViews.at(2), Qt::Key_Tab);
    QVERIFY(window.galleryViews.at(3)->hasFocus());

    test::MessageBoxCatcher catcher;
    QTest::keyClick(window.galleryViews.at(3), Qt::Key(key));
    // keyClick sends a press and a release; a count of 1 shows that the pair opens the model once.
    QCOMPARE(catcher.boxes().size(), opened);
    if (opened)
        QCOMPARE(catcher.boxes().at(0).text,
                 QStringLiteral("Unable to find the database file (datasets/3D.dat)."));
}

void TestMainWindow::pressOutsidePicturesOpensNothing_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("caption of the fourth model") << QStringLiteral("caption");
    QTest::newRow("separator line") << QStringLiteral("line");
    QTest::newRow("hint label") << QStringLiteral("hint");
    // This row sets its own position; the other three are pressed at the centre of their widget.
    QTest::newRow("empty space beside the last picture") << QStringLiteral("space");
}

void TestMainWindow::pressOutsidePicturesOpensNothing()
{
    QFETCH(QString, target);

    MainWindow window;
    showWindow(window);
    QVBoxLayout* main = qobject_cast<QVBoxLayout*>(window.centralWidget()->layout());
    QWidget* widget = nullptr;
    QPoint pos;
    if (target == QLatin1String("caption")) {
        widget = captionOf(window, 3);
    } else if (target == QLatin1String("line")) {
        widget = main->itemAt(3)->widget();
    } else if (target == QLatin1String("hint")) {
        widget = main->itemAt(2)->widget();
    } else {
        // Right of the single picture in the last row.
        widget = window.centralWidget();
        // Layouts create no widgets, so the view is a direct child of the central widget and its
        // geometry is already in that widget's coordinates.
        const QRect last = window.galleryViews.at(6)->geometry();
        pos = QPoint(last.right() + 5, last.center().y());
        // Makes sure the point still lies inside the widget, since a press outside it would prove
        // nothing.
        QVERIFY(pos.x() < widget->width());
    }
    QVERIFY(widget);
    // A null point is (0, 0) and here means that no position was chosen above.
    if (pos.isNull())
        pos = widget->rect().center();

    test::MessageBoxCatcher catcher;
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, pos);
    // Gives queued calls a chance to run, so that a box opened with a delay would be counted as
    // well.
    QCoreApplication::processEvents();
    QCOMPARE(catcher.boxes().size(), 0);
}

void TestMainWindow::openDatasetFailures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    QTest::newRow("missing file names the path as given")
        << QStringLiteral("datasets/none.dat") << QByteArray() << QStringLiteral("Cannot find database file")
        << QStringLiteral("Unable to find the database file (datasets/none.dat).");
    // The file exists, so the search succeeds and the failure comes from opening it, which has a
    // title of its own.
    QTest::newRow("file that is not a database")
        << QStringLiteral("datasets/garbage.dat") << QByteArray(4096, 'x')
        << QStringLiteral("Cannot open database")
        << QStringLiteral("Unable to establish a database connection.");
}

void TestMainWindow::openDatasetFailures()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, content);
    QFETCH(QString, title);
    QFETCH(QString, text);

    QFile::remove(path);
    // Empty content stands for a file that is not created at all.
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QWidget parent;
    test::MessageBoxCatcher catcher;
    QCOMPARE(MainWindow::openDataset(&parent, path), nullptr);
    QCOMPARE(catcher.boxes().size(), 1);
    QCOMPARE(catcher.boxes().at(0).title, title);
    QCOMPARE(catcher.boxes().at(0).text, text);
    QCOMPARE(catcher.boxes().at(0).icon, QMessageBox::Critical);
    // A failed open must neither create the missing file nor delete the one it could not read.
    QCOMPARE(QFile::exists(path), !content.isEmpty());
}

void TestMainWindow::openDatasetSucceeds()
{
    const QString path = QStringLiteral("datasets/3B.dat");
    QVERIFY(test::createScratchDataset(path, true));

    test::MessageBoxCatcher catcher;
    // The caller owns the returned DB. It is deleted below before the gallery opens the same file.
    DB* db = MainWindow::openDataset(nullptr, path);
    QVERIFY(db);
    QVERIFY(db->isOpen());
    delete db;

    // Opening through the gallery shows no dataset message either. The
    // simulator window it opens is closed by the catcher; it may first say
    // that the empty dataset holds no model it can simulate.
    MainWindow window;
    window.openModel(QStringLiteral("3B"));
    QCoreApplication::processEvents();
    // Boxes with another icon are accepted here; only a critical one means that the dataset failed
    // to open.
    for (const test::SeenMessageBox& box : catcher.boxes())
        QVERIFY2(box.icon != QMessageBox::Critical, qPrintable(box.title));
    QFile::remove(path);
}

// Outside the source tree the picture and the dataset come from the data
// folders (CTest points XDG_DATA_HOME into the test's scratch folder); a copy
// in the working directory still wins.
void TestMainWindow::galleryFindsInstalledDatasets()
{
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    QVERIFY2(!dataHome.isEmpty(), "XDG_DATA_HOME is not set");
    const QString installed = dataHome + QStringLiteral("/vermalia/datasets");
    QVERIFY(QDir().mkpath(installed));
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"80\">"
                           "<rect x=\"0\" y=\"0\" width=\"120\" height=\"80\" fill=\"#37a\"/></svg>";
    // Returns false if the file cannot be opened or is written only in part. Empty content counts
    // as success, since 0 bytes written equals its size.
    auto write = [](const QString& path, const QByteArray& content) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    };
    QVERIFY(write(installed + QStringLiteral("/3C.svg"), svg));
    QVERIFY(write(installed + QStringLiteral("/3C.dat"), QByteArray(4096, 'x')));
    // Model 3E gets two copies that behave differently: this one is no database, while the one in
    // the working directory is empty and opens. The message shown later tells which was used.
    QVERIFY(write(installed + QStringLiteral("/3E.dat"), QByteArray(4096, 'x')));
    QVERIFY(write(QStringLiteral("datasets/3E.dat"), QByteArray()));
    // Any local 3C files would take precedence, and the installed copies would not be tried.
    QFile::remove(QStringLiteral("datasets/3C.svg"));
    QFile::remove(QStringLiteral("datasets/3C.dat"));

    MainWindow window;
    showWindow(window);
    // Model 3C has its picture only in the installed folder, so a filled scene shows that the
    // folder was searched.
    QVERIFY(!window.galleryViews.at(2)->scene()->itemsBoundingRect().isEmpty());
    test::MessageBoxCatcher catcher;
    window.openModel(QStringLiteral("3C")); // found, but no database: it was opened
    // The empty copy of the working directory is an empty database: it opens,
    // and the simulator finds no model in it (the installed copy would not open).
    window.openModel(QStringLiteral("3E"));
    // Cleaned up before the comparisons, because a failing one returns at once and would leave
    // these files to later tests.
    QFile::remove(QStringLiteral("datasets/3E.dat"));
    QDir(installed).removeRecursively();

    QCOMPARE(catcher.boxes().size(), 2);
    // An installed copy that was not found would give "Cannot find database file" instead.
    QCOMPARE(catcher.boxes().at(0).title, QStringLiteral("Cannot open database"));
    QCOMPARE(catcher.boxes().at(1).title, QStringLiteral("Cannot simulate the model"));
}

void TestMainWindow::settingsRoundTrip_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("storedMaximized");
    QTest::addColumn<QSize>("expectedSize");

    QTest::newRow("empty store gives 800 x 600") << false << false << QSize(800, 600);
    QTest::newRow("stored geometry is restored and written back") << true << false << QSize(640, 480);
    // While maximized, a window is as large as the screen; the size it returns to afterwards is
    // what has to survive in the store.
    QTest::newRow("maximized keeps the last normal geometry") << true << true << QSize(640, 480);
}

void TestMainWindow::settingsRoundTrip()
{
    QFETCH(bool, stored);
    QFETCH(bool, storedMaximized);
    QFETCH(QSize, expectedSize);

    const QPoint storedPos(30, 40);
    // Written before the window exists, because its constructor reads the stored geometry.
    if (stored) {
        QSettings settings;
        settings.setValue(QStringLiteral("MainWindow/size"), QSize(640, 480));
        settings.setValue(QStringLiteral("MainWindow/pos"), storedPos);
        settings.setValue(QStringLiteral("MainWindow/maximized"), storedMaximized);
    }

    {
        // The inner block ends the window's life. Nothing closes it explicitly, so its settings
        // have to be written by the time it is destroyed.
        MainWindow window;
        QCOMPARE(window.size(), expectedSize);
        if (stored)
            QCOMPARE(window.pos(), storedPos);
        QCOMPARE(window.isMaximized(), storedMaximized);
        showWindow(window);
        QCOMPARE(window.isMaximized(), storedMaximized);
        // A maximized window is left alone, since the test expects the stored 640 x 480 at (30,
        // 40) to come through unchanged. Otherwise new values are set, so that a store that was
        // merely read and never written is noticed.
        if (!storedMaximized) {
            window.resize(700, 500);
            window.move(50, 60);
        }
    }

    QSettings settings;
    // With this group the short keys below name the same entries as the full "MainWindow/size"
    // style used above.
    settings.beginGroup(QStringLiteral("MainWindow"));
    QCOMPARE(settings.value(QStringLiteral("maximized")).toBool(), storedMaximized);
    if (storedMaximized) {
        QCOMPARE(settings.value(QStringLiteral("size")).toSize(), QSize(640, 480));
        QCOMPARE(settings.value(QStringLiteral("pos")).toPoint(), storedPos);
    } else {
        QCOMPARE(settings.value(QStringLiteral("size")).toSize(), QSize(700, 500));
        QCOMPARE(settings.value(QStringLiteral("pos")).toPoint(), QPoint(50, 60));
    }
}

void TestMainWindow::aboutBox()
{
    MainWindow window;
    test::MessageBoxCatcher catcher;
    window.about();

    QCOMPARE(catcher.boxes().size(), 1);
    const test::SeenMessageBox& box = catcher.boxes().at(0);
    QCOMPARE(box.title, QStringLiteral("About Vermalian Models"));
    // A message box with automatic text format uses this same test to decide between rich and
    // plain text; if it failed, the tags would show as text.
    QVERIFY(Qt::mightBeRichText(box.text));
    // The part doubles as the failure message, so a missing one is named.
    for (const char* part : {"Vermalian Models", "(Morphobase System)", "Version v1.0.1",
                             "<hr", "More info:", "Reference:", "Qt", "Qwt", "Eigen", "license"})
        QVERIFY2(box.text.contains(QLatin1String(part)), part);
    // It says how the bundled models were obtained: by hand, not by a search.
    QVERIFY(box.text.contains(QLatin1String("designed by hand")));
    QVERIFY(!box.text.contains(QLatin1String("automatically")));
    // Every link is drawn without underline.
    QCOMPARE(box.text.count(QStringLiteral("<a ")), box.text.count(QStringLiteral("text-decoration:none")));
    // An exact count, to be changed together with the links in the box.
    QCOMPARE(box.text.count(QStringLiteral("<a ")), 11);
}

void TestMainWindow::galleryPicturesNameTheirProducts()
{
    // The real model 3B with its picture, in the gallery's second place.
    for (const QString& suffix : {QStringLiteral(".dat"), QStringLiteral(".svg")}) {
        // QFile::copy does not overwrite and fails if the target exists, so old copies go first.
        QFile::remove(QStringLiteral("datasets/3B") + suffix);
        QVERIFY(QFile::copy(test::sourcePath(QStringLiteral("datasets/3B") + suffix),
                            QStringLiteral("datasets/3B") + suffix));
    }
    // Both files are needed only while the window is constructed. They are removed right after, so
    // that other tests find no dataset for 3B.
    MainWindow window;
    for (const QString& suffix : {QStringLiteral(".dat"), QStringLiteral(".svg")})
        QFile::remove(QStringLiteral("datasets/3B") + suffix);

    ZoomGraphicsView* view = window.galleryViews.at(1);
    NetworkPicture* picture = nullptr;
    // The scene may hold other kinds of items, so the cast picks out the network picture; null is
    // left if there is none.
    for (QGraphicsItem* item : view->scene()->items())
        if (auto* candidate = dynamic_cast<NetworkPicture*>(item))
            picture = candidate;
    QVERIFY(picture && picture->isValid());
    // Model 3B's eight products, each named; the head is the first anchor.
    QCOMPARE(picture->productItems().size(), 8);
    // The items are keyed by product id, so value(0) looks up product 0 and does not mean the
    // first item drawn.
    const QString head = picture->productItems().value(0)->toolTip();
    QVERIFY2(head.startsWith(QStringLiteral("<b>head</b> (product 0)<br>ini=")), qPrintable(head));
    // Each tooltip has to carry the id under which its item is stored, so a name attached to the
    // wrong node is found.
    for (auto item = picture->productItems().cbegin(); item != picture->productItems().cend(); ++item)
        QVERIFY(item.value()->toolTip().contains(QStringLiteral("</b> (product %1)<br>ini=").arg(item.key())));

    // Every picture offers a larger view before "Save image...".
    for (ZoomGraphicsView* each : window.galleryViews) {
        const QList<QAction*> actions = each->actions();
        const int save = actions.indexOf(each->saveImageAction);
        // indexOf gives -1 for an absent action, so this one check covers both that the action is
        // there and that another stands before it.
        QVERIFY(save > 0);
        QCOMPARE(actions.at(save - 1)->text(), QStringLiteral("Show larger..."));
    }
    // Triggers "Show larger...", found as the action just before the save action, as checked in
    // the loop above.
    view->actions().at(view->actions().indexOf(view->saveImageAction) - 1)->trigger();
    // The picture window is searched for among the main window's children, so it has to be created
    // with that window as an ancestor.
    const QList<PictureWindow*> shown = window.findChildren<PictureWindow*>();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first()->windowTitle(), QStringLiteral("Model 3B"));
    NetworkPicture* larger = nullptr;
    for (QGraphicsItem* item : shown.first()->view->scene()->items())
        if (auto* candidate = dynamic_cast<NetworkPicture*>(item))
            larger = candidate;
    QVERIFY(larger);
    // The enlarged view has to show the same product data as the gallery, not just the same
    // drawing.
    QCOMPARE(larger->productItems().value(0)->toolTip(), head);
    shown.first()->close();
}

// Creates a full QApplication, which the widgets in these tests need.
QTEST_MAIN(TestMainWindow)
#include "tst_MainWindow.moc"
