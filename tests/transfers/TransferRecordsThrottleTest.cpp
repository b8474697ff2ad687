/*
 * Checks when a progress update may be shown, with times passed in so that no test has to wait.
 * The throttle works in two calls: admits() only answers, and recordShown() must follow once an
 * update is really shown, because later answers are measured against it.
 */
#include "transfers/TransferProgressThrottle.h"

#include <gtest/gtest.h>

using namespace tessary;

TEST(TransferRecordsThrottle, followsTheTableOfShownAndDroppedUpdates)
{
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'000'000, Qt::UTC);
    struct Step {
        qint64 atMs; // since start
        int percentage;
        qint64 bytesLeft;
        bool shown;
        const char* why;
    };
    // The steps share one throttle, so their order matters. The step at 5000 is compared with the
    // one shown at 361, and 5001 passes because its values differ and 4640 ms have gone by.
    const Step steps[] = {
        {0, 10, 900, true, "nothing shown yet"},
        {200, 12, 880, false, "200 ms after the last shown one"},
        {350, 12, 880, false, "exactly 350 ms is still too soon"},
        {351, 12, 880, true, "351 ms later"},
        {361, 100, 0, true, "100 % passes the time test"},
        {5000, 100, 0, false, "equal to the last shown one, even 100 % after a pause"},
        {5001, 50, 500, true, "a pause since the last shown one"},
        {9000, 50, 500, false, "equal values are dropped after any pause"},
        {9100, 100, 7, true, "100 % of another transfer right away"},
    };
    ProgressThrottle throttle;
    for (const auto& step : steps) {
        TransferProgress progress;
        progress.percentage = step.percentage;
        progress.bytesLeft = step.bytesLeft;
        const QDateTime now = start.addMSecs(step.atMs);
        EXPECT_EQ(throttle.admits(progress, now), step.shown) << step.why;
        if (step.shown)
            throttle.recordShown(progress, now);
    }
}

TEST(TransferRecordsThrottle, aDroppedUpdateIsNotRemembered)
{
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    ProgressThrottle throttle;
    const auto first = TransferProgress::init(1000, 10);
    throttle.recordShown(first, start);
    // Had this refusal been remembered, the next call at 400 would be only 300 ms later and would
    // be refused too.
    EXPECT_FALSE(throttle.admits(TransferProgress::init(1000, 20), start.addMSecs(100)));
    // The gap is measured from the last shown update, not from the dropped one.
    EXPECT_TRUE(throttle.admits(TransferProgress::init(1000, 20), start.addMSecs(400)));
    // Asking twice has changed nothing, not even the call that was admitted.
    EXPECT_EQ(throttle.lastShown(), first);
    EXPECT_EQ(throttle.lastShownAt(), start);
}
