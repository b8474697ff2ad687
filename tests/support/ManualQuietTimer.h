#pragma once

#include "platform/QuietTimer.h"

#include <functional>
#include <memory>
#include <optional>

namespace tessary::test {

// A quiet-period clock that only moves when the test advances it. The state is shared, so the
// test keeps a handle after the watcher took the timer.
class ManualQuietTimer : public QuietTimer {
public:
    struct State {
        qint64 now = 0;
        std::optional<qint64> due;
        std::function<void()> call;

        // Moves the clock on and makes the call once it is due.
        void advance(qint64 ms)
        {
            now += ms;
            if (due && *due <= now) {
                due.reset();
                auto pendingCall = std::move(call);
                pendingCall();
            }
        }
    };

    explicit ManualQuietTimer(std::shared_ptr<State> state) : state_(std::move(state)) {}

    qint64 nowMs() const override { return state_->now; }
    void schedule(qint64 delayMs, std::function<void()> due) override
    {
        state_->due = state_->now + delayMs;
        state_->call = std::move(due);
    }
    void cancel() override { state_->due.reset(); }

private:
    std::shared_ptr<State> state_;
};

} // namespace tessary::test
