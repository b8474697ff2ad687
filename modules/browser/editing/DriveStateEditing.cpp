/*
 * Creates and renames entries through driveService_, then brings the listing held in memory in
 * line with what was stored. Storage goes first: entries_ and the listeners are touched after the
 * service call has completed, so an error thrown there leaves the listing as it was. A created
 * file and a rename also run syncAffectedPairs_, after the listeners have been told.
 */
#include "browser/listing/DriveState.h"

#include "browser/listing/EntryCache.h"
#include "core/CrashReporter.h"
#include "platform/Clock.h"
#include "storage/ProfileSession.h"
#include "storage/RemotePath.h"
#include "transfers/EntryPath.h"

namespace tessary {

namespace {

// The folder the new entry goes into: the open folder's key, none at the root.
std::optional<QString> folderIdOrRoot(const QString& folderId)
{
    return folderId.isEmpty() ? std::nullopt : std::optional<QString>(folderId);
}

} // namespace

QCoro::Task<RemoteEntry> DriveState::createFile(QString name)
{
    const std::optional<QString> folderId = folderIdOrRoot(currentFolderId());
    RemoteEntry entry = co_await driveService_.createEmptyFile(std::move(name), folderId);
    // The file was written just now and holds nothing: that is what a listing would show for it.
    entry.fileSize = entry.fileSize.value_or(0);
    if (!entry.updatedAt)
        entry.updatedAt = Clock::now();
    // Must follow the fill of updatedAt above, or a missing time would be copied as missing.
    if (!entry.createdAt)
        entry.createdAt = entry.updatedAt;
    insertEntries({entry});
    notifyListeners();
    // Started without co_await, so the caller gets the new entry without waiting for the sync.
    if (const std::optional<StorageProfile>& profile = session_.activeProfile())
        startReported(QStringLiteral("The sync of the created file"), syncAffectedPairs_(*profile, entry.id));
    co_return entry;
}

QCoro::Task<RemoteEntry> DriveState::createFolder(QString name)
{
    const std::optional<QString> folderId = folderIdOrRoot(currentFolderId());
    const RemoteEntry entry = co_await driveService_.createFolder(std::move(name), folderId);
    insertEntries({entry});
    notifyListeners();
    co_return entry;
}

QCoro::Task<RemoteEntry> DriveState::renameEntry(DriveService::LateFailureReport reportLateFailure, RemoteEntry entry,
                                                 QString newName)
{
    const std::optional<StorageProfile> profile = session_.activeProfile();
    if (!profile)
        throw NoActiveProfileError();
    const QString oldId = entry.id;
    // An unchanged name ends here: the new key would equal the old one, and the service would
    // refuse it as taken.
    if (lastPathSegment(decryptRemotePath(oldId, *profile)) == newName)
        co_return entry;
    // A profile that does not say counts as versioned.
    const bool versioning = profile->supportVersioning.value_or(true);
    const QString newPath = co_await driveService_.renameEntry(std::move(reportLateFailure), entry, newName, versioning);

    entry.id = encryptRemotePath(newPath, *profile);
    entry.filePath = newPath;
    entry.name = newName;
    for (RemoteEntry& listed : entries_)
        if (listed.id == oldId)
            listed = entry;
    if (entryCache_.get(oldId))
        entryCache_.put(entry.id, entry);
    notifyListeners();

    // Both keys are synced, the one that vanished and the one that appeared. An error here reaches
    // the caller with the rename already done and listed.
    co_await syncAffectedPairs_(*profile, oldId);
    co_await syncAffectedPairs_(*profile, entry.id);
    co_return entry;
}

} // namespace tessary
