#pragma once

// Window geometry kept in the settings store (GUI thread only): the group
// named after the window's class holds "size", "maximized" and, for some
// windows, "pos".

#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>

class QWidget;

namespace Vermalia {

class WindowSettings
{
public:
    // Resizes to "size" (default: defaultSize, or the current size when it is
    // empty); when withPos, moves to "pos" if the key exists, else to defaultPos
    // when one is given; sets the maximized state when "maximized" is true.
    static void restore(QWidget* window, const QString& group, bool withPos = false,
                        const std::optional<QPoint>& defaultPos = std::nullopt,
                        const QSize& defaultSize = QSize());
    // Maximized: only "maximized" = true. Otherwise "maximized" = false,
    // "size" and, when withPos, "pos".
    static void save(const QWidget* window, const QString& group, bool withPos = false);
};

} // namespace Vermalia
