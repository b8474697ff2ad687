#pragma once

#include <functional>

namespace tessary {

// SIGTERM and SIGINT (a session logout, Ctrl+C in a terminal) run `onSignal` on the event loop
// instead of killing the process, so the app can flush its queues before it exits. Install once,
// after the application object exists.
void onTerminationSignal(std::function<void()> onSignal);

} // namespace tessary
