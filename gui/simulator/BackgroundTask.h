#pragma once

// A BackgroundTask owns its worker thread and its progress dialog; it lives
// on the GUI thread. The work runs on the worker and must touch nothing the
// GUI thread changes meanwhile; progress() is called on the GUI thread while
// the work runs, so it may read only what is safe to read from there
// (atomics). Deleting the task cancels it.

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>


class QWidget;

namespace Vermalia {

// Runs one piece of work off the GUI thread beside a non-modal progress
// dialog ("3 of 13 terms") with a Cancel button. finished() is emitted on
// the GUI thread once the work returned without being cancelled; after a
// cancel nothing is emitted and nothing is shown.
class BackgroundTask : public QObject
{
    Q_OBJECT

public:
    BackgroundTask(const QString& title, const QString& label, int total, std::function<int()> progress,
                   QWidget* parent);
    ~BackgroundTask() override;

    // The flag the work must watch (hand it to the evaluator).
    const std::atomic<bool>* cancelFlag() const { return &cancelled; }
    void start(std::function<void()> work);
    // Raises the flag, waits for the work (it stops within one step), closes
    // the dialog. Nothing is emitted afterwards.
    void cancel();
    bool isRunning() const { return worker.joinable(); }
    QProgressDialog* progressDialog() const { return dialog; }

signals:
    void finished();

private:
    void poll();

    std::function<int()> progress;
    QPointer<QProgressDialog> dialog;
    QTimer timer;
    std::thread worker;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> done{false};
};

} // namespace Vermalia
