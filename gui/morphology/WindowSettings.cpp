/*
 * Reads and writes a window's geometry through QSettings, under one group per window; save() and
 * restore() must be given the same group name to find each other's values.
 */
#include "gui/morphology/WindowSettings.h"

#include <QSettings>
#include <QSize>
#include <QWidget>

namespace Vermalia {

void WindowSettings::restore(QWidget* window, const QString& group, bool withPos, const QPoint& defaultPos)
{
    QSettings settings;
    settings.beginGroup(group);
    window->resize(settings.value(QStringLiteral("size"), window->size()).toSize());
    if (withPos)
        window->move(settings.value(QStringLiteral("pos"), defaultPos).toPoint());
    // Set after the resize and move, so these define the normal geometry; the OR keeps the other
    // state flags.
    if (settings.value(QStringLiteral("maximized"), false).toBool())
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void WindowSettings::save(const QWidget* window, const QString& group, bool withPos)
{
    QSettings settings;
    settings.beginGroup(group);
    // Returning here leaves the earlier "size" and "pos" in the store, so the full-screen extent
    // does not replace the normal one.
    if (window->isMaximized()) {
        settings.setValue(QStringLiteral("maximized"), true);
        return;
    }
    settings.setValue(QStringLiteral("maximized"), false);
    settings.setValue(QStringLiteral("size"), window->size());
    if (withPos)
        settings.setValue(QStringLiteral("pos"), window->pos());
}

} // namespace Vermalia
