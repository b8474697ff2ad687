#pragma once

#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

// What the profile screens need of the hosted account, which lives above them: who is signed in
// (a managed profile belongs to one account user) and ending that session. Start-up installs the
// account's implementation; without one nobody is signed in.
class AccountAccess {
public:
    virtual ~AccountAccess() = default;
    // The user id of the current session, or none.
    virtual std::optional<QString> currentUserId() const = 0;
    // Ends the current session.
    virtual QCoro::Task<> signOut() = 0;
};

void setAccountAccess(AccountAccess* access); // nullptr: nobody is signed in (tests, shutdown)
AccountAccess* accountAccess();

} // namespace tessary
