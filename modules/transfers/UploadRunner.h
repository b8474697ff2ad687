#pragma once

#include "storage/StorageProfile.h"
#include "transfers/TransferRecords.h"

#include <QObject>
#include <QCoro/QCoroTask>

namespace tessary {

class ProfileSession;
class TransferManager;
class UploadWorkerPool;

// Drains the manager's waiting queue: takes up to batchSize waiting uploads into the map, runs
// each as a FileUploadTask on a worker pool and applies the tasks' messages to the map, batch
// after batch until the queue is empty. One run at a time per manager; finished() when a run has
// emptied the queue.
class UploadRunner : public QObject {
    Q_OBJECT
public:
    static constexpr int batchSize = 10;

    UploadRunner(TransferManager& manager, ProfileSession& session);

    // Completes when the queue is empty. A second call while it runs logs "Upload is already
    // running" and returns at once (the running one takes what was queued meanwhile). Throws
    // NoActiveProfileError, leaving the rest queued, when a batch is formed without an active
    // profile; a single upload that fails only ends in error.
    QCoro::Task<> run();
    bool isActive() const { return active_; }

    // One batch: takes the first waiting uploads into the map, runs them on the pool and
    // completes when the slowest has ended. False when the queue was empty.
    QCoro::Task<bool> runBatch(UploadWorkerPool& pool);
    // Applies one message of a worker upload for that profile. Messages of another profile than
    // the active one (the user switched meanwhile) change that profile's stored map (done and
    // error) and nothing in memory.
    QCoro::Task<> onWorkerEvent(TransferProgress message, StorageProfile uploadProfile);

Q_SIGNALS:
    void finished();

private:
    bool isActiveProfile(const StorageProfile& profile) const;

    TransferManager& manager_;
    ProfileSession& session_;
    bool active_ = false;
};

} // namespace tessary
