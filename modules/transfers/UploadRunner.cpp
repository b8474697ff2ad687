#include "transfers/UploadRunner.h"

#include "platform/Logger.h"
#include "storage/ProfileSession.h"
#include "transfers/FileUploadTask.h"
#include "transfers/UploadWorkerPool.h"

namespace tessary {

namespace {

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

} // namespace

UploadRunner::UploadRunner(const QList<UploadTransfer>& queue, ProfileSession& session) : queue_(queue), session_(session)
{
}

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
        } while (!queue_.isEmpty());
    } catch (...) {
        active_ = false;
        throw;
    }
    active_ = false;
    Q_EMIT finished();
}

QCoro::Task<bool> UploadRunner::runBatch(UploadWorkerPool& pool)
{
    const qsizetype count = std::min<qsizetype>(batchSize, queue_.size());
    if (count == 0)
        co_return false;

    // Everything that can fail comes before the queue changes, so a failure leaves it whole.
    QList<QPair<QString, UploadTransfer>> taken;
    QList<std::shared_ptr<FileUploadTask>> tasks;
    for (qsizetype i = 0; i < count; ++i) {
        UploadTransfer item = queue_[i];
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
                onWorkerEvent(message, uploadProfile);
            },
            Qt::QueuedConnection);
        tasks.append(std::move(task));
        taken.append({key, std::move(item)});
    }
    Q_EMIT batchTaken(taken);

    QList<UploadWorkerPool::Job> jobs;
    for (const auto& task : tasks)
        jobs.append([task]() -> QCoro::Task<> { co_await task->run(); });
    co_await pool.execute(std::move(jobs));
    co_return true;
}

void UploadRunner::onWorkerEvent(const TransferProgress& message, const StorageProfile& uploadProfile)
{
    Q_EMIT workerReported(message, uploadProfile);
}

} // namespace tessary
