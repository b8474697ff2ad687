#pragma once

#include "backup/AvailableAlbum.h"
#include "backup/BackupState.h"
#include "backup/BackupUploader.h"
#include "backup/TransferManagerHolder.h"

#include <QObject>
#include <QCoro/QCoroTask>

namespace tessary {

class AppStateScope;
class BackgroundBackupService;
struct StorageProfile;

// The gallery backup's foreground controller (Android and iOS only; start-up never builds it
// elsewhere). It holds the BackupState the backup screens watch and replaces it as a whole,
// signalling stateChanged() each time.
//
// The operations below keep the profile's settings in its "BackgroundBackupInfoBox". Each one
// changes the state only after its box write succeeded, so a failed write leaves the state as it
// was and the failure reaches the caller.
class BackupService : public QObject {
    Q_OBJECT
public:
    BackupService(TransferManagerHolder holder, BackgroundBackupService& background, AppStateScope& scope);

    const BackupState& state() const { return state_; }
    BackupUploader& uploader() { return uploader_; }

    // The stored auto-backup flag, false when unset (the state keeps its value then).
    QCoro::Task<bool> readAutoBackupFlag(const StorageProfile& profile);
    QCoro::Task<> setAutoBackup(const StorageProfile& profile, bool enabled);
    // Adds the album to the selection, taking it off the exclusion list first. With onlyNew, only
    // assets created from now on are backed up.
    QCoro::Task<> addSelectedAlbum(const StorageProfile& profile, AvailableAlbum album, bool onlyNew = false);
    // Removes every album with the album's id.
    QCoro::Task<> removeSelectedAlbum(const StorageProfile& profile, AvailableAlbum album);
    // Adds the album to the exclusion list, taking it out of the selection first.
    QCoro::Task<> excludeAlbum(const StorageProfile& profile, AvailableAlbum album);
    QCoro::Task<> removeExcludedAlbum(const StorageProfile& profile, AvailableAlbum album);

    QCoro::Task<> resumeBackup();
    QCoro::Task<> closeBoxes();
    void cancel();
    // Back to the initial state (on a profile change).
    void resetState();

Q_SIGNALS:
    void stateChanged();

private:
    void setState(BackupState state);
    static void writeAlbums(const StorageProfile& profile, const QString& key, const QList<AvailableAlbum>& albums);

    BackupUploader uploader_;
    BackgroundBackupService& background_;
    AppStateScope& scope_;
    BackupState state_ = BackupState::initial();
};

} // namespace tessary
