/*
 * Turns the active profile's stored byte counts into the texts and percentage of a tile, and runs
 * the refresh of those counts. Nothing is cached: every read of a text property goes through
 * texts(), which takes the profile from the session and the time from the clock. Changes of the
 * session and of the stats object both end in the one `changed` signal, which makes bound QML read
 * again. The age therefore moves on only with such a signal or a fresh read, not by a timer.
 */
#include "shell/StorageUsageTileState.h"

#include "browser/listing/StorageUsageStats.h"
#include "core/ByteSize.h"
#include "core/CrashReporter.h"
#include "core/FeatureUsageReporter.h"
#include "core/Feedback.h"
#include "core/Translate.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "storage/ProfileSession.h"

#include <cmath>

namespace tessary {

namespace {

QString usedText(const QString& text, qint64 bytes)
{
    return translate(text, {{QStringLiteral("used"), formatByteSize(bytes)}});
}

// Counts are rounded to the nearest whole unit, as people say them.
QString countAgo(double amount, const char* unit)
{
    // Halves round away from zero, so 1.5 gives 2. Callers pass at least 1.5, which is why the
    // unit can be a fixed plural.
    return QStringLiteral("%1 %2 ago").arg(std::llround(amount)).arg(QLatin1String(unit));
}

// Reports the use and fetches; takes the objects, not the tile, which may close meanwhile.
QCoro::Task<> refreshStats(StorageUsageStats& stats, FeatureUsageReporter& reporter)
{
    // Started before the fetch, so the use is reported even when the fetch then fails.
    startFeatureUseReport(reporter, QStringLiteral("storage_stats"));
    // A std::exception ends here as a log line and a toast, so the caller of the task sees a
    // normal finish.
    try {
        co_await stats.fetch();
    } catch (const std::exception& error) {
        const QString message = QStringLiteral("Could not fetch storage stats: ") + QString::fromUtf8(error.what());
        instanceLogger().warning(message);
        showErrorToast(message);
    }
}

} // namespace

// The limits are tested from small to large, each relying on the ones before it having failed. For
// example, 100 seconds passes both second limits, is 1.67 minutes and reads "2 minutes ago"; 50
// minutes is past 44.5 and reads "an hour ago".
QString relativeAgeText(qint64 secondsAgo)
{
    const double seconds = static_cast<double>(std::max<qint64>(secondsAgo, 0));
    const double minutes = seconds / 60;
    const double hours = minutes / 60;
    const double days = hours / 24;
    if (seconds < 45)
        return QStringLiteral("a few seconds ago");
    if (seconds < 90)
        return QStringLiteral("a minute ago");
    if (minutes < 44.5)
        return countAgo(minutes, "minutes");
    if (minutes < 90)
        return QStringLiteral("an hour ago");
    if (hours < 21.5)
        return countAgo(hours, "hours");
    if (hours < 36)
        return QStringLiteral("a day ago");
    if (days < 25.5)
        return countAgo(days, "days");
    if (days < 45)
        return QStringLiteral("a month ago");
    // At 45 days the division gives 1.48, which would round to 1; the lower bound of 2 keeps the
    // plural right. Just under 319.5 days gives 10 months, the highest count reached here.
    if (days < 319.5)
        return countAgo(std::max(2.0, days / 30.4375), "months");
    if (days < 548)
        return QStringLiteral("a year ago");
    return countAgo(std::max(2.0, days / 365.25), "years");
}

StorageUsageTileTexts storageUsageTileTexts(const StorageProfile& profile, qint64 nowSeconds)
{
    StorageUsageTileTexts texts;
    // Set before the early return below, so a profile with a timestamp but no current size still
    // shows an age.
    if (profile.storageUsageFetchTimestamp)
        texts.age = relativeAgeText(nowSeconds - *profile.storageUsageFetchTimestamp);
    // Without a current size there is only the prompt line; `fetched` and `percentUsed` keep their
    // defaults of false and -1.
    if (!profile.storageUsageCurrentBytes) {
        texts.lines = {translate(QStringLiteral("Click to fetch stats"))};
        return texts;
    }
    texts.fetched = true;
    const qint64 current = *profile.storageUsageCurrentBytes;
    // An unknown versioned size counts as zero in the total.
    const qint64 used = current + profile.storageUsageVersionedBytes.value_or(0);
    // Zero or negative available space is treated as unknown, which also keeps the division below
    // from dividing by zero.
    if (const std::optional<qint64> available = profile.storageUsageBytesAvailable; available && *available > 0) {
        // Integer division drops the fraction, so 999 of 1000 bytes gives 99, and use above the
        // available size is capped: 1500 of 1000 gives 100, not 150.
        texts.percentUsed = static_cast<int>(std::min<qint64>(used * 100 / *available, 100));
        texts.lines.append(translate(QStringLiteral(":used of :available used"),
                                     {{QStringLiteral("used"), formatByteSize(used)},
                                      {QStringLiteral("available"), formatByteSize(*available)}}));
    } else {
        texts.lines.append(usedText(QStringLiteral(":used used"), used));
    }
    // The split is shown whenever the versioned size is known, even if it is zero.
    if (profile.storageUsageVersionedBytes) {
        texts.lines.append(usedText(QStringLiteral(":used of current data"), current));
        texts.lines.append(usedText(QStringLiteral(":used of versions"), *profile.storageUsageVersionedBytes));
    }
    return texts;
}

StorageUsageTileState::StorageUsageTileState(ProfileSession& session, StorageUsageStats& stats,
                                             FeatureUsageReporter& reporter, QObject* parent)
    : QObject(parent), session_(session), stats_(stats), reporter_(reporter)
{
    connect(&session_, &ProfileSession::changed, this, &StorageUsageTileState::changed);
    connect(&stats_, &StorageUsageStats::changed, this, &StorageUsageTileState::changed);
}

bool StorageUsageTileState::hasProfile() const
{
    return session_.activeProfile().has_value();
}

bool StorageUsageTileState::loading() const
{
    return stats_.loading();
}

StorageUsageTileTexts StorageUsageTileState::texts() const
{
    // Also guards the dereference below. With no active profile the defaults are returned: no
    // lines, an empty age, not fetched, -1 percent.
    if (!hasProfile())
        return {};
    return storageUsageTileTexts(*session_.activeProfile(), Clock::now().toSecsSinceEpoch());
}

void StorageUsageTileState::refresh()
{
    startReported(QStringLiteral("Storage usage"), refreshNow());
}

// A plain function that hands on the task of refreshStats, so no coroutine frame keeps `this`
// during the fetch.
QCoro::Task<> StorageUsageTileState::refreshNow()
{
    return refreshStats(stats_, reporter_);
}

} // namespace tessary
