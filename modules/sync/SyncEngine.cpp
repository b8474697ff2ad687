/*
 * Starts one SyncRun for a pair with the profile active at the call, or throws
 * NoActiveProfileError when there is none.
 */
#include "sync/SyncEngine.h"

#include "storage/ProfileSession.h"
#include "sync/SyncRun.h"

namespace tessary {

QCoro::Task<bool> SyncEngine::syncFolder(SyncFolder folder, QString subPath, DeletionApproval approval)
{
    const std::optional<StorageProfile>& active = session_.activeProfile();
    if (!active)
        throw NoActiveProfileError();
    SyncRun run(*this, std::move(folder), std::move(subPath), *active, std::move(approval));
    co_return co_await run.run();
}

} // namespace tessary
