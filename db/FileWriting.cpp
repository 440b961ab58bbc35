#include "db/FileWriting.h"

#include <QSaveFile>

namespace Vermalia {

bool writeWholeFile(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return false;
    // QSaveFile::commit() does not see a failure of the buffered data's last
    // write when it closes the file (a full disk then leaves an empty file
    // behind a true commit); an explicit flush reports it.
    if (!file.flush()) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

} // namespace Vermalia
