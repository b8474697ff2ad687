#pragma once

#include <QList>
#include <QObject>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

class QThread;

namespace tessary {

// The worker executor of the upload runner: a few threads, each with its own event loop (and so
// its own network access manager, see threadNetworkAccessManager), that run upload jobs so that
// hashing, encryption and the request bodies stay off the UI loop. Used from the UI thread only.
class UploadWorkerPool : public QObject {
    Q_OBJECT
public:
    // A job is started on a worker thread and runs there to its end; it reports through queued
    // signals of its own. A job that throws is logged and counts as ended.
    using Job = std::function<QCoro::Task<>()>;

    static constexpr int maxWorkers = 5;
    // Five, or one per processor on machines with fewer.
    static int defaultParallelism();

    explicit UploadWorkerPool(int workers = defaultParallelism());
    // Ends the threads (they must be idle: close() first when jobs may still run).
    ~UploadWorkerPool() override;

    int workerCount() const { return static_cast<int>(workers_.size()); }
    // Runs every job, in list order, at most workerCount() at once; completes when all ended.
    QCoro::Task<> execute(QList<Job> jobs);
    // Ends the worker threads once their jobs have ended; the pool runs nothing afterwards.
    void close();

    // The most jobs that ran at the same time since the pool was made.
    int peakRunning() const { return peakRunning_; }

Q_SIGNALS:
    void jobsEnded();

private:
    struct Worker {
        QThread* thread = nullptr;
        QObject* context = nullptr; // lives on the thread; jobs are started through it
        bool busy = false;
    };
    void startNextOn(Worker& worker);
    void onJobEnded(Worker* worker);

    QList<std::shared_ptr<Worker>> workers_;
    QList<Job> pending_;
    int running_ = 0;
    int peakRunning_ = 0;
    bool closed_ = false;
};

} // namespace tessary
