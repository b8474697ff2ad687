#pragma once

#include "storage/RequestLimits.h"

#include <chrono>

namespace tessary::test {

// Shortens the idle time-out of requests sent while it lives (on every thread), so a stalled
// stand-in fails a request in a test's time; the default comes back afterwards.
class ShortIdleTimeout {
public:
    explicit ShortIdleTimeout(std::chrono::milliseconds timeout) { setRequestIdleTimeoutForTesting(timeout); }
    ~ShortIdleTimeout() { setRequestIdleTimeoutForTesting({}); }
    ShortIdleTimeout(const ShortIdleTimeout&) = delete;
    ShortIdleTimeout& operator=(const ShortIdleTimeout&) = delete;
};

} // namespace tessary::test
