#include "shell/ShellScreens.h"

#include "browser/listing/StorageUsageStats.h"
#include "core/AppDirectories.h"
#include "core/AppSettings.h"
#include "core/FeatureUsageReporter.h"
#include "core/Services.h"
#include "shell/StorageUsageTileState.h"
#include "storage/ProfileSession.h"

#include <QQmlEngine>

namespace tessary {

namespace {

// The item owns the state: the script engine must not collect it while the item shows it.
template<typename State>
State* ownedByItem(State* state)
{
    QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    return state;
}

} // namespace

ShellScreens::ShellScreens(Services& services, SettingsScreenState::ThumbnailCacheEmptier emptyThumbnails,
                           AppDrawerState::SignOut signOut, QObject* parent)
    : QObject(parent), services_(services), emptyThumbnails_(std::move(emptyThumbnails)), signOut_(std::move(signOut))
{
}

SettingsScreenState* ShellScreens::settingsState(QObject* screen) const
{
    return ownedByItem(new SettingsScreenState(services_.get<AppSettings>(), services_.get<ProfileSession>(),
                                               services_.get<AppDirectories>().temp, emptyThumbnails_, screen));
}

StorageUsageTileState* ShellScreens::storageUsageTileState(QObject* tile) const
{
    return ownedByItem(new StorageUsageTileState(services_.get<ProfileSession>(), services_.get<StorageUsageStats>(),
                                                 services_.get<FeatureUsageReporter>(), tile));
}

AppDrawerState* ShellScreens::drawerState(QObject* drawer) const
{
    return ownedByItem(new AppDrawerState(services_.get<ProfileSession>(), signOut_, drawer));
}

} // namespace tessary
