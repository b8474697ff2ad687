#pragma once

#include "backup/AvailableAlbum.h"
#include "backup/BackupState.h"
#include "backup/BackupUploader.h"
#include "backup/TransferManagerHolder.h"
#include "core/Lifecycle.h"

#include <QObject>
#include <QCoro/QCoroTask>
#include <functional>

namespace tessary {

class BackgroundBackupService;
class BackupItemSetNotifier;
class MediaGallery;
struct StorageProfile;

// The gallery backup's foreground controller (Android and iOS only; start-up never builds it
// elsewhere). It holds the BackupState the backup screens watch and replaces it as a whole,
// signalling stateChanged() each time.
//
// The album operations keep the profile's settings in its "BackgroundBackupInfoBox". Each one
// changes the state only after its box write succeeded, so a failed write leaves the state as it
// was and the failure reaches the caller.
//
// A pass (startBackupProcess) belongs to the profile active at its start: it records ids in that
// profile's box and starts no upload once another profile is active. Before it touches the
// backup boxes, resumeBackup takes the cross-isolate lock of the BackgroundBackupService, which
// closeBoxes gives back.
class BackupService : public QObject {
    Q_OBJECT
public:
    struct Parts {
        TransferManagerHolder transfers;
        MediaGallery& gallery;
        BackgroundBackupService& background;
        BackupItemSetNotifier& items;
        // The app's lifecycle state (the AppStateEnum provider).
        std::function<AppStateEnum()> appState;
    };

    explicit BackupService(Parts parts);

    const BackupState& state() const { return state_; }
    BackupUploader& uploader() { return uploader_; }
    // The device gallery the albums and candidates come from.
    MediaGallery& gallery() { return gallery_; }

    // The stored auto-backup flag, false when unset (the state keeps its value then).
    QCoro::Task<bool> readAutoBackupFlag(const StorageProfile& profile);
    QCoro::Task<> setAutoBackup(const StorageProfile& profile, bool enabled);
    // The album operations start a candidate load without waiting for it (see loadBackupCandidates).
    // Adds the album to the selection, taking it off the exclusion list first. With onlyNew, only
    // assets created from now on are backed up.
    QCoro::Task<> addSelectedAlbum(const StorageProfile& profile, AvailableAlbum album, bool onlyNew = false);
    // Removes every album with the album's id.
    QCoro::Task<> removeSelectedAlbum(const StorageProfile& profile, AvailableAlbum album);
    // Adds the album to the exclusion list, taking it out of the selection first.
    QCoro::Task<> excludeAlbum(const StorageProfile& profile, AvailableAlbum album);
    QCoro::Task<> removeExcludedAlbum(const StorageProfile& profile, AvailableAlbum album);

    // Takes the lock, reads the selections and, with auto-backup on, runs a pass (the resume
    // sequence). The lock stays held until closeBoxes.
    QCoro::Task<> resumeBackup();
    // One pass over the candidates of the active profile (the start button, resumeBackup).
    QCoro::Task<> startBackupProcess();
    // The background service's state, the device's albums and the candidates.
    QCoro::Task<> refreshBackupInfo();
    QCoro::Task<> loadAvailableBackupAlbumsInfo();
    // The assets of the selected albums less those of the excluded ones, and which of them the
    // profile uploaded. Loads may overlap: each is numbered, and one that ends after a newer one
    // started changes nothing.
    QCoro::Task<> loadBackupCandidates(StorageProfile profile);
    // Outside the foreground only: closes the backup boxes and releases the lock.
    QCoro::Task<> closeBoxes();
    void cancel();
    // Keeps only the available albums whose name holds the text, ignoring case. The others come
    // back with the next album load.
    void searchAvailableAlbums(const QString& text);
    // Back to the initial state (on a profile change).
    void resetState();

    // The upload loop's reports.
    void onUploadProgress(qint64 sent, qint64 total);
    // `unused` is carried for the caller's convenience and never read.
    void onAssetUploaded(const QString& assetId, const QString& unused, bool isDuplicate);
    void onCurrentUploadAsset(const CurrentUploadAsset& asset);
    void onBackupItem(const QString& item);

Q_SIGNALS:
    void stateChanged();
    // A candidate load ended, applied or not.
    void candidateLoadEnded();

private:
    void setState(BackupState state);
    void update(const std::function<void(BackupState&)>& change);
    void startCandidateLoad(const StorageProfile& profile);
    // Waits while the newest candidate load runs, so a pass sees the newest selection.
    QCoro::Task<> awaitNewestCandidateLoad();
    static void writeAlbums(const StorageProfile& profile, const QString& key, const QList<AvailableAlbum>& albums);
    enum class AlbumList { selected, excluded };
    // What the four album operations do: puts the album on the list (taking it off the other one
    // first) or takes every album with its id off it, then starts a candidate load.
    void listAlbum(const StorageProfile& profile, AlbumList list, const AvailableAlbum& album, bool listed);

    BackupUploader uploader_;
    MediaGallery& gallery_;
    BackgroundBackupService& background_;
    BackupItemSetNotifier& items_;
    std::function<AppStateEnum()> appState_;
    BackupState state_ = BackupState::initial();
    quint64 candidateLoadsStarted_ = 0;
    bool newestCandidateLoadRunning_ = false;
};

} // namespace tessary
