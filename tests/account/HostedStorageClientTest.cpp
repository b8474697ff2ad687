// The hosted storage client against a stand-in of the service that checks every request token:
// what each reply of "/session" gives, the registration a 204 starts, the exact requests, and the
// faults that must fail before anything is sent.
#include "account/HostedStorageClient.h"

#include "account/AccountErrors.h"
#include "core/AppGlobals.h"
#include "core/Feedback.h"
#include "platform/Clock.h"
#include "platform/JsonFields.h"

#include "support/AccountPeers.h"
#include "support/Async.h"
#include "support/LogCapture.h"
#include "support/MemoryAppEnvironment.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace tessary;
using Json = nlohmann::ordered_json;

namespace {

constexpr qint64 nowSeconds = 1700000000;
// 40 bytes of UTF-8 text, some of them beyond ASCII: the HMAC key is these bytes.
const QByteArray sharedKey = "0LrQu9GO0YctaG9zdGVkLXN0b3JhZ2Utc2hhcmVkLWtleS10ZXN0LQ==";
const QString accessToken = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1MSIsImF1ZCI6ImF1dGhlbnRpY2F0ZWQifQ.c2Vzc2lvbi1zaWc");
const Json credentials{{"accessKeyId", "AKIAHOSTED"}, {"accessKey", "hosted-secret-access-key"},
                       {"bucketName", "user-u1"}, {"apiEndpoint", "https://s3.hosted.example.com"}};

Json without(Json json, const char* key)
{
    json.erase(key);
    return json;
}

Json with(Json json, const char* key, Json value)
{
    json[key] = std::move(value);
    return json;
}

struct HostedScenario {
    HostedScenario()
    {
        test::run(env.settings.load());
        setAppVersion(QStringLiteral("3.1.0"));
        Clock::setForTesting([this] { return QDateTime::fromSecsSinceEpoch(now); });
        user.id = QStringLiteral("u1");
        user.email = QStringLiteral("ann@example.com");
        session.accessToken = SharedSecret(SecretBytes::fromUtf8(accessToken));
        session.refreshToken = SharedSecret(SecretBytes::fromUtf8(u"rt-1"));
        session.expiresAt = nowSeconds + 3600;
        session.user = user;
        service.sessionReply = test::jsonReply(200, credentials);
        watch.watch({QString::fromLatin1(sharedKey), QString::fromUtf8(QByteArray::fromBase64(sharedKey)), accessToken,
                     QStringLiteral("hosted-secret-access-key")});
    }
    ~HostedScenario()
    {
        hideProgressDialog();
        Clock::reset();
        watch.watch(service.tokens());
        watch.check();
    }
    HostedStorageClient client(const QByteArray& key = sharedKey) const
    {
        HostedStorageOptions options;
        options.address = service.baseUrl();
        options.sharedKey = SharedSecret(SecretBytes(key));
        return HostedStorageClient(env.settings, std::move(options));
    }
    std::optional<StorageProfile> request(bool quiet = false)
    {
        return test::run(client().requestSession(user, session, quiet));
    }
    // Runs the call and returns its error text, which is watched for secrets too.
    QString failure(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const std::exception& error) {
            watch.seen(QString::fromUtf8(error.what()));
            return QString::fromUtf8(error.what());
        }
        ADD_FAILURE() << "no error";
        return {};
    }

    qint64 now = nowSeconds;
    mutable test::MemoryAppEnvironment env;
    test::LeakWatch watch;
    test::HostedStorageStandIn service{QByteArray::fromBase64(sharedKey)};
    AccountUser user;
    AuthSession session;
};

QStringList targets(const QList<test::LoopbackServer::Request>& requests)
{
    QStringList targets;
    for (const auto& request : requests)
        targets.append(QString::fromLatin1(request.target));
    return targets;
}

} // namespace

TEST(HostedStorage, WhatEachSessionReplyGives)
{
    HostedScenario s;
    StorageProfile expected;
    expected.bucketName = QStringLiteral("user-u1");
    expected.keyId = QStringLiteral("AKIAHOSTED");
    expected.applicationKey = QStringLiteral("hosted-secret-access-key");
    expected.endpoint = QStringLiteral("https://s3.hosted.example.com");

    const std::optional<StorageProfile> profile = s.request();
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->bucketName, expected.bucketName);
    EXPECT_EQ(profile->keyId, expected.keyId);
    EXPECT_EQ(profile->applicationKey, expected.applicationKey);
    EXPECT_EQ(profile->endpoint, expected.endpoint);
    EXPECT_EQ(profile->softDeleteEnabled, false);
    EXPECT_EQ(profile->managedUserId, "u1");
    EXPECT_EQ(profile->managedUserEmail, "ann@example.com");
    EXPECT_EQ(profile->sessionFetchTimestamp, nowSeconds);
    // The caller hides the dialog.
    EXPECT_TRUE(Feedback::instance().progressShowing());
    EXPECT_EQ(Feedback::instance().progressMessage(), "Requesting new session...");

    struct Case {
        const char* name;
        Json reply;
        QString field;
    };
    const Case malformed[] = {
        {"no apiEndpoint", without(credentials, "apiEndpoint"), QStringLiteral("apiEndpoint")},
        {"a number as apiEndpoint", with(credentials, "apiEndpoint", 443), QStringLiteral("apiEndpoint")},
        {"no accessKey", without(credentials, "accessKey"), QStringLiteral("accessKey")},
        {"a list, not an object", Json::array({credentials}), QString()},
    };
    for (const Case& c : malformed) {
        SCOPED_TRACE(c.name);
        s.service.sessionReply = test::jsonReply(200, c.reply);
        try {
            s.request(true);
            ADD_FAILURE() << "no error";
        } catch (const JsonFieldError& error) {
            s.watch.seen(QString::fromUtf8(error.what()));
            EXPECT_EQ(error.key(), c.field);
        }
    }

    test::LogCapture log;
    s.service.sessionReply = test::jsonReply(500, Json{{"message", "busy"}});
    EXPECT_FALSE(s.request(true));
    EXPECT_EQ(log.lines(), QStringList({"SEVERE Non-200 response from getSession. Code: 500"}));
    EXPECT_EQ(s.service.requests().size(), 6);
    EXPECT_EQ(s.service.tokenFaults(), QStringList());
}

TEST(HostedStorage, A204StartsOneRegistrationEachTime)
{
    HostedScenario s;
    s.service.sessionReply = test::jsonReply(204, Json());
    s.service.registerStatus = 500; // not looked at; logged by nobody
    for (int round = 1; round <= 2; ++round) {
        EXPECT_FALSE(s.request(true));
        test::waitUntil([&s, round] { return s.service.requests().size() == 2 * round; });
        s.now += 1;
    }
    EXPECT_EQ(targets(s.service.requests()), QStringList({"/session", "/register", "/session", "/register"}));
    const QStringList tokens = s.service.tokens();
    EXPECT_NE(tokens[1], tokens[3]); // made anew for each request
    EXPECT_EQ(s.service.tokenFaults(), QStringList());
    EXPECT_FALSE(Feedback::instance().progressShowing());
}

TEST(HostedStorage, TheRequestsAndTheirTokens)
{
    HostedScenario s;
    s.request(true);
    s.service.registerStatus = 429;
    EXPECT_EQ(test::run(s.client().registerAccount(QStringLiteral("u1"), QStringLiteral("ann@example.com"))).status, 429);

    const auto requests = s.service.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/session");
    EXPECT_EQ(requests[0].headers.value("content-type"), "application/json; charset=UTF-8");
    const QStringList tokens = s.service.tokens();
    EXPECT_EQ(QString::fromUtf8(requests[0].body),
              QStringLiteral(R"({"register":"%1","session":"%2"})").arg(tokens[0], accessToken));
    EXPECT_EQ(requests[1].target, "/register");
    EXPECT_EQ(requests[1].headers.value("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(QString::fromLatin1(requests[1].body), tokens[1]); // the bare token, not JSON
    EXPECT_EQ(s.service.tokenFaults(), QStringList());

    const QString installationId = s.env.keyring.entries().value(QStringLiteral("installationId"));
    ASSERT_EQ(installationId.size(), 24);
    const Json expected{{"userId", "u1"}, {"email", "ann@example.com"}, {"platform", "linux"},
                        {"installationId", installationId.toStdString()}, {"version", "3.1.0"},
                        {"exp", nowSeconds + 600}, {"iat", nowSeconds}};
    EXPECT_EQ(s.service.claimsOf(0).dump(), expected.dump());

    // An independent check of one token: Python's own HMAC, Base64 and JSON.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral(R"(
import base64, hashlib, hmac, json, sys
key = base64.b64decode(sys.argv[1], validate=True)
key.decode("utf-8")
header, claims, signature = sys.argv[2].split(".")
unpad = lambda part: base64.urlsafe_b64decode(part + "=" * (-len(part) % 4))
mac = hmac.new(key, (header + "." + claims).encode(), hashlib.sha256).digest()
assert hmac.compare_digest(unpad(signature), mac), "signature"
assert unpad(header) == b'{"alg":"HS256","typ":"JWT"}', "header"
print(json.dumps(json.loads(unpad(claims)), separators=(",", ":")))
)"),
                  QString::fromLatin1(sharedKey), tokens[1]});
    ASSERT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(python.readAllStandardOutput().trimmed().toStdString(), expected.dump());
}

TEST(HostedStorage, FaultsFailBeforeAnythingIsSent)
{
    struct Case {
        const char* name;
        std::function<void(HostedScenario&)> call;
        QString message;
    };
    const Case cases[] = {
        {"a user without an e-mail address",
         [](HostedScenario& s) {
             s.user.email.reset();
             s.request();
         },
         QStringLiteral("The account has no e-mail address, which hosted storage credentials need")},
        {"a key whose bytes are not UTF-8",
         [](HostedScenario& s) {
             test::run(s.client("dGVzc2FyeS1ob3N0ZWQtc3RvcmFnZS1zaGFyZWQta2V5Lf/+/fz7+g==").requestSession(s.user, s.session));
         },
         QStringLiteral("The hosted storage key (TESSARY_HOSTED_STORAGE_KEY) does not decode to UTF-8 text")},
        {"a key without its padding",
         [](HostedScenario& s) { test::run(s.client(sharedKey.chopped(2)).requestSession(s.user, s.session)); },
         QStringLiteral("The hosted storage key (TESSARY_HOSTED_STORAGE_KEY) is not standard Base64")},
        {"a key in URL-safe Base64",
         [](HostedScenario& s) {
             test::run(s.client("dGVzc2FyeS1ob3N0ZWQtc3RvcmFnZS1zaGFyZWQta2V5Lf_-_fz7-g==").registerAccount(s.user.id, *s.user.email));
         },
         QStringLiteral("The hosted storage key (TESSARY_HOSTED_STORAGE_KEY) is not standard Base64")},
        {"no key", [](HostedScenario& s) { test::run(s.client("").registerAccount(s.user.id, *s.user.email)); },
         QStringLiteral("The hosted storage key (TESSARY_HOSTED_STORAGE_KEY) is not configured")},
        {"no address",
         [](HostedScenario& s) {
             HostedStorageClient client(s.env.settings, HostedStorageOptions{});
             test::run(client.requestSession(s.user, s.session, true));
         },
         QStringLiteral("The hosted storage address (TESSARY_HOSTED_STORAGE_URL) is not configured")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostedScenario s;
        EXPECT_EQ(s.failure([&] { c.call(s); }), c.message);
        EXPECT_TRUE(s.service.requests().isEmpty());
    }
}
