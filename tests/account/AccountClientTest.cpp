// The account service client against a stand-in of the service: the session's life in the test
// peer's real keyring (sign-in, restore, renewal, refusal, sign-out), the error kinds the app
// shows differently, and initAccountService's once-per-client start.
#include "account/AccountClient.h"

#include "account/AccountErrors.h"
#include "account/AccountService.h"
#include "account/AccountSession.h"
#include "account/ManagedLogin.h"
#include "platform/Clock.h"
#include "platform/JsonFields.h"
#include "platform/Platform.h"
#include "platform/SecureStorage.h"
#include "storage/AppError.h"
#include "storage/SecureValues.h"

#include "support/AccountPeers.h"
#include "support/Async.h"
#include "support/LogCapture.h"
#include "support/MemoryAppEnvironment.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace tessary;
using namespace std::chrono_literals;
using Change = AccountClient::AuthChange;
using Json = nlohmann::ordered_json;

namespace {

constexpr qint64 startSeconds = 1700000000;
const QString anonymousKey = QStringLiteral(
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJyb2xlIjoiYW5vbiIsImlzcyI6InRlc3NhcnktdGVzdHMifQ.YW5vbnltb3VzLWtleS1zaWduYXR1cmU");
const QString email = QStringLiteral("ann@example.com");
const QString password = QStringLiteral("correct horse battery");

// The stand-in with one user, a client of it and what the client announced. The clock stands
// still unless a test moves it; whatever the test does, no token, key or password may reach a
// log line or an error text.
struct ClientScenario {
    ClientScenario()
    {
        Clock::setForTesting([this] { return QDateTime::fromSecsSinceEpoch(now); });
        service.addUser(QStringLiteral("u1"), email, password);
        test::run(deleteSecureValue(AccountSessionStorage::sessionKey));
    }
    ~ClientScenario()
    {
        client.reset();
        test::run(deleteSecureValue(AccountSessionStorage::sessionKey));
        Clock::reset();
        watch.watch(service.secrets());
        watch.check();
    }

    AccountClientOptions options(const QString& address) const
    {
        AccountClientOptions options;
        options.address = address.isEmpty() ? service.baseUrl() : address;
        options.anonymousKey = SharedSecret(SecretBytes::fromUtf8(anonymousKey));
        options.renewBefore = renewBefore;
        return options;
    }
    // A new client, as the next run makes it, over the same keyring.
    void start(const QString& address = {})
    {
        client = std::make_unique<AccountClient>();
        QObject::connect(client.get(), &AccountClient::authStateChanged, [this](Change change) { events.append(change); });
        test::run(client->initialize(options(address), AccountSessionStorage()));
    }
    void signIn() { test::run(client->signInWithPassword(email, password)); }
    // A run that signed in and ended: the keyring holds its session.
    void signedInBefore()
    {
        start();
        signIn();
        client.reset();
        events.clear();
        first = stored();
    }
    std::optional<QString> stored() const { return test::run(readSecureValue(AccountSessionStorage::sessionKey)); }
    QString current() const { return client->currentSession() ? client->currentSession()->toText() : QString(); }
    void expectThrows(QCoro::Task<>&& task, const char* kind)
    {
        try {
            test::run(std::move(task));
            ADD_FAILURE() << "no error";
        } catch (const std::exception& error) {
            watch.seen(QString::fromUtf8(error.what()));
            EXPECT_NE(std::string(typeid(error).name()).find(kind), std::string::npos) << typeid(error).name();
        }
    }

    qint64 now = startSeconds;
    std::chrono::seconds renewBefore = 60s;
    test::LeakWatch watch;
    test::AccountStandIn service{anonymousKey};
    std::unique_ptr<AccountClient> client;
    QList<Change> events;
    std::optional<QString> first; // the session text the earlier run stored
};

enum class Stored { nothing, theFirst, theCurrent };

} // namespace

// One process at a time: every case uses the one key "auth_session_key" of the shared keyring.
TEST(AccountKeyring, TheSessionThroughItsLife)
{
    const QString signIn = QStringLiteral("POST /account/sign-in");
    const QString refresh = QStringLiteral("POST /account/refresh");
    struct Case {
        const char* name;
        std::function<void(ClientScenario&)> act;
        QList<Change> events;
        Stored stored;
        QStringList calls;
    };
    const Case cases[] = {
        {"a sign-in", [](ClientScenario& s) { s.start(); s.signIn(); }, {Change::signedIn}, Stored::theCurrent, {signIn}},
        {"a new client over the same keyring",
         [](ClientScenario& s) {
             s.signedInBefore();
             s.start();
             EXPECT_EQ(s.current(), s.first);
         },
         {Change::signedIn}, Stored::theFirst, {signIn}},
        {"an expired session is refreshed",
         [](ClientScenario& s) {
             s.signedInBefore();
             s.now += 3600;
             s.start();
             EXPECT_NE(s.current(), s.first);
         },
         {Change::tokenRefreshed}, Stored::theCurrent, {signIn, refresh}},
        {"a refresh refused with 400",
         [](ClientScenario& s) {
             s.signedInBefore();
             s.now += 3600;
             s.service.scripted.insert("/account/refresh", test::jsonReply(400, Json{{"message", "Invalid Refresh Token"}}));
             s.start();
         },
         {}, Stored::nothing, {signIn, refresh}},
        {"a refresh refused with 401",
         [](ClientScenario& s) {
             s.signedInBefore();
             s.now += 3600;
             s.service.scripted.insert("/account/refresh", test::jsonReply(401, Json{{"message", "Invalid JWT"}}));
             s.start();
         },
         {}, Stored::nothing, {signIn, refresh}},
        {"a refresh failing with 500",
         [](ClientScenario& s) {
             s.signedInBefore();
             s.now += 3600;
             s.service.scripted.insert("/account/refresh", test::jsonReply(500, Json()));
             s.start();
             EXPECT_FALSE(s.client->currentSession());
         },
         {}, Stored::theFirst, {signIn, refresh}},
        {"an unreachable service",
         [](ClientScenario& s) {
             s.signedInBefore();
             s.now += 3600;
             s.start(test::refusingAddress());
             EXPECT_FALSE(s.client->currentSession());
         },
         {}, Stored::theFirst, {signIn}},
        {"the renewal timer",
         [](ClientScenario& s) {
             // The first token has 2 s left and is renewed 1 s before; the next lasts.
             s.renewBefore = 1s;
             s.service.lifetimes = {2};
             s.start();
             s.signIn();
             test::waitUntil([&s] { return s.events.size() == 2; });
         },
         {Change::signedIn, Change::tokenRefreshed}, Stored::theCurrent, {signIn, refresh}},
        {"a sign-out",
         [](ClientScenario& s) {
             s.start();
             s.signIn();
             test::run(s.client->signOut());
             EXPECT_FALSE(s.client->currentSession());
         },
         {Change::signedIn, Change::signedOut}, Stored::nothing, {signIn, QStringLiteral("POST /account/sign-out")}},
        {"a sign-out with the service down",
         [](ClientScenario& s) {
             s.signedInBefore();
             s.start(test::refusingAddress());
             test::waitUntil([&s] { return !s.events.isEmpty(); });
             s.expectThrows(s.client->signOut(), "HttpExchangeError");
             EXPECT_FALSE(s.client->currentSession());
         },
         {Change::signedIn, Change::signedOut}, Stored::nothing, {signIn}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientScenario s;
        c.act(s);
        // Announcements come from the event loop.
        test::waitUntil([&s, &c] { return s.events.size() >= c.events.size(); });
        QCoreApplication::processEvents();
        EXPECT_EQ(s.events, c.events);
        EXPECT_EQ(s.service.calls(), c.calls);
        const std::optional<QString> stored = s.stored();
        switch (c.stored) {
        case Stored::nothing:
            EXPECT_FALSE(stored);
            break;
        case Stored::theFirst:
            EXPECT_EQ(stored, s.first);
            break;
        case Stored::theCurrent:
            ASSERT_TRUE(stored);
            EXPECT_EQ(*stored, s.current());
            break;
        }
    }
}

TEST(AccountClient, ErrorsComeInThreeKindsAndNeverCarryTheReply)
{
    struct Case {
        const char* name;
        QByteArray path;
        std::optional<test::LoopbackServer::Response> reply; // none: the route's own
        QString password;
        std::function<void(const std::exception&)> check;
    };
    const auto reply = [](int status, Json body) { return test::jsonReply(status, std::move(body)); };
    test::LoopbackServer::Response dropped = test::jsonReply(200, Json{{"access_token", "eyJhbGciOiJub25lIn0.eyJzdWIiOiJ1MSJ9.c2ln"}});
    dropped.dropAfterBytes = 10;
    const Case cases[] = {
        {"a message", "/account/sign-in", std::nullopt, QStringLiteral("wrong"),
         [](const std::exception& error) {
             const auto* refusal = dynamic_cast<const AccountServiceError*>(&error);
             ASSERT_TRUE(refusal);
             EXPECT_EQ(refusal->message(), "Invalid login credentials");
             EXPECT_EQ(refusal->status(), 400);
         }},
        {"field errors", "/account/sign-in",
         reply(422, Json{{"errors", Json{{"email", "Unable to validate email address: invalid format"}}}}), password,
         [](const std::exception& error) {
             const auto* fields = dynamic_cast<const AppError*>(&error);
             ASSERT_TRUE(fields);
             EXPECT_EQ(fields->fieldError("email"), "Unable to validate email address: invalid format");
             EXPECT_EQ(fields->status, 422);
         }},
        {"500 with a body that is no message", "/account/sign-in",
         reply(500, Json{{"detail", "eyJhbGciOiJub25lIn0.eyJsZWFrIjoxfQ.c2ln"}}), password,
         [](const std::exception& error) {
             EXPECT_TRUE(dynamic_cast<const AccountReplyError*>(&error));
             EXPECT_EQ(std::string(error.what()), "The account service answered with status 500 and no message");
         }},
        {"a dropped connection", "/account/sign-in", dropped, password,
         [](const std::exception& error) { EXPECT_TRUE(dynamic_cast<const HttpExchangeError*>(&error)); }},
        {"a session without expires_at", "/account/sign-in",
         reply(200, Json{{"access_token", "eyJhbGciOiJub25lIn0.eyJzdWIiOiJ1MSJ9.c2ln"}, {"refresh_token", "rt-x"},
                         {"user", Json{{"id", "u1"}}}}),
         password,
         [](const std::exception& error) {
             const auto* field = dynamic_cast<const JsonFieldError*>(&error);
             ASSERT_TRUE(field);
             EXPECT_EQ(field->key(), "expires_at");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::MemoryAppEnvironment env;
        ClientScenario s;
        s.watch.watch({QStringLiteral("eyJhbGciOiJub25lIn0.eyJsZWFrIjoxfQ.c2ln"), QStringLiteral("rt-x")});
        if (c.reply)
            s.service.scripted.insert(c.path, *c.reply);
        s.start();
        try {
            test::run(s.client->signInWithPassword(email, c.password));
            ADD_FAILURE() << "no error";
        } catch (const std::exception& error) {
            s.watch.seen(QString::fromUtf8(error.what()));
            c.check(error);
        }
        EXPECT_FALSE(s.client->currentSession());
        EXPECT_TRUE(s.events.isEmpty());
        EXPECT_FALSE(env.keyring.entries().contains(AccountSessionStorage::sessionKey));
    }
}

TEST(AccountClient, EachOperationSendsItsRequest)
{
    test::MemoryAppEnvironment env;
    ClientScenario s;
    s.start();

    const AccountUser created = test::run(s.client->signUp(QStringLiteral("bo@example.com"), QStringLiteral("long enough"),
                                                           QStringLiteral("https://web.example.com/login")));
    EXPECT_EQ(created.email, "bo@example.com");
    try {
        test::run(s.client->signUp(QStringLiteral("cy@example.com"), QStringLiteral("short"), QStringLiteral("x")));
        ADD_FAILURE() << "no error";
    } catch (const AppError& error) {
        EXPECT_EQ(error.fieldError("password"), "Password should be at least 8 characters");
    }
    test::run(s.client->resetPasswordForEmail(email, QStringLiteral("https://web.example.com/password-change")));
    // Nobody is signed in: refused here, nothing sent.
    s.expectThrows(s.client->deleteUser(), "AccountServiceError");

    s.signIn();
    const SharedSecret token = s.client->currentSession()->accessToken;
    const AccountUser changed = test::run(s.client->updateUser({.email = std::nullopt, .password = QStringLiteral("new horse battery")}));
    EXPECT_EQ(changed.id, "u1");
    test::run(s.client->openRecoveryLink(QStringLiteral("recovery-token")));
    test::run(s.client->deleteUser());
    test::waitUntil([&s] { return s.events.size() == 3; });
    EXPECT_EQ(s.events, QList<Change>({Change::signedIn, Change::userUpdated, Change::passwordRecovery}));

    EXPECT_EQ(s.service.calls(),
              QStringList({"POST /account/sign-up", "POST /account/sign-up", "POST /account/recover", "POST /account/sign-in",
                           "PUT /account/user", "POST /account/recovery-session", "POST /account/rpc/delete_user"}));
    const auto requests = s.service.requests();
    EXPECT_EQ(Json::parse(requests[0].body.toStdString()),
              Json::parse(R"({"email":"bo@example.com","password":"long enough","redirect_to":"https://web.example.com/login"})"));
    EXPECT_EQ(Json::parse(requests[2].body.toStdString()),
              Json::parse(R"({"email":"ann@example.com","redirect_to":"https://web.example.com/password-change"})"));
    EXPECT_EQ(Json::parse(requests[4].body.toStdString()), Json::parse(R"({"password":"new horse battery"})"));
    for (const auto& request : requests) {
        EXPECT_EQ(request.headers.value("apikey"), anonymousKey.toLatin1());
        EXPECT_EQ(request.headers.value("content-type"), "application/json; charset=UTF-8");
    }
    // Signed in, the requests also carry the session's access token.
    EXPECT_FALSE(requests[3].headers.contains("authorization"));
    EXPECT_EQ(requests[4].headers.value("authorization"), "Bearer " + token.view().toByteArray());
    EXPECT_TRUE(requests[6].headers.value("authorization").startsWith("Bearer eyJ"));
    s.watch.watch(QStringLiteral("new horse battery"));
}

namespace {

// initAccountService over the keyring in memory, with the client and its configuration the way
// start-up has them.
struct ServiceScenario {
    ServiceScenario()
    {
        qputenv("TESSARY_ACCOUNT_URL", service.baseUrl().toUtf8());
        qputenv("TESSARY_ACCOUNT_KEY", anonymousKey.toUtf8());
        service.addUser(QStringLiteral("u1"), email, password);
        QObject::connect(&client, &AccountClient::authStateChanged, [this](Change change) { events.append(change); });
    }
    ~ServiceScenario()
    {
        qunsetenv("TESSARY_ACCOUNT_URL");
        qunsetenv("TESSARY_ACCOUNT_KEY");
        Platform::resetOverride();
        watch.watch(service.secrets());
        watch.check();
    }
    // A session stored by an earlier run.
    void storeSession(qint64 lifetime = 3600)
    {
        AccountClient earlier;
        AccountClientOptions options;
        options.address = service.baseUrl();
        options.anonymousKey = SharedSecret(SecretBytes::fromUtf8(anonymousKey));
        service.lifetime = lifetime;
        test::run(earlier.initialize(std::move(options), AccountSessionStorage()));
        test::run(earlier.signInWithPassword(email, password));
        service.lifetime = 3600;
    }

    test::MemoryAppEnvironment env;
    test::LeakWatch watch;
    test::AccountStandIn service{anonymousKey};
    AccountClient client;
    QList<Change> events;
};

QCoro::Task<> initAndMark(AccountClient& client, bool& done)
{
    co_await initAccountService(client);
    done = true;
}

} // namespace

TEST(InitAccountService, RunsOnceAndItsCallerHearsTheRestoredSessionAfterTheCall)
{
    ServiceScenario s;
    s.storeSession();
    const int callsBefore = int(s.service.calls().size());

    initAccountService(s.client);
    // Subscribed only now, as the sign-in screen does: the event is still to come.
    QList<Change> heard;
    QObject::connect(&s.client, &AccountClient::authStateChanged, [&heard](Change change) { heard.append(change); });
    test::waitUntil([&heard] { return !heard.isEmpty(); });
    EXPECT_EQ(heard, QList<Change>({Change::signedIn}));
    EXPECT_EQ(s.client.currentUserId(), "u1");

    test::run(initAccountService(s.client));
    QCoreApplication::processEvents();
    EXPECT_EQ(heard.size(), 1);
    EXPECT_EQ(s.service.calls().size(), callsBefore);

    // What the profile screens see of it, and their sign-out.
    ManagedLogin login(s.client, []() -> const HostedStorageClient& { throw std::logic_error("no hosted storage"); },
                       s.env.session);
    AccountSession access(s.client, login);
    EXPECT_EQ(access.currentUserId(), "u1");
    StorageProfile managed;
    managed.managedUserId = QStringLiteral("u1");
    test::run(access.signOutAccountForProfile(managed));
    EXPECT_FALSE(access.currentUserId());
    EXPECT_FALSE(s.env.keyring.entries().contains(AccountSessionStorage::sessionKey));
    EXPECT_EQ(s.service.calls().constLast(), "POST /account/sign-out");
}

TEST(InitAccountService, ASecondCallWhileTheFirstWaitsReturnsAtOnce)
{
    ServiceScenario s;
    s.storeSession(10); // renewed at start: the first call waits for the service
    s.service.holdReplies();
    bool firstDone = false;
    bool secondDone = false;
    auto first = initAndMark(s.client, firstDone);
    test::waitUntil([&s] { return s.service.calls().size() == 2; });
    auto second = initAndMark(s.client, secondDone);
    EXPECT_TRUE(secondDone);
    EXPECT_FALSE(firstDone);
    s.service.releaseReplies();
    test::waitUntil([&firstDone] { return firstDone; });
    test::waitUntil([&s] { return !s.events.isEmpty(); });
    EXPECT_EQ(s.events, QList<Change>({Change::tokenRefreshed}));
}

TEST(InitAccountService, AFailedStartIsLoggedAndTheNextCallStartsAgain)
{
    struct Case {
        const char* name;
        std::function<void(ServiceScenario&)> breakIt;
        std::function<void(ServiceScenario&)> mendIt;
        QString logged;
    };
    const Case cases[] = {
        {"no address", [](ServiceScenario&) { qunsetenv("TESSARY_ACCOUNT_URL"); },
         [](ServiceScenario& s) { qputenv("TESSARY_ACCOUNT_URL", s.service.baseUrl().toUtf8()); },
         "WARNING Auth init has failed with: The account service address (TESSARY_ACCOUNT_URL) is not configured"},
        {"a key that is no JSON Web Token", [](ServiceScenario&) { qputenv("TESSARY_ACCOUNT_KEY", "anon"); },
         [](ServiceScenario&) { qputenv("TESSARY_ACCOUNT_KEY", anonymousKey.toUtf8()); },
         "WARNING Auth init has failed with: The account service key (TESSARY_ACCOUNT_KEY) is not a JSON Web Token"},
        {"a failing keyring", [](ServiceScenario& s) { s.env.keyring.setFailing(true); },
         [](ServiceScenario& s) { s.env.keyring.setFailing(false); }, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceScenario s;
        s.storeSession();
        const int callsBefore = int(s.service.calls().size());
        c.breakIt(s);
        {
            test::LogCapture log;
            test::run(initAccountService(s.client));
            ASSERT_FALSE(log.lines().isEmpty());
            const QString failure = log.lines().constLast();
            EXPECT_TRUE(failure.startsWith("WARNING Auth init has failed with: ")) << failure.toStdString();
            if (!c.logged.isEmpty()) {
                EXPECT_EQ(failure, c.logged);
            }
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(s.events.isEmpty());
        EXPECT_EQ(s.service.calls().size(), callsBefore);

        c.mendIt(s);
        test::run(initAccountService(s.client));
        test::waitUntil([&s] { return !s.events.isEmpty(); });
        EXPECT_EQ(s.events, QList<Change>({Change::signedIn}));
    }
}

TEST(InitAccountService, PosingAsTheWebNoStoredSessionIsRestored)
{
    ServiceScenario s;
    s.storeSession();
    Platform::overrideForTesting(PlatformKind::Web);
    const AccountSessionStorage storage;
    EXPECT_TRUE(test::run(storage.hasAccessToken()));
    EXPECT_FALSE(test::run(storage.accessToken()));

    test::run(initAccountService(s.client));
    EXPECT_FALSE(test::run(s.client.initialSession()).has_value());
    QCoreApplication::processEvents();
    EXPECT_TRUE(s.events.isEmpty());
}

TEST(AccountSessionStorage, PersistingReplacesTheStoredTextAndRemovingLeavesNone)
{
    test::MemoryAppEnvironment env;
    const AccountSessionStorage storage;
    test::run(storage.persistSession(QStringLiteral("first")));
    test::run(storage.persistSession(QStringLiteral("second")));
    EXPECT_EQ(env.keyring.entries().value(QStringLiteral("auth_session_key")), "second");
    EXPECT_EQ(test::run(storage.accessToken()), "second");
    test::run(storage.removePersistedSession());
    EXPECT_FALSE(test::run(storage.hasAccessToken()));
    EXPECT_FALSE(test::run(storage.accessToken()));
}
