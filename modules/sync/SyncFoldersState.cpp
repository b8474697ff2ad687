#include "sync/SyncFoldersState.h"

#include "sync/SyncSettingsRepository.h"

namespace tessary {

QCoro::Task<QList<SyncFolder>> SyncFoldersState::reload(StorageProfile profile)
{
    const quint64 reload = ++reloads_;
    QList<SyncFolder> folders = co_await repository_.listSyncFolders(std::move(profile));
    // An older reload (of the profile active before a switch, say) must not replace a newer one.
    if (reload == reloads_) {
        folders_ = folders;
        loading_ = false;
        Q_EMIT changed();
    }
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
