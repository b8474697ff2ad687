/*
 * These tests drive the process-wide `Feedback` object through free functions and a scope guard,
 * then watch it through its getters, the futures handed to callers and spied signals. Showing a
 * dialog yields a future that finishes when that dialog goes away, whoever hides it. Snackbars
 * travel as signals instead, with toasts sent after a delay and actions called back by id. Because
 * the object is shared, each test ends with no progress dialog showing, or the next one would
 * start blocked.
 */
#include "core/Feedback.h"

#include "support/Async.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>

using namespace tessary;

namespace {

Feedback& feedback()
{
    return Feedback::instance();
}

} // namespace

TEST(Feedback, OneProgressDialogAtATime)
{
    ProgressDialogOptions first;
    first.message = "Deleting files...";
    const QFuture<void> a = showProgressDialog(first);
    EXPECT_TRUE(feedback().progressShowing());
    EXPECT_FALSE(feedback().progressDismissible());

    // Created after the first dialog is up, so a count of zero speaks for the second call alone.
    QSignalSpy changes(&feedback(), &Feedback::progressChanged);
    ProgressDialogOptions second;
    second.message = "Other";
    second.dismissible = true;
    const QFuture<void> b = showProgressDialog(second);
    EXPECT_EQ(changes.size(), 0); // nothing new is shown
    EXPECT_EQ(feedback().progressMessage(), "Deleting files...");
    EXPECT_FALSE(feedback().progressDismissible());
    EXPECT_FALSE(a.isFinished());

    // Both callers wait on the same dialog and are released together.
    bool awaited = false;
    // The lambda object is gone once this statement ends, while the coroutine may still be
    // suspended. Its state therefore comes in as parameters, which live in the coroutine frame,
    // and not as captures.
    auto waiter = [](QFuture<void> future, bool& done) -> QCoro::Task<> {
        co_await future;
        done = true;
    }(b, awaited);
    hideProgressDialog();
    EXPECT_FALSE(feedback().progressShowing());
    EXPECT_TRUE(a.isFinished());
    EXPECT_TRUE(b.isFinished());
    test::run(std::move(waiter));
    EXPECT_TRUE(awaited);

    hideProgressDialog(); // nothing on screen: nothing happens
    EXPECT_EQ(showProgressDialog().isFinished(), false);
    EXPECT_EQ(feedback().progressMessage(), "Please wait...");
    hideProgressDialog();
}

TEST(Feedback, GuardHidesOnlyTheDialogItOpened)
{
    {
        ProgressDialogGuard outer;
        EXPECT_TRUE(outer.openedDialog());
        {
            ProgressDialogGuard inner; // the outer one is already showing
            EXPECT_FALSE(inner.openedDialog());
        }
        EXPECT_TRUE(feedback().progressShowing());
    }
    EXPECT_FALSE(feedback().progressShowing());

    // A failure leaving the scope hides the dialog too.
    EXPECT_THROW(
        {
            ProgressDialogGuard guard;
            throw std::runtime_error("upload failed");
        },
        std::runtime_error);
    EXPECT_FALSE(feedback().progressShowing());

    // Hidden by someone else and opened again by another caller: the old guard leaves it alone.
    ProgressDialogGuard stale;
    hideProgressDialog();
    const QFuture<void> other = showProgressDialog();
    // The guard did open a dialog, but that one is already hidden. If `hide` just checked that
    // some dialog was showing, it would close the new one and release `other` too early.
    stale.hide();
    EXPECT_TRUE(feedback().progressShowing());
    EXPECT_FALSE(other.isFinished());
    hideProgressDialog();
}

TEST(Feedback, BackActionRespectsDismissible)
{
    EXPECT_TRUE(feedback().allowPop());
    showProgressDialog();
    EXPECT_FALSE(feedback().allowPop());
    EXPECT_TRUE(feedback().progressShowing());
    hideProgressDialog();

    ProgressDialogOptions options;
    options.dismissible = true;
    const QFuture<void> shown = showProgressDialog(options);
    // Asking is not free of effects: with a dismissible dialog up, this call closes it and
    // finishes its future, so the same question two lines later gets true.
    EXPECT_FALSE(feedback().allowPop()); // the route stays, the dialog goes
    EXPECT_FALSE(feedback().progressShowing());
    EXPECT_TRUE(shown.isFinished());
    EXPECT_TRUE(feedback().allowPop());
}

TEST(Feedback, SnackTranslatesToastWaitsAndStaysLiteral)
{
    QSignalSpy hides(&feedback(), &Feedback::hideSnackRequested);
    QSignalSpy snacks(&feedback(), &Feedback::snackRequested);

    showSnackMessage("Cache cleared");
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(hides.size(), 1);
    // Signal arguments by position: 0 text, 1 colour, 2 duration in milliseconds, 3 action label,
    // 4 action id, where id 0 means no action.
    EXPECT_EQ(snacks[0][0].toString(), "Cache cleared");
    EXPECT_EQ(snacks[0][2].toInt(), 4000);
    EXPECT_EQ(snacks[0][4].toInt(), 0);

    QElapsedTimer clock;
    clock.start();
    showToast("Queued :count item(s)");
    EXPECT_EQ(hides.size(), 2);
    EXPECT_EQ(snacks.size(), 1); // not yet: 100 ms after the current snackbar is hidden
    test::waitUntil([&] { return snacks.size() == 2; });
    // The clock starts before the call, so it covers the whole delay. The 5 ms of slack allow for
    // a timer firing slightly early.
    EXPECT_GE(clock.elapsed(), Feedback::toastDelayMs - 5);
    EXPECT_EQ(snacks[1][0].toString(), "Queued :count item(s)");
    EXPECT_EQ(snacks[1][2].toInt(), 4000);

    showErrorToast("Upload failed");
    test::waitUntil([&] { return snacks.size() == 3; });
    EXPECT_EQ(snacks[2][1].value<QColor>(), QColor::fromRgba(0xFFF44336));
    EXPECT_EQ(snacks[2][2].toInt(), 4000);
}

TEST(Feedback, SnackActionRunsOnce)
{
    QSignalSpy snacks(&feedback(), &Feedback::snackRequested);
    int pressed = 0;
    SnackOptions options;
    options.action = SnackAction{"View", [&] { ++pressed; }};
    options.durationMs = 5000;
    showSnackMessage("Uploads have finished", options);
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks[0][3].toString(), "View");
    const int id = snacks[0][4].toInt();
    EXPECT_NE(id, 0);
    feedback().triggerSnackAction(id);
    // The first trigger uses up the action, so a repeated press with the same id does nothing.
    feedback().triggerSnackAction(id);
    EXPECT_EQ(pressed, 1);
}
