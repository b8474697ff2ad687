/*
 * Maps the session calls onto the secure-value functions, all under the one key sessionKey.
 */
#include "account/AccountSessionStorage.h"

#include "platform/Platform.h"
#include "storage/SecureValues.h"

namespace tessary {

QCoro::Task<bool> AccountSessionStorage::hasAccessToken() const
{
    co_return co_await hasSecureValue(sessionKey);
}

QCoro::Task<std::optional<QString>> AccountSessionStorage::accessToken() const
{
    // Tested before the read, so the keyring is not touched where sessions are not restored. The
    // other calls have no such test.
    if (!Platform::restoresStoredAccountSession())
        co_return std::nullopt;
    co_return co_await readSecureValue(sessionKey);
}

QCoro::Task<> AccountSessionStorage::persistSession(QString sessionText) const
{
    co_await writeSecureValue(sessionKey, std::move(sessionText));
}

QCoro::Task<> AccountSessionStorage::removePersistedSession() const
{
    co_await deleteSecureValue(sessionKey);
}

} // namespace tessary
