/*
 * Shows one network picture per bundled dataset and turns a click or key press on a picture into a
 * running simulator. The constructor lists the names, builds a view for each and restores the
 * window's state, which the destructor stores again. modelNames and galleryViews run in parallel:
 * the index of a picked view gives the name, and the name gives the files, name + ".svg" for the
 * picture and name + ".dat" for the data. A pick goes through openModel() to openDataset() and
 * then runModel(), which hands the database on. The gallery reads the same datasets beforehand,
 * through short-lived read-only DB objects.
 */
#include "app/MainWindow.h"

#include "db/DB.h"
#include "db/DatasetLocation.h"
#include "records/TypeCatalogue.h"
#include "gui/common/PictureWindow.h"
#include "gui/common/WindowSettings.h"
#include "gui/common/ZoomGraphicsView.h"
#include "gui/model/NetworkPicture.h"
#include "gui/simulator/SimulatorWindow.h"
#include "records/Individual.h"
#include "records/Search.h"
#include "resources/Resources.h"

#include <QAction>
#include <QFileInfo>
#include <QApplication>
#include <QFrame>
#include <QGraphicsScene>
#include <QGraphicsSvgItem>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QVBoxLayout>

#ifndef VERMALIA_VERSION
// Used only when the build defines no version. It must stay a string literal, because about()
// wraps it in QStringLiteral.
#define VERMALIA_VERSION "1.0.1"
#endif

namespace Vermalia {

namespace {

const QString settingsGroup = QStringLiteral("MainWindow");

// The label has no parent yet, so the caller must put it in a layout, whose widget then owns it.
// The font is changed in a copy and set back, as font() gives no write access.
QLabel* boldCentredLabel(const QString& text)
{
    QLabel* label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QString link(const QString& url, const QString& text)
{
    // One arg() call with both strings fills the markers in a single pass, so a "%2" inside url is
    // not replaced by text. Neither string is escaped: callers pass text that is already valid
    // HTML.
    return QStringLiteral("<a style=\"text-decoration:none\" href=\"%1\">%2</a>").arg(url, text);
}

} // namespace

MainWindow::MainWindow()
{
    // Comes before the first use of a ":/Images" path, in the window icon and the menu icons.
    initResources();

    // Must be filled before createGallery(), which makes one view per name in this order.
    modelNames = QStringList{QStringLiteral("3A"), QStringLiteral("3B"), QStringLiteral("3C"),
                             QStringLiteral("3D"), QStringLiteral("3E"), QStringLiteral("3F"),
                             QStringLiteral("8")};
    createGallery();
    createActions();

    setWindowTitle(tr("Vermalian Models"));
    setWindowIcon(QIcon(QStringLiteral(":/Images/quadrupleHead32.png")));

    // A default-constructed QSettings finds its store by these names, so they are set before
    // readSettings().
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmark"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("quillmark.example"));
    QCoreApplication::setApplicationName(QStringLiteral("VermalianModels"));
    readSettings();
}

MainWindow::~MainWindow()
{
    // Runs while the QMainWindow base still exists, so its geometry can still be read.
    writeSettings();
}

void MainWindow::createGallery()
{
    QVBoxLayout* mainLayout = new QVBoxLayout;
    mainLayout->addWidget(boldCentredLabel(tr("Regulatory networks of flatworm regeneration")));
    mainLayout->addWidget(
        boldCentredLabel(tr("reverse-engineered automatically from a database of experiments")));
    QLabel* hint = new QLabel(tr("Click on a model to open it in the simulator."));
    hint->setAlignment(Qt::AlignCenter);
    mainLayout->addWidget(hint);
    QFrame* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    mainLayout->addWidget(line);

    // The first pass sets row, since 0 % 3 == 0, so it is not null when a box is added.
    QHBoxLayout* row = nullptr;
    for (int i = 0; i < modelNames.size(); ++i) {
        const QString& name = modelNames.at(i);
        ZoomGraphicsView* view = new ZoomGraphicsView(this, true, false);
        // A missing picture leaves the view empty (and the console quiet); a
        // large network is laid out in groups. Every node names its product.
        NetworkPicture* picture = galleryPicture(name);
        view->scene()->addItem(picture);
        // Appended once per name and in the same order, which keeps the index shared with
        // modelNames.
        galleryViews.append(view);
        // A large network needs more room than a gallery tile: a window of its own.
        QAction* larger = new QAction(tr("Show larger..."), view);
        view->insertAction(view->saveImageAction, larger);
        // The new window gets a copy because a graphics item can be in only one scene, and the
        // original stays in the gallery. The name is captured by value, so the action does not
        // depend on the list element.
        connect(larger, &QAction::triggered, this, [this, picture, name] {
            auto* window = new PictureWindow(picture->copy(), tr("Model %1").arg(name), this);
            window->show();
        });
        // Tab reaches every picture; Enter or Space opens it, as a click does.
        view->setFocusPolicy(Qt::StrongFocus);
        // Sends the view's key presses through eventFilter() before the view handles them.
        view->installEventFilter(this);
        // The unfocused border is transparent but just as wide, so the picture does not shift when
        // the focus arrives or leaves.
        view->setStyleSheet(QStringLiteral("QGraphicsView { border: 2px solid transparent; }"
                                           "QGraphicsView:focus { border: 2px solid palette(highlight); }"));
        view->setToolTip(tr("Model Fig. %1: click, or Enter when it has the focus, to open it in the simulator; "
                            "Control with the wheel or with + and - zooms, Control+0 fits it again; the right "
                            "button offers a larger view.")
                             .arg(name));

        QLabel* caption = new QLabel(tr("Model Fig. ") + name);
        caption->setAlignment(Qt::AlignCenter);
        QVBoxLayout* box = new QVBoxLayout;
        box->addWidget(caption);
        box->addWidget(view);

        // Starts a new row at every third picture: the seven names give 3A 3B 3C, then 3D 3E 3F,
        // then 8 alone.
        if (i % 3 == 0) {
            row = new QHBoxLayout;
            mainLayout->addLayout(row);
        }
        row->addLayout(box);
    }

    QWidget* central = new QWidget;
    // Gives the widgets in the nested layouts central as their parent; the main window then owns
    // central, and so all of them.
    central->setLayout(mainLayout);
    setCentralWidget(central);
}

// Calls DB::open directly instead of openDataset(), so an unreadable dataset brings up no message
// box while the gallery is built, and datasetOpened() is not run for a mere picture.
NetworkPicture* MainWindow::galleryPicture(const QString& name)
{
    const QString picture = DatasetLocation::locate(name + QStringLiteral(".svg"));
    // The model and the treatments' names, read from the dataset without
    // writing to it; without them the picture has no tooltips.
    DB db;
    // Set before open(), so that the file is opened in this mode from the start.
    db.setReadOnly(true);
    if (db.open(DatasetLocation::locate(name + QStringLiteral(".dat"))) != DB::Opened)
        return NetworkPicture::ofDataset(picture, nullptr, {}, {});
    // Individual 1 supplies the network and Search 1 the treatment names; both are read before db
    // is closed.
    const Individual individual(1, &db);
    const Search search(1, &db, false);
    NetworkPicture* shown =
        NetworkPicture::ofDataset(picture, individual.model(), search.drugNames(), search.rnaiNames());
    db.close();
    return shown;
}

void MainWindow::createActions()
{
    QAction* exitAction = new QAction(
        QIcon(QStringLiteral(":/Images/famfamfam_silk_icons/door_in.png")), tr("Exit"), this);
    exitAction->setShortcut(QKeySequence(tr("Alt+F4")));
    exitAction->setStatusTip(tr("Exit the application"));
    // Closing the window, rather than quitting outright, lets app.exec() return in the usual way
    // after the last window closes.
    connect(exitAction, &QAction::triggered, this, &QWidget::close);

    QAction* aboutAction = new QAction(
        QIcon(QStringLiteral(":/Images/famfamfam_silk_icons/brick.png")), tr("&About"), this);
    // Ctrl+A is the About box's own key; F1, the usual help key, opens it too.
    aboutAction->setShortcuts({QKeySequence(tr("Ctrl+A")), QKeySequence(Qt::Key_F1)});
    aboutAction->setStatusTip(tr("Show the applications's About box"));
    connect(aboutAction, &QAction::triggered, this, &MainWindow::about);

    QMenu* fileMenu = menuBar()->addMenu(tr("&File"));
    fileMenu->addAction(exitAction);
    QMenu* helpMenu = menuBar()->addMenu(tr("&Help"));
    helpMenu->addAction(aboutAction);
}

// Only the maximized state is set here; the window appears maximized when shown.
// A maximized window keeps the last normal size and position in the store.
void MainWindow::readSettings()
{
    WindowSettings::restore(this, settingsGroup, true, std::nullopt, QSize(800, 600));
}

// The group and the flag must match those in readSettings(), or the next start would not find what
// was stored.
void MainWindow::writeSettings()
{
    WindowSettings::save(this, settingsGroup, true);
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    for (int i = 0; i < galleryViews.size(); ++i) {
        ZoomGraphicsView* view = galleryViews.at(i);
        // The event's position is relative to this window, so it goes through global coordinates
        // into the view's own before the test against its rect.
        if (view->isVisible() && view->rect().contains(view->mapFromGlobal(event->globalPos()))) {
            event->accept();
            openModel(modelNames.at(i));
            return;
        }
    }
    // A press outside the pictures, on a caption for example, gets the default handling.
    QMainWindow::mousePressEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // The cast gives null for any other watched object, and as the list holds no null,
        // indexOf() then returns -1.
        const int index = galleryViews.indexOf(qobject_cast<ZoomGraphicsView*>(watched));
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (index >= 0 && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
            openModel(modelNames.at(index));
            // Returning true ends the event here, so the view does not also act on the key.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::openModel(const QString& name)
{
    // On null the user has already seen the reason in a message box, so openModel() just returns.
    DB* db = openDataset(this, DatasetLocation::locate(name + QStringLiteral(".dat")));
    if (!db)
        return;
    runModel(name, db);
}

DB* MainWindow::openDataset(QWidget* parent, const QString& path)
{
    DB* db = new DB;
    const DB::OpenResult result = db->open(path, false);
    if (result == DB::Opened) {
        // The types are loaded before the caller gets db, so a window built on it finds those of
        // its own dataset.
        datasetOpened(db);
        return db;
    }
    // Deleted before the message box, which blocks until it is dismissed; the cause is kept in
    // result.
    delete db;
    if (result == DB::NoSuchFile)
        QMessageBox::critical(parent, tr("Cannot find database file"),
                              tr("Unable to find the database file (%1).").arg(path));
    else
        QMessageBox::critical(parent, tr("Cannot open database"),
                              tr("Unable to establish a database connection."));
    return nullptr;
}

// Every opened dataset brings its own region and organ types.
void MainWindow::datasetOpened(DB* db)
{
    TypeCatalogue::reload(db);
}

// The simulator window takes over the database and deletes it when it closes.
void MainWindow::runModel(const QString& name, DB* db)
{
    SimulatorWindow::runSimulator(name, db, this);
}

void MainWindow::about()
{
    // Begins with a tag, by which QMessageBox recognises rich text and renders the tables and
    // links. The paragraphs are translated one by one, with the links passed in as arguments, so
    // translators do not handle addresses.
    const QString text =
        QStringLiteral("<table width=\"100%\">"
                       "<tr><td><span style=\"font-size:18pt\">Vermalian Models</span></td><td></td></tr>"
                       "<tr><td><span style=\"font-size:12pt\">(Morphobase System)</span></td>"
                       "<td align=\"right\" valign=\"bottom\">Version v")
        + QStringLiteral(VERMALIA_VERSION)
        + QStringLiteral("</td></tr></table><hr/>")
        + tr("<p>Vermalian Models simulates gene-regulatory networks of flatworm regeneration "
             "and scores them against a database of regeneration experiments. Six of the bundled "
             "models were designed by hand; model 3A was found by the model search "
             "(vermalia-search) from a network that does nothing.</p>")
        + tr("<p>Copyright &copy; 2024 %1. All rights reserved.</p>")
              .arg(link(QStringLiteral("https://quillmark.example"), QStringLiteral("Quillmark")))
        + tr("<p>More info: %1</p>")
              .arg(link(QStringLiteral("https://quillmark.example/vermalia"),
                        QStringLiteral("quillmark.example/vermalia")))
        + tr("<p>Reference: %1</p>")
              .arg(link(QStringLiteral("https://quillmark.example/vermalia/reference"),
                        QStringLiteral("Quillmark Notes in Computational Regeneration")))
        + tr("<p><small>This program uses %1 (%2), %3 (%4), %5 (%6) and icons drawn in the "
             "style of the %7 (%8).</small></p>")
              .arg(link(QStringLiteral("https://www.qt.io"), QStringLiteral("Qt")),
                   link(QStringLiteral("https://doc.qt.io/qt-5/licensing.html"), tr("license")),
                   link(QStringLiteral("https://qwt.sourceforge.io"), QStringLiteral("Qwt")),
                   link(QStringLiteral("https://qwt.sourceforge.io/qwtlicense.html"), tr("license")),
                   link(QStringLiteral("https://eigen.tuxfamily.org"), QStringLiteral("Eigen")),
                   link(QStringLiteral("https://www.mozilla.org/en-US/MPL/2.0/"), tr("license")),
                   link(QStringLiteral("https://quillmark.example/vermalia/icons"),
                        tr("Silk icon set")),
                   link(QStringLiteral("https://quillmark.example/vermalia/icons/license"),
                        tr("license")));
    QMessageBox::about(this, tr("About Vermalian Models"), text);
}

} // namespace Vermalia
