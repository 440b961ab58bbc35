// Every file or folder choice of the program goes through chooseFile() (or
// the three helpers below), never through QFileDialog directly: "Save image",
// "Add image", plot exports, movie files, report folders, anything new.
// Tests replace the chooser with a ScopedFileChooser (tests/support has a
// recording one, test::FileChoices) so they answer without a platform
// dialog and still check the request's title, starting folder and filter.
// GUI thread only; the chooser in use is process-wide.
#pragma once

#include <QFileDialog>
#include <QString>

#include <functional>

namespace Vermalia {

// What a file choice asks for; the fields are passed to QFileDialog unchanged.
struct FileRequest
{
    enum class Kind {
        Open,  // an existing file to read
        Save,  // a file name to write (need not exist)
        Folder // a directory; a newly typed name is made when accepted
    };
    Kind kind = Kind::Open;
    QWidget* parent = nullptr;
    QString caption;
    QString dir;    // the folder the dialog starts in
    QString filter; // e.g. "Images (*.png *.jpg)"; unused for Folder
};

// Answers a request with the chosen path, or an empty string when cancelled.
using FileChooser = std::function<QString(const FileRequest&)>;

// Asks the chooser in use (the platform's QFileDialog unless replaced).
QString chooseFile(const FileRequest& request);
QString chooseOpenFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
QString chooseSaveFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
QString chooseFolder(QWidget* parent, const QString& caption, const QString& dir);

// The default chooser: QFileDialog's static getOpenFileName and
// getSaveFileName, and a FolderDialog for folders.
QString askFileDialog(const FileRequest& request);

// A directory choice that also takes the name of a folder still to be made
// (typed into the name field): accepting makes it, so that a report can go
// into a new folder without leaving the dialog.
class FolderDialog : public QFileDialog
{
    Q_OBJECT

public:
    FolderDialog(QWidget* parent, const QString& caption, const QString& dir);

public slots:
    void accept() override;
};

// Puts chooser in use while it exists and restores the previous one after;
// scopes nest. An empty chooser selects the default.
class ScopedFileChooser
{
public:
    explicit ScopedFileChooser(FileChooser chooser);
    ~ScopedFileChooser();
    ScopedFileChooser(const ScopedFileChooser&) = delete;
    ScopedFileChooser& operator=(const ScopedFileChooser&) = delete;

private:
    FileChooser previous;
};

} // namespace Vermalia
