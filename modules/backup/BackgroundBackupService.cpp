#include "backup/BackgroundBackupService.h"

#include "platform/Logger.h"

namespace tessary {

BackgroundBackupService::BackgroundBackupService(QString notificationTitle, std::optional<qint64> entryHandle)
    : notificationTitle_(std::move(notificationTitle)), entryHandle_(entryHandle)
{
}

QCoro::Task<bool> BackgroundBackupService::isForegroundServiceEnabled()
{
    co_return co_await askHost(QStringLiteral("isEnabled"), {});
}

QCoro::Task<bool> BackgroundBackupService::enableBackgroundService(bool immediate)
{
    if (!entryHandle_) {
        Logger(QStringLiteral("Backup")).warning(QStringLiteral("The background service has no entry point to start"));
        co_return false;
    }
    QVariantList arguments;
    arguments << *entryHandle_ << notificationTitle_ << immediate;
    co_return co_await askHost(QStringLiteral("enable"), arguments);
}

QCoro::Task<bool> BackgroundBackupService::setForegroundServiceEnabled()
{
    if (!co_await isForegroundServiceEnabled())
        co_return false;
    co_return co_await enableBackgroundService(false);
}

QCoro::Task<bool> BackgroundBackupService::askHost(QString method, QVariant arguments)
{
    try {
        const QVariant answer = co_await foreground_.invokeMethod(method, std::move(arguments));
        if (answer.metaType() != QMetaType::fromType<bool>())
            throw MethodChannelError(("The host answered " + method + " with " + answer.toString()).toStdString());
        co_return answer.toBool();
    } catch (const std::exception& error) {
        Logger(QStringLiteral("Backup")).warning("Background service host: " + QString::fromUtf8(error.what()));
        co_return false;
    }
}

} // namespace tessary
