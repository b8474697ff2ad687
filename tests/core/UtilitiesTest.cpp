/*
 * Checks small helpers for platform names, HTTP dates, prefixes, random text and trimming, mostly
 * with fixed inputs and at their edges.
 */
#include "core/Utilities.h"

#include "platform/Platform.h"

#include <QList>
#include <QSet>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <vector>

using namespace tessary;

TEST(Utilities, PlatformNameFollowsThePlatform)
{
    EXPECT_EQ(platformName(), "linux");
    // The override applies to the whole process, so it is reset before other tests ask for the
    // platform.
    Platform::overrideForTesting(PlatformKind::IOS);
    EXPECT_EQ(platformName(), "ios");
    Platform::resetOverride();
}

TEST(Utilities, ParseHttpDateInUtcOrLocalTime)
{
    const QDateTime utc = parseHttpDate("Wed, 21 Oct 2015 07:28:00 GMT");
    EXPECT_EQ(utc, QDateTime(QDate(2015, 10, 21), QTime(7, 28), QTimeZone::utc()));
    // Checked separately because QDateTime equality compares moments, and a local time for the
    // same moment would pass the line above.
    EXPECT_EQ(utc.timeSpec(), Qt::UTC);

    const QDateTime local = parseHttpDate("Wed, 21 Oct 2015 07:28:00");
    EXPECT_EQ(local.timeSpec(), Qt::LocalTime);
    // Compares the date and time fields instead of a moment, so the result does not depend on the
    // machine's time zone.
    EXPECT_EQ(local.date(), QDate(2015, 10, 21));
    EXPECT_EQ(local.time(), QTime(7, 28));
}

TEST(Utilities, ParseHttpDateRejectsOtherTexts)
{
    // The last two have the right shape but an impossible day or hour, so matching the pattern is
    // not enough.
    for (const char* text : {"", "yesterday", "2015-10-21T07:28:00Z", "Wed, 21 Foo 2015 07:28:00 GMT",
                             "Wed, 31 Feb 2015 07:28:00 GMT", "Wed, 21 Oct 2015 25:28:00 GMT"})
        EXPECT_THROW(parseHttpDate(QString::fromLatin1(text)), FormatError) << text;
}

TEST(Utilities, IterableStartsWith)
{
    using V = std::vector<int>;
    // An empty prefix matches any sequence, and a prefix longer than the sequence does not match.
    // The byte arrays at the end are given their lengths because they contain zero bytes, where a
    // plain C string would stop.
    EXPECT_TRUE(iterableStartsWith(V{1, 2, 3}, V{1, 2}));
    EXPECT_FALSE(iterableStartsWith(V{1}, V{1, 2}));
    EXPECT_TRUE(iterableStartsWith(V{}, V{}));
    EXPECT_TRUE(iterableStartsWith(V{1, 2}, V{1, 2}));
    EXPECT_TRUE(iterableStartsWith(V{4}, V{}));
    EXPECT_FALSE(iterableStartsWith(V{1, 3}, V{1, 2}));
    // The rclone file magic at the start of a body.
    EXPECT_TRUE(iterableStartsWith(QByteArray("RCLONE\0\0rest", 12), QByteArray("RCLONE\0\0", 8)));
}

TEST(Utilities, RandomAlphanumericUsesTheWholeAlphabet)
{
    // Zero and negative lengths give an empty text instead of an error.
    EXPECT_EQ(randomAlphanumeric(0), "");
    EXPECT_EQ(randomAlphanumeric(-3), "");
    // With 62 characters, each is expected about 320 times in 20000 draws, so one missing by
    // chance is practically impossible.
    const QString sample = randomAlphanumeric(20000);
    ASSERT_EQ(sample.size(), 20000);
    QSet<QChar> seen;
    for (QChar c : sample) {
        // isLetter() also accepts letters outside ASCII, hence the extra limit.
        ASSERT_TRUE(c.isDigit() || (c.isLetter() && c.unicode() < 128)) << int(c.unicode());
        seen.insert(c);
    }
    EXPECT_EQ(seen.size(), 62);
    EXPECT_NE(randomAlphanumeric(12), randomAlphanumeric(12));
}

TEST(Utilities, TrimCharacters)
{
    // The second argument is a set of characters, removed from both ends in any order; the slash
    // inside stays. An empty set removes nothing.
    EXPECT_EQ(trimCharacters("//a/b//", "/"), "a/b");
    EXPECT_EQ(trimCharacters("abc", "/"), "abc");
    EXPECT_EQ(trimCharacters("\"etag\"", "\""), "etag");
    EXPECT_EQ(trimCharacters("///", "/"), "");
    EXPECT_EQ(trimCharacters("-]x]-", "]-"), "x"); // characters special in a pattern are plain here
    EXPECT_EQ(trimCharacters("/a/", ""), "/a/");
}

TEST(Utilities, RemovePrefixOnlyAtTheStart)
{
    EXPECT_EQ(removePrefix("Exception: no such key", "Exception: "), "no such key");
    EXPECT_EQ(removePrefix("Error. Exception: x", "Exception: "), "Error. Exception: x");
    // One call removes one prefix, so a repeated prefix keeps its second copy. A text shorter than
    // the prefix comes back unchanged.
    EXPECT_EQ(removePrefix("Exception: Exception: x", "Exception: "), "Exception: x");
    EXPECT_EQ(removePrefix("Exception", "Exception: "), "Exception");
}
