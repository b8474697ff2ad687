#include "sync/SyncRunner.h"

namespace tessary {

// Folder pairs are created by the sync settings screens, which this build does not have yet, so
// there is never an enabled pair: no watcher runs and nothing syncs after an upload. The runner
// still keeps which profile its (empty) set of watchers serves.

QCoro::Task<> SyncRunner::startWatchers(std::optional<StorageProfile> profile)
{
    if (profile)
        watchedProfileKey_ = profileStorageKey(*profile);
    co_return;
}

QCoro::Task<> SyncRunner::syncAffectedPairs(QString)
{
    co_return;
}

QCoro::Task<> SyncRunner::cancelWatchers()
{
    watchedProfileKey_.reset();
    co_return;
}

} // namespace tessary
