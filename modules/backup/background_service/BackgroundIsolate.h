#pragma once

#include <QString>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>

namespace tessary {

// An entry point the native host may start an isolate at, with what it builds the isolate's
// objects from.
using IsolateEntryPoint = std::function<void()>;

// The table of entry points by raw callback handle: the handle is what the app gives the host,
// which starts a background isolate at it later. A handle stays valid for the life of the process.
namespace IsolateEntryPoints {

// A new handle for each call: an entry point carries its own parts, so two are never the same.
qint64 callbackHandle(IsolateEntryPoint entry);
std::optional<IsolateEntryPoint> lookup(qint64 handle);

} // namespace IsolateEntryPoints

// A second isolate of the app: a thread with its own event loop, sharing nothing with the UI
// thread but the isolate name registry and the messages sent through ports. The host (a test
// host here) starts it at an entry point's handle; its objects live until its loop ends.
class BackgroundIsolate {
public:
    explicit BackgroundIsolate(QString name);
    // Ends the isolate's loop and waits for its thread.
    ~BackgroundIsolate();
    BackgroundIsolate(const BackgroundIsolate&) = delete;
    BackgroundIsolate& operator=(const BackgroundIsolate&) = delete;

    // Starts the thread and runs the entry point on its loop; false for an unknown handle.
    bool start(qint64 handle);
    // Runs the call on the isolate's loop.
    void post(std::function<void()> call);
    // Ends the loop; objects the entry point left on the thread are destroyed there.
    void stop();
    bool isRunning() const { return thread_.isRunning(); }

    // Keeps the object alive on the calling isolate thread until its loop ends (for an entry
    // point, whose objects outlive the call).
    static void keepUntilStop(std::shared_ptr<void> object);

private:
    QThread thread_;
    QObject* context_ = nullptr;
};

} // namespace tessary
