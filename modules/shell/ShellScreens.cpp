/*
 * Each factory follows the same path: it resolves what the state needs from the service container,
 * constructs the state with the calling QML item as parent, and returns it through itemOwnedState.
 * The two callbacks and the account pointer come from the constructor instead, so they are fixed
 * for the life of the factory.
 */
#include "shell/ShellScreens.h"

#include "browser/listing/StorageUsageStats.h"
#include "core/AppDirectories.h"
#include "core/AppSettings.h"
#include "core/FeatureUsageReporter.h"
#include "core/ItemOwnedState.h"
#include "core/Services.h"
#include "shell/StorageUsageTileState.h"
#include "storage/ProfileSession.h"

namespace tessary {

ShellScreens::ShellScreens(Services& services, SettingsScreenState::ThumbnailCacheEmptier emptyThumbnails,
                           AppDrawerState::SignOut signOut, const AccountAccess* account, QObject* parent)
    : QObject(parent), services_(services), emptyThumbnails_(std::move(emptyThumbnails)), signOut_(std::move(signOut)),
      account_(account)
{
}

SettingsScreenState* ShellScreens::settingsState(QObject* screen) const
{
    // The lambda below captures the container through this local reference, not `this`, so it
    // relies only on the container staying alive. It looks the reporter up when called, not when
    // the state is made.
    Services& services = services_;
    return itemOwnedState(new SettingsScreenState(
        services.get<AppSettings>(), services.get<ProfileSession>(), services.get<AppDirectories>().temp, emptyThumbnails_,
        [&services]() -> FeatureUsageReporter& { return services.get<FeatureUsageReporter>(); }, account_, screen));
}

StorageUsageTileState* ShellScreens::storageUsageTileState(QObject* tile) const
{
    return itemOwnedState(new StorageUsageTileState(services_.get<ProfileSession>(), services_.get<StorageUsageStats>(),
                                                 services_.get<FeatureUsageReporter>(), tile));
}

AppDrawerState* ShellScreens::drawerState(QObject* drawer) const
{
    return itemOwnedState(new AppDrawerState(services_.get<ProfileSession>(), signOut_, drawer));
}

} // namespace tessary
