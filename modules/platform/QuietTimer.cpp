/*
 * Rescheduling overwrites the one stored callback and restarts the one timer, so only the latest
 * call fires.
 */
#include "platform/QuietTimer.h"

namespace tessary {

SystemQuietTimer::SystemQuietTimer()
{
    clock_.start();
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (due_)
            due_();
    });
}

void SystemQuietTimer::schedule(qint64 delayMs, std::function<void()> due)
{
    due_ = std::move(due);
    // A delay of -5 becomes 0; `due_` still runs from the event loop, not inside this call.
    timer_.start(int(std::max<qint64>(delayMs, 0)));
}

} // namespace tessary
