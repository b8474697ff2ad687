#pragma once

#include "storage/StorageProfile.h"
#include "transfers/TransferRecords.h"

#include <QObject>
#include <QCoro/QCoroTask>

namespace tessary {

class ProfileSession;
class UploadWorkerPool;

// Drains a waiting queue: takes up to batchSize waiting uploads (batchTaken, which moves them into
// the map), runs each as a FileUploadTask on a worker pool and hands the tasks' messages on
// (workerReported), batch after batch until the queue is empty. One run at a time; finished()
// when a run has emptied the queue.
class UploadRunner : public QObject {
    Q_OBJECT
public:
    static constexpr int batchSize = 10;

    // queue: the waiting queue the runner drains; it changes only through batchTaken.
    UploadRunner(const QList<UploadTransfer>& queue, ProfileSession& session);

    // Completes when the queue is empty. A second call while it runs logs "Upload is already
    // running" and returns at once (the running one takes what was queued meanwhile). Throws
    // NoActiveProfileError, leaving the rest queued, when a batch is formed without an active
    // profile; a single upload that fails only ends in error.
    QCoro::Task<> run();
    bool isActive() const { return active_; }

    // One batch: takes the first waiting uploads into the map, runs them on the pool and
    // completes when the slowest has ended. False when the queue was empty.
    QCoro::Task<bool> runBatch(UploadWorkerPool& pool);
    // Hands on one message of a worker upload for that profile (workerReported).
    void onWorkerEvent(const TransferProgress& message, const StorageProfile& uploadProfile);

Q_SIGNALS:
    // The first batch.size() waiting uploads are taken under their map keys; emitted before they
    // start, and the queue must have lost them when the slot returns.
    void batchTaken(const QList<QPair<QString, tessary::UploadTransfer>>& batch);
    // A message of a worker upload that ran for that profile.
    void workerReported(const tessary::TransferProgress& message, const tessary::StorageProfile& uploadProfile);
    void finished();

private:
    const QList<UploadTransfer>& queue_;
    ProfileSession& session_;
    bool active_ = false;
};

} // namespace tessary
