#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace tessary {

// A restartable one-shot timer for debounced work. An interface so tests can fire it by hand
// instead of sleeping.
class DebounceTimer {
public:
    virtual ~DebounceTimer() = default;
    // Cancels a pending run and schedules action after delay.
    virtual void start(std::chrono::milliseconds delay, std::function<void()> action) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

using DebounceTimerFactory = std::function<std::unique_ptr<DebounceTimer>()>;

// The event-loop timer used by the app.
std::unique_ptr<DebounceTimer> makeEventLoopDebounceTimer();

} // namespace tessary
