/*
 * Carries a window's size, maximized state and optional position from one session to the next
 * through QSettings; save and restore must be given the same group name to find each other's keys.
 */
#include "gui/common/WindowSettings.h"

#include <QSettings>
#include <QSize>
#include <QWidget>

namespace Vermalia {

void WindowSettings::restore(QWidget* window, const QString& group, bool withPos,
                             const std::optional<QPoint>& defaultPos, const QSize& defaultSize)
{
    QSettings settings;
    settings.beginGroup(group);
    const QSize fallback = defaultSize.isEmpty() ? window->size() : defaultSize;
    window->resize(settings.value(QStringLiteral("size"), fallback).toSize());
    if (withPos) {
        if (settings.contains(QStringLiteral("pos")))
            window->move(settings.value(QStringLiteral("pos")).toPoint());
        else if (defaultPos)
            window->move(*defaultPos);
    }
    // Comes last, so that the size and position set above are what the window returns to when it
    // leaves the maximized state.
    if (settings.value(QStringLiteral("maximized"), false).toBool())
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void WindowSettings::save(const QWidget* window, const QString& group, bool withPos)
{
    QSettings settings;
    settings.beginGroup(group);
    // The stored size and position stay as they were, so the last normal geometry survives a
    // session that ends maximized.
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
