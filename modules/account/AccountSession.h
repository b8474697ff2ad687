#pragma once

#include "profiles/AccountAccess.h"

namespace tessary {

// The hosted account's session as the profile screens see it. The account service of this version
// keeps no session (initAccountService reports it not available), so no user is ever signed in.
class AccountSession : public AccountAccess {
public:
    std::optional<QString> currentUserId() const override;
    // Throws NotAvailableYetError: there is no session to end yet.
    QCoro::Task<> signOut() override;
};

} // namespace tessary
