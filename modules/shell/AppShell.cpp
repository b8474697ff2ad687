/*
 * Builds the bottom navigation from the platform and the active profile, and turns taps into page
 * changes or toasts. The model pairs a list of items with an ordered map from route names to item
 * positions, which is read in both directions: route to highlighted item, and tapped item to
 * route. AppShell keeps no copy of either; it reads the profile and rebuilds the model on every
 * call.
 */
#include "shell/AppShell.h"

#include "core/Feedback.h"
#include "core/Router.h"
#include "platform/Logger.h"
#include "platform/Platform.h"
#include "storage/ProfileSession.h"

namespace tessary {

namespace {

bool supportsVersioningFlag(const std::optional<StorageProfile>& profile)
{
    // No profile, or a profile that leaves the flag unset, counts as supporting versioning.
    return !profile || profile->supportVersioning.value_or(true);
}

} // namespace

BottomNavModel BottomNavModel::build(const std::optional<StorageProfile>& activeProfile)
{
    BottomNavModel model;
    if (Platform::usesPhoneNavigation()) {
        model.items = {{QStringLiteral("Files"), 0xEF62, QStringLiteral("folder")},
                       {QStringLiteral("Albums"), 0xF298, QStringLiteral("photo_library")},
                       {QStringLiteral("Recent"), 0xE556, QStringLiteral("schedule")},
                       {QStringLiteral("Offline"), 0xEFF1, QStringLiteral("offline_pin")}};
        // The order matters: routeNameOf() returns the first name mapped to an item, so the page a
        // tap opens has to come before its subpages, as "/" does before "folder".
        model.routeIndex = {{QStringLiteral("/"), 0},      {QStringLiteral("folder"), 0},
                            {QStringLiteral("albumEntries"), 1}, {QStringLiteral("recent"), 2},
                            {QStringLiteral("offlineEntries"), 3}, {QStringLiteral("offlineFolder"), 3}};
        return model;
    }
    model.items = {{QStringLiteral("Files"), 0xEF62, QStringLiteral("folder")},
                   {QStringLiteral("Recent"), 0xE556, QStringLiteral("schedule")}};
    // Trash needs an actual profile, unlike supportsVersioningFlag(). It is appended last, so
    // Files and Recent keep positions 0 and 1 with or without it.
    if (activeProfile && activeProfile->supportVersioning.value_or(true))
        model.items.append({QStringLiteral("Trash"), 0xEFA9, QStringLiteral("delete")});
    model.routeIndex = {{QStringLiteral("/"), 0}, {QStringLiteral("folder"), 0}, {QStringLiteral("recent"), 1},
                        {QStringLiteral("trash"), 2}, {QStringLiteral("trashFolder"), 2}};
    return model;
}

int BottomNavModel::selectedIndex(const std::optional<QString>& routeName) const
{
    const QString name = routeName.value_or(QStringLiteral("/"));
    // With phone navigation "offlineFolder" selects 3; without it that name is unmapped and
    // selects 0.
    for (const auto& [route, index] : routeIndex)
        if (route == name)
            return index;
    return 0;
}

QString BottomNavModel::routeNameOf(int index) const
{
    // With phone navigation, 3 gives "offlineEntries", not "offlineFolder". An index that no route
    // maps to falls back to "/".
    for (const auto& [route, itemIndex] : routeIndex)
        if (itemIndex == index)
            return route;
    return QStringLiteral("/");
}

BottomNavTap bottomNavTap(const BottomNavModel& model, int index, const std::optional<StorageProfile>& activeProfile)
{
    const QString name = model.routeNameOf(index);
    // The decision goes by route name because Recent is item 2 with phone navigation and item 1
    // otherwise.
    if (activeProfile && !supportsVersioningFlag(activeProfile) && name == QLatin1String("recent"))
        return {std::nullopt, QStringLiteral("Recent screen requires Versioning to be enabled in the Settings")};
    return {name, std::nullopt};
}

AppShell& AppShell::instance()
{
    // Created on first use and never deleted, so its destructor does not run at exit.
    static AppShell* shell = new AppShell;
    return *shell;
}

bool AppShell::hasActiveProfile() const
{
    return activeProfileOrNull().has_value();
}

QVariantList AppShell::bottomNavItems() const
{
    QVariantList list;
    for (const BottomNavItem& item : BottomNavModel::build(activeProfileOrNull()).items)
        list.append(QVariantMap{{QStringLiteral("label"), item.label},
                                {QStringLiteral("icon"), item.icon},
                                {QStringLiteral("glyph"), item.glyph}});
    return list;
}

int AppShell::bottomNavIndex(const QString& routeName) const
{
    const BottomNavModel model = BottomNavModel::build(activeProfileOrNull());
    // QML passes a plain string, so an empty one stands for an absent route name and selects the
    // item of "/".
    return model.selectedIndex(routeName.isEmpty() ? std::nullopt : std::optional<QString>(routeName));
}

bool AppShell::tapBottomNav(int index)
{
    // Read once, so the model and the versioning check work from the same profile.
    const std::optional<StorageProfile> profile = activeProfileOrNull();
    const BottomNavTap tap = bottomNavTap(BottomNavModel::build(profile), index, profile);
    if (tap.toast) {
        showToast(*tap.toast);
        return false;
    }
    Router* active = ActiveRouter::instance().router();
    if (!active)
        return false;
    // bottomNavTap() fills either the toast or the route name, so past the toast branch the route
    // name is set.
    active->pushReplacement(locationOfNamedRoute(*tap.routeName));
    return true;
}

} // namespace tessary
