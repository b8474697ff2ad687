/*
 * Runs an entry point on a thread of its own. A caller first trades the entry point for a handle,
 * then start() looks it up, starts the thread and posts the entry point to a context object living
 * there. Later posts go through the same object, and the end of the loop destroys it together with
 * the objects kept on that thread.
 */
#include "backup/background_service/BackgroundIsolate.h"

#include <QMutex>
#include <vector>

namespace tessary {

namespace IsolateEntryPoints {

namespace {

struct Table {
    QMutex mutex;
    std::vector<IsolateEntryPoint> entries; // handle = position + 1, so 0 is never a handle
};

Table& table()
{
    static Table instance;
    return instance;
}

} // namespace

// The handle is the table size after the append: the first entry gets 1, the second 2.
qint64 callbackHandle(IsolateEntryPoint entry)
{
    Table& t = table();
    const QMutexLocker lock(&t.mutex);
    t.entries.push_back(std::move(entry));
    return qint64(t.entries.size());
}

std::optional<IsolateEntryPoint> lookup(qint64 handle)
{
    Table& t = table();
    const QMutexLocker lock(&t.mutex);
    if (handle < 1 || handle > qint64(t.entries.size()))
        return std::nullopt;
    // Returned as a copy, so the entry point can run without the lock while the table grows.
    return t.entries[size_t(handle - 1)];
}

} // namespace IsolateEntryPoints

namespace {

// Being thread_local, the list belongs to whichever thread calls, so keepUntilStop() must run on
// the isolate's own thread.
std::vector<std::shared_ptr<void>>& keptObjects()
{
    thread_local std::vector<std::shared_ptr<void>> objects;
    return objects;
}

} // namespace

BackgroundIsolate::BackgroundIsolate(QString name)
{
    thread_.setObjectName(std::move(name));
}

BackgroundIsolate::~BackgroundIsolate()
{
    stop();
}

bool BackgroundIsolate::start(qint64 handle)
{
    const std::optional<IsolateEntryPoint> entry = IsolateEntryPoints::lookup(handle);
    if (!entry || thread_.isRunning())
        return false;
    context_ = new QObject;
    context_->moveToThread(&thread_);
    // Emitted on the isolate's thread as its loop ends: the thread's objects go while it still runs.
    QObject::connect(&thread_, &QThread::finished, [context = context_] {
        keptObjects().clear();
        delete context;
    });
    thread_.start();
    post(*entry);
    return true;
}

void BackgroundIsolate::post(std::function<void()> call)
{
    // Without a context, before start() or after stop(), the call is dropped.
    if (context_)
        QMetaObject::invokeMethod(context_, std::move(call), Qt::QueuedConnection);
}

void BackgroundIsolate::stop()
{
    if (!thread_.isRunning())
        return;
    thread_.quit();
    // The finished handler has deleted the context once this returns, so the pointer is cleared
    // afterwards.
    thread_.wait();
    context_ = nullptr;
}

void BackgroundIsolate::keepUntilStop(std::shared_ptr<void> object)
{
    keptObjects().push_back(std::move(object));
}

} // namespace tessary
