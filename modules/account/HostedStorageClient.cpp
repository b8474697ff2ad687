/*
 * Obtains storage credentials from the hosted storage service for a signed-in account. The full
 * route is requestSession: it posts a signed token with the account's access token, turns a 200
 * reply into a StorageProfile and answers a 204 by starting a registration in the background. Both
 * registerAccount and fetchSession call requireConfigured, then gather the claims, which their
 * post helpers sign with the shared key just before sending. Unusable configuration thus surfaces
 * as ServiceConfigurationError before a request goes out.
 */
#include "account/HostedStorageClient.h"

#include "account/AccountErrors.h"
#include "account/InstallationId.h"
#include "account/JsonWebToken.h"
#include "core/AppGlobals.h"
#include "core/Feedback.h"
#include "platform/Clock.h"
#include "platform/JsonFields.h"
#include "platform/Logger.h"
#include "platform/Platform.h"

#include <QStringDecoder>
#include <stdexcept>

namespace tessary {

namespace {

using Json = nlohmann::ordered_json;

// Starts the registration that a 204 asks for and lets it run on; its reply is not looked at and
// a failure is only logged. The client is copied in, so the registration does not depend on the
// caller staying.
QCoro::Task<> registerInBackground(HostedStorageClient client, QString userId, QString email)
{
    // QCoro tasks run as soon as they are called, so the caller may drop the task; nobody is then
    // left to receive an exception, so it is caught here.
    try {
        co_await client.registerAccount(std::move(userId), std::move(email));
    } catch (const std::exception& error) {
        instanceLogger().warning(QStringLiteral("Registering the account with the hosted storage service failed: ")
                                 + QString::fromUtf8(error.what()));
    }
}

StorageProfile profileFromReply(HttpReply reply, const AccountUser& user)
{
    Json json = Json::parse(reply.body.constData(), reply.body.constData() + reply.body.size(), nullptr, false);
    wipe(reply.body);
    if (json.is_discarded())
        json = Json();
    // Over json itself: the fields refer to the tree they were given.
    const JsonFields fields(json, QStringLiteral("Hosted storage session reply"));
    StorageProfile profile;
    profile.keyId = fields.requiredText("accessKeyId");
    profile.applicationKey = fields.requiredText("accessKey");
    profile.bucketName = fields.requiredText("bucketName");
    profile.endpoint = fields.requiredText("apiEndpoint");
    // This has to follow the reads above: requiredText has by then established that the member is
    // a string, which get_ref needs.
    wipe(json["accessKey"].get_ref<std::string&>());
    profile.softDeleteEnabled = false;
    profile.managedUserId = user.id;
    profile.managedUserEmail = user.email;
    profile.sessionFetchTimestamp = Clock::now().toSecsSinceEpoch();
    return profile;
}

} // namespace

// Nothing is checked here; unset variables leave empty values, which requireConfigured refuses
// when a request is made.
HostedStorageOptions configureHostedStorage()
{
    HostedStorageOptions options;
    options.address = qEnvironmentVariable("TESSARY_HOSTED_STORAGE_URL").trimmed();
    options.sharedKey = SharedSecret(SecretBytes::take(qgetenv("TESSARY_HOSTED_STORAGE_KEY").trimmed()));
    return options;
}

// Decodes the key and applies three tests: canonical Base64, not empty, and UTF-8 text. The single
// byte FF, written "/w==", passes the first two and fails the third.
SecretBytes hostedStorageSigningKey(const SharedSecret& base64Key)
{
    if (base64Key.isEmpty())
        throw ServiceConfigurationError("The hosted storage key (TESSARY_HOSTED_STORAGE_KEY) is not configured");
    const QByteArray text = base64Key.view().toByteArray();
    // Take "YWI": it decodes to "ab", but "ab" encodes to "YWI=", so the comparison below refuses
    // it.
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    // Strict: the decoder lets missing padding and stray bits through; only the one canonical
    // text of the bytes is a key.
    const bool canonical = decoded && decoded.decoded.toBase64() == text;
    // The bytes are moved only after the comparison has used them, and on failure as well, so they
    // are in SecretBytes before the throw.
    SecretBytes key = SecretBytes::take(std::move(decoded.decoded));
    if (!canonical || key.isEmpty())
        throw ServiceConfigurationError("The hosted storage key (TESSARY_HOSTED_STORAGE_KEY) is not standard Base64");
    // Stateless makes a sequence cut off at the end count as an error rather than wait for more
    // input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder's result is lazy and is converted when the QString is built, so hasError has to
    // be asked after this line.
    QString decodedText = utf8.decode(key.view());
    const bool valid = !utf8.hasError();
    wipe(decodedText);
    if (!valid)
        throw ServiceConfigurationError("The hosted storage key (TESSARY_HOSTED_STORAGE_KEY) does not decode to UTF-8 text");
    return key;
}

// The limits come from options_, as the parameter has been moved from by then; options_ must
// therefore be declared before http_.
HostedStorageClient::HostedStorageClient(AppSettings& settings, HostedStorageOptions options)
    : settings_(settings), options_(std::move(options)), http_(options_.limits)
{
}

void HostedStorageClient::requireConfigured() const
{
    if (options_.address.isEmpty())
        throw ServiceConfigurationError("The hosted storage address (TESSARY_HOSTED_STORAGE_URL) is not configured");
    if (!serviceUrl(options_.address, QString()))
        throw ServiceConfigurationError("The hosted storage address (TESSARY_HOSTED_STORAGE_URL) is not an http(s) address");
    // Called for its exceptions alone; sign decodes the key again for each token.
    hostedStorageSigningKey(options_.sharedKey);
}

QCoro::Task<Json> HostedStorageClient::claims(QString userId, QString email) const
{
    Json claims;
    claims["userId"] = userId.toStdString();
    claims["email"] = email.toStdString();
    claims["platform"] = Platform::name().toStdString();
    claims["installationId"] = (co_await getInstallationId()).toStdString();
    claims["version"] = appVersion().toStdString();
    co_return claims;
}

// One clock reading serves both times, so with now at 1000, iat is 1000 and exp is 1000 +
// tokenLifetime. They are added after the wait for the installation id, which therefore uses up
// none of the lifetime.
QString HostedStorageClient::sign(Json claims) const
{
    const qint64 now = Clock::now().toSecsSinceEpoch();
    claims["exp"] = now + tokenLifetime;
    claims["iat"] = now;
    return signHs256Token(claims, hostedStorageSigningKey(options_.sharedKey).view());
}

// The result of serviceUrl is dereferenced unchecked, so the address must have passed
// requireConfigured first.
QCoro::Task<HttpReply> HostedStorageClient::post(QString path, QByteArray contentType, QByteArray body) const
{
    QNetworkRequest request(*serviceUrl(options_.address, path));
    request.setRawHeader("Content-Type", contentType);
    co_return co_await http_.send("POST", std::move(request), std::move(body));
}

QCoro::Task<HttpReply> HostedStorageClient::registerAccount(QString userId, QString email) const
{
    requireConfigured();
    co_return co_await postRegisterToken(co_await claims(std::move(userId), std::move(email)));
}

QCoro::Task<HttpReply> HostedStorageClient::fetchSession(QString userId, QString email, SharedSecret accessToken) const
{
    requireConfigured();
    co_return co_await postSessionRequest(co_await claims(std::move(userId), std::move(email)), std::move(accessToken));
}

QCoro::Task<HttpReply> HostedStorageClient::postRegisterToken(Json claims) const
{
    // The bare token, as a text body.
    co_return co_await post(QStringLiteral("/register"), "text/plain; charset=utf-8", sign(std::move(claims)).toLatin1());
}

QCoro::Task<HttpReply> HostedStorageClient::postSessionRequest(Json claims, SharedSecret accessToken) const
{
    Json body;
    body["register"] = sign(std::move(claims)).toStdString();
    body["session"] = std::string(accessToken.view().data(), size_t(accessToken.size()));
    std::string text = body.dump();
    wipe(body["session"].get_ref<std::string&>());
    // The bytes are a copy of their own, made before text is wiped.
    QByteArray bytes(text.data(), qsizetype(text.size()));
    wipe(text);
    co_return co_await post(QStringLiteral("/session"), "application/json; charset=UTF-8", std::move(bytes));
}

QCoro::Task<std::optional<StorageProfile>> HostedStorageClient::requestSession(AccountUser user, AuthSession session,
                                                                             bool quiet) const
{
    if (!quiet)
        showProgressDialog({.message = QStringLiteral("Requesting new session..."), .dismissible = false, .content = {}});
    if (!user.email || user.email->isEmpty())
        throw std::invalid_argument("The account has no e-mail address, which hosted storage credentials need");
    HttpReply reply = co_await fetchSession(user.id, *user.email, session.accessToken);
    if (reply.status == 200)
        co_return profileFromReply(std::move(reply), user);
    // The caller gets the empty result at once, without waiting for the registration, and has to
    // ask again for credentials. Other statuses below give the same empty result and differ only
    // by their log line.
    if (reply.status == 204) {
        registerInBackground(*this, user.id, *user.email);
        co_return std::nullopt;
    }
    instanceLogger().severe(QStringLiteral("Non-200 response from getSession. Code: %1").arg(reply.status));
    co_return std::nullopt;
}

} // namespace tessary
