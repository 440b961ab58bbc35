/*
 * Puts one picture into a zoomable view that fills a dialog sized to 85 percent of the available
 * screen.
 */
#include "gui/common/PictureWindow.h"

#include "gui/common/ZoomGraphicsView.h"

#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsSvgItem>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace Vermalia {

PictureWindow::PictureWindow(const QString& path, const QString& title, QWidget* parent)
    : PictureWindow(QFileInfo::exists(path) ? new QGraphicsSvgItem(path) : new QGraphicsSvgItem, title, parent)
{
}

PictureWindow::PictureWindow(QGraphicsItem* picture, const QString& title, QWidget* parent)
    : QDialog(parent), view(new ZoomGraphicsView(this, true, false))
{
    // Closing deletes the window, so it must be created with new and not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    view->scene()->addItem(picture);
    view->setToolTip(tr("Control with the wheel, or with + and -, zooms; Control+0 fits the picture again."));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen)
        resize(screen->availableGeometry().size() * 0.85);
    // Comes after addItem(), since fitView() measures the scene's items; the view fits again when
    // the layout resizes it.
    view->fitView();
}

} // namespace Vermalia
