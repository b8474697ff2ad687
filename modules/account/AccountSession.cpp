#include "account/AccountSession.h"

#include "account/AccountClient.h"
#include "account/ManagedLogin.h"
#include "account/SignOut.h"

namespace tessary {

std::optional<QString> AccountSession::currentUserId() const
{
    return client_.currentUserId();
}

QCoro::Task<> AccountSession::signOutAccountForProfile(StorageProfile profile)
{
    co_await tessary::signOutAccountForProfile(client_, std::move(profile));
}

QCoro::Task<std::optional<QString>> AccountSession::restoredUserId()
{
    std::optional<AuthSession> session = co_await login_.currentOrRestoredSession();
    std::optional<QString> userId;
    if (session)
        userId = session->user.id;
    co_return userId;
}

QCoro::Task<bool> AccountSession::configureHostedAccount()
{
    std::optional<AuthSession> session = client_.currentSession();
    if (!session)
        co_return false;
    AccountUser user = session->user;
    const bool registered = co_await login_.configureHostedAccount(std::move(user));
    co_return registered;
}

QCoro::Task<std::optional<StorageProfile>> AccountSession::fetchCredentials(bool quiet)
{
    std::optional<AuthSession> session = client_.currentSession();
    if (!session)
        co_return std::nullopt;
    AccountUser user = session->user;
    std::optional<StorageProfile> fetched = co_await login_.fetchCredentials(std::move(user), std::move(*session), quiet);
    co_return fetched;
}

} // namespace tessary
