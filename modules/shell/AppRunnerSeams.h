#pragma once

#include <QCoro/QCoroTask>

namespace tessary {

// Start-up steps whose owning feature is built elsewhere or later. Each is called from exactly
// one place of the start-up sequence or the root state, so wiring in the real feature changes
// only the body here.

// libmpv's native side: it needs the C numeric locale in a process that also runs Qt.
void initMediaPlayer();

// Registers the "tessary" URL scheme with Windows or macOS.
QCoro::Task<> registerUrlScheme();

// Android: selects the display mode with the highest refresh rate.
void selectHighRefreshRate();

// Ends the rclone processes of the app's drive mounts; completes once they have ended.
QCoro::Task<> stopMounts();

} // namespace tessary
