/*
 * Checks the wording of a time difference against a fixed `now`, using the largest unit that fits
 * and rounding down, so 330 seconds read as 5 minutes.
 */
#include "core/RelativeTime.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

TEST(RelativeTime, LargestWholeUnit)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    const struct {
        qint64 secondsAgo;
        const char* text;
    } cases[] = {
        {0, "a moment ago"},        {59, "a moment ago"},     {60, "a minute ago"},    {5 * 60 + 30, "5 minutes ago"},
        {3600, "an hour ago"},      {3 * 3600, "3 hours ago"}, {24 * 3600, "a day ago"}, {6 * 24 * 3600, "6 days ago"},
        {14 * 24 * 3600, "2 weeks ago"}, {40 * 24 * 3600, "a month ago"}, {800LL * 24 * 3600, "2 years ago"},
        {-2 * 3600, "in 2 hours"},  {-10, "in a moment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Negative values move the time past `now`: -7200 lands two hours ahead and reads as "in 2
        // hours".
        EXPECT_EQ(relativeTimeText(now.addSecs(-c.secondsAgo), now), QString::fromUtf8(c.text));
    }
}

} // namespace
} // namespace tessary
