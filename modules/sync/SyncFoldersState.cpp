/*
 * Holds what the folder screens display. A reload replaces the pairs only once the repository has
 * answered, and both the reload and the setters announce themselves through changed().
 */
#include "sync/SyncFoldersState.h"

#include "sync/SyncSettingsRepository.h"

namespace tessary {

QCoro::Task<QList<SyncFolder>> SyncFoldersState::reload(StorageProfile profile)
{
    QList<SyncFolder> folders = co_await repository_.listSyncFolders(std::move(profile));
    folders_ = folders;
    loading_ = false;
    Q_EMIT changed();
    co_return folders;
}

void SyncFoldersState::setAllowedModes(QList<SyncMode> modes)
{
    allowedModes_ = std::move(modes);
    Q_EMIT changed();
}

void SyncFoldersState::setSelectedMode(SyncMode mode)
{
    selectedMode_ = mode;
    Q_EMIT changed();
}

} // namespace tessary
