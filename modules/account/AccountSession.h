#pragma once

#include "profiles/AccountAccess.h"

namespace tessary {

class AccountClient;

// The hosted account's session as the profile screens see it: the account client's.
class AccountSession : public AccountAccess {
public:
    explicit AccountSession(AccountClient& client) : client_(client) {}

    std::optional<QString> currentUserId() const override;
    // AccountClient::signOut: the session ends here even when the service cannot be told.
    QCoro::Task<> signOut() override;

private:
    AccountClient& client_;
};

} // namespace tessary
