// Test helper: answers the modal dialogs a call under test opens, so the
// test never blocks. Lives on the GUI thread; polls while nested event loops
// run. File choices never reach it: tests answer them with test::FileChoices.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace Vermalia {
namespace test {

// Calls the handler for every modal dialog that becomes active while the
// watcher exists. The handler should close the dialog (accept, reject, done);
// while the dialog stays open it is called again every retryMs (attempt()
// tells a repeat from the first answer), and a dialog still open after
// giveUpMs fails the running test with a message naming it and is rejected,
// so an unanswered dialog never blocks the test.
class ModalDialogWatcher : public QObject
{
public:
    static constexpr int retryMs = 100;
    static constexpr int defaultGiveUpMs = 5000;

    explicit ModalDialogWatcher(std::function<void(QDialog*)> handler, int giveUpMs = defaultGiveUpMs)
        : handler_(std::move(handler))
        , giveUpMs_(giveUpMs)
    {
        ++live();
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start(10);
    }
    ~ModalDialogWatcher() override { --live(); }

    // Watchers that exist now; while there are none, the guard that every
    // test links (DialogGuard.cpp) closes a modal dialog left open.
    static int& live()
    {
        static int count = 0;
        return count;
    }

    // Dialogs answered (a dialog answered several times counts once).
    int handled() const { return handled_; }
    // Inside the handler: 1 on a dialog's first answer, 2 and more on repeats.
    int attempt() const { return attempt_; }
    // Dialogs that stayed open past giveUpMs and were closed by the watcher.
    int abandoned() const { return abandoned_; }
    // The failure message of the latest abandoned dialog.
    QString lastFailure() const { return lastFailure_; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // A hidden dialog is gone: shown again later, it is a new one.
        if (event->type() == QEvent::Hide) {
            for (int i = 0; i < open_.size(); ++i) {
                if (open_[i]->dialog == object)
                    open_.removeAt(i--);
            }
        }
        return QObject::eventFilter(object, event);
    }

private:
    struct OpenDialog
    {
        QPointer<QDialog> dialog;
        QElapsedTimer since;
        qint64 lastAnswerMs = 0;
        int attempts = 0;
        bool answering = false;
    };

    void poll()
    {
        QDialog* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        std::shared_ptr<OpenDialog> entry;
        for (const auto& candidate : open_) {
            if (candidate->dialog == dialog)
                entry = candidate;
        }
        if (!entry) {
            entry = std::make_shared<OpenDialog>();
            entry->dialog = dialog;
            entry->since.start();
            open_.append(entry);
            dialog->installEventFilter(this);
            ++handled_;
            answer(entry);
            return;
        }
        if (entry->answering)
            return; // its handler runs a nested event loop; wait for it
        if (entry->since.elapsed() >= giveUpMs_) {
            giveUp(entry);
            return;
        }
        if (entry->since.elapsed() - entry->lastAnswerMs >= retryMs)
            answer(entry);
    }

    // The handler runs from a posted call, not from the timer: a timer does
    // not fire again while its own slot runs, and the handler may open a
    // nested dialog (a message box) that must be answered too.
    void answer(const std::shared_ptr<OpenDialog>& entry)
    {
        entry->answering = true;
        QMetaObject::invokeMethod(this, [this, entry] { runHandler(entry); }, Qt::QueuedConnection);
    }

    void runHandler(const std::shared_ptr<OpenDialog>& entry)
    {
        if (!entry->dialog || !entry->dialog->isVisible()) {
            entry->answering = false;
            return;
        }
        entry->lastAnswerMs = entry->since.elapsed();
        const int outer = attempt_;
        attempt_ = ++entry->attempts;
        handler_(entry->dialog.data());
        attempt_ = outer;
        entry->answering = false;
    }

    void giveUp(const std::shared_ptr<OpenDialog>& entry)
    {
        QDialog* dialog = entry->dialog.data();
        open_.removeAll(entry);
        ++abandoned_;
        lastFailure_ = QStringLiteral("modal %1 \"%2\" was still open after %3 ms and %4 answers; "
                                      "the test did not handle it, so it is rejected now")
                           .arg(QLatin1String(dialog->metaObject()->className()), dialog->windowTitle())
                           .arg(giveUpMs_)
                           .arg(entry->attempts);
        // A failed check (not QFAIL) so that a test can expect it with QEXPECT_FAIL.
        QTest::qVerify(false, "the modal dialog was closed", qPrintable(lastFailure_), __FILE__, __LINE__);
        dialog->reject();
        if (dialog->isVisible())
            dialog->hide();
    }

    std::function<void(QDialog*)> handler_;
    int giveUpMs_;
    QTimer timer_;
    QList<std::shared_ptr<OpenDialog>> open_;
    int handled_ = 0;
    int attempt_ = 0;
    int abandoned_ = 0;
    QString lastFailure_;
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
        if (watcher_.attempt() == 1)
            boxes_.append({box->windowTitle(), box->text(), box->icon(), box->textFormat()});
        box->done(QMessageBox::Ok);
    }

    QList<SeenMessageBox> boxes_;
    ModalDialogWatcher watcher_;
};

} // namespace test
} // namespace Vermalia
