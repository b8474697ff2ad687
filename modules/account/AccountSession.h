#pragma once

#include "profiles/AccountAccess.h"

namespace tessary {

class AccountClient;
class ManagedLogin;

// The hosted account's session as the profile screens see it: the account client's.
class AccountSession : public AccountAccess {
public:
    AccountSession(AccountClient& client, ManagedLogin& login) : client_(client), login_(login) {}

    std::optional<QString> currentUserId() const override;
    // account/SignOut.h's: the session ends here even when the service cannot be told.
    QCoro::Task<> signOutAccountForProfile(StorageProfile profile) override;
    QCoro::Task<std::optional<QString>> restoredUserId() override;
    QCoro::Task<bool> configureHostedAccount() override;
    QCoro::Task<std::optional<StorageProfile>> fetchCredentials(bool quiet) override;

private:
    AccountClient& client_;
    ManagedLogin& login_;
};

} // namespace tessary
