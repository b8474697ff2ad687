#include "core/RouteRedirect.h"

#include "platform/Logger.h"
#include "storage/ProfileSession.h"

#include <QStringList>

namespace tessary {

namespace {

// Screens reachable without a storage profile.
const QStringList& openLocations()
{
    static const QStringList locations{
        QStringLiteral("/logs"),     QStringLiteral("/profiles"), QStringLiteral("/login"),
        QStringLiteral("/loginS3"),  QStringLiteral("/register"), QStringLiteral("/forgot"),
        QStringLiteral("/password-change"),
    };
    return locations;
}

} // namespace

RedirectHooks RedirectHooks::defaults()
{
    return RedirectHooks{
        [](bool) -> QCoro::Task<std::optional<StorageProfile>> { co_return activeProfileOrNull(); },
        []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
    };
}

QCoro::Task<std::optional<QString>> routeRedirect(QString location, const RedirectHooks& hooks)
{
    // The share-link receiver and every other location starting with these two characters
    // (/search, /settings, /share, /sync, /syncConflicts) open without a profile.
    if (location.startsWith(QLatin1String("/s")))
        co_return std::nullopt;
    if (openLocations().contains(location))
        co_return std::nullopt;
    // Offline pages open without the network, so no credential refresh for them.
    const bool skipRefresh = location == QLatin1String("/offline") || location == QLatin1String("/offlineFolder");
    const std::optional<StorageProfile> profile = co_await hooks.activeProfile(skipRefresh);
    if (!profile)
        co_return QStringLiteral("/loginS3");
    if (!profile->managedUserId)
        co_return std::nullopt;
    try {
        const std::optional<QString> userId = co_await hooks.sessionUserId();
        if (!userId || *userId != *profile->managedUserId)
            co_return QStringLiteral("/login");
    } catch (const AccountAuthenticationError&) {
        co_return QStringLiteral("/login");
    } catch (const std::exception& error) {
        instanceLogger().warning(QStringLiteral("Router redirect error: ") + QString::fromUtf8(error.what()));
    }
    co_return std::nullopt;
}

} // namespace tessary
