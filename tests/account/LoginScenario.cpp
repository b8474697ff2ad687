#include "LoginScenario.h"

#include "account/AccountService.h"
#include "account/AccountSessionStorage.h"
#include "core/AppGlobals.h"
#include "core/Feedback.h"
#include "platform/Clock.h"
#include "storage/ProfileStore.h"
#include "support/Async.h"
#include "support/ShellActivationSteps.h"

namespace tessary::test {

namespace {

const QString anonymousKey = QStringLiteral(
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJyb2xlIjoiYW5vbiIsImlzcyI6InRlc3NhcnktdGVzdHMifQ.YW5vbnltb3VzLWtleS1zaWduYXR1cmU");
const QByteArray sharedKey = "0LrQu9GO0YctaG9zdGVkLXN0b3JhZ2Utc2hhcmVkLWtleS10ZXN0LQ==";

HostedStorageOptions hostedOptions(const QString& address)
{
    HostedStorageOptions options;
    options.address = address;
    options.sharedKey = SharedSecret(SecretBytes(sharedKey));
    return options;
}

} // namespace

LoginScenario::LoginScenario()
    : account(anonymousKey),
      hosted(QByteArray::fromBase64(sharedKey)),
      hostedClient(std::in_place, env.settings, hostedOptions(hosted.baseUrl())),
      login(client, [this]() -> const HostedStorageClient& { return *hostedClient; }, env.session,
            AccountLinks{QStringLiteral("https://app.tessary.example"), support})
{
    run(env.settings.load());
    setAppVersion(QStringLiteral("3.1.0"));
    Clock::setForTesting([this] { return QDateTime::fromSecsSinceEpoch(now); });
    account.addUser(userId, email, password);
    answerWithCredentials();
    qputenv("TESSARY_ACCOUNT_URL", account.baseUrl().toUtf8());
    qputenv("TESSARY_ACCOUNT_KEY", anonymousKey.toUtf8());
    qputenv("TESSARY_WEB_APP_URL", "https://app.tessary.example");
    run(initAccountService(client));
    feedback_ = QObject::connect(&Feedback::instance(), &Feedback::snackRequested,
                                 [this](const QString& text) { shown.append(text); });
}

LoginScenario::~LoginScenario()
{
    QObject::disconnect(feedback_);
    hideProgressDialog();
    qunsetenv("TESSARY_ACCOUNT_URL");
    qunsetenv("TESSARY_ACCOUNT_KEY");
    qunsetenv("TESSARY_WEB_APP_URL");
    Clock::reset();
}

void LoginScenario::answerWithCredentials(const QString& keyId)
{
    hosted.sessionReply = jsonReply(200, nlohmann::ordered_json{{"accessKeyId", keyId.toStdString()},
                                                                {"accessKey", peer.secretKey.toStdString()},
                                                                {"bucketName", bucket.toStdString()},
                                                                {"apiEndpoint", peer.endpoint.toStdString()}});
}

void LoginScenario::answerWithStatus(int status)
{
    hosted.sessionReply = jsonReply(status, nlohmann::ordered_json());
}

void LoginScenario::refuseHostedStorage()
{
    hostedClient.emplace(env.settings, hostedOptions(refusingAddress()));
}

void LoginScenario::signIn()
{
    run(client.signInWithPassword(email, password));
}

StorageProfile LoginScenario::storedProfile(qint64 age, const QString& keyId) const
{
    StorageProfile profile = peer.profile(bucket);
    profile.keyId = keyId;
    profile.managedUserId = userId;
    profile.managedUserEmail = email;
    profile.sessionFetchTimestamp = now - age;
    profile.encryptionKey = SharedSecret(SecretBytes::fromUtf8(u"bWFzdGVyLWtleQ=="));
    profile.rcloneDerivedKey = SharedSecret(SecretBytes(QByteArray(StorageProfile::derivedKeyLength, 'd')));
    profile.filepathEncryptionEnabled = true;
    profile.multipartUploadEnabled = false;
    return profile;
}

std::unique_ptr<ProfileActivationSteps> LoginScenario::steps()
{
    return std::make_unique<ShellActivationSteps>(env.session, [this](const QString& location) { navigations.append(location); });
}

QStringList LoginScenario::hostedCalls() const
{
    QStringList calls;
    for (const LoopbackServer::Request& request : hosted.requests())
        calls.append(QString::fromLatin1(request.target));
    return calls;
}

std::optional<StorageProfile> LoginScenario::storedInKeyring() const
{
    const QString text = env.keyring.entries().value(secureKeys::profiles);
    if (text.isEmpty())
        return std::nullopt;
    for (const StorageProfile& profile : profileListFromJsonText(text).profiles)
        if (profile.managedUserId == userId)
            return profile;
    return std::nullopt;
}

} // namespace tessary::test
