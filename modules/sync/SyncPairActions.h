#pragma once

#include "storage/StorageProfile.h"
#include "sync/SyncFolder.h"

#include <QString>
#include <QCoro/QCoroTask>

namespace tessary {

class SyncEngine;
class SyncFoldersState;
class SyncRunner;
class SyncSettingsRepository;
class SyncStateRepository;

// What the sync folders screen does to a pair: add, start, stop and delete it, each ending with
// the folder list reloaded. A stop or delete asks a running sync of the pair to stop at its next
// entry; a start takes one such request back.
class SyncPairActions {
public:
    SyncPairActions(SyncSettingsRepository& settings, SyncStateRepository& state, SyncFoldersState& folders,
                    SyncRunner& runner, SyncEngine& engine)
        : settings_(settings), state_(state), folders_(folders), runner_(runner), engine_(engine)
    {}

    // Stores the pair (replacing one with the same two paths, enabled and with no conflict or
    // error), watches its folder and starts its first sync without waiting for it. `remoteText` is
    // the location as typed; an unusable one throws std::invalid_argument with the reason.
    QCoro::Task<SyncFolder> add(StorageProfile profile, QString localPath, QString remoteText, SyncMode mode);
    // Enables the pair and syncs it; completes once that sync is over. Deletions the guard would
    // hold back are made when the user confirms them in a dialog.
    QCoro::Task<> start(StorageProfile profile, SyncFolder folder);
    QCoro::Task<> stop(StorageProfile profile, SyncFolder folder);
    // Forgets the pair and the rows it alone covers, so the same pair added again starts as never
    // synced; its local and remote files stay.
    QCoro::Task<> remove(StorageProfile profile, SyncFolder folder);

private:
    SyncSettingsRepository& settings_;
    SyncStateRepository& state_;
    SyncFoldersState& folders_;
    SyncRunner& runner_;
    SyncEngine& engine_;
};

} // namespace tessary
