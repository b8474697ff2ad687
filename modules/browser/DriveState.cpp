#include "browser/DriveState.h"

#include "core/ServicesNotAvailable.h"

namespace tessary {

DriveState::DriveState(DriveService& driveService, EntryCache& entryCache, SearchIndex& searchIndex,
                       OfflineFilesStore& offlineFilesStore, AppSettings& settings,
                       SyncRunner& syncRunner, TransferManager& transferManager)
    : driveService_(driveService), entryCache_(entryCache), searchIndex_(searchIndex),
      offlineFilesStore_(offlineFilesStore), settings_(settings), syncRunner_(syncRunner),
      transferManager_(transferManager)
{
}

QCoro::Task<> DriveState::reload()
{
    throw NotAvailableYetError(QStringLiteral("Reloading the folder listing"));
    co_return;
}

void DriveState::clearForProfileChange()
{
    // The listing and the location arrive with the browser; until then there is nothing to clear.
}

} // namespace tessary
