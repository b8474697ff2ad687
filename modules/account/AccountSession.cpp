/*
 * Forwards both calls to the account client and keeps no session state itself.
 */
#include "account/AccountSession.h"

#include "account/AccountClient.h"

namespace tessary {

std::optional<QString> AccountSession::currentUserId() const
{
    return client_.currentUserId();
}

QCoro::Task<> AccountSession::signOut()
{
    co_await client_.signOut();
}

} // namespace tessary
