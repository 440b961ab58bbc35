/*
 * Runs a callable on a std::thread while a GUI timer polls its done flag, updates the progress bar
 * and, once the work has returned, joins the thread and emits finished(). The worker itself only
 * raises the flag. cancel() stops the timer before it joins, so a cancelled run does not reach the
 * emit.
 */
#include "gui/simulator/BackgroundTask.h"

#include <QProgressBar>
#include <QProgressDialog>

namespace Vermalia {

namespace {

constexpr int pollMs = 50;

} // namespace

BackgroundTask::BackgroundTask(const QString& title, const QString& label, int total,
                               std::function<int()> progress_, QWidget* parent)
    : QObject(parent), progress(std::move(progress_))
{
    // At least 1, because Qt draws the range 0 to 0 as a busy bar without counts.
    dialog = new QProgressDialog(label, tr("Cancel"), 0, std::max(total, 1), parent);
    // Counts, not a percentage: "3 of 13 terms".
    auto* bar = new QProgressBar(dialog);
    bar->setFormat(tr("%v of %m terms"));
    bar->setAlignment(Qt::AlignCenter);
    dialog->setBar(bar);
    dialog->setRange(0, std::max(total, 1));
    dialog->setWindowTitle(title);
    // Not modal: the window stays usable, and what the user starts there
    // cancels the task.
    dialog->setWindowModality(Qt::NonModal);
    // With these on, reaching the maximum would reset and hide the dialog while the work may still
    // be running.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(0);
    dialog->setValue(0);
    connect(dialog, &QProgressDialog::canceled, this, &BackgroundTask::cancel);
    timer.setInterval(pollMs);
    connect(&timer, &QTimer::timeout, this, &BackgroundTask::poll);
}

BackgroundTask::~BackgroundTask()
{
    cancel();
    delete dialog;
}

void BackgroundTask::start(std::function<void()> work)
{
    // Still joinable means the last run was not joined yet; assigning a new thread over it would
    // call std::terminate().
    if (worker.joinable())
        return;
    cancelled = false;
    done = false;
    worker = std::thread([this, work = std::move(work)]() {
        work();
        done = true;
    });
    if (dialog)
        dialog->show();
    timer.start();
}

void BackgroundTask::cancel()
{
    timer.stop();
    cancelled = true;
    // Blocks the GUI thread until the work returns. After a normal end poll() has already joined,
    // so a further cancel() skips this.
    if (worker.joinable())
        worker.join();
    if (dialog)
        dialog->hide();
}

void BackgroundTask::poll()
{
    if (!done) {
        if (dialog)
                dialog->setValue(std::min(progress ? progress() : 0, dialog->maximum()));
        return;
    }
    timer.stop();
    worker.join();
    if (dialog)
        dialog->hide();
    emit finished();
}

} // namespace Vermalia
