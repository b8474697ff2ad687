/*
 * Builds the backup objects on demand and keeps the app's lifecycle state. Asking for the backup
 * service also builds the background service and the item notifier, so one read can create all
 * three; later reads return the same objects. The service gets the lifecycle state through a
 * callback, so each call sees the current value.
 */
#include "shell/AppRootScope.h"

#include "backup/BackgroundBackupService.h"
#include "backup/BackupItemSetNotifier.h"
#include "backup/BackupService.h"
#include "transfers/TransferManager.h"

namespace tessary {

AppStateScope::AppStateScope(QString backgroundNotificationTitle, MediaGallery& gallery)
    : backgroundNotificationTitle_(std::move(backgroundNotificationTitle)), gallery_(gallery)
{
}

// The backup service refers to the background service and the scope: it goes first.
AppStateScope::~AppStateScope()
{
    backupService_.reset();
    backgroundBackupService_.reset();
    backupItems_.reset();
}

void AppStateScope::setAppState(AppStateEnum state)
{
    // Setting the same state again emits nothing, so bindings on appStateName update only on a
    // real change.
    if (state == appState_)
        return;
    appState_ = state;
    Q_EMIT appStateChanged();
}

TransferManagerHolder AppStateScope::transferManagerHolder() const
{
    // Start-up sets the global manager in createServices, before this scope is built.
    return TransferManagerHolder{&transferManager()};
}

BackgroundBackupService& AppStateScope::backgroundBackupService()
{
    if (!backgroundBackupService_)
        backgroundBackupService_ = std::make_unique<BackgroundBackupService>(
            backgroundNotificationTitle_, BackgroundBackupService::backgroundEntryHandle());
    return *backgroundBackupService_;
}

BackupService& AppStateScope::backupService()
{
    // Building runs the other two getters, so the background service and notifier exist before the
    // service that uses them.
    if (!backupService_)
        backupService_ = std::make_unique<BackupService>(BackupService::Parts{
            .transfers = transferManagerHolder(),
            .gallery = gallery_,
            .background = backgroundBackupService(),
            .items = backupItems(),
            .appState = [this] { return appState(); },
        });
    return *backupService_;
}

QObject* AppStateScope::backupServiceObject()
{
    return &backupService();
}

QObject* AppStateScope::backupItemsObject()
{
    return &backupItems();
}

BackupItemSetNotifier& AppStateScope::backupItems()
{
    if (!backupItems_)
        backupItems_ = std::make_unique<BackupItemSetNotifier>();
    return *backupItems_;
}

} // namespace tessary
