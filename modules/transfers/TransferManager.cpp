/*
 * Owns the map of transfers and the queue of waiting uploads, keeps both stored per profile, and
 * connects the services that run them. Uploads enter the queue, the runner takes them in batches
 * into the map, and worker messages then update the records there. The reporter changes the map
 * and calls announce, which publishes uploaded entries, notifies listeners and schedules a save.
 * Loading replaces the collections with those of the active profile, and clearForSignOut empties
 * them. dispose writes both and stops entry signals that are still queued.
 */
#include "transfers/TransferManager.h"

#include "core/AppGlobals.h"
#include "core/ServicesNotAvailable.h"
#include "platform/BoxStore.h"
#include "platform/Clock.h"
#include "platform/Hashes.h"
#include "platform/Logger.h"
#include "platform/Platform.h"
#include "platform/ProcessSlot.h"
#include "storage/ProfileSession.h"
#include "storage/RemotePath.h"
#include "transfers/DownloadErrors.h"
#include "transfers/DownloadFile.h"
#include "transfers/DownloadService.h"
#include "transfers/DownloadTempFile.h"
#include "transfers/EntryPath.h"
#include "transfers/MediaKind.h"
#include "transfers/UploadRunner.h"
#include "transfers/UploadService.h"
#include "transfers/ZipDownload.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace tessary {

namespace {

using Json = nlohmann::ordered_json;

// These names address texts that are already stored, so changing one leaves the earlier collection
// unread.
const QString transferQueueBox = QStringLiteral("transferQueueBox");
const QString transferQueueKey = QStringLiteral("transferQueueKey");
const QString waitingQueueBox = QStringLiteral("transferWaitingQueueBox");
const QString waitingQueueKey = QStringLiteral("transferWaitingQueueKey");

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// Runs work that nobody awaits, so that its failure is logged instead of lost.
QCoro::Task<> startLogged(QCoro::Task<> task, QString what)
{
    try {
        // The frame of this coroutine owns the task while it runs, so the caller may drop the
        // returned task.
        co_await std::move(task);
    } catch (const std::exception& error) {
        instanceLogger().warning(what + QStringLiteral(" failed"), errorText(error));
    }
}

// Worker diagnostics go to the console only, not to the app's log.
void printToConsole(const QString& line)
{
    std::fputs((line + u'\n').toLocal8Bit().constData(), stdout);
    // stdout can be fully buffered when it is not a terminal, so without the flush a line may show
    // up much later.
    std::fflush(stdout);
}

// The same upload: the same file for the same folder under the same task.
bool sameUpload(const UploadTransfer& a, const UploadTransfer& b)
{
    // Paths are optional: two uploads without one compare equal here, and the task and destination
    // decide.
    return a.taskId == b.taskId && a.fileUpload.path == b.fileUpload.path &&
           a.fileUpload.destination == b.fileUpload.destination;
}

// The upload as the queue takes a new one: waiting from its start, without the old error, the
// old progress or the handles of the run that failed.
UploadTransfer queueItemFor(const UploadTransfer& failed)
{
    UploadTransfer::Options options;
    options.type = failed.type;
    UploadTransfer item(failed.fileUpload, failed.taskId, failed.appVersion, options);
    // Carried over because the earlier run may have stored the object before it was interrupted,
    // and the new run should still know that.
    item.mayBeStored = failed.mayBeStored;
    return item;
}

// A transfer stored as running (or taken from the queue and not yet started) ran when the app
// stopped: nothing runs it any more, so it is shown as failed, and an upload of the queue offers
// Retry (which resumes its multipart upload, or finds it already stored).
template<typename T>
T interruptedIfRunning(T transfer)
{
    // Completed, failed and stopped transfers pass through unchanged.
    if (transfer.status == TransferQueueStatus::inProgress || transfer.status == TransferQueueStatus::waiting) {
        transfer.status = TransferQueueStatus::error;
        transfer.backendError = AppError(QStringLiteral("Interrupted: the app was closed while this transfer ran"));
        if constexpr (std::is_same_v<T, UploadTransfer>)
            transfer.mayBeStored = true;
    }
    return transfer;
}

std::optional<Json> parseStored(const QString& text, bool (Json::*expectedKind)() const noexcept, const QString& what)
{
    // The last argument turns off exceptions, so broken text gives a discarded value. expectedKind
    // is a member function such as is_object, called on the parsed value.
    Json json = Json::parse(text.toStdString(), nullptr, false);
    if (json.is_discarded() || !(json.*expectedKind)()) {
        instanceLogger().warning(QStringLiteral("Stored ") + what +
                                 QStringLiteral(" cannot be read; keeping the stored text until the queue changes"));
        return std::nullopt;
    }
    return json;
}

} // namespace

// The slots receive callbacks and no data, so the stored text is built from the map or the queue
// as it stands when a save runs.
TransferManager::TransferManager(NotificationService& notifications, DownloadService& downloadService,
                                 UploadService& uploadService, ProfileSession& session,
                                 const DebounceTimerFactory& timers)
    : notifications_(notifications), downloadService_(downloadService), uploadService_(uploadService),
      session_(session),
      reporter_(transfers_, progressThrottle_, [this](const TransferChange& change) { announce(change); }),
      transfersSlot_(transferQueueBox, transferQueueKey, transfersSaveDelay, longestSaveDelay, timers,
                     [this] { return activeStorageKey(); }, [this] { return transfers_.toJson().dump(); }),
      waitingQueueSlot_(waitingQueueBox, waitingQueueKey, waitingQueueSaveDelay, longestSaveDelay, timers,
                        [this] { return activeStorageKey(); },
                        [this] {
                            // An empty queue is stored as an empty array, which the array check on
                            // loading accepts.
                            Json queue = Json::array();
                            for (const auto& item : waitingQueue_)
                                queue.push_back(item.toJson());
                            return queue.dump();
                        }),
      uploadRunner_(std::make_unique<UploadRunner>(waitingQueue_, session))
{
    // The runner reports back through signals: a taken batch moves from the queue to the map,
    // worker messages update the map, and its finish is passed on as the manager's own signal.
    connect(uploadRunner_.get(), &UploadRunner::batchTaken, this, &TransferManager::takeUploadBatch);
    connect(uploadRunner_.get(), &UploadRunner::workerReported, this, &TransferManager::applyWorkerMessage);
    connect(uploadRunner_.get(), &UploadRunner::finished, this, &TransferManager::uploadsFinished);
}

TransferManager::~TransferManager() = default;

std::optional<QString> TransferManager::activeStorageKey() const
{
    // None without an active profile; the slots then skip a save, and a load throws.
    const auto& profile = session_.activeProfile();
    if (!profile)
        return std::nullopt;
    return profileStorageKey(*profile);
}

bool TransferManager::saveNowQuietly(TransferBoxSlot& slot, const QString& what)
{
    try {
        // save also returns normally when it skips the write, without an active profile or while
        // unreadable text is kept, so true means that nothing failed.
        slot.save();
        return true;
    } catch (const std::exception& error) {
        instanceLogger().warning(QStringLiteral("Could not save ") + what, errorText(error));
        slot.scheduleSave(); // tried again with the next save
        return false;
    }
}

void TransferManager::flushQuietly(TransferBoxSlot& slot, const QString& what)
{
    try {
        // Not scheduled again on failure: the callers load another text straight afterwards, and
        // the collection that failed to save is replaced.
        slot.flush();
    } catch (const std::exception& error) {
        instanceLogger().warning(QStringLiteral("Could not save ") + what, errorText(error));
    }
}

QCoro::Task<> TransferManager::loadTransfers()
{
    // Pending changes are written to the box of the profile they belong to before load binds the
    // slot to the active one.
    flushQuietly(transfersSlot_, QStringLiteral("the transfers"));
    const auto text = transfersSlot_.load();
    // Emptied after load has returned, so a load that throws leaves the transfers in memory as
    // they were.
    transfers_ = TransferMap();
    if (text)
        readStoredTransfers(*text);
    co_return;
}

void TransferManager::readStoredTransfers(const QString& text)
{
    const auto json = parseStored(text, &Json::is_object, QStringLiteral("transfers"));
    if (!json) {
        // The map is empty at this point, and a save now would replace the stored text with that
        // empty map.
        transfersSlot_.keepUnreadableText();
        return;
    }
    const QString runningVersion = appVersion();
    for (const auto& [key, stored] : json->items()) {
        // The try block sits inside the loop, so one unreadable record is logged and skipped while
        // the others still load.
        try {
            if (stored.is_object() && stored.value("type", Json()) == "upload") {
                UploadTransfer transfer = uploadTransferFromJson(stored, runningVersion);
                // The file is looked for just on platforms with local files; elsewhere a missing
                // path says nothing about whether the upload can run.
                if (Platform::supportsLocalFiles() && !transfer.fileUpload.fileExists())
                    continue; // its file is gone, so it can never run again
                transfers_.put(QString::fromStdString(key), interruptedIfRunning(std::move(transfer)));
            } else {
                transfers_.put(QString::fromStdString(key),
                               interruptedIfRunning(withDownloadPlace(downloadTransferFromJson(stored))));
            }
        } catch (const std::exception& error) {
            instanceLogger().warning(QStringLiteral("Skipped a stored transfer that cannot be read: ") +
                                         QString::fromStdString(key),
                                     errorText(error));
        }
    }
}

// Finds out again where an unfinished download was to be written. The fingerprint is compared with
// the SHA-256 of the candidate paths for the entry, and the first match supplies the path and
// type. Without a match the transfer comes back as it was stored.
DownloadTransfer TransferManager::withDownloadPlace(DownloadTransfer transfer) const
{
    // A completed download needs no place to resume or clean up, and without a source of places
    // there is nothing to compare.
    if (!downloadPlaces_ || transfer.status == TransferQueueStatus::completed)
        return transfer;
    QList<DownloadPlace> places;
    try {
        places = downloadPlaces_(transfer.fileEntry);
    } catch (const std::exception&) {
        return transfer; // a name no download could have written under (UnsafeLocalPathError)
    }
    for (const DownloadPlace& place : places) {
        if (sha256Hex(place.path.toUtf8()) == transfer.fingerprint) {
            transfer.localPath = place.path;
            transfer.type = place.type;
            break;
        }
    }
    return transfer;
}

QCoro::Task<> TransferManager::loadWaitingQueue()
{
    // The same order as in loadTransfers: flush for the old profile, load and bind, empty the
    // queue, then fill it.
    flushQuietly(waitingQueueSlot_, QStringLiteral("the waiting queue"));
    const auto text = waitingQueueSlot_.load();
    waitingQueue_ = QList<UploadTransfer>();
    if (text)
        readStoredWaitingQueue(*text);
    co_return;
}

void TransferManager::readStoredWaitingQueue(const QString& text)
{
    const auto json = parseStored(text, &Json::is_array, QStringLiteral("waiting queue"));
    if (!json) {
        // Keeps the unreadable text in the box until the queue changes, since the queue in memory
        // is empty now.
        waitingQueueSlot_.keepUnreadableText();
        return;
    }
    const QString runningVersion = appVersion();
    for (const auto& stored : *json) {
        try {
            UploadTransfer item = uploadTransferFromJson(stored, runningVersion);
            // Checked after parsing, because the decision needs the complete item; a skipped one
            // disappears from the box with the next save.
            if (item.isDirectUpload()) {
                // Its parent is a plain folder path; the queue's worker would take it for an
                // object key and upload under a half-plain key.
                instanceLogger().warning(QStringLiteral("Skipped a sync or backup upload found in the waiting queue: ") +
                                         item.fileUpload.name);
                continue;
            }
            waitingQueue_.append(std::move(item));
        } catch (const std::exception& error) {
            instanceLogger().warning(QStringLiteral("Skipped a stored waiting upload that cannot be read"),
                                     errorText(error));
        }
    }
}

QCoro::Task<> TransferManager::saveTransfers()
{
    // A failed write goes on to the awaiting caller, in contrast to the quiet variants above.
    transfersSlot_.save();
    co_return;
}

QCoro::Task<> TransferManager::saveWaitingQueue()
{
    waitingQueueSlot_.save();
    co_return;
}

void TransferManager::scheduleSave()
{
    // Without local app folders nothing is scheduled, and the map lives in memory alone.
    if (Platform::hasLocalAppFolders())
        transfersSlot_.scheduleSave();
}

void TransferManager::scheduleWaitingQueueSave()
{
    if (Platform::hasLocalAppFolders())
        waitingQueueSlot_.scheduleSave();
}

QCoro::Task<> TransferManager::flushPendingSaves()
{
    waitingQueueSlot_.flush();
    transfersSlot_.flush();
    co_return;
}

QCoro::Task<> TransferManager::clearForSignOut()
{
    // Flushed while the slots are still bound and the data still in memory. If this throws,
    // nothing below runs, so the unsaved collections are not dropped.
    co_await flushPendingSaves();
    waitingQueueSlot_.unbind();
    transfersSlot_.unbind();
    // Emptied without scheduling a save: that would bind the slots again and write empty
    // collections over the stored ones.
    transfers_ = TransferMap();
    waitingQueue_ = QList<UploadTransfer>();
}

void TransferManager::appendToQueue(const QList<UploadTransfer>& items)
{
    // The common way into the queue for new and retried uploads, so both notify listeners and get
    // stored.
    waitingQueue_.append(items);
    notifyListeners();
    scheduleWaitingQueueSave();
}

void TransferManager::enqueueUploads(const QList<LocalFileRef>& files)
{
    // Collected first, so a file without a fingerprint throws before the queue has changed: with
    // three files and the second one bad, none is queued.
    QList<UploadTransfer> items;
    const QString version = appVersion();
    for (const LocalFileRef& file : files) {
        if (!file.fingerprint)
            throw TransferRecordError(("A file to upload has no fingerprint: " + file.path.value_or(file.name)).toStdString());
        items.append(UploadTransfer(file, *file.fingerprint, version));
    }
    appendToQueue(items);
}

// Puts a fresh copy of a failed upload at the end of the queue and leaves the failed record in the
// map. False means that the key is not a retryable upload or that the same upload is waiting
// already.
bool TransferManager::requeueFailedUpload(const QString& key)
{
    const AnyTransfer* found = transfers_.find(key);
    const auto* upload = found ? std::get_if<UploadTransfer>(found) : nullptr;
    if (!upload || !upload->canRetry())
        return false;
    // Without this check, pressing Retry twice before the runner takes the item would queue the
    // same upload twice.
    const bool waiting = std::any_of(waitingQueue_.begin(), waitingQueue_.end(),
                                     [&](const UploadTransfer& item) { return sameUpload(item, *upload); });
    if (waiting)
        return false;
    appendToQueue({queueItemFor(*upload)});
    return true;
}

void TransferManager::removeQueuedUpload(const UploadTransfer& item)
{
    // The first match is removed and the search ends; without a match there is neither a
    // notification nor a save.
    for (qsizetype i = 0; i < waitingQueue_.size(); ++i) {
        if (sameUpload(waitingQueue_[i], item)) {
            QList<UploadTransfer> copy = waitingQueue_;
            copy.removeAt(i);
            waitingQueue_ = std::move(copy);
            notifyListeners();
            scheduleWaitingQueueSave();
            return;
        }
    }
}

void TransferManager::clearWaitingQueue()
{
    waitingQueue_ = QList<UploadTransfer>();
    notifyListeners();
    scheduleWaitingQueueSave();
}

void TransferManager::takeUploadBatch(const QList<QPair<QString, UploadTransfer>>& batch)
{
    for (const auto& [key, item] : batch)
        transfers_.put(key, item);
    // Relies on the batch being the front of the queue: with five waiting and two taken, the items
    // at index 2 to 4 remain.
    waitingQueue_ = waitingQueue_.mid(batch.size());
    // The map first: a process that ends between the two writes finds the batch in both boxes (the
    // queue runs it again), never in neither; and the queue is not written without the batch
    // while the map could not store it.
    if (Platform::hasLocalAppFolders() && saveNowQuietly(transfersSlot_, QStringLiteral("the transfers")))
        saveNowQuietly(waitingQueueSlot_, QStringLiteral("the waiting queue"));
    notifyListeners();
}

QCoro::Task<> TransferManager::runUploads()
{
    // The queue is stored before the run begins, so an upload that has not been taken yet survives
    // a crash. If the write throws, the runner is not started.
    co_await saveWaitingQueue();
    co_await uploadRunner_->run();
}

QCoro::Task<> TransferManager::uploadFiles(QList<LocalFileRef> files)
{
    enqueueUploads(files);
    co_await runUploads();
}

void TransferManager::addTransfer(const QString& key, AnyTransfer transfer)
{
    reporter_.add(key, std::move(transfer));
}

void TransferManager::removeTransfers(const QList<QString>& keys)
{
    // Removals are made on a copy and put in place together, so listeners hear of one change
    // however many keys were given. An equal size at the end means that none of the keys was
    // present.
    TransferMap kept = transfers_;
    for (const QString& key : keys)
        kept = kept.without(key);
    if (kept.size() == transfers_.size())
        return;
    transfers_ = std::move(kept);
    notifyListeners();
    scheduleSave();
}

void TransferManager::cancelTransfer(const QString& key)
{
    const AnyTransfer* transfer = transfers_.find(key);
    if (!transfer)
        return;
    // Cancelling an upload is a coroutine that nobody waits for here, so its failure goes to the
    // log; a download is cancelled by a plain call.
    if (const auto* upload = std::get_if<UploadTransfer>(transfer))
        startLogged(uploadService_.cancelUpload(*upload), QStringLiteral("Cancelling the upload"));
    else
        downloadService_.cancelDownload(std::get<DownloadTransfer>(*transfer));
    notifyListeners();
    scheduleSave();
}

void TransferManager::markError(const QString& key, const AppError& error)
{
    reporter_.report(key, TransferEvent::failed(error));
}

void TransferManager::updateProgress(const QString& key, const TransferProgress& progress)
{
    reporter_.showProgress(key, progress);
}

QCoro::Task<> TransferManager::onTransferFinished(QString key, QString objectKey, bool syncAffected)
{
    reporter_.report(key, TransferEvent::done(), {objectKey, syncAffected});
    co_return;
}

// The reporter's callback for a change in the map. The flags of the change decide about the system
// notification, the save and the forbidden signal, while listeners are notified regardless. The
// uploaded entry is published first.
void TransferManager::announce(const TransferChange& change)
{
    if (change.completed && std::holds_alternative<UploadTransfer>(*change.completed)) {
        try {
            publishUploadedEntry(*change.completed, change.uploaded);
        } catch (const std::exception& error) {
            // The upload itself succeeded: record and show that even when its entry cannot be made.
            instanceLogger().warning(QStringLiteral("Could not publish the uploaded entry: ") +
                                         transferName(*change.completed),
                                     errorText(error));
        }
    }
    if (change.notification)
        updateNotification(change.type);
    notifyListeners();
    if (change.save)
        scheduleSave();
    if (change.forbidden)
        Q_EMIT downloadForbidden();
}

// Makes the entry from the object key and the transfer, without asking the server, so the uploaded
// file can be shown at once. The name and path are the decrypted ones, while the id stays the key
// as stored.
void TransferManager::publishUploadedEntry(AnyTransfer upload, const UploadedObject& uploaded)
{
    const QString& objectKey = uploaded.objectKey;
    const QString parent = parentFolderKey(objectKey);
    const auto& profile = session_.activeProfile();
    // announce catches and logs this, so a sign-out at the wrong moment does not turn a finished
    // upload into a failure.
    if (!profile)
        throw NoActiveProfileError();
    const QString plain = decryptRemotePath(objectKey, *profile);

    RemoteEntry entry;
    entry.id = objectKey;
    entry.name = lastPathSegment(plain);
    entry.filePath = plain;
    entry.fileSize = transferSize(upload);
    entry.parentId = parent;
    // Both dates come from the local clock and may differ slightly from those the server later
    // lists.
    entry.createdAt = Clock::now();
    entry.updatedAt = entry.createdAt;
    entry.type = entryTypeForPath(plain);

    // Emitted directly, during the report, unlike the entry signal below.
    if (uploaded.syncAffected)
        Q_EMIT syncedPathUploaded(objectKey);
    // Queued, so listeners receive the entry from the event loop and not in the middle of the
    // report. The entry is captured by copy because the local is gone by then, and with this as
    // context Qt drops the call if the manager is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, entry] {
            // Read when the queued call runs, so an entry queued before dispose is held back too.
            if (!uploadedEntriesClosed_)
                Q_EMIT uploadedEntry(entry);
        },
        Qt::QueuedConnection);
}

bool TransferManager::isActiveProfile(const StorageProfile& profile) const
{
    const auto& active = session_.activeProfile();
    // A saved profile changes fields of its own (usage counters, lastUsed) but keeps its boxes.
    return active && (*active == profile || profileStorageKey(*active) == profileStorageKey(profile));
}

void TransferManager::applyWorkerMessage(const TransferProgress& message, const StorageProfile& uploadProfile)
{
    // Called as a slot of the runner's signal, and Qt does not support exceptions leaving a slot,
    // so they end here.
    try {
        applyActiveWorkerMessage(message, uploadProfile);
    } catch (const std::exception& error) {
        instanceLogger().warning(QStringLiteral("Could not apply an upload message"), errorText(error));
    }
}

void TransferManager::applyActiveWorkerMessage(const TransferProgress& message, const StorageProfile& uploadProfile)
{
    // The fingerprint is the key of the map, so a message without one cannot be matched to a
    // transfer.
    if (!message.fingerprint)
        return;
    const QString key = *message.fingerprint;
    if (!isActiveProfile(uploadProfile)) {
        // For a profile that is not active, just the two outcomes are recorded; plain progress is
        // dropped.
        const QString storageKey = profileStorageKey(uploadProfile);
        // The user switched profiles while the upload ran: its transfer is in that profile's
        // stored map, not in the one shown now (which may hold the same path's upload).
        if (message.done)
            storeOutcomeForProfile(storageKey, key, TransferQueueStatus::completed, std::nullopt);
        else if (message.error)
            storeOutcomeForProfile(storageKey, key, TransferQueueStatus::error, message.error);
        return;
    }

    const AnyTransfer* found = std::as_const(transfers_).find(key);
    if (message.done) {
        if (!found || !std::holds_alternative<UploadTransfer>(*found)) {
            printToConsole("Adding to completedQueue failed. processingQueue item not found. Fingerprint [" + key + "]");
        } else {
            const LocalFileRef& file = std::get<UploadTransfer>(*found).fileUpload;
            // The object key is built with the profile the upload ran with, from the destination
            // and name kept in the record.
            reporter_.report(key, TransferEvent::done(), {file.destination.objectKey(file.name, uploadProfile)});
        }
        printToConsole("[" + key + "] Complete");
        return;
    }
    if (message.error) {
        if (!found)
            printToConsole("Adding to errorQueue failed. processingQueue item not found. Fingerprint [" + key + "]");
        else
            reporter_.report(key, TransferEvent::failed(message.error));
        printToConsole("[" + key + "] Error");
        return;
    }
    // Reached by messages that are neither done nor an error, which carry progress alone.
    reporter_.keepWorkerProgress(key, message.percentage, message.bytesLeft);
}

void TransferManager::storeOutcomeForProfile(const QString& storageKey, const QString& key,
                                             TransferQueueStatus status, const std::optional<AppError>& error)
{
    // Edits the stored text directly, because the map in memory and its slot belong to another
    // profile now.
    Box& box = BoxStore::instance().openBox(transfersSlot_.boxNameFor(storageKey));
    const std::optional<QVariant> stored = box.get(transferQueueKey);
    if (!stored || stored->isNull())
        return;
    Json json = Json::parse(stored->toString().toStdString(), nullptr, false);
    const std::string member = key.toStdString();
    if (json.is_discarded() || !json.is_object() || !json.contains(member) || !json[member].is_object())
        return; // removed meanwhile, or unreadable: nothing to record it in
    // Two members change and the rest of the record stays. Left as running, the record would be
    // turned into an interrupted one at the next load.
    json[member]["status"] = transferQueueStatusName(status).toStdString();
    // A null replaces an error left from an earlier attempt when the upload has completed.
    json[member]["backendError"] = error ? error->toJson() : Json();
    box.put(transferQueueKey, QString::fromStdString(json.dump()));
}

QCoro::Task<> TransferManager::dispose()
{
    const Logger& log = instanceLogger();
    log.info(QStringLiteral("Transfer queue dispose"));
    // The two writes have separate try blocks, so a failure with the queue does not keep the map
    // from being stored.
    try {
        co_await saveWaitingQueue();
        log.info(QStringLiteral("Flushed waiting queue"));
    } catch (const std::exception& error) {
        log.warning(QStringLiteral("Could not flush the waiting queue"), errorText(error));
    }
    try {
        co_await saveTransfers();
        log.info(QStringLiteral("Flushed queue"));
    } catch (const std::exception& error) {
        log.warning(QStringLiteral("Could not flush the transfer queue"), errorText(error));
    }
    // Set at the end, so entries queued before or during the writes are held back when their turn
    // comes.
    uploadedEntriesClosed_ = true;
}

QCoro::Task<QString> TransferManager::downloadFile(RemoteEntry entry, bool avoidOverwrite, QString localPath,
                                                  FileTransferType type, std::optional<StorageProfile> profile)
{
    // The namespace is spelled out because the plain name would find this member function and hide
    // the free one.
    const FileDownload download = co_await tessary::downloadFile(reporter_, downloadService_, std::move(entry), avoidOverwrite,
                                                                 std::move(localPath), DownloadTarget::replace, type,
                                                                 std::move(profile));
    co_return download.fingerprint;
}

QCoro::Task<FileDownload> TransferManager::downloadMirror(RemoteEntry entry, QString localPath, FileTransferType type,
                                                          StorageProfile profile)
{
    // Differs from downloadFile in the mirror target, in overwriting without a choice, and in a
    // required profile, so a later switch of the active profile has no influence. The caller gets
    // the whole result, not just the fingerprint.
    co_return co_await tessary::downloadFile(reporter_, downloadService_, std::move(entry), false, std::move(localPath),
                                             DownloadTarget::mirror, type, std::move(profile));
}

QCoro::Task<> TransferManager::downloadZip(QList<RemoteEntry> entries, QString folder,
                                           std::optional<StorageProfile> profile, QString scratchFolder)
{
    // Removed with everything in it when the download ends, however it ends.
    QTemporaryDir members(scratchFolder + QStringLiteral("/XXXXXX"));
    if (!members.isValid())
        throw DownloadError("Failed to create a folder for the archive: " + members.errorString());
    ZipDownload zip(reporter_, entries, profile, members.path(), downloadService_.usageReporter());
    // Sent before the archive is awaited, so the screen can tell how many files were queued while
    // they are still loading.
    Q_EMIT zipDownloadQueued(int(zip.queued()));
    // A DownloadError becomes a signal and the task ends normally; other exceptions go on to the
    // awaiting caller.
    try {
        // An archive that ends without a name sends no signal here.
        if (const std::optional<QString> name = co_await zip.writeArchive(folder))
            Q_EMIT zipDownloadSaved(*name);
    } catch (const DownloadError& error) {
        Q_EMIT zipDownloadFailed(error.message());
    }
}

QCoro::Task<bool> TransferManager::retryFailedDownload(QString key)
{
    const AnyTransfer* found = transfers_.find(key);
    const auto* failedDownload = found ? std::get_if<DownloadTransfer>(found) : nullptr;
    if (!failedDownload || !failedDownload->canRetry())
        co_return false;
    const DownloadTransfer failed = *failedDownload; // the retry replaces the record
    const QString path = *failed.localPath;
    // Done before the new download starts, so that the cleanup clears what the failed attempt left
    // and not the files of the new one.
    DownloadTempFile::removeLeftovers(path);
    // Only this download's empty reservation (or the offline store's own copy) may be replaced: a
    // file with content may be the user's, written since the download failed.
    const QFileInfo target(path);
    // A missing target, one of 0 bytes or an offline copy is written under the old name. A target
    // of 12 bytes makes the download avoid overwriting and choose a new name.
    const bool keepsName = failed.type == FileTransferType::offline || !target.exists() || target.size() == 0;
    // Tells below whether a new record appeared: 3 before and 4 after means a new key, so the old
    // failed record is removed, while an unchanged 3 leaves it.
    const qsizetype before = transfers_.size();
    // A QCoro task starts running when it is called, so the part of downloadFile up to its first
    // wait is finished when this line returns.
    QCoro::Task<QString> download = downloadFile(failed.fileEntry, !keepsName, path, failed.type);
    // downloadFile registers its transfer before it first waits; under a new name that is a new key.
    if (!keepsName && transfers_.size() > before)
        removeTransfers({key});
    // The result says that a retry was started, not that it succeeded: a failure is recorded in
    // the transfer and true is still returned.
    try {
        co_await std::move(download);
    } catch (const std::exception&) {
        markError(key, mapDownloadError(std::current_exception()));
    }
    co_return true;
}

StorageProfile TransferManager::transferProfile(const std::optional<StorageProfile>& profile) const
{
    // A profile given by the caller wins over the active one, so a transfer can stay with its own
    // profile after the user switches.
    if (profile)
        return *profile;
    const std::optional<StorageProfile>& active = session_.activeProfile();
    if (!active)
        throw NoActiveProfileError();
    return *active;
}

namespace {

// Holds the process-wide manager behind the two functions below; the unnamed namespace makes them
// the way to reach it from other code.
ProcessSlot<TransferManager> transferManagerSlot("transferManager");

} // namespace

TransferManager& transferManager()
{
    return transferManagerSlot.get();
}

void setTransferManager(TransferManager* manager)
{
    transferManagerSlot.set(manager);
}

} // namespace tessary
