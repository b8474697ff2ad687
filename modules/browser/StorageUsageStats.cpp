/*
 * Adds up the object sizes in the active profile's bucket and saves the totals on that profile. A
 * fetch raises the loading flag, walks either all versions or just the current objects page by
 * page, stores the result and returns it. The flag drops when the fetch's coroutine ends, by
 * return or by exception.
 */
#include "browser/StorageUsageStats.h"

#include "core/AppSettings.h"
#include "platform/Clock.h"
#include "storage/ProfileStore.h"
#include "storage/S3ClientFactory.h"
#include "storage/S3Listings.h"

#include <functional>

namespace tessary {

namespace {

// Lowers the flag however the fetch ends, so the tile's refresh button always comes back.
class LoadingScope {
public:
    // Calls the setter at once, so creating the scope already announces the loading state.
    explicit LoadingScope(std::function<void(bool)> set) : set_(std::move(set)) { set_(true); }
    ~LoadingScope() { set_(false); }
    LoadingScope(const LoadingScope&) = delete;
    LoadingScope& operator=(const LoadingScope&) = delete;

private:
    std::function<void(bool)> set_;
};

} // namespace

QCoro::Task<StorageUsage> StorageUsageStats::fetch()
{
    LoadingScope loading([this](bool on) { setLoading(on); });
    const std::optional<StorageProfile> profile = settings_.activeProfile();
    if (!profile)
        throw NoActiveProfileError();
    // Taken before the walk, so that the store step can tell whether the same profile is still
    // active.
    const QString id = profileIdWithoutKey(*profile);
    // A profile that doesn't say whether it supports versioning is walked as if it did.
    const StorageUsage usage = profile->supportVersioning.value_or(true) ? co_await walkVersions(*profile)
                                                                         : co_await walkCurrent(*profile);
    co_await storeOnActiveProfile(id, usage);
    co_return usage;
}

// The reference parameters stay valid across the suspension because fetch awaits this call while
// its own locals are alive.
QCoro::Task<> StorageUsageStats::storeOnActiveProfile(const QString& walkedProfileId, const StorageUsage& usage)
{
    // The user may have switched profiles during the walk: the totals belong to the walked one.
    std::optional<StorageProfile> active = settings_.activeProfile();
    if (!active || profileIdWithoutKey(*active) != walkedProfileId)
        co_return;
    // The profile was read again after the walk, so other settings changed meanwhile are kept by
    // the save.
    active->storageUsageFetchTimestamp = Clock::now().toSecsSinceEpoch();
    active->storageUsageCurrentBytes = usage.currentBytes;
    active->storageUsageVersionedBytes = usage.versionedBytes;
    co_await saveAndActivateProfile(settings_, std::move(*active));
}

// Leaves versionedBytes as StorageUsage initialises it, since no older versions are listed here.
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
    qint64 versioned = 0;
    auto pages = listObjectVersions(createS3Client(profile), profile.bucketName, QString(), true);
    for (auto page = co_await pages.begin(); page != pages.end(); co_await ++page)
        for (const ObjectVersion& version : (*page).versions)
            (version.isLatest ? usage.currentBytes : versioned) += version.size;
    usage.versionedBytes = versioned;
    co_return usage;
}

void StorageUsageStats::setLoading(bool loading)
{
    loading_ = loading;
    Q_EMIT changed();
}

} // namespace tessary
