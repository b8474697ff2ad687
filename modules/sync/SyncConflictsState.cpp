/*
 * Replaces the held conflicts with the rows the repository lists, and ends loading before changed
 * tells readers to look.
 */
#include "sync/SyncConflictsState.h"

#include "sync/SyncStateRepository.h"

namespace tessary {

QCoro::Task<QList<SyncStateEntry>> SyncConflictsState::load(StorageProfile profile)
{
    QList<SyncStateEntry> conflicts = co_await repository_.listConflicts(std::move(profile));
    conflicts_ = conflicts;
    loading_ = false;
    Q_EMIT changed();
    co_return conflicts;
}

} // namespace tessary
