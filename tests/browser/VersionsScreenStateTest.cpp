/*
 * Checks the texts of the versions screen: a version's subtitle and title, and the message shown
 * when listing fails. The functions are called directly with built values; only the subtitle
 * depends on the platform, which is overridden per case and reset afterwards.
 */
#include "browser/actions/VersionsScreenState.h"
#include "platform/Platform.h"
#include "storage/SorviError.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace tessary;

namespace {

EntryVersion stored(std::optional<QString> eTag)
{
    EntryVersion version;
    version.key = QStringLiteral("a.txt");
    version.size = 12;
    version.eTag = std::move(eTag);
    return version;
}

} // namespace

TEST(VersionTile, SubtitleShowsTheETagBareOnOneLineOnDesktopsAndTwoOnPhones)
{
    struct Case {
        const char* name;
        PlatformKind platform;
        std::optional<QString> eTag;
        QString subtitle;
    };
    // Quotes around the eTag are dropped. A middle dot joins the parts on Linux and the web, a
    // line break on Android; without an eTag, "Size: 12B " keeps its trailing space.
    const QList<Case> cases = {
        {"quoted", PlatformKind::Linux, QStringLiteral("\"abc\""), QStringLiteral("Size: 12B \u00B7 eTag: abc")},
        {"bare", PlatformKind::Linux, QStringLiteral("abc"), QStringLiteral("Size: 12B \u00B7 eTag: abc")},
        {"none", PlatformKind::Linux, std::nullopt, QStringLiteral("Size: 12B ")},
        {"phone", PlatformKind::Android, QStringLiteral("\"abc\""), QStringLiteral("Size: 12B \neTag: abc")},
        {"web", PlatformKind::Web, QStringLiteral("\"abc\""), QStringLiteral("Size: 12B \u00B7 eTag: abc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::overrideForTesting(c.platform);
        EXPECT_EQ(versionTileSubtitle(stored(c.eTag)), c.subtitle);
    }
    Platform::resetOverride();
    EntryVersion marker;
    // A delete marker's text replaces size and eTag altogether.
    marker.isDeleteMarker = true;
    EXPECT_EQ(versionTileSubtitle(marker), QStringLiteral("Entry deleted"));
}

TEST(VersionTile, TitleIsTheLocalTimeWithEnglishNames)
{
    EntryVersion version;
    // Built in local time and stored as UTC, so the expected text holds in whatever time zone the
    // test runs.
    const QDateTime local(QDate(2024, 3, 5), QTime(14, 3, 9), Qt::LocalTime);
    version.lastModified = local.toUTC();
    EXPECT_EQ(versionTileTitle(version), QStringLiteral("Tue, 05 Mar 2024 14:03:09"));
}

TEST(VersionsListingError, MessageLosesItsPrefixesAndFallsBackToTheDefault)
{
    EXPECT_EQ(versionsListingError(SorviError(QStringLiteral("Access Denied"))).message, QStringLiteral("Access Denied"));
    EXPECT_EQ(versionsListingError(std::runtime_error("Exception: broken")).message, QStringLiteral("broken"));
    // Removing the prefix leaves nothing here, so the default message steps in, as it does for an
    // empty one.
    EXPECT_EQ(versionsListingError(SorviError(QStringLiteral("Exception: "))).message, AppError::defaultMessage());
    EXPECT_EQ(versionsListingError(SorviError(QString())).message, AppError::defaultMessage());
}
