#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <functional>

namespace tessary {

// A monotonic clock with one pending call, which the directory watcher uses to wait until a path
// has been quiet. Tests hand in one they advance by hand, so no test waits on the real clock.
class QuietTimer {
public:
    virtual ~QuietTimer() = default;
    // Milliseconds on a clock that never goes back.
    virtual qint64 nowMs() const = 0;
    // Calls `due` once, `delayMs` from now; replaces a call scheduled earlier.
    virtual void schedule(qint64 delayMs, std::function<void()> due) = 0;
    virtual void cancel() = 0;
};

// The real clock and a single-shot QTimer on the calling thread's event loop.
class SystemQuietTimer : public QuietTimer {
public:
    SystemQuietTimer();

    qint64 nowMs() const override { return clock_.elapsed(); }
    void schedule(qint64 delayMs, std::function<void()> due) override;
    void cancel() override { timer_.stop(); }

private:
    QElapsedTimer clock_;
    QTimer timer_;
    std::function<void()> due_;
};

} // namespace tessary
