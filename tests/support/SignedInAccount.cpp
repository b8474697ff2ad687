#include "support/SignedInAccount.h"

#include "account/AccountService.h"
#include "account/SignInForm.h"
#include "core/AppGlobals.h"
#include "account/AccountSessionStorage.h"
#include "storage/ProfileSession.h"
#include "storage/SecureValues.h"
#include "support/Async.h"
#include "support/ShellActivationSteps.h"

namespace tessary::test {

namespace {

const QString anonymousKey = QStringLiteral(
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJyb2xlIjoiYW5vbiIsImlzcyI6InRlc3NhcnktdGVzdHMifQ.YW5vbnltb3VzLWtleS1zaWduYXR1cmU");
const QByteArray sharedKey = "0LrQu9GO0YctaG9zdGVkLXN0b3JhZ2Utc2hhcmVkLWtleS10ZXN0LQ==";

} // namespace

SignedInAccount::SignedInAccount(ProfileSession& profileSession)
    : session(profileSession),
      peer(S3Peer::get()),
      bucket(peer.freshBucket()),
      service(std::make_unique<AccountStandIn>(anonymousKey)),
      hosted(QByteArray::fromBase64(sharedKey))
{
    service->addUser(userId, email, password);
    hosted.sessionReply = jsonReply(200, nlohmann::ordered_json{{"accessKeyId", peer.accessKey.toStdString()},
                                                                {"accessKey", peer.secretKey.toStdString()},
                                                                {"bucketName", bucket.toStdString()},
                                                                {"apiEndpoint", peer.endpoint.toStdString()}});
    HostedStorageOptions options;
    options.address = hosted.baseUrl();
    options.sharedKey = SharedSecret(SecretBytes(sharedKey));
    hostedClient = std::make_unique<HostedStorageClient>(appSettings(), std::move(options));
    login = std::make_unique<ManagedLogin>(client, [this]() -> const HostedStorageClient& { return *hostedClient; }, session);
    access = std::make_unique<AccountSession>(client, *login);
    activationSteps = [this] {
        return std::make_unique<ShellActivationSteps>(session, [this](const QString& location) { navigated.append(location); });
    };
    qputenv("TESSARY_ACCOUNT_URL", service->baseUrl().toUtf8());
    qputenv("TESSARY_ACCOUNT_KEY", anonymousKey.toUtf8());
    run(deleteSecureValue(AccountSessionStorage::sessionKey));
    run(initAccountService(client));
}

SignedInAccount::~SignedInAccount()
{
    qunsetenv("TESSARY_ACCOUNT_URL");
    qunsetenv("TESSARY_ACCOUNT_KEY");
}

void SignedInAccount::signIn(const QString& withPassword)
{
    SignInForm form(client, profiles, *login, activationSteps);
    form.setEmail(email);
    form.setPassword(withPassword);
    form.setTermsAccepted(true);
    form.submit();
    waitUntil([this] {
        const std::optional<StorageProfile>& active = session.activeProfile();
        return active && active->managedUserId == userId && !login->loginInProgress();
    });
}

} // namespace tessary::test
