#pragma once

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>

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

    // Without an active profile does nothing; otherwise starts a watcher per enabled pair.
    QCoro::Task<> startWatchers();
    // Runs the partial sync of every enabled pair that contains the object's plain path.
    QCoro::Task<> syncAffectedPairs(QString objectKey);
    // Cancels the subscription of every running directory watcher (a profile change).
    QCoro::Task<> cancelWatchers();

Q_SIGNALS:
    void changed();

private:
    SyncSettingsRepository& settingsRepository_;
    SyncFoldersState& foldersState_;
    SyncEngine& engine_;
};

} // namespace tessary
