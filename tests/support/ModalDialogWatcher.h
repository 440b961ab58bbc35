// Test helper: answers the modal dialogs a call under test opens, so the
// test never blocks. Lives on the GUI thread; polls while nested event loops run.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

namespace Vermalia {
namespace test {

// Calls the handler once for every modal dialog that becomes active while
// the watcher exists. The handler must close the dialog (accept, reject, done).
class ModalDialogWatcher : public QObject
{
public:
    explicit ModalDialogWatcher(std::function<void(QDialog*)> handler)
        : handler_(std::move(handler))
    {
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start(10);
    }

    int handled() const { return handled_; }

private:
    void poll()
    {
        QDialog* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog == last_ || !dialog->isVisible())
            return;
        last_ = dialog;
        ++handled_;
        handler_(dialog);
    }

    std::function<void(QDialog*)> handler_;
    QTimer timer_;
    QPointer<QDialog> last_;
    int handled_ = 0;
};

// Records and closes every message box (pressing its default or OK button).
struct SeenMessageBox
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat textFormat = Qt::AutoText;
};

class MessageBoxCatcher
{
public:
    MessageBoxCatcher()
        : watcher_([this](QDialog* dialog) { handle(dialog); })
    {
    }

    const QList<SeenMessageBox>& boxes() const { return boxes_; }

private:
    void handle(QDialog* dialog)
    {
        QMessageBox* box = qobject_cast<QMessageBox*>(dialog);
        if (!box) {
            dialog->reject();
            return;
        }
        boxes_.append({box->windowTitle(), box->text(), box->icon(), box->textFormat()});
        box->done(QMessageBox::Ok);
    }

    QList<SeenMessageBox> boxes_;
    ModalDialogWatcher watcher_;
};

} // namespace test
} // namespace Vermalia
