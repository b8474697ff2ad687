/*
 * Builds the browser state and its stores, then puts them in a provider tree under the names the
 * views look up. Setup runs in order: the data folder, the settings load, an active profile, then
 * the providers. Tests afterwards change the listing, the profile or the offline table through the
 * helpers, which act on these same shared objects.
 */
#include "support/BrowserStateFixture.h"

#include "support/Async.h"
#include "transfers/EntryPath.h"
#include "transfers/OfflineFilesStoreDatabase.h"

namespace tessary::test {

// The parts take the clipboard, preview, share link and reporter as callbacks, resolved at each
// call. Asking for content uploads throws, as the fixture has none.
BrowserStateFixture::BrowserStateFixture()
    : parts{driveState, entryCache, searchIndex, offlineFiles, transfers, env.session, env.settings, directories,
            [this]() -> MoveCopyClipboard& { return clipboard; }, [this]() -> PreviewState& { return preview; },
            [this]() -> ShareLinkState& { return shareLink; },
            [this]() -> FeatureUsageReporter& { return usageReports; },
            []() -> ContentUploads& { throw MissingProviderError("The browser fixture has no add-content uploads"); },
            {}}
{
    // QTemporaryDir removes this folder when the fixture is destroyed, so no data passes from one
    // test to the next.
    directories.data = AppDirectory{dataDir.path()};
    run(env.settings.load());
    setVersioning(std::nullopt);
    services.provideValue(QStringLiteral("AppSettings"), env.settings);
    services.provideValue(QStringLiteral("ProfileSession"), env.session);
    services.provideValue(QStringLiteral("TransferManager"), transfers);
    services.provideValue(QStringLiteral("EntryCache"), entryCache);
    services.provideValue(QStringLiteral("OfflineFilesStore"), offlineFiles);
    services.provideValue(QStringLiteral("MoveCopyClipboard"), clipboard);
    services.provideValue(QStringLiteral("ShareLinkState"), shareLink);
    services.provideValue(QStringLiteral("DriveState"), driveState);
    services.provideValue(QStringLiteral("PreviewState"), preview);
    services.provideValue(QStringLiteral("SearchIndex"), searchIndex);
    services.provideValue(QStringLiteral("AppDirectories"), directories);
    // The explicit type provides the reporter as its interface; deduction would pick the recording
    // class.
    services.provideValue<FeatureUsageReporter>(QStringLiteral("FeatureUsageReporter"), usageReports);
}

void BrowserStateFixture::openLocation(Location location)
{
    // Overrides whatever the caller set.
    location.skipLoad = true;
    driveState.openLocation(std::move(location));
}

RemoteEntry BrowserStateFixture::file(const QString& key, const QString& type, std::optional<qint64> size)
{
    RemoteEntry entry;
    entry.id = key;
    entry.name = lastPathSegment(key);
    entry.filePath = key;
    entry.type = type;
    entry.fileSize = size;
    return entry;
}

void BrowserStateFixture::setVersioning(std::optional<bool> supportVersioning)
{
    // Replaces the whole active profile, with the same bucket and endpoint each time, so only the
    // versioning value differs between calls.
    StorageProfile profile;
    profile.bucketName = QStringLiteral("photos");
    profile.endpoint = QStringLiteral("127.0.0.1");
    profile.host = QStringLiteral("127.0.0.1");
    profile.supportVersioning = supportVersioning;
    env.session.setActiveProfile(profile);
}

void BrowserStateFixture::keepOffline(const QList<RemoteEntry>& entries)
{
    // The rows go straight into the active profile's database, without a download, so the ids must
    // be reloaded afterwards for the store to know them. An active profile is required, which the
    // constructor sets.
    for (const RemoteEntry& kept : entries)
        offlineFiles.openOfflineDatabase(*env.session.activeProfile()).insertOrReplace(kept);
    run(offlineFiles.loadOfflineIds());
}

} // namespace tessary::test
