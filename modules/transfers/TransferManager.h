#pragma once

#include "transfers/DebounceTimer.h"
#include "transfers/TransferBoxSlot.h"
#include "transfers/TransferMap.h"
#include "transfers/TransferProgressThrottle.h"
#include "transfers/TransferRecords.h"

#include <QIODevice>
#include <QList>
#include <QObject>
#include <QCoro/QCoroTask>
#include <chrono>
#include <optional>

namespace tessary {

class ProfileSession;
class DownloadService;
class NotificationService;
class UploadService;
class UploadWorkerPool;
struct UploadResult;

// Owns every transfer of a service graph (one map keyed by fingerprint, in insertion order) and the
// queue of uploads waiting for the upload runner, and keeps both in the active profile's boxes
// "transferQueueBox" and "transferWaitingQueueBox", saved at most once per burst of changes. A
// change notifier (changed()); the remote entries that uploads create are published through
// uploadedEntry().
class TransferManager : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds transfersSaveDelay{300};
    static constexpr std::chrono::milliseconds waitingQueueSaveDelay{100};

    TransferManager(NotificationService& notifications, DownloadService& downloadService,
                    UploadService& uploadService, ProfileSession& session,
                    const DebounceTimerFactory& timers = makeEventLoopDebounceTimer);
    ~TransferManager() override;

    // The collections. Writers that change them notify (notifyListeners) and schedule the save
    // themselves.
    TransferMap& transfers() { return transfers_; }
    const TransferMap& transfers() const { return transfers_; }
    void setTransfers(TransferMap transfers) { transfers_ = std::move(transfers); }
    QList<UploadTransfer>& waitingQueue() { return waitingQueue_; }
    const QList<UploadTransfer>& waitingQueue() const { return waitingQueue_; }
    void setWaitingQueue(QList<UploadTransfer> queue) { waitingQueue_ = std::move(queue); }
    const ProgressThrottle& progressThrottle() const { return progressThrottle_; }

    // Replace the collection with the active profile's stored one; they do not notify. A pending
    // save of the collection is written first, to the profile it belongs to. An entry that cannot
    // be read is skipped and logged; a stored text that cannot be read at all is logged and left
    // in its box until the collection changes. Throws NoActiveProfileError without an active
    // profile.
    QCoro::Task<> loadTransfers();
    QCoro::Task<> loadWaitingQueue();

    // Downloads an entry into a local file as a transfer of this manager (see DownloadFile.h);
    // completes with the transfer's fingerprint. `profile` is the one a folder sync run is bound
    // to, so a profile switch during the run never sends its transfers to the other bucket; none
    // takes the active one (NoActiveProfileError without one).
    QCoro::Task<QString> downloadFile(RemoteEntry entry, bool avoidOverwrite, QString localPath,
                                      bool forSync = false,
                                      FileTransferType type = FileTransferType::download,
                                      std::optional<StorageProfile> profile = std::nullopt);

    // Write the collection now; nothing without an active profile.
    QCoro::Task<> saveTransfers();
    QCoro::Task<> saveWaitingQueue();
    // Restart the debounce timer of the collection (300 ms for the map, 100 ms for the queue).
    void scheduleSave();
    void scheduleWaitingQueueSave();
    // Writes the pending saves to the profile the collections belong to. Called when the profile's
    // services stop, while that profile is still the active one (nothing is saved without one).
    QCoro::Task<> flushPendingSaves();
    // Sign-out, before the active profile is cleared: writes the pending saves, then empties both
    // collections without notifying; nothing is saved again until the next load.
    QCoro::Task<> clearForSignOut();

    // Takes the key out of the map (scheduling its save), or else the waiting item out of the
    // queue (scheduling the queue's save). Swaps in a copy, so an iteration of the old collection
    // is not disturbed. Does not notify.
    void removeTransfer(const QString& key, const std::optional<UploadTransfer>& waitingItem = std::nullopt);
    // Aborts the running request of that key. The status stays: the failing request ends the
    // transfer in error.
    void cancelTransfer(const QString& key);

    // The reports of a running transfer; a key that is not in the map is ignored.
    void markError(const QString& key, const AppError& error);
    // Shown (stored, notified) only when the shared throttle admits it; never saved.
    void updateProgress(const QString& key, const TransferProgress& progress);
    // A request's report in percent of the transfer's own size, shown through updateProgress; a
    // key that is not in the map, or a transfer of unknown size, is ignored.
    void updateProgressPercentage(const QString& key, std::optional<int> percentage);
    // Completes the transfer once; a second report for the same key does nothing.
    QCoro::Task<> onTransferFinished(QString key, QString objectKey, bool syncAffected = true);
    // Publishes the remote entry of a finished upload (downloads publish nothing).
    QCoro::Task<> addUploadedEntry(QString objectKey, AnyTransfer transfer, bool syncAffected = true);

    // Refreshes the transfer notification of that kind; notifications exist on Android only
    // (TransferNotification.cpp).
    void updateNotification(FileTransferType type);

    // The upload runner (UploadRunner.cpp): drains the waiting queue in batches of up to
    // uploadBatchSize on worker threads; completes when the queue is empty. A second call while it
    // runs logs "Upload is already running" and returns at once (the running one takes what was
    // queued meanwhile). Throws NoActiveProfileError, leaving the rest queued, when a batch is
    // formed without an active profile; a single upload that fails only ends in error.
    QCoro::Task<> runUploads();
    static constexpr int uploadBatchSize = 10;
    bool isUploadRunnerActive() const { return uploadRunnerActive_; }
    // One batch: takes the first waiting uploads into the map, runs them on the pool and
    // completes when the slowest has ended. False when the queue was empty.
    QCoro::Task<bool> runUploadBatch(UploadWorkerPool& executor);
    // Applies one message of a worker upload for that profile. Messages of another profile than
    // the active one (the user switched meanwhile) change that profile's stored map (done and
    // error) and nothing in memory.
    QCoro::Task<> onWorkerEvent(TransferProgress message, StorageProfile uploadProfile);
    // A streamed upload outside the queue (StreamedUpload.cpp), on the UI loop, keyed by the hex
    // SHA-256 of the object key. Never fails because of the upload: it then completes with none
    // and the transfer ends in error.
    QCoro::Task<std::optional<UploadResult>> uploadDroppedFile(QByteArray presignedUrl, QIODevice* stream,
                                                               qint64 size, QString extension, QString objectKey);
    // A direct upload of folder sync and the media backup, on the UI loop (DirectUpload.cpp);
    // completes when the upload has ended, successfully or not. `profile` as for downloadFile.
    QCoro::Task<> uploadFile(LocalFileRef fileRef, FileTransferType type, bool forSync = false,
                             std::optional<StorageProfile> profile = std::nullopt);

    // Flushes both collections and closes the uploaded-entry stream; awaited before the process
    // ends.
    QCoro::Task<> dispose();

    void notifyListeners() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();
    // One per finished upload, delivered from the event loop after the upload is reported.
    void uploadedEntry(const tessary::RemoteEntry& entry);
    // A finished upload that may belong to a synced folder pair (its object key): folder sync
    // runs the pairs it affects.
    void syncedPathUploaded(const QString& objectKey);

private:
    std::optional<QString> activeStorageKey() const;
    // The given profile, else the active one; NoActiveProfileError without either.
    StorageProfile transferProfile(const std::optional<StorageProfile>& profile) const;
    bool isActiveProfile(const StorageProfile& profile) const;
    // Sets status and error of one stored transfer of another profile than the active one.
    void storeOutcomeForProfile(const QString& storageKey, const QString& key, TransferQueueStatus status,
                                const std::optional<AppError>& error);
    void applyWorkerProgress(const QString& key, const TransferProgress& message);
    void flushQuietly(TransferBoxSlot& slot, const QString& what);
    void readStoredTransfers(const QString& text);
    void readStoredWaitingQueue(const QString& text);

    NotificationService& notifications_;
    DownloadService& downloadService_;
    UploadService& uploadService_;
    ProfileSession& session_;
    TransferMap transfers_;
    QList<UploadTransfer> waitingQueue_;
    ProgressThrottle progressThrottle_;
    TransferBoxSlot transfersSlot_;
    TransferBoxSlot waitingQueueSlot_;
    bool uploadedEntriesClosed_ = false;
    bool uploadRunnerActive_ = false;
};

// The transfer manager of the process, set once by start-up, for code that runs outside a screen.
// Reading it before it is set throws std::logic_error instead of dereferencing nothing.
TransferManager& transferManager();
void setTransferManager(TransferManager* manager); // nullptr clears it (tests, shutdown)

} // namespace tessary
