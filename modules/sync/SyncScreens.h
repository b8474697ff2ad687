#pragma once

#include "sync/SyncConflictsScreenState.h"
#include "sync/SyncScreenState.h"

#include <QObject>
#include <functional>

namespace tessary {

class FeatureUsageReporter;
class ProfileSession;
class SyncConflictsState;
class SyncEngine;
class SyncFoldersState;
class SyncRunner;
class SyncSettingsRepository;
class SyncStateRepository;

// Makes the sync module's screen states (QML "syncScreens" of the root context) from the objects
// start-up built, so a state is handed what it uses when made and its screen asks for nothing
// else.
class SyncScreens : public QObject {
    Q_OBJECT
public:
    struct Parts {
        ProfileSession& session;
        SyncSettingsRepository& settings;
        SyncStateRepository& states;
        SyncFoldersState& folders;
        SyncRunner& runner;
        SyncEngine& engine;
        // The conflicts' state and the reporter are built on first use, as the provider tree
        // holds them.
        std::function<SyncConflictsState&()> conflicts;
        std::function<FeatureUsageReporter&()> reporter;
    };

    explicit SyncScreens(Parts parts, QObject* parent = nullptr);

    // Each state is owned by (and gone with) the screen it is made for.
    Q_INVOKABLE tessary::SyncScreenState* foldersState(QObject* screen) const;
    Q_INVOKABLE tessary::SyncConflictsScreenState* conflictsState(QObject* screen) const;

private:
    Parts parts_;
};

} // namespace tessary
