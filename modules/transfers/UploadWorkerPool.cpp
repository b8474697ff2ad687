#include "transfers/UploadWorkerPool.h"

#include "platform/Logger.h"

#include <QCoro/QCoroSignal>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <algorithm>

namespace tessary {

namespace {

// Runs one job on the calling (worker) thread, then tells the pool on its own thread.
QCoro::Task<> runJob(UploadWorkerPool::Job job, std::function<void()> ended)
{
    try {
        co_await job();
    } catch (const std::exception& error) {
        instanceLogger().warning(QStringLiteral("An upload job failed"), QString::fromUtf8(error.what()));
    } catch (...) {
        instanceLogger().warning(QStringLiteral("An upload job failed"));
    }
    ended();
}

} // namespace

int UploadWorkerPool::defaultParallelism()
{
    return std::clamp(QThread::idealThreadCount(), 1, maxWorkers);
}

UploadWorkerPool::UploadWorkerPool(int workers)
{
    for (int i = 0; i < std::max(workers, 1); ++i) {
        auto worker = std::make_shared<Worker>();
        worker->thread = new QThread(this);
        worker->thread->setObjectName(QStringLiteral("upload-worker-%1").arg(i + 1));
        worker->context = new QObject;
        worker->context->moveToThread(worker->thread);
        connect(worker->thread, &QThread::finished, worker->context, &QObject::deleteLater);
        worker->thread->start();
        workers_.append(std::move(worker));
    }
}

UploadWorkerPool::~UploadWorkerPool()
{
    for (const auto& worker : workers_) {
        worker->thread->quit();
        worker->thread->wait();
    }
}

QCoro::Task<> UploadWorkerPool::execute(QList<Job> jobs)
{
    if (closed_)
        throw std::logic_error("The upload worker pool is closed");
    if (jobs.isEmpty())
        co_return;
    pending_.append(std::move(jobs));
    for (const auto& worker : workers_)
        if (!worker->busy)
            startNextOn(*worker);
    // Jobs end through queued calls on this thread, so the signal cannot fire before this wait.
    co_await qCoro(this, &UploadWorkerPool::jobsEnded);
}

void UploadWorkerPool::startNextOn(Worker& worker)
{
    if (pending_.isEmpty())
        return;
    Job job = pending_.takeFirst();
    worker.busy = true;
    peakRunning_ = std::max(peakRunning_, ++running_);
    QPointer<UploadWorkerPool> pool(this);
    Worker* target = &worker;
    QMetaObject::invokeMethod(
        worker.context,
        [job = std::move(job), pool, target]() mutable {
            runJob(std::move(job), [pool, target] {
                QMetaObject::invokeMethod(
                    pool.data(),
                    [pool, target] {
                        if (pool)
                            pool->onJobEnded(target);
                    },
                    Qt::QueuedConnection);
            });
        },
        Qt::QueuedConnection);
}

void UploadWorkerPool::onJobEnded(Worker* worker)
{
    worker->busy = false;
    --running_;
    startNextOn(*worker);
    if (running_ == 0 && pending_.isEmpty())
        Q_EMIT jobsEnded();
}

void UploadWorkerPool::close()
{
    closed_ = true;
    // A blocking join: the threads are idle by now, so each ends as soon as it is asked to. (An
    // awaited finished signal can be missed when a thread ends between the check and the wait.)
    for (const auto& worker : workers_)
        worker->thread->quit();
    for (const auto& worker : workers_)
        worker->thread->wait();
}

} // namespace tessary
