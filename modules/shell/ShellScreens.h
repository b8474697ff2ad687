#pragma once

#include "shell/AppDrawerState.h"
#include "shell/SettingsScreenState.h"

#include <QObject>

namespace tessary {

class AccountAccess;
class Services;
class StorageUsageTileState;

// Makes the shell's own screen states (QML "shellScreens" of the root context) from the objects
// start-up built, so each state is handed what it uses when made and its screen asks for nothing
// else. Looks them up in the provider tree when a state is made, as some are built on first use.
class ShellScreens : public QObject {
    Q_OBJECT
public:
    // emptyThumbnails may be empty: the settings screen then says the action is not available.
    // account: who is signed in, for the settings screen (nullptr: nobody).
    ShellScreens(Services& services, SettingsScreenState::ThumbnailCacheEmptier emptyThumbnails,
                 AppDrawerState::SignOut signOut, const AccountAccess* account, QObject* parent = nullptr);

    // Each state is owned by (and gone with) the item it is made for.
    Q_INVOKABLE tessary::SettingsScreenState* settingsState(QObject* screen) const;
    Q_INVOKABLE tessary::StorageUsageTileState* storageUsageTileState(QObject* tile) const;
    Q_INVOKABLE tessary::AppDrawerState* drawerState(QObject* drawer) const;

private:
    Services& services_;
    SettingsScreenState::ThumbnailCacheEmptier emptyThumbnails_;
    AppDrawerState::SignOut signOut_;
    const AccountAccess* account_;
};

} // namespace tessary
