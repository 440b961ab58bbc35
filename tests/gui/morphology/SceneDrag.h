// Test helpers for the morphology editors: mouse drags on a real graphics
// view and a settings store kept inside the test's working directory.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QSettings>
#include <QTest>

namespace Vermalia {
namespace test {

// Settings of the program's identity, written below the working directory.
inline void useScratchSettings()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmark"));
    QCoreApplication::setApplicationName(QStringLiteral("VermalianModels"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QDir::currentPath() + QStringLiteral("/settings"));
    QSettings().clear();
}

// Presses the left button on item's origin, moves in steps to the scene point
// target and releases there. False when the item is not the one under the
// mouse at its origin (the drag would move something else).
inline bool dragItem(QGraphicsView* view, QGraphicsItem* item, const QPointF& target, int steps = 5)
{
    QWidget* viewport = view->viewport();
    const QPoint from = view->mapFromScene(item->scenePos());
    const QPoint to = view->mapFromScene(target);
    if (view->itemAt(from) != item)
        return false;
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = from + (to - from) * i / steps;
        QMouseEvent move(QEvent::MouseMove, p, viewport->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
    return true;
}

} // namespace test
} // namespace Vermalia
