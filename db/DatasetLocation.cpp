/*
 * Resolves the name of a bundled dataset file to a path. locate() collects the process's folders,
 * find() walks the ordered list that folders() builds and the first regular file wins, so a copy
 * in the working directory hides an installed one.
 */
#include "db/DatasetLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Vermalia {

namespace DatasetLocation {

QStringList folders(const QString& workingDir, const QString& applicationDir, const QStringList& dataDirs)
{
    QStringList result;
    auto add = [&result](const QString& folder) {
        // Cleaning resolves "..", so equal folders compare equal: an executable in /usr/bin gives
        // /usr/share/vermalia/datasets, which the data folder /usr/share would add again. The
        // earlier position is kept.
        const QString clean = QDir::cleanPath(folder);
        if (!result.contains(clean))
            result.append(clean);
    };
    add(QDir(workingDir).filePath(QStringLiteral("datasets")));
    if (!applicationDir.isEmpty())
        add(QDir(applicationDir).filePath(QStringLiteral("../share/vermalia/datasets")));
    for (const QString& dataDir : dataDirs) {
        // An empty name would mean the working directory to QDir.
        if (!dataDir.isEmpty())
            add(QDir(dataDir).filePath(QStringLiteral("vermalia/datasets")));
    }
    return result;
}

QString find(const QString& fileName, const QString& workingDir, const QString& applicationDir,
             const QStringList& dataDirs)
{
    for (const QString& folder : folders(workingDir, applicationDir, dataDirs)) {
        const QString path = QDir(folder).filePath(fileName);
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

QString locate(const QString& fileName)
{
    // applicationDirPath() needs an application object; without one the folder stays empty and is
    // skipped.
    const QString applicationDir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    const QString workingDir = QDir::currentPath();
    const QString found = find(fileName, workingDir, applicationDir,
                               QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation));
    const QString relative = QStringLiteral("datasets/") + fileName;
    if (found.isEmpty() || found == QDir::cleanPath(QDir(workingDir).filePath(relative)))
        return relative;
    return found;
}

} // namespace DatasetLocation

} // namespace Vermalia
