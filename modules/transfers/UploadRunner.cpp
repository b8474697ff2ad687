#include "transfers/TransferManager.h"

#include "core/Feedback.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "storage/ProfileSession.h"
#include "transfers/FileUploadTask.h"
#include "transfers/TransfersNavigation.h"
#include "transfers/UploadSetup.h"
#include "transfers/UploadWorkerPool.h"

#include <cstdio>

namespace tessary {

namespace {

// Worker diagnostics go to the console only, not to the app's log.
void printToConsole(const QString& line)
{
    std::fputs((line + u'\n').toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

// The map key of a waiting upload: its fingerprint, also when its file has gone since it was
// queued (the fingerprint depends on the path alone).
QString waitingItemKey(const UploadTransfer& item)
{
    if (item.fileUpload.fingerprint)
        return *item.fileUpload.fingerprint;
    LocalFileRef ref = item.fileUpload;
    if (!ref.path)
        throw TransferRecordError("A queued upload has no local path");
    computeUploadFingerprint(ref);
    return *ref.fingerprint;
}

void showUploadsFinished()
{
    SnackOptions options;
    options.action = SnackAction{QStringLiteral("View"), [] { openTransfersScreen(TransfersTab::done); }};
    showSnackMessage(QStringLiteral("Uploads have finished"), options);
}

} // namespace

QCoro::Task<> TransferManager::runUploads()
{
    if (uploadRunnerActive_) {
        instanceLogger().info(QStringLiteral("Upload is already running"));
        co_return;
    }
    uploadRunnerActive_ = true;
    try {
        // An upload queued while the workers close found the runner still active and did not
        // start another: it is taken here instead of waiting for the next run.
        do {
            UploadWorkerPool executor;
            while (co_await runUploadBatch(executor)) {
            }
            instanceLogger().info(QStringLiteral("No more items in the queue. Uploads have finished."));
            executor.close();
        } while (!waitingQueue_.isEmpty());
    } catch (...) {
        uploadRunnerActive_ = false;
        throw;
    }
    showUploadsFinished();
    uploadRunnerActive_ = false;
}

QCoro::Task<bool> TransferManager::runUploadBatch(UploadWorkerPool& executor)
{
    const qsizetype count = std::min<qsizetype>(uploadBatchSize, waitingQueue_.size());
    if (count == 0)
        co_return false;

    // Everything that can fail comes before the queue changes, so a failure leaves it whole.
    struct Taken {
        QString key;
        UploadTransfer item;
    };
    QList<Taken> taken;
    QList<std::shared_ptr<FileUploadTask>> tasks;
    for (qsizetype i = 0; i < count; ++i) {
        UploadTransfer item = waitingQueue_[i];
        const auto& profile = session_.activeProfile();
        if (!profile)
            throw NoActiveProfileError();
        LocalFileRef ref(item.fileUpload.path, item.fileUpload.parentId);
        UploadTransfer::Options options;
        options.profile = *profile;
        UploadTransfer copy(ref, ref.fingerprint.value_or(QString()), item.appVersion, options);
        const QString key = waitingItemKey(item);
        auto channel = std::make_shared<UploadTaskChannel>();
        item.taskChannel = channel;
        auto task = std::make_shared<FileUploadTask>(std::move(copy), key, channel);
        connect(
            task.get(), &FileUploadTask::message, this,
            [this, uploadProfile = *profile](const TransferProgress& message) {
                [](QCoro::Task<> applying) -> QCoro::Task<> {
                    try {
                        co_await std::move(applying);
                    } catch (const std::exception& error) {
                        instanceLogger().warning(QStringLiteral("Could not apply an upload message"),
                                                 QString::fromUtf8(error.what()));
                    }
                }(onWorkerEvent(message, uploadProfile));
            },
            Qt::QueuedConnection);
        tasks.append(std::move(task));
        taken.append({key, std::move(item)});
    }

    for (Taken& entry : taken)
        transfers_.put(entry.key, std::move(entry.item));
    waitingQueue_ = waitingQueue_.mid(count);
    scheduleWaitingQueueSave();
    // The taken uploads now live in the map only: store it too, so an upload cut off by the end
    // of the process is still listed after a restart.
    scheduleSave();
    notifyListeners();

    QList<UploadWorkerPool::Job> jobs;
    for (const auto& task : tasks)
        jobs.append([task]() -> QCoro::Task<> { co_await task->run(); });
    co_await executor.execute(std::move(jobs));
    co_return true;
}

bool TransferManager::isActiveProfile(const StorageProfile& profile) const
{
    const auto& active = session_.activeProfile();
    // A saved profile changes fields of its own (usage counters, lastUsed) but keeps its boxes.
    return active && (*active == profile || profileStorageKey(*active) == profileStorageKey(profile));
}

QCoro::Task<> TransferManager::onWorkerEvent(TransferProgress message, StorageProfile uploadProfile)
{
    if (!message.fingerprint)
        co_return;
    const QString key = *message.fingerprint;
    if (!isActiveProfile(uploadProfile)) {
        const QString storageKey = profileStorageKey(uploadProfile);
        // The user switched profiles while the upload ran: its transfer is in that profile's
        // stored map, not in the one shown now (which may hold the same path's upload).
        if (message.done)
            storeOutcomeForProfile(storageKey, key, TransferQueueStatus::completed, std::nullopt);
        else if (message.error)
            storeOutcomeForProfile(storageKey, key, TransferQueueStatus::error, message.error);
        co_return;
    }

    if (message.done) {
        AnyTransfer* found = transfers_.find(key);
        if (!found || !std::holds_alternative<UploadTransfer>(*found)) {
            printToConsole("Adding to completedQueue failed. processingQueue item not found. Fingerprint [" + key + "]");
        } else {
            UploadTransfer transfer = std::get<UploadTransfer>(*found);
            const QString objectKey =
                objectKeyInFolder(transfer.fileUpload.parentId.value_or(QString()), transfer.fileUpload.name, uploadProfile);
            transfer.status = TransferQueueStatus::completed;
            transfers_.put(key, transfer);
            try {
                co_await addUploadedEntry(objectKey, transfer);
            } catch (const std::exception& error) {
                // The object is stored: the upload stays completed even without its entry.
                instanceLogger().warning("Could not publish the uploaded entry: " + transfer.fileUpload.name,
                                         QString::fromUtf8(error.what()));
            }
            updateNotification(transfer.type);
            notifyListeners();
            scheduleSave();
        }
        printToConsole("[" + key + "] Complete");
        co_return;
    }

    if (message.error) {
        AnyTransfer* found = transfers_.find(key);
        if (!found) {
            printToConsole("Adding to errorQueue failed. processingQueue item not found. Fingerprint [" + key + "]");
        } else {
            Transfer& transfer = transferBase(*found);
            transfer.status = TransferQueueStatus::error;
            transfer.backendError = message.error;
            updateNotification(transferType(*found));
            notifyListeners();
            scheduleSave();
        }
        printToConsole("[" + key + "] Error");
        co_return;
    }

    applyWorkerProgress(key, message);
}

void TransferManager::applyWorkerProgress(const QString& key, const TransferProgress& message)
{
    AnyTransfer* found = transfers_.find(key);
    if (!found)
        return;
    // Every update is stored; only showing it (notify, notification) is throttled.
    Transfer& transfer = transferBase(*found);
    transfer.progress = TransferProgress();
    transfer.progress.percentage = message.percentage;
    transfer.progress.bytesLeft = message.bytesLeft;
    transfer.status = TransferQueueStatus::inProgress;
    const QDateTime now = Clock::now();
    if (!progressThrottle_.admits(transfer.progress, now))
        return;
    updateNotification(transferType(*found));
    progressThrottle_.recordShown(transfer.progress, now);
    notifyListeners();
}

} // namespace tessary
