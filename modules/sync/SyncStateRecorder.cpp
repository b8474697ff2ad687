/*
 * Turns a finished transfer into a state row and inserts it only if one of the profile's stored
 * pairs covers both its paths.
 */
#include "sync/SyncStateRecorder.h"

#include "sync/SyncSettingsRepository.h"
#include "sync/SyncStateRepository.h"

#include <algorithm>

namespace tessary {

QCoro::Task<> SyncStateRecorder::record(StorageProfile profile, QString plainKey, TransferredFile file)
{
    SyncStateEntry row;
    row.remoteId = plainKey;
    row.localPath = file.localPath;
    row.isFolder = plainKey.endsWith(u'/');
    // An invalid time is left unset instead of being stored.
    if (file.localModified.isValid())
        row.localFsModified = file.localModified;
    row.remoteETag = file.eTag;
    row.lowPrecisionRemoteServerModified = file.serverModified;
    // No filter on enabled, so a stopped pair still counts. The pairs are read after the transfer,
    // just before the insert, to notice one deleted meanwhile.
    const QList<SyncFolder> pairs = co_await pairs_.listSyncFolders(profile);
    if (std::none_of(pairs.begin(), pairs.end(),
                     [&row](const SyncFolder& pair) { return pairCovers(pair, row.remoteId, row.localPath); }))
        co_return;
    co_await rows_.insert(profile, row);
}

} // namespace tessary
