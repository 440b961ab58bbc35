/*
 * Sends each file or folder question to one process-wide function and falls back to Qt's dialogs
 * while that function is empty. The three helpers only fill a FileRequest; chooseFile() then picks
 * the replacement or askFileDialog(). A ScopedFileChooser swaps a replacement in and puts the
 * earlier one back when it ends, so nested scopes must end in reverse order.
 */
#include "gui/common/FileChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <utility>

namespace Vermalia {

namespace {

FileChooser& chooserInUse()
{
    // Starts empty on the first call, so the default dialogs answer until a scope assigns through
    // the returned reference.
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
    case FileRequest::Kind::Folder: {
        FolderDialog dialog(request.parent, request.caption, request.dir);
        // value(0) yields an empty string for an empty list, the same answer as a cancelled
        // dialog.
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    }
    }
    return QString();
}

FolderDialog::FolderDialog(QWidget* parent, const QString& caption, const QString& dir)
    : QFileDialog(parent, caption, dir)
{
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly, true);
    // The platform's own dialog would bypass accept() below.
    setOption(QFileDialog::DontUseNativeDialog, true);
}

void FolderDialog::accept()
{
    const QString chosen = selectedFiles().value(0);
    const QFileInfo info(chosen);
    // A name typed into an existing folder is made there; a path whose
    // parent is missing stays the dialog's to refuse.
    if (!chosen.isEmpty() && !info.exists() && info.absoluteDir().exists())
        QDir().mkdir(info.absoluteFilePath());
    // Runs after the folder is made, because in Directory mode the base class refuses a path that
    // does not exist.
    QFileDialog::accept();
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

// The exchange stores the new chooser and returns the old one, which may be empty, for the
// destructor to restore.
ScopedFileChooser::ScopedFileChooser(FileChooser chooser)
    : previous(std::exchange(chooserInUse(), std::move(chooser)))
{
}

ScopedFileChooser::~ScopedFileChooser()
{
    chooserInUse() = std::move(previous);
}

} // namespace Vermalia
