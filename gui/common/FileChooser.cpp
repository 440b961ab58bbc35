/*
 * Routes file and folder questions to one replaceable function, falling back to QFileDialog when
 * none is set. The three helpers only fill in a request for chooseFile(), and ScopedFileChooser
 * swaps the shared function for its lifetime.
 */
#include "gui/common/FileChooser.h"

#include <QFileDialog>

#include <utility>

namespace Vermalia {

namespace {

// Created empty on first use, which also makes it usable from other static initialisers; empty
// means the default dialog.
FileChooser& chooserInUse()
{
    static FileChooser chooser;
    return chooser;
}

} // namespace

QString askFileDialog(const FileRequest& request)
{
    switch (request.kind) {
    case FileRequest::Kind::Open:
        return QFileDialog::getOpenFileName(request.parent, request.caption, request.dir, request.filter);
    case FileRequest::Kind::Save:
        return QFileDialog::getSaveFileName(request.parent, request.caption, request.dir, request.filter);
    case FileRequest::Kind::Folder:
        return QFileDialog::getExistingDirectory(request.parent, request.caption, request.dir);
    }
    return QString();
}

QString chooseFile(const FileRequest& request)
{
    const FileChooser& chooser = chooserInUse();
    return chooser ? chooser(request) : askFileDialog(request);
}

QString chooseOpenFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return chooseFile({FileRequest::Kind::Open, parent, caption, dir, filter});
}

QString chooseSaveFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return chooseFile({FileRequest::Kind::Save, parent, caption, dir, filter});
}

QString chooseFolder(QWidget* parent, const QString& caption, const QString& dir)
{
    return chooseFile({FileRequest::Kind::Folder, parent, caption, dir, QString()});
}

// Installs the new chooser and keeps the old one in a single step. Nested scopes must end in
// reverse order, or an outer chooser would be put back too late.
ScopedFileChooser::ScopedFileChooser(FileChooser chooser)
    : previous(std::exchange(chooserInUse(), std::move(chooser)))
{
}

ScopedFileChooser::~ScopedFileChooser()
{
    chooserInUse() = std::move(previous);
}

} // namespace Vermalia
