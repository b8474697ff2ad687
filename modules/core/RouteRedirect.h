#pragma once

#include "storage/StorageProfile.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tessary {

// The account service's authentication failure while reading its session.
class AccountAuthenticationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the redirect rules ask of the account subsystem. The defaults serve an app without it:
// the active profile as it is, and no signed-in session.
struct RedirectHooks {
    // refreshHostedCredentialsIfStale: the active profile (refreshed when its managed
    // credentials are stale, unless skipRefresh), or nothing.
    std::function<QCoro::Task<std::optional<StorageProfile>>(bool skipRefresh)> activeProfile;
    // The user id of the account service's current session, or nothing without a session.
    // Throws AccountAuthenticationError on an authentication failure.
    std::function<QCoro::Task<std::optional<QString>>()> sessionUserId;

    static RedirectHooks defaults();
};

// Runs before every navigation on the full target location (query included): a new location,
// or nothing to let the navigation proceed.
QCoro::Task<std::optional<QString>> routeRedirect(QString location, const RedirectHooks& hooks);

// The router follows at most this many redirects in a row.
inline constexpr int maxRedirects = 5;

} // namespace tessary
