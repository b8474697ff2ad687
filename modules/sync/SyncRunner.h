#pragma once

#include "storage/StorageProfile.h"

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

class SyncEngine;
class SyncFoldersState;
class SyncSettingsRepository;

// Runs the folder-pair syncs and the desktop directory watchers that trigger partial syncs.
class SyncRunner : public QObject {
    Q_OBJECT
public:
    SyncRunner(SyncSettingsRepository& settingsRepository, SyncFoldersState& foldersState,
               SyncEngine& engine)
        : settingsRepository_(settingsRepository), foldersState_(foldersState), engine_(engine) {}

    SyncFoldersState& foldersState() const { return foldersState_; }

    // Starts a watcher per enabled pair of the profile; without a profile does nothing.
    QCoro::Task<> startWatchers(std::optional<StorageProfile> profile);
    // Runs the partial sync of every enabled pair that contains the object's plain path.
    QCoro::Task<> syncAffectedPairs(QString objectKey);
    // Cancels the subscription of every running directory watcher (a profile change).
    QCoro::Task<> cancelWatchers();
    // The storage key of the profile whose pairs the watchers serve, from startWatchers until
    // cancelWatchers: a profile change must never leave them watching the other profile's folders.
    const std::optional<QString>& watchedProfileKey() const { return watchedProfileKey_; }

Q_SIGNALS:
    void changed();

private:
    SyncSettingsRepository& settingsRepository_;
    SyncFoldersState& foldersState_;
    SyncEngine& engine_;
    std::optional<QString> watchedProfileKey_;
};

} // namespace tessary
