// The dialog watcher keeps answering a dialog until it is gone and fails the
// test, instead of blocking it, when a dialog stays open.

#include "tests/support/ModalDialogWatcher.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QtTest>

using namespace Vermalia;

namespace {

// A dialog that ignores its first `refusals` requests to close, as a dialog
// whose contents are not ready yet does.
class StubbornDialog : public QDialog
{
public:
    explicit StubbornDialog(int refusals)
        : refusals_(refusals)
    {
        setWindowTitle(QStringLiteral("Stubborn"));
    }

    // accept() and reject() both end in done(), so this one override can refuse either. With
    // refusals 3, the first three calls see 3, 2 and 1 and return; the fourth sees 0 and closes
    // the dialog.
    void done(int result) override
    {
        if (refusals_-- > 0)
            return;
        QDialog::done(result);
    }

private:
    int refusals_;
};

} // namespace

// The tests open dialogs with calls that block, so the timer of the watcher or the guard has to
// act inside the nested event loop. The checks after such a call run only once the dialog has
// closed.
class TestModalDialogWatcher : public QObject
{
    Q_OBJECT

private slots:
    void answersUntilTheDialogIsGone_data();
    void answersUntilTheDialogIsGone();
    void reshownDialogIsANewOne();
    void nestedBoxInsideAnAnswerIsAnswered();
    void dialogLeftOpenFailsAndIsClosed();
    void catcherRecordsEachBoxOnce();
    void unwatchedDialogFailsAndIsClosed();
};

void TestModalDialogWatcher::answersUntilTheDialogIsGone_data()
{
    QTest::addColumn<int>("refusals");
    QTest::newRow("closes on the first answer") << 0;
    QTest::newRow("closes on the fourth answer") << 3;
}

void TestModalDialogWatcher::answersUntilTheDialogIsGone()
{
    QFETCH(int, refusals);
    StubbornDialog dialog(refusals);
    QList<int> attempts;
    // The handler refers to watcher before its construction is complete, which works because it
    // first runs from the event loop inside exec().
    test::ModalDialogWatcher watcher([&](QDialog* d) {
        attempts << watcher.attempt();
        d->accept();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(watcher.handled(), 1);
    QCOMPARE(watcher.abandoned(), 0);
    // Three refusals give the attempts 1, 2, 3, 4, as the answer that finally closes the dialog is
    // counted too.
    QList<int> expected;
    for (int i = 1; i <= refusals + 1; ++i)
        expected << i;
    QCOMPARE(attempts, expected);
}

void TestModalDialogWatcher::reshownDialogIsANewOne()
{
    QDialog dialog;
    test::ModalDialogWatcher watcher([&](QDialog* d) {
        // Hiding the dialog at the end of the first exec() drops the watcher's entry, so the
        // second exec() starts at attempt 1 again. A kept entry would give 2 here and leave
        // handled() at 1.
        QCOMPARE(watcher.attempt(), 1);
        d->reject();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(watcher.handled(), 2);
}

void TestModalDialogWatcher::nestedBoxInsideAnAnswerIsAnswered()
{
    QDialog form;
    form.setWindowTitle(QStringLiteral("Form"));
    QStringList seen;
    test::ModalDialogWatcher watcher([&](QDialog* d) {
        seen << d->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(d)) {
            box->done(QMessageBox::Ok);
            return;
        }
        // Answering the form opens a message box first, as a form that checks its input does.
        QMessageBox::warning(d, QStringLiteral("Check"), QStringLiteral("Checked."));
        // Reached only after warning() returns: the timer goes on polling during that call, finds
        // the box as the active modal widget and has this handler called again, inside the first
        // call.
        d->accept();
    });
    QCOMPARE(form.exec(), int(QDialog::Accepted));
    QCOMPARE(seen, QStringList({QStringLiteral("Form"), QStringLiteral("Check")}));
    QCOMPARE(watcher.handled(), 2);
}

void TestModalDialogWatcher::dialogLeftOpenFailsAndIsClosed()
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Forgotten"));
    int calls = 0;
    test::ModalDialogWatcher watcher([&calls](QDialog*) { ++calls; }, 500);
    // Set before exec(), because the failing check runs inside it when the watcher gives up;
    // Continue lets the checks below still run.
    QEXPECT_FAIL("", "the watcher reports the dialog it had to close", Continue);
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(watcher.abandoned(), 1);
    QVERIFY(!dialog.isVisible());
    QVERIFY(calls >= 2); // answered again while it stayed open
    QVERIFY2(watcher.lastFailure().contains(QLatin1String("QDialog \"Forgotten\" was still open after 500 ms")),
             qPrintable(watcher.lastFailure()));
}

void TestModalDialogWatcher::catcherRecordsEachBoxOnce()
{
    test::MessageBoxCatcher catcher;
    QMessageBox::information(nullptr, QStringLiteral("One"), QStringLiteral("First."));
    QMessageBox::critical(nullptr, QStringLiteral("Two"), QStringLiteral("Second."));
    QCOMPARE(catcher.boxes().size(), 2);
    QCOMPARE(catcher.boxes().at(0).title, QStringLiteral("One"));
    QCOMPARE(catcher.boxes().at(1).text, QStringLiteral("Second."));
    QCOMPARE(catcher.boxes().at(1).icon, QMessageBox::Critical);
}

void TestModalDialogWatcher::unwatchedDialogFailsAndIsClosed()
{
    // No watcher: the guard linked into every test closes it after five seconds.
    QCOMPARE(test::ModalDialogWatcher::live(), 0);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Unwatched"));
    // Started before the dialog shows, while the guard counts from the first poll that finds it,
    // so the time measured here includes the guard's full five seconds.
    QElapsedTimer open;
    open.start();
    QEXPECT_FAIL("", "the guard reports the dialog it had to close", Continue);
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
    QVERIFY(open.elapsed() >= 5000);
}

QTEST_MAIN(TestModalDialogWatcher)
#include "tst_ModalDialogWatcher.moc"
