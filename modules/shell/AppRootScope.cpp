#include "shell/AppRootScope.h"

#include "backup/BackgroundBackupService.h"
#include "backup/BackupService.h"
#include "transfers/TransferManager.h"

namespace tessary {

AppStateScope::AppStateScope(QString backgroundNotificationTitle)
    : backgroundNotificationTitle_(std::move(backgroundNotificationTitle))
{
}

// The backup service refers to the background service and the scope: it goes first.
AppStateScope::~AppStateScope()
{
    backupService_.reset();
    backgroundBackupService_.reset();
}

void AppStateScope::setAppState(AppStateEnum state)
{
    if (state == appState_)
        return;
    appState_ = state;
    Q_EMIT appStateChanged();
}

TransferManagerHolder AppStateScope::transferManagerHolder() const
{
    return TransferManagerHolder{&transferManager()};
}

BackgroundBackupService& AppStateScope::backgroundBackupService()
{
    if (!backgroundBackupService_)
        // The background entry point comes with the background run; until then the host is
        // never asked to start one.
        backgroundBackupService_ = std::make_unique<BackgroundBackupService>(backgroundNotificationTitle_, std::nullopt);
    return *backgroundBackupService_;
}

BackupService& AppStateScope::backupService()
{
    if (!backupService_)
        backupService_ = std::make_unique<BackupService>(transferManagerHolder(), backgroundBackupService(), *this);
    return *backupService_;
}

} // namespace tessary
