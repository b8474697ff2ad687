// The storage tile's age words at their boundaries.
#include "shell/StorageUsageTileState.h"

#include <gtest/gtest.h>

using namespace tessary;

TEST(StorageUsageTileTexts, AgeWordsAtTheirBoundaries)
{
    const qint64 minute = 60, hour = 3600, day = 86400;
    // Most rows stand in pairs on either side of a change of wording. Halves round up: 90 s is 1.5
    // minutes and reads 2, and 36 hours read 2 days. For years, 547 / 365 is just under 1.5 and
    // stays "a year", while 548 / 365 is just over and gives 2.
    const struct {
        qint64 secondsAgo;
        const char* text;
    } cases[] = {
        {-30, "a few seconds ago"}, // clock set back
        {0, "a few seconds ago"},
        {44, "a few seconds ago"},
        {45, "a minute ago"},
        {89, "a minute ago"},
        {90, "2 minutes ago"},
        {44 * minute, "44 minutes ago"},
        {45 * minute, "an hour ago"},
        {89 * minute, "an hour ago"},
        {90 * minute, "2 hours ago"},
        {21 * hour, "21 hours ago"},
        {22 * hour, "a day ago"},
        {35 * hour, "a day ago"},
        {36 * hour, "2 days ago"},
        {25 * day, "25 days ago"},
        {26 * day, "a month ago"},
        {45 * day, "2 months ago"},
        {319 * day, "10 months ago"},
        {320 * day, "a year ago"},
        {547 * day, "a year ago"},
        {548 * day, "2 years ago"},
        {3650 * day, "10 years ago"},
    };
    // Converted to std::string so the text is compared by content; the seconds identify the
    // failing row.
    for (const auto& c : cases)
        EXPECT_EQ(relativeAgeText(c.secondsAgo).toStdString(), c.text) << c.secondsAgo << " s";
}
