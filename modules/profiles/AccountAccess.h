#pragma once

#include "storage/StorageProfile.h"

#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

// What the profile screens need of the hosted account, which lives above them: who is signed in
// (a managed profile belongs to one account user), ending that session, and the hosted storage
// credentials of that user. Start-up hands the account's implementation to the screens that ask;
// without one nobody is signed in.
class AccountAccess {
public:
    virtual ~AccountAccess() = default;
    // The user id of the current session, or none.
    virtual std::optional<QString> currentUserId() const = 0;
    // Ends the current session when the profile is managed by its user; a profile of another
    // user, or an unmanaged one, is left alone. A refusal of the account service is logged and
    // swallowed; other failures propagate.
    virtual QCoro::Task<> signOutAccountForProfile(StorageProfile profile) = 0;
    // The user id of the current session or, while there is none yet, of the session the account
    // client restores at its start; none without a session. Throws when that restore failed.
    virtual QCoro::Task<std::optional<QString>> restoredUserId() = 0;
    // Registers the signed-in user with the hosted storage service (configureHostedAccount):
    // true once accepted; false without a session. Refusals are shown, never thrown.
    virtual QCoro::Task<bool> configureHostedAccount() = 0;
    // Fresh credentials of the signed-in user, normalised and put onto the user's stored profile
    // so its encryption stays; none without a session or while the service has none. Unless
    // quiet, behind the progress dialog "Requesting new session...". Request failures propagate.
    virtual QCoro::Task<std::optional<StorageProfile>> fetchCredentials(bool quiet) = 0;
};

} // namespace tessary
