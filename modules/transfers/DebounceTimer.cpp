/*
 * Runs an action once after a delay on the Qt event loop. Starting again replaces both the waiting
 * action and the delay, so of several quick calls only the last one's action runs.
 */
#include "transfers/DebounceTimer.h"

#include <QTimer>

namespace tessary {

namespace {

class EventLoopDebounceTimer : public DebounceTimer {
public:
    EventLoopDebounceTimer()
    {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // Moved out first: the action may restart this timer.
            auto action = std::move(action_);
            // A moved-from std::function has an unspecified value, so it is cleared explicitly.
            action_ = nullptr;
            if (action)
                action();
        });
    }

    void start(std::chrono::milliseconds delay, std::function<void()> action) override
    {
        action_ = std::move(action);
        timer_.start(delay);
    }

    void stop() override
    {
        timer_.stop();
        // Also releases whatever the action had captured.
        action_ = nullptr;
    }

    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    std::function<void()> action_;
};

} // namespace

std::unique_ptr<DebounceTimer> makeEventLoopDebounceTimer()
{
    return std::make_unique<EventLoopDebounceTimer>();
}

} // namespace tessary
