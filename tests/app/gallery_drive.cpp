// Shows the gallery maximised with one picture zoomed, outside the test
// suite, for the documentation's screenshot (e.g. under Xvfb):
//   gallery_drive [index] [wheel notches] [seconds] [product id]
// The picture at index (default 6, model 8) is zoomed as Control with the
// wheel does and gets the focus; the window stays open for the seconds given.
// With a product id, the pointer rests on that product's node and its
// tooltip shows.
// Reads the datasets from the folders the program searches.

#include "app/MainWindow.h"
#include "gui/common/ZoomGraphicsView.h"
#include "gui/model/NetworkPicture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QDir>
#include <QEventLoop>
#include <QGraphicsScene>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QSettings>
#include <QTimer>
#include <QWheelEvent>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Settings of a scratch store: the driver leaves the user's alone.
    const QString settingsDir = QDir::tempPath() + QStringLiteral("/vermalia-gallery-drive");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir);
    const QStringList args = app.arguments();
    const int index = args.size() > 1 ? args.at(1).toInt() : 6;
    const int notches = args.size() > 2 ? args.at(2).toInt() : 8;
    const double seconds = args.size() > 3 ? args.at(3).toDouble() : 5.0;
    const int product = args.size() > 4 ? args.at(4).toInt() : -1;

    Vermalia::MainWindow window;
    // Without a window manager (Xvfb) maximising does nothing: the window
    // takes the screen itself.
    window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    window.showMaximized();
    QEventLoop settle;
    QTimer::singleShot(1500, &settle, &QEventLoop::quit);
    settle.exec();
    Vermalia::ZoomGraphicsView* view = window.galleryViews.value(index);
    if (!view)
        return 2;
    view->setFocus(Qt::TabFocusReason);
    // Control held down for the rest of the run, as while zooming by hand.
    QKeyEvent control(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QApplication::sendEvent(view, &control);
    const QPointF centre(view->viewport()->rect().center());
    for (int k = 0; k < notches; ++k) {
        QWheelEvent wheel(centre, view->viewport()->mapToGlobal(centre.toPoint()), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
    }
    std::printf("zoom %g\n", view->transform().m11());
    std::fflush(stdout);
    if (product >= 0) {
        for (QGraphicsItem* item : view->scene()->items()) {
            auto* picture = dynamic_cast<Vermalia::NetworkPicture*>(item);
            QGraphicsItem* node = picture ? picture->productItems().value(product) : nullptr;
            if (!node)
                continue;
            view->centerOn(node);
            const QPoint at = view->mapFromScene(node->sceneBoundingRect().center());
            QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
            QApplication::sendEvent(view->viewport(), &help);
        }
    }
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000.0), &loop, &QEventLoop::quit);
    loop.exec();
    std::printf("zoom at the end %g\n", view->transform().m11());
    return 0;
}
