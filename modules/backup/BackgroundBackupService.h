#pragma once

#include "platform/MethodChannel.h"

#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

// The backup side of the mobile background host, as the UI process reaches it over the
// foreground channel. Channel failures count as "no": the host may be missing or old.
class BackgroundBackupService {
public:
    static inline const QString foregroundChannelName = QStringLiteral("tessary/foregroundChannel");
    static inline const QString backgroundChannelName = QStringLiteral("tessary/backgroundChannel");

    // notificationTitle: what the host's notification says while it works. entryHandle: the
    // handle by which the host starts the background entry point; without one the service
    // cannot be enabled.
    BackgroundBackupService(QString notificationTitle, std::optional<qint64> entryHandle);

    // Whether the host's background service is enabled; false on any failure.
    QCoro::Task<bool> isForegroundServiceEnabled();
    // Asks the host to enable the service; whether it did, false on any failure.
    QCoro::Task<bool> enableBackgroundService(bool immediate = false);
    // Renews an enabled service and never enables a disabled one; completes with whether it runs.
    QCoro::Task<bool> setForegroundServiceEnabled();

private:
    QCoro::Task<bool> askHost(QString method, QVariant arguments);

    MethodChannel foreground_{foregroundChannelName};
    QString notificationTitle_;
    std::optional<qint64> entryHandle_;
};

} // namespace tessary
