#include "transfers/TransferManager.h"

#include "core/AppGlobals.h"
#include "core/ServicesNotAvailable.h"
#include "platform/BoxStore.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/Platform.h"
#include "platform/ProcessSlot.h"
#include "storage/ProfileSession.h"
#include "storage/RemotePath.h"
#include "transfers/DownloadFile.h"
#include "transfers/DownloadService.h"
#include "transfers/EntryPath.h"
#include "transfers/MediaKind.h"
#include "transfers/UploadService.h"

#include <QMetaObject>

namespace tessary {

namespace {

using Json = nlohmann::ordered_json;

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
        co_await std::move(task);
    } catch (const std::exception& error) {
        instanceLogger().warning(what + QStringLiteral(" failed"), errorText(error));
    }
}

bool sameWaitingItem(const UploadTransfer& a, const UploadTransfer& b)
{
    return a.taskId == b.taskId && a.fileUpload == b.fileUpload;
}

std::optional<Json> parseStored(const QString& text, bool (Json::*expectedKind)() const noexcept, const QString& what)
{
    Json json = Json::parse(text.toStdString(), nullptr, false);
    if (json.is_discarded() || !(json.*expectedKind)()) {
        instanceLogger().warning(QStringLiteral("Stored ") + what +
                                 QStringLiteral(" cannot be read; keeping the stored text until the queue changes"));
        return std::nullopt;
    }
    return json;
}

} // namespace

TransferManager::TransferManager(NotificationService& notifications, DownloadService& downloadService,
                                 UploadService& uploadService, ProfileSession& session,
                                 const DebounceTimerFactory& timers)
    : notifications_(notifications), downloadService_(downloadService), uploadService_(uploadService),
      session_(session),
      transfersSlot_(transferQueueBox, transferQueueKey, transfersSaveDelay, timers(),
                     [this] { return activeStorageKey(); }, [this] { return transfers_.toJson().dump(); }),
      waitingQueueSlot_(waitingQueueBox, waitingQueueKey, waitingQueueSaveDelay, timers(),
                        [this] { return activeStorageKey(); },
                        [this] {
                            Json queue = Json::array();
                            for (const auto& item : waitingQueue_)
                                queue.push_back(item.toJson());
                            return queue.dump();
                        })
{
}

TransferManager::~TransferManager() = default;

std::optional<QString> TransferManager::activeStorageKey() const
{
    const auto& profile = session_.activeProfile();
    if (!profile)
        return std::nullopt;
    return profileStorageKey(*profile);
}

void TransferManager::flushQuietly(TransferBoxSlot& slot, const QString& what)
{
    try {
        slot.flush();
    } catch (const std::exception& error) {
        instanceLogger().warning(QStringLiteral("Could not save ") + what, errorText(error));
    }
}

QCoro::Task<> TransferManager::loadTransfers()
{
    flushQuietly(transfersSlot_, QStringLiteral("the transfers"));
    const auto text = transfersSlot_.load();
    transfers_ = TransferMap();
    if (text)
        readStoredTransfers(*text);
    co_return;
}

void TransferManager::readStoredTransfers(const QString& text)
{
    const auto json = parseStored(text, &Json::is_object, QStringLiteral("transfers"));
    if (!json) {
        transfersSlot_.keepUnreadableText();
        return;
    }
    const QString runningVersion = appVersion();
    for (const auto& [key, stored] : json->items()) {
        try {
            if (stored.is_object() && stored.value("type", Json()) == "upload") {
                Json upload = stored;
                if (upload.value("status", Json()) == "inProgress")
                    upload["status"] = "waiting"; // nothing runs it any more
                UploadTransfer transfer = uploadTransferFromJson(upload, runningVersion);
                if (Platform::supportsLocalFiles() && !transfer.fileUpload.fileExists())
                    continue; // its file is gone, so it can never run again
                transfers_.put(QString::fromStdString(key), std::move(transfer));
            } else {
                transfers_.put(QString::fromStdString(key), downloadTransferFromJson(stored));
            }
        } catch (const std::exception& error) {
            instanceLogger().warning(QStringLiteral("Skipped a stored transfer that cannot be read: ") +
                                         QString::fromStdString(key),
                                     errorText(error));
        }
    }
}

QCoro::Task<> TransferManager::loadWaitingQueue()
{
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
        waitingQueueSlot_.keepUnreadableText();
        return;
    }
    const QString runningVersion = appVersion();
    for (const auto& stored : *json) {
        try {
            UploadTransfer item = uploadTransferFromJson(stored, runningVersion);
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
    co_await flushPendingSaves();
    waitingQueueSlot_.unbind();
    transfersSlot_.unbind();
    transfers_ = TransferMap();
    waitingQueue_ = QList<UploadTransfer>();
}

void TransferManager::removeTransfer(const QString& key, const std::optional<UploadTransfer>& waitingItem)
{
    if (transfers_.contains(key)) {
        transfers_ = transfers_.without(key);
        scheduleSave();
        return;
    }
    if (!waitingItem)
        return;
    for (qsizetype i = 0; i < waitingQueue_.size(); ++i) {
        if (sameWaitingItem(waitingQueue_[i], *waitingItem)) {
            QList<UploadTransfer> copy = waitingQueue_;
            copy.removeAt(i);
            waitingQueue_ = std::move(copy);
            scheduleWaitingQueueSave();
            return;
        }
    }
}

void TransferManager::cancelTransfer(const QString& key)
{
    const AnyTransfer* transfer = transfers_.find(key);
    if (!transfer)
        return;
    if (const auto* upload = std::get_if<UploadTransfer>(transfer))
        startLogged(uploadService_.cancelUpload(*upload), QStringLiteral("Cancelling the upload"));
    else
        downloadService_.cancelDownload(std::get<DownloadTransfer>(*transfer));
    notifyListeners();
    scheduleSave();
}

void TransferManager::markError(const QString& key, const AppError& error)
{
    AnyTransfer* transfer = transfers_.find(key);
    if (!transfer)
        return;
    Transfer& base = transferBase(*transfer);
    base.status = TransferQueueStatus::error;
    base.backendError = error;
    updateNotification(transferType(*transfer));
    notifyListeners();
    scheduleSave();
}

void TransferManager::updateProgress(const QString& key, const TransferProgress& progress)
{
    AnyTransfer* transfer = transfers_.find(key);
    if (!transfer)
        return;
    const QDateTime now = Clock::now();
    if (!progressThrottle_.admits(progress, now))
        return;
    Transfer& base = transferBase(*transfer);
    base.progress = progress;
    base.status = TransferQueueStatus::inProgress;
    updateNotification(transferType(*transfer));
    progressThrottle_.recordShown(progress, now);
    notifyListeners();
}

void TransferManager::updateProgressPercentage(const QString& key, std::optional<int> percentage)
{
    AnyTransfer* transfer = transfers_.find(key);
    if (!transfer)
        return;
    if (const std::optional<qint64> size = transferSize(*transfer))
        updateProgress(key, TransferProgress::init(*size, percentage));
}

QCoro::Task<> TransferManager::onTransferFinished(QString key, QString objectKey, bool syncAffected)
{
    AnyTransfer* transfer = transfers_.find(key);
    if (!transfer || transferBase(*transfer).status == TransferQueueStatus::completed)
        co_return;
    transferBase(*transfer).status = TransferQueueStatus::completed;
    const AnyTransfer finished = *transfer;
    try {
        co_await addUploadedEntry(objectKey, finished, syncAffected);
    } catch (const std::exception& error) {
        // The upload itself succeeded: record and show that even when its entry cannot be made.
        instanceLogger().warning(QStringLiteral("Could not publish the uploaded entry: ") + transferName(finished),
                                 errorText(error));
    }
    updateNotification(transferType(finished));
    notifyListeners();
    scheduleSave();
}

QCoro::Task<> TransferManager::addUploadedEntry(QString objectKey, AnyTransfer transfer, bool syncAffected)
{
    if (!std::holds_alternative<UploadTransfer>(transfer))
        co_return;
    const QString parent = parentFolderKey(objectKey);
    const auto& profile = session_.activeProfile();
    if (!profile)
        throw NoActiveProfileError();
    const QString plain = decryptRemotePath(objectKey, *profile);

    RemoteEntry entry;
    entry.id = objectKey;
    entry.name = lastPathSegment(plain);
    entry.filePath = plain;
    entry.fileSize = transferSize(transfer);
    entry.parentId = parent;
    entry.createdAt = Clock::now();
    entry.updatedAt = entry.createdAt;
    entry.type = entryTypeForPath(plain);

    if (syncAffected)
        Q_EMIT syncedPathUploaded(objectKey);
    QMetaObject::invokeMethod(
        this,
        [this, entry] {
            if (!uploadedEntriesClosed_)
                Q_EMIT uploadedEntry(entry);
        },
        Qt::QueuedConnection);
}

void TransferManager::storeOutcomeForProfile(const QString& storageKey, const QString& key,
                                             TransferQueueStatus status, const std::optional<AppError>& error)
{
    Box& box = BoxStore::instance().openBox(transfersSlot_.boxNameFor(storageKey));
    const std::optional<QVariant> stored = box.get(transferQueueKey);
    if (!stored || stored->isNull())
        return;
    Json json = Json::parse(stored->toString().toStdString(), nullptr, false);
    const std::string member = key.toStdString();
    if (json.is_discarded() || !json.is_object() || !json.contains(member) || !json[member].is_object())
        return; // removed meanwhile, or unreadable: nothing to record it in
    json[member]["status"] = transferQueueStatusName(status).toStdString();
    json[member]["backendError"] = error ? error->toJson() : Json();
    box.put(transferQueueKey, QString::fromStdString(json.dump()));
}

QCoro::Task<> TransferManager::dispose()
{
    const Logger& log = instanceLogger();
    log.info(QStringLiteral("Transfer queue dispose"));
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
    uploadedEntriesClosed_ = true;
}

QCoro::Task<QString> TransferManager::downloadFile(RemoteEntry entry, bool avoidOverwrite, QString localPath,
                                                  bool forSync, FileTransferType type,
                                                  std::optional<StorageProfile> profile)
{
    co_return co_await tessary::downloadFile(*this, downloadService_, std::move(entry), avoidOverwrite,
                                             std::move(localPath), forSync, type, std::move(profile));
}

StorageProfile TransferManager::transferProfile(const std::optional<StorageProfile>& profile) const
{
    if (profile)
        return *profile;
    const std::optional<StorageProfile>& active = session_.activeProfile();
    if (!active)
        throw NoActiveProfileError();
    return *active;
}

namespace {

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
