#pragma once

#include "platform/Logger.h"
#include "storage/StorageProfile.h"
#include "sync/LocalFileStatus.h"
#include "sync/SyncEngine.h"
#include "sync/SyncFolder.h"
#include "sync/SyncModeRights.h"
#include "sync/SyncTree.h"

#include <QString>
#include <QCoro/QCoroTask>

namespace tessary {

// One run of SyncEngine::syncFolder: the remote pass over the remote tree, then the local pass
// over the local tree, each entry compared with its row and finished (transfer included) before
// the next. Bound to the profile active at its start.
//
// R is the remote entry, L the local one, D the row, M the delete marker of a path; rel is the
// path relative to the pair's roots.
//
// Deletions are decided during a pass and made once it is over, so that a pass that would delete
// most of a side (an emptied folder, an unmounted drive, a prefix another client emptied) can
// delete nothing instead.
class SyncRun {
public:
    SyncRun(SyncEngine& engine, SyncFolder folder, QString subPath, StorageProfile profile, DeletionApproval approval);

    // See SyncEngine::syncFolder.
    QCoro::Task<bool> run();

private:
    enum class Side { remote, local };
    // A file the run transferred, whose row awaits its listing time.
    struct Transferred {
        QString rel;
        QString objectKey; // as stored
    };
    struct PlannedDeletion {
        QString rel;
        SyncStateEntry local; // local deletions only
        SyncStateEntry row;
    };

    QCoro::Task<> syncRemoteEntry(const QString& rel, const SyncStateEntry& remote);
    QCoro::Task<> remoteWithoutLocal(const QString& rel, const SyncStateEntry& remote, const SyncStateEntry& row);
    QCoro::Task<> bothWithoutRow(const QString& rel, const SyncStateEntry& remote, const SyncStateEntry& local);
    QCoro::Task<> compareTimes(const QString& rel, const SyncStateEntry& remote, const SyncStateEntry& local,
                               SyncStateEntry row);
    QCoro::Task<> syncLocalEntry(const QString& rel, const SyncStateEntry& local);
    // The delete marker of the path, if its key's latest version is one.
    QCoro::Task<std::optional<SyncStateEntry>> deleteMarker(const QString& rel);
    // M is newer than the row.
    QCoro::Task<> remoteDeleted(const QString& rel, const SyncStateEntry& local, const SyncStateEntry& row);

    // Makes the pass's deletions on `side`, or none of them when the guard holds them back.
    QCoro::Task<> deletePlanned(Side side);
    QCoro::Task<bool> allowsDeletions(Side side, const QList<PlannedDeletion>& planned);
    // A path run's count: the files of the pair's rows gone from that side.
    QCoro::Task<int> filesGoneFrom(Side side, const QList<SyncStateEntry>& rows);
    QCoro::Task<> deleteRemotely(const PlannedDeletion& deletion);
    QCoro::Task<> deleteLocally(const PlannedDeletion& deletion);

    // Transfers; the row is written by recordTransfer, its listing time by recordListingTimes once
    // the passes are over.
    QCoro::Task<> download(const QString& rel, const SyncStateEntry& remote);
    QCoro::Task<> upload(const QString& rel);
    // Writes the row of a file that went across; when that fails, the path fails: its transfer
    // ends in error with the reason and the run goes on without it.
    QCoro::Task<> recordTransfer(const QString& rel, const TransferredFile& file, const QString& objectKey);
    QCoro::Task<> recordListingTimes();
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
    std::optional<SyncTree> deleteMarkers_; // listed at the first need
    QList<Transferred> transferred_;
    bool conflictFound_ = false;
    DeletionApproval approval_;
    QList<PlannedDeletion> remoteDeletions_;
    QList<PlannedDeletion> localDeletions_;
    std::optional<QString> heldBack_; // the failure of deletions held back
};

} // namespace tessary
