// Test helpers for the manipulation editors: a settings store inside the
// test's working directory, a scratch dataset with stored morphologies, and
// mouse events with the buttons held.
#pragma once

#include "db/DB.h"
#include "records/Morphology.h"
#include "records/TypeCatalogue.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QSettings>
#include <QSqlQuery>
#include <QStringList>

#include <memory>

namespace Vermalia {
namespace test {

// Settings of the program's identity, written below the working directory.
inline void useLocalSettings()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quillmark"));
    QCoreApplication::setApplicationName(QStringLiteral("VermalianModels"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QDir::currentPath() + QStringLiteral("/settings"));
    QSettings().clear();
}

// A fresh dataset with the default types and one wild type per name, stored
// in that order (the first gets Id 1). Null when the file cannot be made.
inline std::unique_ptr<DB> datasetWithMorphologies(const QString& path, const QStringList& names)
{
    if (!createScratchDataset(path, true))
        return nullptr;
    auto db = std::make_unique<DB>();
    if (db->open(path) != DB::Opened)
        return nullptr;
    TypeCatalogue::reload(db.get());
    for (const QString& name : names) {
        std::unique_ptr<Morphology> m(TypeCatalogue::instance()->buildDefaultMorphology());
        m->setName(name);
        if (m->submit(db.get()) == 0)
            return nullptr;
    }
    return db;
}

inline int rowCount(DB* db, const QString& table)
{
    std::unique_ptr<QSqlQuery> q(db->exec(QStringLiteral("SELECT COUNT(*) FROM ") + table));
    return q && q->next() ? q->value(0).toInt() : -1;
}

// The statements of the trace that change the file.
inline QStringList writes(const QStringList& trace)
{
    QStringList found;
    for (const QString& sql : trace) {
        const QString head = sql.trimmed().left(7).toUpper();
        if (head.startsWith(QLatin1String("INSERT")) || head.startsWith(QLatin1String("UPDATE"))
            || head.startsWith(QLatin1String("DELETE")) || head.startsWith(QLatin1String("REPLACE")))
            found << sql;
    }
    return found;
}

// A mouse event with the given buttons held (a move carries no button of its own).
inline void sendMouse(QWidget* w, QEvent::Type type, const QPoint& pos, Qt::MouseButtons buttons,
                      Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button,
                      buttons, modifiers);
    QApplication::sendEvent(w, &event);
}

} // namespace test
} // namespace Vermalia
