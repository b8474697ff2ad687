#pragma once

// A hosted account signed in the way the app signs in: stand-ins of the account service and the
// hosted storage service on 127.0.0.1, whose credentials are those of a fresh bucket on the S3
// test server; the account client started by initAccountService from the configuration the app
// reads; the managed login and the account session as start-up builds them; and the sign-in
// form, whose submit leads through the auth-state event to the managed login.
#include "account/AccountClient.h"
#include "account/AccountSession.h"
#include "account/HostedStorageClient.h"
#include "account/ManagedLogin.h"
#include "profiles/ProfileActivationSteps.h"
#include "profiles/ProfileService.h"
#include "support/AccountPeers.h"
#include "support/TestPeers.h"

#include <QStringList>
#include <memory>

namespace tessary::test {

class SignedInAccount {
public:
    // Ids of the service are UUIDs; a managed profile stores its user id as its own id, which must
    // read as Base64.
    static inline const QString userId = QStringLiteral("5b1f0c2e-8d4a-4f7e-9a3b-1c2d3e4f5a6b");
    static inline const QString email = QStringLiteral("ann@example.com");
    static inline const QString password = QStringLiteral("correct horse battery");

    // Uses the profile session and the secure storage installed now; the sign-in's activation
    // steps record their navigation in `navigated` (until activationSteps is replaced).
    explicit SignedInAccount(ProfileSession& session);
    ~SignedInAccount();
    SignedInAccount(const SignedInAccount&) = delete;
    SignedInAccount& operator=(const SignedInAccount&) = delete;

    // Submits the sign-in form and waits until the login has ended; throws when the user's
    // managed profile did not become active.
    void signIn(const QString& password = SignedInAccount::password);
    // The hosted storage service's credentials: the S3 test server's key pair.
    const QString& s3Secret() const { return peer.secretKey; }

    ProfileSession& session;
    S3Peer peer;
    QString bucket;
    std::unique_ptr<AccountStandIn> service;
    HostedStorageStandIn hosted;
    AccountClient client;
    std::unique_ptr<HostedStorageClient> hostedClient;
    std::unique_ptr<ManagedLogin> login;
    std::unique_ptr<AccountSession> access;
    ProfileService profiles;
    QStringList navigated;
    ProfileActivationStepsFactory activationSteps;
};

} // namespace tessary::test
