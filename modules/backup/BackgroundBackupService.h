#pragma once

#include <QCoro/QCoroTask>

namespace tessary {

// The backup side of the mobile background host.
class BackgroundBackupService {
public:
    BackgroundBackupService() = default;

    // Makes sure the host's foreground service runs; completes with whether it does.
    QCoro::Task<bool> setForegroundServiceEnabled();
};

} // namespace tessary
