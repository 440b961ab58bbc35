#pragma once

// Whole-file writes that either land complete or leave the target as it was.

#include <QByteArray>
#include <QString>

namespace Vermalia {

// Writes data to path through a temporary file that replaces path only once
// every byte, the last flush included, reached the disk. False (and path
// untouched) on any failure: a full disk, a missing folder, no permission.
bool writeWholeFile(const QString& path, const QByteArray& data);

} // namespace Vermalia
