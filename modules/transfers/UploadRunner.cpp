#include "transfers/UploadRunner.h"

#include "platform/Logger.h"
#include "storage/ProfileSession.h"
#include "transfers/FileUploadTask.h"
#include "transfers/TransferManager.h"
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

// Applies a message nobody awaits, so that its failure is logged instead of lost.
QCoro::Task<> applyLogged(QCoro::Task<> applying)
{
    try {
        co_await std::move(applying);
    } catch (const std::exception& error) {
        instanceLogger().warning(QStringLiteral("Could not apply an upload message"), QString::fromUtf8(error.what()));
    }
}

} // namespace

UploadRunner::UploadRunner(TransferManager& manager, ProfileSession& session) : manager_(manager), session_(session) {}

QCoro::Task<> UploadRunner::run()
{
    if (active_) {
        instanceLogger().info(QStringLiteral("Upload is already running"));
        co_return;
    }
    active_ = true;
    try {
        // An upload queued while the workers close found the runner still active and did not
        // start another: it is taken here instead of waiting for the next run.
        do {
            UploadWorkerPool pool;
            while (co_await runBatch(pool)) {
            }
            instanceLogger().info(QStringLiteral("No more items in the queue. Uploads have finished."));
            pool.close();
        } while (!manager_.waitingQueue().isEmpty());
    } catch (...) {
        active_ = false;
        throw;
    }
    active_ = false;
    Q_EMIT finished();
}

QCoro::Task<bool> UploadRunner::runBatch(UploadWorkerPool& pool)
{
    const QList<UploadTransfer>& queue = manager_.waitingQueue();
    const qsizetype count = std::min<qsizetype>(batchSize, queue.size());
    if (count == 0)
        co_return false;

    // Everything that can fail comes before the queue changes, so a failure leaves it whole.
    QList<QPair<QString, UploadTransfer>> taken;
    QList<std::shared_ptr<FileUploadTask>> tasks;
    for (qsizetype i = 0; i < count; ++i) {
        UploadTransfer item = queue[i];
        const auto& profile = session_.activeProfile();
        if (!profile)
            throw NoActiveProfileError();
        LocalFileRef ref(item.fileUpload.path, item.fileUpload.destination);
        UploadTransfer::Options options;
        options.profile = *profile;
        UploadTransfer copy(ref, ref.fingerprint.value_or(QString()), item.appVersion, options);
        copy.mayBeStored = item.mayBeStored;
        const QString key = waitingItemKey(item);
        auto channel = std::make_shared<UploadTaskChannel>();
        item.taskChannel = channel;
        auto task = std::make_shared<FileUploadTask>(std::move(copy), key, channel);
        connect(
            task.get(), &FileUploadTask::message, this,
            [this, uploadProfile = *profile](const TransferProgress& message) {
                applyLogged(onWorkerEvent(message, uploadProfile));
            },
            Qt::QueuedConnection);
        tasks.append(std::move(task));
        taken.append({key, std::move(item)});
    }
    manager_.takeUploadBatch(taken);

    QList<UploadWorkerPool::Job> jobs;
    for (const auto& task : tasks)
        jobs.append([task]() -> QCoro::Task<> { co_await task->run(); });
    co_await pool.execute(std::move(jobs));
    co_return true;
}

bool UploadRunner::isActiveProfile(const StorageProfile& profile) const
{
    const auto& active = session_.activeProfile();
    // A saved profile changes fields of its own (usage counters, lastUsed) but keeps its boxes.
    return active && (*active == profile || profileStorageKey(*active) == profileStorageKey(profile));
}

QCoro::Task<> UploadRunner::onWorkerEvent(TransferProgress message, StorageProfile uploadProfile)
{
    if (!message.fingerprint)
        co_return;
    const QString key = *message.fingerprint;
    if (!isActiveProfile(uploadProfile)) {
        const QString storageKey = profileStorageKey(uploadProfile);
        // The user switched profiles while the upload ran: its transfer is in that profile's
        // stored map, not in the one shown now (which may hold the same path's upload).
        if (message.done)
            manager_.storeOutcomeForProfile(storageKey, key, TransferQueueStatus::completed, std::nullopt);
        else if (message.error)
            manager_.storeOutcomeForProfile(storageKey, key, TransferQueueStatus::error, message.error);
        co_return;
    }

    const AnyTransfer* found = manager_.transfers().find(key);
    if (message.done) {
        if (!found || !std::holds_alternative<UploadTransfer>(*found)) {
            printToConsole("Adding to completedQueue failed. processingQueue item not found. Fingerprint [" + key + "]");
        } else {
            const LocalFileRef& file = std::get<UploadTransfer>(*found).fileUpload;
            const QString objectKey = file.destination.objectKey(file.name, uploadProfile);
            co_await manager_.onTransferFinished(key, objectKey);
        }
        printToConsole("[" + key + "] Complete");
        co_return;
    }

    if (message.error) {
        if (!found)
            printToConsole("Adding to errorQueue failed. processingQueue item not found. Fingerprint [" + key + "]");
        else
            manager_.markError(key, *message.error);
        printToConsole("[" + key + "] Error");
        co_return;
    }

    manager_.recordWorkerProgress(key, message.percentage, message.bytesLeft);
}

} // namespace tessary
