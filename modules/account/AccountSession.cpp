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
    const std::optional<AuthSession> session = co_await login_.currentOrRestoredSession();
    co_return session ? std::optional(session->user.id) : std::nullopt;
}

QCoro::Task<bool> AccountSession::configureHostedAccount()
{
    const std::optional<AuthSession> session = client_.currentSession();
    if (!session)
        co_return false;
    co_return co_await login_.configureHostedAccount(session->user);
}

QCoro::Task<std::optional<StorageProfile>> AccountSession::fetchCredentials(bool quiet)
{
    const std::optional<AuthSession> session = client_.currentSession();
    if (!session)
        co_return std::nullopt;
    co_return co_await login_.fetchCredentials(session->user, *session, quiet);
}

} // namespace tessary
