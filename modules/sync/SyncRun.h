#pragma once

#include "platform/Logger.h"
#include "storage/StorageProfile.h"
#include "sync/LocalFileStatus.h"
#include "sync/SyncFolder.h"
#include "sync/SyncModeRights.h"
#include "sync/SyncTree.h"

#include <QString>
#include <QCoro/QCoroTask>

namespace tessary {

class SyncEngine;

// One run of SyncEngine::syncFolder: the remote pass over the remote tree, then the local pass
// over the local tree, each entry compared with its row and finished (transfer included) before
// the next. Bound to the profile active at its start.
//
// R is the remote entry, L the local one, D the row, M the delete marker of a path; rel is the
// path relative to the pair's roots.
class SyncRun {
public:
    SyncRun(SyncEngine& engine, SyncFolder folder, QString subPath, StorageProfile profile);

    // See SyncEngine::syncFolder.
    QCoro::Task<bool> run();

private:
    QCoro::Task<> syncRemoteEntry(const QString& rel, const SyncStateEntry& remote);
    QCoro::Task<> remoteWithoutLocal(const QString& rel, const SyncStateEntry& remote, const SyncStateEntry& row);
    QCoro::Task<> bothWithoutRow(const QString& rel, const SyncStateEntry& remote, const SyncStateEntry& local);
    QCoro::Task<> compareTimes(const QString& rel, const SyncStateEntry& remote, const SyncStateEntry& local,
                               SyncStateEntry row);
    QCoro::Task<> syncLocalEntry(const QString& rel, const SyncStateEntry& local);
    // M is newer than the row.
    QCoro::Task<> remoteDeleted(const QString& rel, const SyncStateEntry& local, const SyncStateEntry& row);
    QCoro::Task<> deleteLocally(const QString& rel, const SyncStateEntry& local, const SyncStateEntry& row);

    // Transfers; the row is written by the recorder, its listing time here.
    QCoro::Task<> download(const QString& rel, const SyncStateEntry& remote);
    QCoro::Task<> upload(const QString& rel);
    QCoro::Task<> recordListingTime(const QString& rel, const QString& objectKey);
    // Uploads what the user chose to upload in a conflict.
    QCoro::Task<> resolveByUpload(const QString& rel, const SyncStateEntry& row);
    QCoro::Task<> recordConflict(const SyncStateEntry& row, ConflictType type);

    QCoro::Task<SyncTree> localSide();
    // Stops (a cancelled pair key) before an entry; see checkProfile.
    void checkStop();
    // Stops once another profile than the run's is active; before every transfer, deletion and write.
    void checkProfile();
    // Ends the run as "Missing local folder" when the local root is no longer the folder it found
    // at the start (removed, or its drive unmounted); before every deletion.
    void checkRoot();

    QString localFullPath(const QString& rel) const;
    QString remotePlainPath(const QString& rel) const;
    bool mayTouch(const QString& rel) const;

    SyncEngine& engine_;
    SyncFolder folder_;
    QString subPath_;
    StorageProfile profile_;
    QString profileKey_;
    QString pairKey_;
    Logger logger_;
    const SyncModeRights& rights_;
    QString localRoot_; // without a trailing "/"
    std::optional<LocalFolderId> rootId_;
    SyncTree remoteTree_;
    SyncTree localTree_;
    bool conflictFound_ = false;
};

} // namespace tessary
