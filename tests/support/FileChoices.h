// Test helper: answers the program's file choices (gui/common/FileChooser.h)
// while it exists, so no platform file dialog ever opens, and records every
// request for the test to check. GUI thread only; include it from tests that
// link vermalia_gui_common.
#pragma once

#include "gui/common/FileChooser.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace Vermalia {
namespace test {

// Answers request i with answers[i]; an empty answer, or a request beyond
// the list, is a cancelled choice.
class FileChoices
{
public:
    explicit FileChoices(const QStringList& answers = QStringList())
        : answers_(answers)
        , scope_([this](const FileRequest& request) { return answer(request); })
    {
    }

    const QList<FileRequest>& requests() const { return requests_; }
    int count() const { return requests_.size(); }
    // The latest request; a default one when none came.
    FileRequest last() const { return requests_.isEmpty() ? FileRequest() : requests_.last(); }

private:
    QString answer(const FileRequest& request)
    {
        requests_.append(request);
        return answers_.isEmpty() ? QString() : answers_.takeFirst();
    }

    QStringList answers_;
    QList<FileRequest> requests_;
    ScopedFileChooser scope_;
};

} // namespace test
} // namespace Vermalia
