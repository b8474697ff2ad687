/*
 * Runs one sync of a folder pair, or of a single path in it when a sub path is set. It reads both
 * trees, then walks the remote entries and after them the local ones the remote side lacks,
 * weighing each against its stored row and the rights of the pair's mode. Transfers happen during
 * the walk, while deletions are collected and made after each pass if the mass deletion guard lets
 * them through. A stop request, a switched profile or a lost root unwinds the run by exception.
 * Transferred files get their listed server times at the end.
 */
#include "sync/SyncRun.h"

#include "core/Utilities.h"
#include "platform/SecretMask.h"
#include "storage/ProfileSession.h"
#include "storage/RemotePath.h"
#include "storage/S3BucketOperations.h"
#include "storage/S3ClientFactory.h"
#include "sync/LocalTree.h"
#include "sync/RemoteTrees.h"
#include "sync/SyncEngine.h"
#include "sync/SyncSettingsRepository.h"
#include "sync/SyncStateRepository.h"
#include "sync/SyncTimeDecision.h"
#include "transfers/TransferRecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tessary {

namespace {

const QString missingLocalFolder = QStringLiteral("Missing local folder");

// The keys of one listing page (S3's most).
constexpr qsizetype listingPageKeys = 1000;

// Deletions on one side are held back when they are more than this many...
constexpr int unguardedDeletions = 5;
// ...and more than half of the files that side holds in the pair's rows.
bool isMassDeletion(int count, int total)
{
    // Both limits must be passed: 6 of 11 files are held back (12 > 11), 6 of 12 are not (12 is
    // not above 12), and 5 of 5 go through because 5 does not exceed the first limit.
    return count > unguardedDeletions && 2 * count > total;
}

// Unwinds a run that stops; never leaves SyncRun.
struct RunStopped {};
// Unwinds a run whose local root went away.
struct RootLost {};

// Names starting with "." (and everything under such a folder) are never transferred or deleted.
bool isHidden(const QString& path)
{
    return path.startsWith(u'.') || path.contains(QStringLiteral("/."));
}

QString timeText(const std::optional<QDateTime>& time)
{
    return time ? time->toString(Qt::ISODateWithMs) : QStringLiteral("null");
}

QString withoutTrailingSlashes(QString path)
{
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString lastSegment(const QString& rel)
{
    const QString path = withoutTrailingSlashes(rel);
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

// The derived members read folder_ and profile_, since the parameters have been moved from by
// then. Members are initialised in the order the class declares them, so these two must stay
// declared ahead of the ones that read them.
SyncRun::SyncRun(SyncEngine& engine, SyncFolder folder, QString subPath, StorageProfile profile,
                 DeletionApproval approval)
    : engine_(engine), folder_(std::move(folder)), subPath_(std::move(subPath)), profile_(std::move(profile)),
      profileKey_(profileStorageKey(profile_)), pairKey_(syncPairKey(folder_)), logger_(syncLoggerName(folder_)),
      rights_(syncModeRights(folder_.mode)), localRoot_(withoutTrailingSlashes(folder_.localPath)),
      approval_(std::move(approval))
{
}

// Completes with true only when the run was stopped, by a request or a change of profile. A
// missing or lost local folder completes with false after its error is stored. Other failures
// leave as exceptions, among them SyncError for an emptied folder or for deletions held back.
QCoro::Task<bool> SyncRun::run()
{
    SyncSettingsRepository& settings = engine_.settingsRepository_;
    rootId_ = localFolderId(folder_.localPath);
    if (!rootId_) {
        co_await settings.setError(profile_, folder_, missingLocalFolder);
        co_return false;
    }
    remoteTree_ = co_await remoteTree(profile_, folder_.remotePath, subPath_);
    localTree_ = co_await localSide();
    // Only a run over the whole pair is judged this way, as a sub path without a file is an
    // ordinary deletion. The row query comes last, so it is made only when the other tests hold;
    // without rows nothing can be taken for deleted locally.
    const bool emptied = subPath_.isEmpty() && rights_.deletesRemotely && localTree_.size() == 0
                         && co_await engine_.stateRepository_.hasRowsOfPair(profile_, folder_);
    if (emptied) {
        // A drive unmounted before the run leaves its mount point empty: every remote file would
        // look deleted locally.
        const QString message = "Local folder [" + folder_.localPath + "] is empty; nothing was deleted";
        logger_.severe(message);
        throw SyncError(message.toStdString());
    }
    // co_await is not allowed inside a catch block, so the handler only sets this flag and the
    // error is stored after it.
    bool rootLost = false;
    try {
        for (const auto& [rel, remote] : remoteTree_)
            co_await syncRemoteEntry(rel, remote);
        co_await deletePlanned(Side::remote);
        for (const auto& [rel, entry] : localTree_)
            co_await syncLocalEntry(rel, entry);
        co_await deletePlanned(Side::local);
        // Comes before the check for held back deletions, whose exception would otherwise leave
        // this run's transfers without their listed times.
        co_await recordListingTimes();
        if (heldBack_) {
            checkProfile();
            co_await settings.setError(profile_, folder_, heldBack_);
            engine_.cancelledPairKeys_.removeOne(pairKey_);
            throw SyncError(heldBack_->toStdString());
        }
        // A run over one sub path says nothing about the other files, so it leaves the pair's
        // conflict flag and error alone. A whole run clears both only when it recorded no
        // conflict.
        if (!conflictFound_ && subPath_.isEmpty()) {
            checkProfile();
            co_await settings.setConflict(profile_, folder_, false);
            co_await settings.setError(profile_, folder_, std::nullopt);
        }
    } catch (const RunStopped&) {
        co_return true;
    } catch (const RootLost&) {
        rootLost = true;
    }
    if (rootLost) {
        logger_.severe("Local folder [" + folder_.localPath + "] is gone; the sync stopped");
        co_await settings.setError(profile_, folder_, missingLocalFolder);
        co_return false;
    }
    // A stop request that came too late to be noticed must not stop the next run of the pair.
    engine_.cancelledPairKeys_.removeOne(pairKey_);
    co_return false;
}

// Reads the local side in the same scope as the remote listing. For a sub path the tree has at
// most one file entry; when no file time can be read it stays empty, which the remote pass takes
// for a local deletion if a row exists.
QCoro::Task<SyncTree> SyncRun::localSide()
{
    if (subPath_.isEmpty())
        co_return co_await localTree(folder_.localPath, logger_);
    SyncTree tree;
    const QString path = localFullPath(subPath_);
    if (const std::optional<QDateTime> time = localFileTime(path)) {
        SyncStateEntry file;
        file.localPath = path;
        file.localFsModified = time;
        tree.insert(subPath_, file);
    }
    co_return tree;
}

void SyncRun::checkStop()
{
    // removeOne consumes the request, so one request stops one run.
    if (engine_.cancelledPairKeys_.removeOne(pairKey_)) {
        logger_.info("Sync [" + folder_.localPath + "] cancelled");
        throw RunStopped{};
    }
    checkProfile();
}

// Called ahead of writes and transfers because the user can switch the profile during a co_await,
// and the run must not go on under another one. Having no active profile stops the run as well.
void SyncRun::checkProfile()
{
    const std::optional<StorageProfile>& active = engine_.session_.activeProfile();
    if (active && profileStorageKey(*active) == profileKey_)
        return;
    logger_.info("Sync [" + folder_.localPath + "] cancelled");
    throw RunStopped{};
}

void SyncRun::checkRoot()
{
    // A root that was unmounted or removed no longer yields the id that run() kept at the start.
    if (localFolderId(folder_.localPath) != rootId_)
        throw RootLost{};
}

QString SyncRun::localFullPath(const QString& rel) const
{
    // Joined as text: a relative path is never taken for an absolute one.
    return localRoot_ + u'/' + rel;
}

QString SyncRun::remotePlainPath(const QString& rel) const
{
    return remoteKeyPrefix(folder_.remotePath) + rel;
}

bool SyncRun::mayTouch(const QString& rel) const
{
    // Keys other tools wrote ("docs//etc/x", "/x" at the bucket root) have no local path that
    // means the same thing.
    const QStringList segments = withoutTrailingSlashes(rel).split(u'/');
    // The text was split without its trailing slashes, so the folder key "docs/" passes as one
    // segment, while "docs//x" gives "docs", "" and "x" and is refused. An empty path is refused
    // too, as it splits into one empty segment.
    if (rel.contains(QChar(0)) || segments.contains(QString())) {
        logger_.warning("Not synced, the path has an empty segment or a NUL character: " + rel);
        return false;
    }
    return true;
}

// Remote pass.

QCoro::Task<> SyncRun::syncRemoteEntry(const QString& rel, const SyncStateEntry& remote)
{
    checkStop();
    if (isHidden(remote.remoteId) || !mayTouch(rel))
        co_return;
    const SyncStateEntry* local = nullptr;
    if (remote.isFolder) {
        // The remote tree names a folder "docs/", the local walk "docs". A local file of the same
        // name leaves the remote folder alone.
        local = localTree_.find(withoutTrailingSlashes(rel));
        if (local && !local->isFolder)
            co_return;
    } else {
        if (rel.endsWith(u'/'))
            co_return;
        local = localTree_.find(rel);
    }
    const std::optional<SyncStateEntry> row =
        co_await engine_.stateRepository_.findByLocalPath(profile_, remote.remoteId, localFullPath(rel));
    // Four cases follow from whether a local copy and a row exist: neither means a new remote
    // entry, a row alone a local deletion, a copy alone two sides not yet matched, and both a
    // comparison of times.
    if (!local && !row) {
        if (!rights_.downloadsNew)
            co_return;
        if (!remote.isFolder && QFileInfo::exists(localFullPath(rel))) {
            // Made since the walk: the next run compares the two.
            logger_.info("Local file appeared during the sync, not downloaded: " + rel);
            co_return;
        }
        logger_.info("Download: " + rel);
        co_await download(rel, remote);
    } else if (!local) {
        co_await remoteWithoutLocal(rel, remote, *row);
    } else if (!row || row->conflictType == ConflictType::different_versions_encryption) {
        // A row marked as an encryption conflict also comes here, because its contents were never
        // verified. It is judged again, and can match only once the profile has no encryption key.
        co_await bothWithoutRow(rel, remote, *local);
    } else {
        co_await compareTimes(rel, remote, *local, *row);
    }
}

QCoro::Task<> SyncRun::remoteWithoutLocal(const QString& rel, const SyncStateEntry& remote, const SyncStateEntry& row)
{
    // Equal times mean the object is still the one last synced, so the missing file is a real
    // local deletion. An object with another time, or a row that never got one, is kept and
    // reported as a conflict whatever the mode.
    if (row.remoteServerModified != remote.remoteServerModified) {
        logger_.warning("Conflict, file doesn't exist locally (" + timeText(row.remoteServerModified)
                        + "), but local cache not in sync with latest remote (" + timeText(remote.remoteServerModified)
                        + "): " + rel);
        co_await recordConflict(row, ConflictType::deleted_locally_remote_exists);
        co_return;
    }
    if (!rights_.deletesRemotely)
        co_return;
    logger_.info("Delete remotely: " + rel);
    if (remote.isFolder) {
        logger_.info("Remote folder delete (not yet supported): " + rel);
        co_return;
    }
    // Only planned here: deletePlanned needs the full number before it can tell a few deletions
    // from a mass one.
    remoteDeletions_.append({rel, {}, row});
}

QCoro::Task<> SyncRun::bothWithoutRow(const QString& rel, const SyncStateEntry& remote, const SyncStateEntry& local)
{
    SyncStateRepository& state = engine_.stateRepository_;
    // Starts with the two paths only. The server time and local time are filled in after a
    // matching digest alone, so a row stored for a conflict does not pass for a synced one.
    SyncStateEntry row;
    row.remoteId = remote.remoteId;
    row.localPath = localFullPath(rel);
    if (local.isFolder) {
        logger_.info("Folder local state create: " + rel);
        checkProfile();
        co_await state.insert(profile_, row);
        co_return;
    }
    const QString remoteETag = remote.remoteETag.value_or(QString());
    if (profile_.encryptionKey) {
        // The ETag is the digest of the ciphertext, which no local file holds.
        checkProfile();
        co_await state.insertIfAbsent(profile_, row);
        co_await state.setUnverifiedETag(profile_, row, remoteETag);
        co_await recordConflict(row, ConflictType::different_versions_encryption);
        logger_.warning("Conflict. File exists on both sides, but hash verification isn't implemented for encrypted objects: " + rel);
        co_return;
    }
    // An ETag with a dash comes from a multipart upload: it is built from the digests of the
    // parts, followed by the part count, so the MD5 of the whole file cannot confirm it.
    if (remoteETag.contains(u'-')) {
        checkProfile();
        co_await state.insertIfAbsent(profile_, row);
        co_await state.setUnverifiedETag(profile_, row, remoteETag);
        co_await recordConflict(row, ConflictType::different_versions_multipart);
        logger_.warning("Conflict. File exists on both sides, but hash verification isn't implemented for multipart objects: " + rel);
        co_return;
    }
    const QString digest = co_await fileMd5Hex(row.localPath);
    // Hashing a large file takes time, during which the profile may have been switched.
    checkProfile();
    if (digest == remoteETag) {
        row.remoteETag = remoteETag;
        row.remoteServerModified = remote.remoteServerModified;
        row.localFsModified = localFileTime(row.localPath);
        co_await state.insert(profile_, row);
        logger_.info("Hash match, no need to sync: " + rel);
        co_return;
    }
    co_await state.insertIfAbsent(profile_, row);
    co_await recordConflict(row, ConflictType::different_versions);
    logger_.warning("Conflict. File exists on both sides, but hashes don't match: " + rel);
}

QCoro::Task<> SyncRun::compareTimes(const QString& rel, const SyncStateEntry& remote, const SyncStateEntry& local,
                                    SyncStateEntry row)
{
    if (!remote.remoteServerModified) {
        logger_.warning("Remote entry date modified is NULL: " + rel);
        co_return;
    }
    if (!row.remoteServerModified && row.lowPrecisionRemoteServerModified)
        logger_.info("remoteServerModified is NULL, using lowPrecisionRemoteServerModified: " + rel);
    if (!row.remoteServerModified && !row.lowPrecisionRemoteServerModified)
        logger_.info("Local DB remote date modified is NULL. File: " + remote.remoteId
                     + "; dbEntry.lowPrecision: null; remoteEntry.serverModified: " + timeText(remote.remoteServerModified));
    const SyncTimeDecision decision = decideSyncTime({.remoteTime = remote.remoteServerModified,
                                                      .remoteETag = remote.remoteETag,
                                                      .rowTime = row.remoteServerModified,
                                                      .rowHeaderTime = row.lowPrecisionRemoteServerModified,
                                                      .rowETag = row.remoteETag,
                                                      .localTime = local.localFsModified,
                                                      .rowLocalTime = row.localFsModified});
    if (decision.adoptsRemoteTime) {
        // The row was written for this very object, but its listing time never arrived (a
        // follow-up that failed, a run ended before it).
        checkProfile();
        co_await engine_.stateRepository_.setRemoteServerModified(profile_, row.remoteId, row.localPath,
                                                                  *remote.remoteServerModified);
    }
    switch (decision.verdict) {
    case SyncTimeVerdict::skip:
        co_return;
    case SyncTimeVerdict::remoteNewer:
        // An edit made since the walk counts as well.
        if (decision.localChanged || localFileTime(row.localPath) != local.localFsModified) {
            logger_.info("Remote file is newer: " + rel + ", but local has changed. Conflict !");
            co_await recordConflict(row, ConflictType::remote_update_local_changed);
        } else if (rights_.downloadsNewer) {
            // In a mode without downloadsNewer, such as tocloud, a newer remote version over an
            // unchanged local file is left as it is, with no conflict.
            logger_.info("Downloading new remote version: " + rel);
            co_await download(rel, remote);
        }
        co_return;
    case SyncTimeVerdict::same:
        logger_.info("Remote file is up to date: " + rel);
        co_return;
    case SyncTimeVerdict::localNewer:
        if (rights_.uploadsNewer) {
            logger_.info("Local file is newer, uploading: " + rel);
            co_await upload(rel);
        }
        co_return;
    case SyncTimeVerdict::unknown:
        break;
    }
    // run() does not catch SyncError, so the whole run ends here, before the deletions planned so
    // far are made.
    logger_.severe("Unknown state: " + rel);
    throw SyncError(("Unknown state: " + rel).toStdString());
}

// Local pass.

QCoro::Task<> SyncRun::syncLocalEntry(const QString& rel, const SyncStateEntry& local)
{
    checkStop();
    // Folders are keyed "docs/" in the remote tree and "docs" here, hence the added slash.
    // Whatever is found there belonged to the remote pass, so only local-only paths go on.
    if (isHidden(rel) || remoteTree_.contains(local.isFolder ? rel + u'/' : rel))
        co_return;
    const QString plainPath = remotePlainPath(rel);
    const std::optional<SyncStateEntry> row =
        co_await engine_.stateRepository_.findByLocalPath(profile_, plainPath, localFullPath(rel));
    const std::optional<SyncStateEntry> marker = co_await deleteMarker(rel);
    if (!marker) {
        // No marker can also mean a mode that does not read them. In tocloud_compat a local-only
        // file is therefore uploaded even if it was deleted remotely after an earlier sync, while
        // tolocal uploads nothing.
        if (local.isFolder || !rights_.uploadsLocalOnly)
            co_return; // local-only folders are never created remotely
        co_await upload(rel);
        logger_.info((folder_.mode == SyncMode::tocloud_compat ? "Uploading remote file: " : "Uploading missing remote file: ")
                     + rel);
        co_return;
    }
    // Without the server time of the version last synced, the marker cannot be placed before or
    // after it, so nothing is deleted: the file is uploaded if its row is resolved that way, and
    // otherwise reported.
    if (!row || !row->remoteServerModified) {
        if (!rights_.handlesRemoteDeletions)
            co_return;
        if (row && row->conflictResolution == ConflictResolution::upload) {
            co_await resolveByUpload(rel, *row);
            co_return;
        }
        logger_.warning("Conflict. File was deleted remotely, exists locally, but our local DB has no info. Path: " + rel);
        SyncStateEntry noInfo;
        noInfo.remoteId = plainPath;
        noInfo.localPath = localFullPath(rel);
        checkProfile();
        co_await engine_.stateRepository_.insert(profile_, noInfo);
        co_await recordConflict(noInfo, ConflictType::deleted_remotely_local_noinfo);
        co_return;
    }
    // With a row time of 10:00, a marker of 10:00 or 09:59 does not count as the deletion of that
    // version and is reported in the modes that handle remote deletions; one of 10:05 goes on to
    // remoteDeleted.
    if (!marker->remoteServerModified || *marker->remoteServerModified <= *row->remoteServerModified) {
        if (!rights_.handlesRemoteDeletions)
            co_return;
        if (row->conflictResolution == ConflictResolution::upload) {
            co_await resolveByUpload(rel, *row);
            co_return;
        }
        logger_.warning("Unknown state, remote deleteMarker: " + timeText(marker->remoteServerModified)
                        + ", older than dbEntry: " + timeText(row->remoteServerModified) + ". Path: " + rel);
        co_await recordConflict(*row, ConflictType::deleted_remotely_local_unknown);
        co_return;
    }
    co_await remoteDeleted(rel, local, *row);
}

QCoro::Task<std::optional<SyncStateEntry>> SyncRun::deleteMarker(const QString& rel)
{
    if (!rights_.readsDeleteMarkers)
        co_return std::nullopt;
    // Listed once, at the first entry that needs them: after the remote pass's deletions, and not
    // at all in a run where every local entry has its remote one.
    if (!deleteMarkers_)
        deleteMarkers_ = co_await deleteMarkers(profile_, folder_.remotePath, subPath_);
    const SyncStateEntry* found = deleteMarkers_->find(rel);
    co_return found ? std::optional(*found) : std::nullopt;
}

QCoro::Task<> SyncRun::remoteDeleted(const QString& rel, const SyncStateEntry& local, const SyncStateEntry& row)
{
    // Read again: an edit made since the walk must not be deleted.
    const std::optional<QDateTime> now = local.isFolder ? std::nullopt : localFileTime(local.localPath);
    // The walk's time against the row's shows edits made before the run, the time read now against
    // the walk's those made during it. No time is read for a folder, so it counts as unchanged
    // only when the walk and the row hold none either.
    const bool unchanged = local.localFsModified == row.localFsModified && now == local.localFsModified;
    if (unchanged) {
        // In a mode without deletesLocally, such as tocloud, the unchanged file stays and no
        // conflict is recorded.
        if (rights_.deletesLocally)
            localDeletions_.append({rel, local, row});
        co_return;
    }
    if (!rights_.handlesRemoteDeletions)
        co_return;
    if (row.conflictResolution == ConflictResolution::upload) {
        co_await resolveByUpload(rel, row);
        co_return;
    }
    logger_.warning("Conflict. File was deleted remotely, delete marker is newer than local DB, but local version has "
                    "changed in the meantime. Path: " + rel);
    co_await recordConflict(row, ConflictType::deleted_remotely_local_untracked);
}

// Deletions.

QCoro::Task<> SyncRun::deletePlanned(Side side)
{
    // The list is emptied as it is taken, so no planned deletion is made twice. A refusal by
    // allowsDeletions drops the whole list; files and rows are untouched, so a later run can plan
    // it again.
    const QList<PlannedDeletion> planned = std::exchange(side == Side::remote ? remoteDeletions_ : localDeletions_, {});
    if (planned.isEmpty() || !co_await allowsDeletions(side, planned))
        co_return;
    for (const PlannedDeletion& deletion : planned) {
        checkStop();
        if (side == Side::remote)
            co_await deleteRemotely(deletion);
        else
            co_await deleteLocally(deletion);
    }
}

QCoro::Task<bool> SyncRun::allowsDeletions(Side side, const QList<PlannedDeletion>& planned)
{
    const QList<SyncStateEntry> rows = co_await engine_.stateRepository_.fileRowsOfPair(profile_, folder_);
    int count = 0;
    if (subPath_.isEmpty()) {
        for (const PlannedDeletion& deletion : planned)
            count += deletion.local.isFolder ? 0 : 1;
    } else {
        // A folder emptied reaches the watcher one file at a time.
        count = co_await filesGoneFrom(side, rows);
    }
    const int total = int(rows.size());
    if (!isMassDeletion(count, total))
        co_return true;
    const QString sideName = side == Side::remote ? QStringLiteral("remote folder") : QStringLiteral("local folder");
    // Named, not temporaries inside the co_await: g++ 12 destroys those twice.
    const DeletionApproval ask = std::exchange(approval_, {});
    MassDeletion deletion{count, total, sideName};
    if (ask && co_await ask(std::move(deletion)))
        co_return true;
    // Only noted, so that the rest of the run can go on; run() stores the text as the pair's error
    // near its end and throws it.
    heldBack_ = "Sync [" + folder_.localPath + "] would delete " + QString::number(count) + " of "
                + QString::number(total) + " files in the " + sideName + "; nothing was deleted";
    logger_.severe(*heldBack_);
    co_return false;
}

// Counts the pair's rows whose file is missing on the side the deletion came from, not what this
// run plans. With 12 rows and the whole folder already emptied, a run for one file plans one
// deletion but counts 12 of 12, and 24 > 12 makes it a mass deletion.
QCoro::Task<int> SyncRun::filesGoneFrom(Side side, const QList<SyncStateEntry>& rows)
{
    int gone = 0;
    if (side == Side::remote) {
        for (const SyncStateEntry& row : rows)
            gone += QFileInfo::exists(row.localPath) ? 0 : 1;
        co_return gone;
    }
    // The run's own remote tree covers only the sub path here, so the whole pair is listed.
    const SyncTree remote = co_await remoteTree(profile_, folder_.remotePath, {});
    // Cutting this prefix off a row's remoteId reverses remotePlainPath and gives the relative
    // path the tree is keyed by.
    const QString prefix = remoteKeyPrefix(folder_.remotePath);
    for (const SyncStateEntry& row : rows)
        gone += remote.contains(row.remoteId.mid(prefix.size())) ? 0 : 1;
    co_return gone;
}

QCoro::Task<> SyncRun::deleteRemotely(const PlannedDeletion& deletion)
{
    if (QFileInfo::exists(localFullPath(deletion.rel))) {
        logger_.info("Local file appeared during the sync, not deleted remotely: " + deletion.rel);
        co_return;
    }
    checkProfile();
    // With the root gone every file looks missing, so the existence test above would prove
    // nothing.
    checkRoot();
    const QString objectKey = encryptRemotePath(deletion.row.remoteId, profile_);
    // The object goes before its row: if the request fails, the row is still there and the next
    // run can plan the deletion again.
    co_await removeObject(createS3Client(profile_), profile_.bucketName, objectKey);
    checkProfile();
    co_await engine_.stateRepository_.remove(profile_, deletion.row);
    if (engine_.removedEntries_)
        engine_.removedEntries_({objectKey});
}

QCoro::Task<> SyncRun::deleteLocally(const PlannedDeletion& deletion)
{
    const QString& rel = deletion.rel;
    const SyncStateEntry& local = deletion.local;
    const SyncStateEntry& row = deletion.row;
    if (!local.isFolder && localFileTime(local.localPath) != local.localFsModified) {
        logger_.info("Local file changed during the sync, not deleted: " + rel);
        co_return;
    }
    logger_.info("Deleting locally; Remote deletion is newer/equal than last snapshot and file hasn't been modified "
                 "since last time. Path: " + rel);
    checkProfile();
    checkRoot();
    const QString path = localFullPath(rel);
    if (local.isFolder) {
        // Hidden and system entries count as content, so a folder holding only those stays, and
        // its row with it.
        if (!QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            logger_.info("Folder not empty, not deleting: " + rel);
            co_return;
        }
        logger_.info("Deleting empty folder: " + rel);
        Q_EMIT engine_.localPathChanging(path);
        QDir().rmdir(path);
    } else {
        Q_EMIT engine_.localPathChanging(path);
        // A failed removal is an error only while the file is still there; one that has vanished
        // in the meantime counts as deleted.
        if (!QFile::remove(path) && QFile::exists(path))
            throw LocalTreeError(("Cannot delete " + path).toStdString());
    }
    co_await engine_.stateRepository_.remove(profile_, row);
    Q_EMIT engine_.localPathSettled(path);
}

// Transfers and records.

QCoro::Task<> SyncRun::download(const QString& rel, const SyncStateEntry& remote)
{
    checkProfile();
    const QString plainPath = remotePlainPath(rel);
    RemoteEntry entry;
    entry.id = encryptRemotePath(plainPath, profile_);
    entry.name = lastSegment(rel);
    entry.filePath = plainPath;
    entry.fileSize = 0;
    entry.type = remote.isFolder ? QStringLiteral("folder") : QStringLiteral("file");
    const QString objectKey = entry.id;
    const QString path = localFullPath(rel);
    Q_EMIT engine_.localPathChanging(path);
    const std::optional<TransferredFile> done = co_await engine_.transfers_.download(std::move(entry), path, profile_);
    // A folder gets no row here; a later run that finds it on both sides creates one in
    // bothWithoutRow. An empty result from the transfer leaves no row either.
    if (done && !remote.isFolder)
        co_await recordTransfer(rel, *done, objectKey);
    Q_EMIT engine_.localPathSettled(path);
}

QCoro::Task<> SyncRun::upload(const QString& rel)
{
    checkProfile();
    const QString plainPath = remotePlainPath(rel);
    // For "docs/a/b.txt" the last slash is at 6, so left(7) gives "docs/a/"; a path without a
    // slash gives empty text, as -1 + 1 is 0.
    const QString plainFolder = plainPath.left(plainPath.lastIndexOf(u'/') + 1);
    LocalFileRef file(localFullPath(rel), UploadDestination::intoPlainFolder(plainFolder));
    const std::optional<TransferredFile> done = co_await engine_.transfers_.upload(std::move(file), profile_);
    if (done) {
        const QString objectKey = encryptRemotePath(plainPath, profile_);
        co_await recordTransfer(rel, *done, objectKey);
    }
}

QCoro::Task<> SyncRun::recordTransfer(const QString& rel, const TransferredFile& file, const QString& objectKey)
{
    std::optional<QString> failure;
    try {
        co_await engine_.recorder_.record(profile_, remotePlainPath(rel), file);
    } catch (const RunStopped&) {
        throw;
    } catch (const std::exception& error) {
        failure = maskSecrets(QString::fromUtf8(error.what()));
    }
    if (!failure) {
        // Only a transfer whose row was written is remembered, because recordListingTimes
        // completes existing rows.
        transferred_.append({rel, objectKey});
        co_return;
    }
    // Without its row the next run would take the file for changed on both sides.
    const QString text = "Could not record the sync state of " + rel + ": " + *failure;
    logger_.warning(text);
    // The transfer itself went through, yet it is marked as failed so that the missing row does
    // not go unnoticed.
    engine_.transfers_.fail(file, text);
}

QCoro::Task<> SyncRun::recordListingTimes()
{
    // A transfer's row holds the ETag; the listing gives the object of that ETag its exact time (a
    // download's header has whole seconds, an upload's reply none). Until it is set, the next run
    // takes the listed object with the row's ETag for the one the row was written for.
    const QList<Transferred> transferred = std::exchange(transferred_, {});
    if (transferred.isEmpty())
        co_return;
    QSet<QString> keys;
    for (const Transferred& transfer : transferred)
        keys.insert(transfer.objectKey);
    // A listing of the run's scope takes a request per page, a listing by each key one request
    // per key (a listing by prefix also holds "a.txt.bak"): whichever sends fewer.
    const qsizetype scopePages = (remoteTree_.size() + keys.size()) / listingPageKeys + 1;
    // With 2500 remote entries and 40 keys, scopePages is 2540 / 1000 + 1 = 3, so one listing of
    // the scope replaces 40 requests; with 2 keys, 2 is not above 3 and each key is listed by
    // itself.
    const QStringList prefixes = keys.size() > scopePages
                                     ? QStringList{listedPrefix(profile_, folder_.remotePath, subPath_)}
                                     : QStringList(keys.cbegin(), keys.cend());
    try {
        const QHash<QString, Object> listed = co_await listedObjects(profile_, prefixes, keys);
        QList<ListedTime> times;
        for (const Transferred& transfer : transferred) {
            const auto object = listed.constFind(transfer.objectKey);
            if (object != listed.cend() && object->eTag)
                times.append({remotePlainPath(transfer.rel), localFullPath(transfer.rel),
                              trimCharacters(*object->eTag, QStringLiteral("\"")), object->lastModified});
        }
        checkProfile();
        co_await engine_.stateRepository_.setListedTimes(profile_, times);
    } catch (const RunStopped&) {
        throw;
    } catch (const std::exception& error) {
        // Does not fail the run: the files and their rows are in place, and compareTimes can take
        // over the listed time in a later run.
        logger_.warning("Could not read the server times of " + QString::number(transferred.size()) + " transferred files",
                        maskSecrets(QString::fromUtf8(error.what())));
    }
}

// The row must hold a conflictResolution, as it is dereferenced for the log; the callers have
// already compared it with upload.
QCoro::Task<> SyncRun::resolveByUpload(const QString& rel, const SyncStateEntry& row)
{
    logger_.info("Resolving conflict as (" + enumText(*row.conflictResolution) + "). Path: " + rel);
    co_await upload(rel);
}

// Marks the pair as well as the row, and conflictFound_ then keeps run() from clearing the pair's
// flag at its end. Callers pass a row that is already stored, inserting it first where there was
// none.
QCoro::Task<> SyncRun::recordConflict(const SyncStateEntry& row, ConflictType type)
{
    checkProfile();
    co_await engine_.settingsRepository_.setConflict(profile_, folder_, true);
    co_await engine_.stateRepository_.setConflict(profile_, row, type);
    conflictFound_ = true;
}

} // namespace tessary
