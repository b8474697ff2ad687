#pragma once

#include "backup/TransferManagerHolder.h"
#include "core/Lifecycle.h"

#include <QObject>
#include <memory>

namespace tessary {

class BackgroundBackupService;
class BackupItemSetNotifier;
class BackupService;
class MediaGallery;

// The app-state scope: app-wide state providers, each built on its first read and kept for the
// life of the scope.
class AppStateScope : public QObject {
    Q_OBJECT
    // For the backup screens (mobile only, like the reads below): built on the first read.
    Q_PROPERTY(QObject* backupService READ backupServiceObject CONSTANT)
    Q_PROPERTY(QObject* backupItems READ backupItemsObject CONSTANT)
    // The lifecycle state's name (appStateName).
    Q_PROPERTY(QString appStateName READ appStateName NOTIFY appStateChanged)
public:
    // backgroundNotificationTitle: what the background host's notification says; gallery: the
    // device gallery the backup reads.
    AppStateScope(QString backgroundNotificationTitle, MediaGallery& gallery);
    ~AppStateScope() override;

    // appStateProvider: written by the lifecycle observer, initially active.
    AppStateEnum appState() const { return appState_; }
    void setAppState(AppStateEnum state);

    // transferManagerHolderProvider: the global transfer manager.
    TransferManagerHolder transferManagerHolder() const;

    // The background host's backup side, and backupServiceProvider. Mobile only: callers check
    // the platform before the first read, which builds them.
    BackgroundBackupService& backgroundBackupService();
    BackupService& backupService();
    BackupItemSetNotifier& backupItems();
    bool isBackupServiceBuilt() const { return backupService_ != nullptr; }
    QObject* backupServiceObject();
    QObject* backupItemsObject();
    QString appStateName() const { return tessary::appStateName(appState_); }

Q_SIGNALS:
    void appStateChanged();

private:
    QString backgroundNotificationTitle_;
    MediaGallery& gallery_;
    std::unique_ptr<BackupItemSetNotifier> backupItems_;
    AppStateEnum appState_ = AppStateEnum::Active;
    std::unique_ptr<BackgroundBackupService> backgroundBackupService_;
    std::unique_ptr<BackupService> backupService_;
};

} // namespace tessary
