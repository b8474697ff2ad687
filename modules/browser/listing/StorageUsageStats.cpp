/*
 * Adds up the object sizes in the active profile's bucket and saves the totals on that profile.
 * fetch() raises the running count, walks the versions or the current objects, and then stores the
 * result if the profile is still the active one.
 */
#include "browser/listing/StorageUsageStats.h"

#include "platform/Clock.h"
#include "storage/ProfileSession.h"
#include "storage/ProfileStore.h"
#include "storage/S3ClientFactory.h"
#include "storage/S3Listings.h"

#include <functional>

namespace tessary {

namespace {

// Counts the fetch as running until it ends, however it ends, so the tile's refresh button
// always comes back.
class RunningScope {
public:
    explicit RunningScope(std::function<void(int)> count) : count_(std::move(count)) { count_(+1); }
    ~RunningScope() { count_(-1); }
    // A copy would lower the count a second time when destroyed.
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

private:
    std::function<void(int)> count_;
};

} // namespace

QCoro::Task<StorageUsage> StorageUsageStats::fetch()
{
    // Declared before anything that can throw, so a missing profile also lowers the count again.
    RunningScope running([this](int change) { countRunning(change); });
    const std::optional<StorageProfile> profile = session_.activeProfile();
    if (!profile)
        throw NoActiveProfileError();
    const QString id = profileIdWithoutKey(*profile);
    const StorageUsage usage = profile->supportVersioning.value_or(true) ? co_await walkVersions(*profile)
                                                                         : co_await walkCurrent(*profile);
    co_await storeOnActiveProfile(id, usage);
    co_return usage;
}

QCoro::Task<> StorageUsageStats::storeOnActiveProfile(const QString& walkedProfileId, const StorageUsage& usage)
{
    // The user may have switched profiles during the walk: the totals belong to the walked one.
    std::optional<StorageProfile> active = session_.activeProfile();
    if (!active || profileIdWithoutKey(*active) != walkedProfileId)
        co_return;
    // Written to the profile as the session holds it now, not to the copy the walk used, so other
    // changes made meanwhile are kept.
    active->storageUsageFetchTimestamp = Clock::now().toSecsSinceEpoch();
    active->storageUsageCurrentBytes = usage.currentBytes;
    active->storageUsageVersionedBytes = usage.versionedBytes;
    co_await saveAndActivateProfile(session_, std::move(*active));
}

QCoro::Task<StorageUsage> StorageUsageStats::walkCurrent(StorageProfile profile)
{
    StorageUsage usage;
    auto pages = listAllObjects(createS3Client(profile), profile.bucketName, QString());
    for (auto page = co_await pages.begin(); page != pages.end(); co_await ++page)
        for (const Object& object : (*page).objects)
            usage.currentBytes += object.size;
    co_return usage;
}

QCoro::Task<StorageUsage> StorageUsageStats::walkVersions(StorageProfile profile)
{
    StorageUsage usage;
    // A plain number, because the conditional below needs two targets of the same type and
    // versionedBytes is optional. A latest version of 5 bytes with older ones of 3 and 4 gives 5
    // current and 7 versioned; with no older versions the result is 0, not absent.
    qint64 versioned = 0;
    auto pages = listObjectVersions(createS3Client(profile), profile.bucketName, QString(), true);
    for (auto page = co_await pages.begin(); page != pages.end(); co_await ++page)
        for (const ObjectVersion& version : (*page).versions)
            (version.isLatest ? usage.currentBytes : versioned) += version.size;
    usage.versionedBytes = versioned;
    co_return usage;
}

void StorageUsageStats::countRunning(int change)
{
    // Counting lets fetches overlap: with two running, the first to end takes the count from 2 to
    // 1 and loading() stays true.
    running_ += change;
    Q_EMIT changed();
}

} // namespace tessary
