// The managed login over stand-ins of the account and hosted storage services and the S3 test
// server: the quiet refresh of stale credentials, the login after a sign-in with each answer of
// "/session", the registration, and the stored profile's encryption surviving every fetch.
#include "account/ManagedLogin.h"

#include "account/AccountSession.h"
#include "account/SignInForm.h"
#include "profiles/AccountAccess.h"
#include "profiles/ProfilesScreen.h"
#include "core/Feedback.h"
#include "core/RouteRedirect.h"
#include "storage/ProfileSession.h"
#include "storage/ProfileStore.h"

#include "LoginScenario.h"
#include "support/Async.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace tessary;
using test::LoginScenario;

namespace {

QString masterKeyOf(const std::optional<StorageProfile>& profile)
{
    return profile && profile->encryptionKey ? profile->encryptionKey->bytes().toText() : QString();
}

// A stored, active managed profile of the signed-in user, `age` seconds old.
void activateStored(LoginScenario& s, qint64 age)
{
    s.signIn();
    test::run(saveAndActivateProfile(s.env.session, s.storedProfile(age)));
}

std::optional<StorageProfile> refresh(LoginScenario& s, bool skip = false)
{
    return test::run(s.login.refreshHostedCredentialsIfStale(skip));
}

} // namespace

TEST(CredentialRefresh, FreshOrStaleAndWhatEachAnswerGives)
{
    struct Case {
        const char* name;
        qint64 age;
        int status; // of "/session"
        QStringList calls;
        QString keyId; // of the profile returned, "" for none
        QString redirect; // of "/", "" for none
    };
    const Case cases[] = {
        {"fresh enough", 97200, 200, {}, "AKIA-OLD", ""},
        {"stale, renewed", 97201, 200, {"/session"}, "AKIA-FRESH", ""},
        {"stale, refused: the old one stays", 97201, 500, {"/session"}, "AKIA-OLD", ""},
        {"too old, refused: none", 115201, 500, {"/session"}, "", "/loginS3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoginScenario s;
        activateStored(s, c.age);
        if (c.status != 200)
            s.answerWithStatus(c.status);
        const std::optional<StorageProfile> profile = refresh(s);
        EXPECT_EQ(s.hostedCalls(), c.calls);
        EXPECT_EQ(profile ? profile->keyId : QString(), c.keyId);
        if (profile) {
            // Renewed or not, the encryption is the stored one; the active profile is what came back.
            EXPECT_EQ(masterKeyOf(profile), "bWFzdGVyLWtleQ==");
            EXPECT_TRUE(profile->hasDerivedKey());
            EXPECT_EQ(profile->filepathEncryptionEnabled, true);
            EXPECT_EQ(profile->multipartUploadEnabled, false);
            EXPECT_EQ(s.env.session.activeProfile()->keyId, c.keyId);
            const std::optional<StorageProfile> stored = test::run(readActiveCredentials());
            EXPECT_EQ(stored->keyId, c.keyId);
            EXPECT_EQ(masterKeyOf(stored), "bWFzdGVyLWtleQ==");
            EXPECT_EQ(masterKeyOf(s.storedInKeyring()), "bWFzdGVyLWtleQ==");
        }
        if (c.status == 200 && c.age > ManagedLogin::staleAfterSeconds) {
            EXPECT_EQ(profile->sessionFetchTimestamp, s.now);
        }
        const std::optional<QString> redirect = test::run(routeRedirect(QStringLiteral("/"), s.login.redirectHooks()));
        EXPECT_EQ(redirect.value_or(QString()), c.redirect);
    }
}

TEST(CredentialRefresh, AtMostOneRequestPerIntervalAndOverlappingCallsShareIt)
{
    LoginScenario s;
    activateStored(s, 100000);
    s.answerWithStatus(500);
    EXPECT_EQ(refresh(s)->keyId, "AKIA-OLD");
    s.now += ManagedLogin::requestIntervalSeconds;
    EXPECT_EQ(refresh(s)->keyId, "AKIA-OLD");
    EXPECT_EQ(s.hostedCalls().size(), 1);
    s.now += 1;
    s.answerWithCredentials();
    EXPECT_EQ(refresh(s)->keyId, "AKIA-FRESH");
    EXPECT_EQ(s.hostedCalls().size(), 2);

    // Two navigations at once, with credentials stale again and the interval over.
    s.now += ManagedLogin::staleAfterSeconds + 1;
    s.answerWithCredentials(QStringLiteral("AKIA-THIRD"));
    std::optional<StorageProfile> first;
    std::optional<StorageProfile> second;
    auto one = [](LoginScenario& s, std::optional<StorageProfile>& out) -> QCoro::Task<> {
        out = co_await s.login.refreshHostedCredentialsIfStale(false);
    };
    auto a = one(s, first);
    auto b = one(s, second);
    test::waitUntil([&] { return first && second; });
    EXPECT_EQ(first->keyId, "AKIA-THIRD");
    EXPECT_EQ(second->keyId, "AKIA-THIRD");
    EXPECT_EQ(s.hostedCalls().size(), 3);
}

TEST(CredentialRefresh, NothingToRefresh)
{
    LoginScenario s;
    EXPECT_FALSE(refresh(s)); // no profile
    activateStored(s, 200000);
    EXPECT_EQ(refresh(s, true)->keyId, "AKIA-OLD"); // the offline pages
    StorageProfile own = s.peer.profile(s.bucket); // no managedUserId, no fetch time
    test::run(saveAndActivateProfile(s.env.session, own));
    EXPECT_EQ(refresh(s)->keyId, s.peer.accessKey);
    EXPECT_EQ(s.hostedCalls(), QStringList());
}

namespace {

struct LoginOutcome {
    QStringList hostedCalls;
    QStringList navigations;
    std::optional<StorageProfile> active;
    std::optional<StorageProfile> stored;
};

LoginOutcome loginWith(LoginScenario& s)
{
    s.signIn();
    test::run(s.login.handleLogin(s.steps()));
    // A registration a 204 started is not waited for.
    if (s.hostedCalls().contains(QStringLiteral("/register")) || s.hostedCalls() == QStringList{"/session"})
        QCoreApplication::processEvents();
    EXPECT_FALSE(s.login.loginInProgress());
    EXPECT_FALSE(Feedback::instance().progressShowing());
    return {s.hostedCalls(), s.navigations, s.env.session.activeProfile(), s.storedInKeyring()};
}

} // namespace

TEST(HandleLogin, EachAnswerOfTheHostedStorageService)
{
    {
        SCOPED_TRACE("a usable stored profile: its bucket is tested, nothing is fetched");
        LoginScenario s;
        test::run(saveProfileToList(s.env.session, s.storedProfile(10, s.peer.accessKey)));
        const LoginOutcome out = loginWith(s);
        EXPECT_EQ(out.hostedCalls, QStringList());
        EXPECT_EQ(out.navigations, QStringList{"/"});
        EXPECT_EQ(masterKeyOf(out.active), "bWFzdGVyLWtleQ==");
    }
    {
        SCOPED_TRACE("a usable profile whose bucket is gone: nothing activated");
        LoginScenario s;
        StorageProfile gone = s.storedProfile(10);
        gone.bucketName = QStringLiteral("no-such-bucket-here");
        test::run(saveProfileToList(s.env.session, gone));
        const LoginOutcome out = loginWith(s);
        EXPECT_EQ(out.navigations, QStringList());
        EXPECT_FALSE(out.active);
        test::waitUntil([&s] { return !s.shown.isEmpty(); });
        EXPECT_TRUE(s.shown.constFirst().startsWith("Failed to obtain login session. Error: "));
    }
    {
        SCOPED_TRACE("200: activated with a normalised endpoint");
        LoginScenario s;
        const LoginOutcome out = loginWith(s);
        EXPECT_EQ(out.hostedCalls, QStringList{"/session"});
        EXPECT_EQ(out.navigations, QStringList{"/"});
        ASSERT_TRUE(out.active);
        EXPECT_EQ(out.active->keyId, "AKIA-FRESH");
        EXPECT_EQ(out.active->host, s.peer.host);
        EXPECT_EQ(out.active->port, s.peer.port);
        EXPECT_EQ(out.active->useSSL, false);
        EXPECT_EQ(out.active->managedUserId, LoginScenario::userId);
        EXPECT_FALSE(out.active->totpFactorId);
        EXPECT_EQ(out.stored->keyId, "AKIA-FRESH");
    }
    for (const int status : {204, 500}) {
        SCOPED_TRACE(status);
        LoginScenario s;
        s.answerWithStatus(status);
        const LoginOutcome out = loginWith(s);
        if (status == 204)
            test::waitUntil([&s] { return s.hostedCalls().size() == 2; });
        EXPECT_EQ(s.hostedCalls(), status == 204 ? QStringList({"/session", "/register"}) : QStringList{"/session"});
        EXPECT_EQ(out.navigations, QStringList{"/profiles"});
        EXPECT_FALSE(out.active);
        ASSERT_TRUE(out.stored);
        EXPECT_EQ(out.stored->keyId, "");
        EXPECT_EQ(out.stored->bucketName, "");
        EXPECT_EQ(out.stored->endpoint, "");
        EXPECT_EQ(out.stored->managedUserEmail, LoginScenario::email);
        EXPECT_EQ(out.stored->sessionFetchTimestamp, s.now);
    }
    {
        SCOPED_TRACE("a dropped connection: the toast, the WARNING, the placeholder");
        LoginScenario s;
        s.hosted.sessionReply.dropAfterBytes = 3;
        test::LogCapture log;
        const LoginOutcome out = loginWith(s);
        EXPECT_EQ(out.navigations, QStringList{"/profiles"});
        ASSERT_TRUE(out.stored);
        EXPECT_EQ(out.stored->keyId, "");
        ASSERT_FALSE(log.lines().filter("WARNING Failed to request S3 credentials. Error: ").isEmpty());
        test::waitUntil([&s] { return !s.shown.isEmpty(); });
        EXPECT_TRUE(s.shown.constFirst().startsWith("Failed to request S3 credentials. Error: "));
    }
}

TEST(HandleLogin, TheTotpFactorIsTheFirstVerifiedOne)
{
    struct Case {
        const char* name;
        nlohmann::ordered_json factors;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"verified", {{{"id", "f-1"}, {"factor_type", "totp"}, {"status", "verified"}}}, QStringLiteral("f-1")},
        {"unverified, then verified",
         {{{"id", "f-0"}, {"factor_type", "totp"}, {"status", "unverified"}},
          {{"id", "f-2"}, {"factor_type", "phone"}, {"status", "verified"}},
          {{"id", "f-3"}, {"factor_type", "totp"}, {"status", "verified"}}},
         QStringLiteral("f-3")},
        {"only unverified", {{{"id", "f-0"}, {"factor_type", "totp"}, {"status", "unverified"}}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoginScenario s;
        // A stored profile that had a factor once: the user's factors now decide.
        StorageProfile placeholder = s.storedProfile(10, QString());
        placeholder.totpFactorId = QStringLiteral("f-old");
        test::run(saveProfileToList(s.env.session, placeholder));
        s.account.scripted.insert("/account/sign-in",
                                  test::jsonReply(200, {{"access_token", "at-totp"},
                                                        {"refresh_token", "rt-totp"},
                                                        {"expires_at", s.now + 3600},
                                                        {"user", {{"id", LoginScenario::userId.toStdString()}, {"email", "ann@example.com"}, {"factors", c.factors}}}}));
        const LoginOutcome out = loginWith(s);
        ASSERT_TRUE(out.active);
        EXPECT_EQ(out.active->totpFactorId, c.expected);
    }
}

TEST(HandleLogin, WithoutASessionNothingHappens)
{
    LoginScenario s;
    test::run(s.login.handleLogin(s.steps()));
    EXPECT_FALSE(s.login.loginInProgress());
    EXPECT_EQ(s.hostedCalls(), QStringList());
    EXPECT_EQ(s.navigations, QStringList());
    EXPECT_FALSE(Feedback::instance().progressShowing());
}

TEST(HandleLogin, TheEncryptionOfAProfileKeptWithBlankKeysSurvives)
{
    LoginScenario s;
    // What a sign-out keeps: the user's encrypted profile with its keys blanked.
    StorageProfile kept = s.storedProfile(10, QString());
    kept.bucketName.clear();
    kept.applicationKey.clear();
    kept.endpoint.clear();
    test::run(saveProfileToList(s.env.session, kept));

    s.answerWithStatus(204);
    s.now += 50;
    loginWith(s);
    EXPECT_EQ(masterKeyOf(s.storedInKeyring()), "bWFzdGVyLWtleQ==");
    EXPECT_EQ(s.storedInKeyring()->sessionFetchTimestamp, s.now);
    EXPECT_EQ(s.storedInKeyring()->filepathEncryptionEnabled, true);

    s.answerWithCredentials();
    s.navigations.clear();
    const LoginOutcome out = loginWith(s);
    EXPECT_EQ(out.navigations, QStringList{"/"});
    ASSERT_TRUE(out.active);
    EXPECT_EQ(out.active->keyId, "AKIA-FRESH");
    EXPECT_EQ(out.active->bucketName, s.bucket);
    EXPECT_EQ(masterKeyOf(out.active), "bWFzdGVyLWtleQ==");
    EXPECT_TRUE(out.active->hasDerivedKey());
    EXPECT_EQ(masterKeyOf(out.stored), "bWFzdGVyLWtleQ==");
    EXPECT_EQ(s.env.session.profiles()->size(), 1);
}

TEST(HandleLogin, TheSignInScreenListensWhileItLivesAndDropsEventsDuringALogin)
{
    LoginScenario s;
    auto form = std::make_unique<SignInForm>(s.client, s.profiles, s.login, [&s] { return s.steps(); });
    s.signIn(); // signedIn: the form starts a login
    test::waitUntil([&s] { return s.navigations == QStringList{"/"}; });
    EXPECT_EQ(s.hostedCalls(), QStringList{"/session"});

    // A token refresh runs a full login again: the stored profile is usable now.
    s.navigations.clear();
    Q_EMIT s.client.authStateChanged(AccountClient::AuthChange::tokenRefreshed);
    EXPECT_TRUE(s.login.loginInProgress());
    // Events while it runs are dropped.
    Q_EMIT s.client.authStateChanged(AccountClient::AuthChange::userUpdated);
    Q_EMIT s.client.authStateChanged(AccountClient::AuthChange::signedIn);
    test::waitUntil([&s] { return !s.login.loginInProgress(); });
    EXPECT_EQ(s.navigations, QStringList{"/"});
    EXPECT_EQ(s.hostedCalls(), QStringList{"/session"});

    // Gone with the screen.
    form.reset();
    s.navigations.clear();
    Q_EMIT s.client.authStateChanged(AccountClient::AuthChange::tokenRefreshed);
    QCoreApplication::processEvents();
    EXPECT_FALSE(s.login.loginInProgress());
    EXPECT_EQ(s.navigations, QStringList());
}

TEST(ConfigureHostedAccount, EachAnswer)
{
    struct Case {
        const char* name;
        int status; // 0: nothing listens
        bool result;
        QString toast;
        QString log;
    };
    const Case cases[] = {
        {"200", 200, true, "", ""},
        {"201", 201, true, "", ""},
        {"429", 429, false, "Account is being configured. Please try again in a minute.", ""},
        {"500", 500, false,
         "Unknown error occurred during account configuration. Code: 500. If problem persists, please contact help@tessary.example.",
         "SEVERE Unknown error occurred during account configuration. Code: 500. UID: "},
        {"refused", 0, false,
         "An error occurred during account configuration. If problem persists, please contact help@tessary.example.",
         "SEVERE An error occurred during account configuration. Error: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoginScenario s;
        s.hosted.registerStatus = c.status;
        AccountUser user;
        user.id = LoginScenario::userId;
        user.email = LoginScenario::email;
        if (c.status == 0)
            s.refuseHostedStorage();
        test::LogCapture log;
        EXPECT_EQ(test::run(s.login.configureHostedAccount(user)), c.result);
        EXPECT_FALSE(Feedback::instance().progressShowing());
        if (c.toast.isEmpty()) {
            QCoreApplication::processEvents();
            EXPECT_EQ(s.shown, QStringList());
        } else {
            test::waitUntil([&s] { return !s.shown.isEmpty(); });
            EXPECT_EQ(s.shown, QStringList{c.toast});
        }
        if (c.log.isEmpty()) {
            EXPECT_EQ(log.lines(), QStringList());
        } else {
            ASSERT_EQ(log.lines().size(), 1);
            EXPECT_TRUE(log.lines().constFirst().startsWith(c.log)) << log.lines().constFirst().toStdString();
            EXPECT_TRUE(log.lines().constFirst().endsWith(". UID: " + LoginScenario::userId));
        }
    }
}

namespace {

// The profiles screen's switch to a managed profile, with the account as start-up installs it.
struct ProfilesScreenSwitch {
    explicit ProfilesScreenSwitch(LoginScenario& s)
        : access(s.client, s.login), state(s.env.session, [&s] { return s.steps(); }, &access)
    {
    }
    void to(const StorageProfile& profile) { test::run(state.switchToProfile(profile)); }

    AccountSession access;
    ProfilesScreenState state;
};

} // namespace

TEST(ProfilesScreenCredentials, FetchedCredentialsKeepTheTappedProfilesEncryption)
{
    {
        SCOPED_TRACE("refused credentials are fetched anew");
        LoginScenario s;
        StorageProfile stale = s.storedProfile(10);
        stale.bucketName = QStringLiteral("bucket-taken-away");
        s.signIn();
        test::run(saveAndActivateProfile(s.env.session, stale));
        ProfilesScreenSwitch screen(s);
        screen.to(stale);
        EXPECT_EQ(s.hostedCalls(), QStringList{"/session"});
        EXPECT_EQ(s.navigations, QStringList{"/"});
        const std::optional<StorageProfile> active = s.env.session.activeProfile();
        EXPECT_EQ(active->bucketName, s.bucket);
        EXPECT_EQ(active->keyId, "AKIA-FRESH");
        EXPECT_EQ(masterKeyOf(active), "bWFzdGVyLWtleQ==");
        EXPECT_EQ(masterKeyOf(s.storedInKeyring()), "bWFzdGVyLWtleQ==");
    }
    {
        SCOPED_TRACE("a placeholder is registered, then fetched");
        LoginScenario s;
        StorageProfile kept = s.storedProfile(10, QString());
        kept.bucketName.clear();
        kept.endpoint.clear();
        test::run(saveProfileToList(s.env.session, kept));
        s.signIn();
        ProfilesScreenSwitch screen(s);
        screen.to(kept);
        EXPECT_EQ(s.hostedCalls(), QStringList({"/register", "/session"}));
        EXPECT_EQ(s.navigations, QStringList{"/"});
        const std::optional<StorageProfile> active = s.env.session.activeProfile();
        ASSERT_TRUE(active);
        EXPECT_EQ(active->keyId, "AKIA-FRESH");
        EXPECT_EQ(active->host, s.peer.host);
        EXPECT_EQ(masterKeyOf(active), "bWFzdGVyLWtleQ==");
        EXPECT_FALSE(Feedback::instance().progressShowing());
    }
    {
        SCOPED_TRACE("a placeholder while the service is still setting the account up");
        LoginScenario s;
        StorageProfile kept = s.storedProfile(10, QString());
        test::run(saveProfileToList(s.env.session, kept));
        s.signIn();
        s.hosted.registerStatus = 429;
        ProfilesScreenSwitch screen(s);
        screen.to(kept);
        EXPECT_EQ(s.hostedCalls(), QStringList{"/register"});
        EXPECT_EQ(s.navigations, QStringList());
        EXPECT_EQ(s.storedInKeyring()->keyId, "");
        test::waitUntil([&s] { return !s.shown.isEmpty(); });
        EXPECT_EQ(s.shown.constFirst(), "Account is being configured. Please try again in a minute.");
    }
}
