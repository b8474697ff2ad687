#pragma once

#include "transfers/DebounceTimer.h"
#include "transfers/DownloadFile.h"
#include "transfers/DownloadPaths.h"
#include "transfers/TransferBoxSlot.h"
#include "transfers/TransferMap.h"
#include "transfers/TransferProgressThrottle.h"
#include "transfers/TransferRecords.h"
#include "transfers/TransferReporter.h"

#include <QIODevice>
#include <QList>
#include <QObject>
#include <QPair>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tessary {

class ProfileSession;
class DownloadService;
class NotificationService;
class UploadRunner;
class UploadService;
struct UploadResult;

// Owns every transfer of a service graph (one map keyed by fingerprint, in insertion order) and the
// queue of uploads waiting for the upload runner, and keeps both in the active profile's boxes
// "transferQueueBox" and "transferWaitingQueueBox", saved at most once per burst of changes.
//
// The one door to both collections: they are read through the const accessors, and every change
// goes through a method below that changes, notifies (changed()) and schedules the save of what it
// changed in one step. The engine shows nothing itself: what the user should hear of (uploads
// finished, a download refused as forbidden, an uploaded entry) leaves through signals that the
// shell and the browser connect to.
class TransferManager : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds transfersSaveDelay{300};
    static constexpr std::chrono::milliseconds waitingQueueSaveDelay{100};
    // However many changes follow, a collection is saved at most this long after its first
    // unsaved change.
    static constexpr std::chrono::milliseconds longestSaveDelay{1000};

    TransferManager(NotificationService& notifications, DownloadService& downloadService,
                    UploadService& uploadService, ProfileSession& session,
                    const DebounceTimerFactory& timers = makeEventLoopDebounceTimer);
    ~TransferManager() override;

    const TransferMap& transfers() const { return transfers_; }
    const QList<UploadTransfer>& waitingQueue() const { return waitingQueue_; }
    const ProgressThrottle& progressThrottle() const { return progressThrottle_; }

    // Where a download of the entry may have written (the device's download folder, the offline
    // copy): a download restored by loadTransfers is found again there by its fingerprint, which
    // gives it back its file and kind, and with them its Retry (the stored form keeps neither).
    // Unset, restored downloads have no file and are not retried. Set by the start-up wiring.
    using DownloadPlaces = std::function<QList<DownloadPlace>(const RemoteEntry& entry)>;
    void setDownloadPlaces(DownloadPlaces places) { downloadPlaces_ = std::move(places); }

    // The upload runner (UploadRunner.h), for tests that watch it or hand it a worker's message;
    // the app starts it through runUploads and uploadFiles.
    UploadRunner& uploadRunner() { return *uploadRunner_; }

    // Replace the collection with the active profile's stored one; they do not notify. A pending
    // save of the collection is written first, to the profile it belongs to. A transfer stored as
    // running or waiting in the map ran when the app stopped: it comes back failed ("Interrupted:
    // the app was closed while this transfer ran"). An entry that cannot be read is skipped and
    // logged; a stored text that cannot be read at all is logged and left
    // in its box until the collection changes. Throws NoActiveProfileError without an active
    // profile.
    QCoro::Task<> loadTransfers();
    QCoro::Task<> loadWaitingQueue();

    // The waiting queue.
    // Appends a waiting upload of each file (it must exist: its fingerprint is the task id), for
    // the running app version.
    void enqueueUploads(const QList<LocalFileRef>& files);
    // Queues the failed upload under key again, from its start and without the old error, unless
    // it cannot be retried (UploadTransfer::canRetry) or the same upload already waits. Returns
    // whether it queued it.
    bool requeueFailedUpload(const QString& key);
    // Takes the queued upload out of the queue (the same file for the same folder under the same
    // task); a transfer of the map under the same key stays.
    void removeQueuedUpload(const UploadTransfer& item);
    void clearWaitingQueue();
    // The upload runner took the first batch.size() waiting uploads: they leave the queue and enter
    // the map under their keys. Both boxes are written at once, the map first, so every upload of
    // the batch is stored in one of them at every moment.
    void takeUploadBatch(const QList<QPair<QString, UploadTransfer>>& batch);
    // Writes the waiting queue, then drains it in batches on worker threads (UploadRunner::run);
    // completes when the queue is empty. Started while a run goes on, it returns at once and the
    // running one takes what was queued meanwhile. Throws NoActiveProfileError, leaving the rest
    // queued, when a batch is formed without an active profile.
    QCoro::Task<> runUploads();
    // Queues an upload of each file (enqueueUploads), then runUploads.
    QCoro::Task<> uploadFiles(QList<LocalFileRef> files);

    // The transfer map.
    // Registers a transfer under key, replacing one of the same key.
    void addTransfer(const QString& key, AnyTransfer transfer);
    // Takes the keys out of the map, swapping in a copy, so an iteration of the old map is not
    // disturbed. Keys that are not in the map are ignored.
    void removeTransfers(const QList<QString>& keys);
    // Aborts the running request of that key. The status stays: the failing request ends the
    // transfer in error.
    void cancelTransfer(const QString& key);

    // The reports of a running transfer, applied by the manager's reporter (TransferReporter.h);
    // a key that is not in the map is ignored.
    // Ends the transfer in error. A download refused with 403 is also announced
    // (downloadForbidden).
    void markError(const QString& key, const AppError& error);
    // Shown (stored, notified) only when the shared throttle admits it; never saved.
    void updateProgress(const QString& key, const TransferProgress& progress);
    // Completes the transfer once; a second report for the same key does nothing. An upload's
    // remote entry is published (uploadedEntry, and syncedPathUploaded when syncAffected).
    QCoro::Task<> onTransferFinished(QString key, QString objectKey, bool syncAffected = true);
    // Sets status and error of one stored transfer of another profile than the active one (a
    // worker upload whose profile the user left while it ran).
    void storeOutcomeForProfile(const QString& storageKey, const QString& key, TransferQueueStatus status,
                                const std::optional<AppError>& error);

    // Refreshes the transfer notification of that kind; notifications exist on Android only
    // (TransferNotification.cpp).
    void updateNotification(FileTransferType type);

    // Downloads an entry into a local file as a transfer of this manager (see DownloadFile.h);
    // completes with the transfer's fingerprint. `profile` is the one a folder sync run is bound
    // to, so a profile switch during the run never sends its transfers to the other bucket; none
    // takes the active one (NoActiveProfileError without one).
    QCoro::Task<QString> downloadFile(RemoteEntry entry, bool avoidOverwrite, QString localPath,
                                      FileTransferType type = FileTransferType::download,
                                      std::optional<StorageProfile> profile = std::nullopt);
    // Mirrors the entry at localPath (DownloadTarget::mirror) with that profile; completes with
    // the transfer's fingerprint and the reply's ETag and time once the file is in place.
    QCoro::Task<FileDownload> downloadMirror(RemoteEntry entry, QString localPath, FileTransferType type,
                                             StorageProfile profile);
    // Downloads the files, each into a member file in a private folder made under scratchFolder
    // (ZipDownload.h), and writes them as one archive "download_<epoch ms>.zip" into folder, with
    // that profile (none: NoActiveProfileError ends the first file's transfer). Announces
    // zipDownloadQueued once the files have started, then zipDownloadSaved, or zipDownloadFailed
    // when the files stopped part-way (no profile, an address that cannot be signed) or the
    // archive cannot be written; when no file arrived there is no archive and nothing more is
    // announced (each transfer says why). The member files go in every case. Completes once the
    // archive is written or dropped; throws DownloadError, before anything starts, when the
    // private folder cannot be made.
    QCoro::Task<> downloadZip(QList<RemoteEntry> entries, QString folder, std::optional<StorageProfile> profile,
                              QString scratchFolder);
    // Runs the failed download under key again (DownloadTransfer::canRetry) into its file, with a
    // new cancel token; returns false at once when it cannot be retried. Leftover temporary files
    // of a download the app was closed in are removed first. The file is replaced only when it is
    // absent or empty (this download's own reservation) or an offline copy; a file with content is
    // kept and the download takes the next free name, as a new download would, and the failed
    // record goes. A retry that cannot start (every name taken) leaves the record failed with the
    // reason. Completes when the download has ended.
    QCoro::Task<bool> retryFailedDownload(QString key);
    // A streamed upload outside the queue (StreamedUpload.cpp) to the object key, for the active
    // profile, on the UI loop, keyed by the hex SHA-256 of the object key. Never fails because of
    // the upload: it then completes with none and the transfer ends in error.
    QCoro::Task<std::optional<UploadResult>> uploadDroppedFile(QIODevice* stream, qint64 size, QString extension,
                                                               QString objectKey);
    // A direct upload of folder sync and the media backup, on the UI loop (DirectUpload.cpp);
    // completes when the upload has ended, with what the server stored when it went through (the
    // failure itself is on the transfer record, never thrown). A sync_upload announces no
    // syncedPathUploaded. `profile` as for downloadFile.
    QCoro::Task<std::optional<UploadResult>> uploadFile(LocalFileRef fileRef, FileTransferType type,
                                                        std::optional<StorageProfile> profile = std::nullopt);

    // Write the collection now; nothing without an active profile.
    QCoro::Task<> saveTransfers();
    QCoro::Task<> saveWaitingQueue();
    // Writes the pending saves to the profile the collections belong to. Called when the profile's
    // services stop, while that profile is still the active one (nothing is saved without one).
    QCoro::Task<> flushPendingSaves();
    // Sign-out, before the active profile is cleared: writes the pending saves, then empties both
    // collections without notifying; nothing is saved again until the next load.
    QCoro::Task<> clearForSignOut();
    // Flushes both collections and closes the uploaded-entry stream; awaited before the process
    // ends.
    QCoro::Task<> dispose();

Q_SIGNALS:
    void changed();
    // One per finished upload, delivered from the event loop after the upload is reported.
    void uploadedEntry(const tessary::RemoteEntry& entry);
    // A finished upload that may belong to a synced folder pair (its object key): folder sync
    // runs the pairs it affects.
    void syncedPathUploaded(const QString& objectKey);
    // The upload runner emptied the waiting queue.
    void uploadsFinished();
    // The server refused a download with 403 (a managed account's daily quota, or the key's
    // rights).
    void downloadForbidden();
    // A ZIP download started count files (downloadZip).
    void zipDownloadQueued(int count);
    // A ZIP download wrote its archive, under that name in its folder.
    void zipDownloadSaved(const QString& name);
    // A ZIP download wrote no archive, for that reason.
    void zipDownloadFailed(const QString& reason);

private:
    std::optional<QString> activeStorageKey() const;
    void notifyListeners() { Q_EMIT changed(); }
    // Restart the debounce timer of the collection.
    void scheduleSave();
    void scheduleWaitingQueueSave();
    // The given profile, else the active one; NoActiveProfileError without either.
    StorageProfile transferProfile(const std::optional<StorageProfile>& profile) const;
    void flushQuietly(TransferBoxSlot& slot, const QString& what);
    // Writes now; a failure is logged and the save scheduled again. Returns whether it wrote.
    bool saveNowQuietly(TransferBoxSlot& slot, const QString& what);
    void readStoredTransfers(const QString& text);
    // Gives a restored download back its file and kind when one of the download places is it.
    DownloadTransfer withDownloadPlace(DownloadTransfer transfer) const;
    void readStoredWaitingQueue(const QString& text);
    void appendToQueue(const QList<UploadTransfer>& items);
    // Tells of a change the reporter made: the finished upload's entry, the notification, the
    // listeners, the save and a forbidden download, in that order.
    void announce(const TransferChange& change);
    // Publishes the remote entry of a finished upload.
    void publishUploadedEntry(AnyTransfer upload, const UploadedObject& uploaded);
    // A worker upload's message for that profile. Messages of another profile than the active one
    // (the user switched meanwhile) change that profile's stored map (done and error) and nothing
    // in memory. A failure is logged: nobody waits for the message.
    void applyWorkerMessage(const TransferProgress& message, const StorageProfile& uploadProfile);
    void applyActiveWorkerMessage(const TransferProgress& message, const StorageProfile& uploadProfile);
    bool isActiveProfile(const StorageProfile& profile) const;

    NotificationService& notifications_;
    DownloadService& downloadService_;
    UploadService& uploadService_;
    ProfileSession& session_;
    TransferMap transfers_;
    QList<UploadTransfer> waitingQueue_;
    ProgressThrottle progressThrottle_;
    TransferReporter reporter_;
    TransferBoxSlot transfersSlot_;
    TransferBoxSlot waitingQueueSlot_;
    std::unique_ptr<UploadRunner> uploadRunner_;
    bool uploadedEntriesClosed_ = false;
    DownloadPlaces downloadPlaces_;
};

// The transfer manager of the process, set once by start-up, for code that runs outside a screen.
// Reading it before it is set throws std::logic_error instead of dereferencing nothing.
TransferManager& transferManager();
void setTransferManager(TransferManager* manager); // nullptr clears it (tests, shutdown)

} // namespace tessary
