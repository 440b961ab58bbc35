#pragma once

// Window geometry kept in the settings store (GUI thread only): the group
// named after the window's class holds "size", "maximized" and, for some
// windows, "pos".

#include <QPoint>
#include <QString>

class QWidget;

namespace Vermalia {

class WindowSettings
{
public:
    // Resizes to "size" (default: the current size), moves to "pos" when
    // withPos (default: defaultPos) and maximizes when "maximized" is true.
    static void restore(QWidget* window, const QString& group, bool withPos = false,
                        const QPoint& defaultPos = QPoint());
    // Maximized: only "maximized" = true. Otherwise "maximized" = false,
    // "size" and, when withPos, "pos".
    static void save(const QWidget* window, const QString& group, bool withPos = false);
};

} // namespace Vermalia
