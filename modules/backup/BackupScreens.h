#pragma once

#include "backup/AlbumEntriesState.h"
#include "backup/BackupAlbumCardState.h"
#include "backup/BackupAlbumPreviewState.h"
#include "backup/BackupScreenState.h"

#include <QObject>
#include <functional>

namespace tessary {

class BackupItemSetNotifier;
class BackupService;
class DriveState;
class FeatureUsageReporter;

// Makes the backup module's screen states (QML "backupScreens" of the root context) from the
// objects start-up built, so a state is handed what it uses when made and its screen asks for
// nothing else.
class BackupScreens : public QObject {
    Q_OBJECT
public:
    struct Parts {
        // The backup service and its item set are built on first use, as the app-state scope
        // holds them.
        std::function<BackupService&()> service;
        std::function<BackupItemSetNotifier&()> items;
        DriveState& drive;
        // The reporter is built on its first report, as the provider tree holds it.
        std::function<FeatureUsageReporter&()> reporter;
    };

    explicit BackupScreens(Parts parts, QObject* parent = nullptr);

    // Each state is owned by (and gone with) the item it is made for.
    Q_INVOKABLE tessary::BackupScreenState* backupState(QObject* screen) const;
    Q_INVOKABLE tessary::AlbumEntriesState* albumEntriesState(QObject* screen) const;
    Q_INVOKABLE tessary::BackupAlbumCardState* albumCardState(QObject* card) const;
    Q_INVOKABLE tessary::BackupAlbumPreviewState* albumPreviewState(QObject* screen) const;

private:
    Parts parts_;
};

} // namespace tessary
