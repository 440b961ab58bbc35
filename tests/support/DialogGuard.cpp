// Linked into every test executable: while no ModalDialogWatcher exists, a
// modal dialog that stays open for five seconds fails the running test with
// a message naming it and is rejected, so a test that forgot to answer a
// dialog fails quickly instead of blocking until CTest's time limit.

#include "tests/support/ModalDialogWatcher.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace {

constexpr int giveUpMs = 5000;

class DialogGuard : public QObject
{
public:
    DialogGuard()
    {
        connect(&timer, &QTimer::timeout, this, [this] { poll(); });
        timer.start(100);
    }

private:
    void poll()
    {
        auto* dialog = qobject_cast<QApplication*>(QCoreApplication::instance())
                           ? qobject_cast<QDialog*>(QApplication::activeModalWidget())
                           : nullptr;
        if (!dialog || !dialog->isVisible() || Vermalia::test::ModalDialogWatcher::live() > 0) {
            seen = nullptr;
            return;
        }
        if (dialog != seen) {
            seen = dialog;
            since.start();
            return;
        }
        if (since.elapsed() < giveUpMs)
            return;
        seen = nullptr;
        const QString message = QStringLiteral("modal %1 \"%2\" stayed open for %3 ms and no "
                                               "ModalDialogWatcher answers it; it is rejected now")
                                    .arg(QLatin1String(dialog->metaObject()->className()), dialog->windowTitle())
                                    .arg(giveUpMs);
        QTest::qVerify(false, "the modal dialog was answered", qPrintable(message), __FILE__, __LINE__);
        dialog->reject();
        if (dialog->isVisible())
            dialog->hide();
    }

    QTimer timer;
    QPointer<QDialog> seen;
    QElapsedTimer since;
};

void startDialogGuard()
{
    // Parented to the application, so it ends with it.
    auto* guard = new DialogGuard();
    guard->setParent(QCoreApplication::instance());
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startDialogGuard)
