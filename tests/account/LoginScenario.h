#pragma once

// The managed login over real parts: the account service and the hosted storage service as
// loopback stand-ins, whose "/session" hands out the S3 test server's key pair and a fresh bucket,
// the account client started and the managed login built as start-up does, an in-memory
// keyring, a fixed clock, and activation steps that record where they navigate.
#include "account/AccountClient.h"
#include "account/HostedStorageClient.h"
#include "account/ManagedLogin.h"
#include "profiles/ProfileActivationSteps.h"
#include "profiles/ProfileService.h"
#include "support/MemoryAppEnvironment.h"
#include "support/TestPeers.h"

#include "support/AccountPeers.h"

#include <QObject>
#include <QStringList>
#include <memory>

namespace tessary::test {

class LoginScenario {
public:
    static inline const QString email = QStringLiteral("ann@example.com");
    static inline const QString password = QStringLiteral("correct horse battery");
    static inline const QString userId = QStringLiteral("4f1c2a9e-0000-4000-8000-000000000001");
    static inline const QString support = QStringLiteral("help@tessary.example");
    static constexpr qint64 start = 1700000000;

    LoginScenario();
    ~LoginScenario();
    LoginScenario(const LoginScenario&) = delete;
    LoginScenario& operator=(const LoginScenario&) = delete;

    // "/session" answers 200 with the S3 test server's pair for `bucket` and the key id given.
    void answerWithCredentials(const QString& keyId = QStringLiteral("AKIA-FRESH"));
    void answerWithStatus(int status);
    // From now on the hosted storage service cannot be reached.
    void refuseHostedStorage();
    // Signs in through the client; the signedIn event goes to whoever listens.
    void signIn();
    // A managed profile of the user on the S3 test server, encrypted, fetched `age` seconds ago.
    StorageProfile storedProfile(qint64 age, const QString& keyId = QStringLiteral("AKIA-OLD")) const;
    std::unique_ptr<ProfileActivationSteps> steps();
    // The paths the hosted storage service was asked for, in order.
    QStringList hostedCalls() const;
    // The profile of the user in the stored list (read back from the keyring), or none.
    std::optional<StorageProfile> storedInKeyring() const;

    qint64 now = start;
    MemoryAppEnvironment env;
    S3Peer peer = S3Peer::get();
    QString bucket = peer.freshBucket();
    AccountStandIn account;
    HostedStorageStandIn hosted;
    AccountClient client;
    std::optional<HostedStorageClient> hostedClient;
    ManagedLogin login;
    ProfileService profiles;
    QStringList navigations;
    // Toasts and snack messages, in order.
    QStringList shown;

private:
    QMetaObject::Connection feedback_;
};

} // namespace tessary::test
