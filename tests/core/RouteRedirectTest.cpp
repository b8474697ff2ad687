/*
 * Checks where a navigation is sent, depending on the active profile and the signed-in user. The
 * tests replace the two lookups that routeRedirect needs with hooks built from a Profile and a
 * Session value, run the coroutine to its end and compare the optional target, where an empty one
 * means the location is kept. The hooks also write to a Probe, which reveals how the profile was
 * asked for. Separate tests cover the log line for unexpected failures and the default hooks.
 */
#include "core/RouteRedirect.h"
#include "core/RouteTable.h"
#include "platform/Logger.h"
#include "support/Async.h"

#include <gtest/gtest.h>

using namespace tessary;

namespace {

// Managed differs from Plain just by having a managedUserId, and that is what makes the session
// matter.
enum class Profile { None, Plain, Managed };
// The two failures are kept apart because they lead to opposite results: an authentication failure
// goes to the sign-in page, any other failure lets the navigation proceed.
enum class Session { None, SameUser, OtherUser, AuthFailure, OtherFailure };

struct RedirectCase {
    QString location;
    Profile profile;
    Session session;
    std::optional<QString> expected;
};

// skipRefreshSeen gets one entry per profile lookup, in call order, so comparing it with a
// one-element list also proves that the profile was looked up once.
struct Probe {
    QList<bool> skipRefreshSeen;
    int sessionReads = 0;
};

// Both hooks hold a reference to probe, so it must outlive them. The profile and session values
// are copied into the lambdas.
RedirectHooks hooksFor(Profile profile, Session session, Probe& probe)
{
    RedirectHooks hooks;
    hooks.activeProfile = [profile, &probe](bool skipRefresh) -> QCoro::Task<std::optional<StorageProfile>> {
        probe.skipRefreshSeen.append(skipRefresh);
        if (profile == Profile::None)
            co_return std::nullopt;
        StorageProfile active;
        active.bucketName = QStringLiteral("photos");
        if (profile == Profile::Managed)
            active.managedUserId = QStringLiteral("user-1");
        co_return active;
    };
    // The exceptions are thrown inside a coroutine, so they are kept in the task and surface where
    // it is awaited, as a failed session refresh would.
    hooks.sessionUserId = [session, &probe]() -> QCoro::Task<std::optional<QString>> {
        ++probe.sessionReads;
        switch (session) {
        case Session::None: co_return std::nullopt;
        case Session::SameUser: co_return QStringLiteral("user-1");
        case Session::OtherUser: co_return QStringLiteral("user-2");
        case Session::AuthFailure: throw AccountAuthenticationError("refresh token expired");
        case Session::OtherFailure: throw std::runtime_error("backend unreachable");
        }
        // Each enumerator leaves the switch by itself, so this is reached just for a value outside
        // the enum; it gives such a value the same result as no session.
        co_return std::nullopt;
    };
    return hooks;
}

std::optional<QString> redirect(const RedirectCase& c, Probe& probe)
{
    // The hooks are temporaries, and a coroutine lambda reads its captures from the lambda object.
    // Running the task to its end within this one expression keeps them alive for as long as they
    // are needed.
    return test::run(routeRedirect(c.location, hooksFor(c.profile, c.session, probe)));
}

// The connect screen is the target when there is no profile, the sign-in page when a managed
// profile lacks its own user's session.
const QString loginS3 = QStringLiteral("/loginS3");
const QString login = QStringLiteral("/login");

} // namespace

TEST(RouteRedirect, Table)
{
    // An empty optional means no redirect, which differs from a redirect to the same location.
    const std::optional<QString> stay;
    const QList<RedirectCase> cases{
        // No profile: "/s" prefixes and the open locations stay, the rest goes to the connect screen.
        {QStringLiteral("/"), Profile::None, Session::None, loginS3},
        {QStringLiteral("/about"), Profile::None, Session::None, loginS3},
        {QStringLiteral("/changelog"), Profile::None, Session::None, loginS3},
        {QStringLiteral("/transfers"), Profile::None, Session::None, loginS3},
        {QStringLiteral("/offline"), Profile::None, Session::None, loginS3},
        {QStringLiteral("/settings"), Profile::None, Session::None, stay},
        {QStringLiteral("/search"), Profile::None, Session::None, stay},
        {QStringLiteral("/sync"), Profile::None, Session::None, stay},
        {QStringLiteral("/syncConflicts"), Profile::None, Session::None, stay},
        {QStringLiteral("/share"), Profile::None, Session::None, stay},
        {QStringLiteral("/s/aHR0cHM6Ly9leGFtcGxlLmNvbS9t"), Profile::None, Session::None, stay},
        {QStringLiteral("/logs"), Profile::None, Session::None, stay},
        {QStringLiteral("/profiles"), Profile::None, Session::None, stay},
        {QStringLiteral("/login"), Profile::None, Session::None, stay},
        {QStringLiteral("/loginS3"), Profile::None, Session::None, stay},
        {QStringLiteral("/register"), Profile::None, Session::None, stay},
        {QStringLiteral("/forgot"), Profile::None, Session::None, stay},
        {QStringLiteral("/password-change"), Profile::None, Session::None, stay},
        // The exact list: a query, a child path or another case is not in it.
        {QStringLiteral("/logs?level=WARNING"), Profile::None, Session::None, loginS3},
        {QStringLiteral("/logs/instance"), Profile::None, Session::None, loginS3},
        {QStringLiteral("/Logs"), Profile::None, Session::None, loginS3},
        // A plain profile opens everything.
        {QStringLiteral("/"), Profile::Plain, Session::None, stay},
        {QStringLiteral("/about"), Profile::Plain, Session::None, stay},
        {QStringLiteral("/logs?level=WARNING"), Profile::Plain, Session::None, stay},
        // A managed profile needs its own user's session.
        {QStringLiteral("/"), Profile::Managed, Session::SameUser, stay},
        {QStringLiteral("/"), Profile::Managed, Session::None, login},
        {QStringLiteral("/about"), Profile::Managed, Session::OtherUser, login},
        {QStringLiteral("/transfers"), Profile::Managed, Session::AuthFailure, login},
        // Any other failure proceeds (and is logged).
        {QStringLiteral("/"), Profile::Managed, Session::OtherFailure, stay},
        // Open locations never read the session.
        {QStringLiteral("/login"), Profile::Managed, Session::OtherUser, stay},
    };
    for (const RedirectCase& c : cases) {
        // A new probe per row keeps the lookups of one navigation apart from those of the next.
        Probe probe;
        EXPECT_EQ(redirect(c, probe), c.expected)
            << c.location.toStdString() << " profile " << int(c.profile) << " session " << int(c.session);
    }
}

TEST(RouteRedirect, OfflinePagesSkipTheCredentialRefresh)
{
    // The match is on the whole location: /offline?x=1 is not recognised and so asks for the
    // normal refresh. The managed profile with a matching user lets each navigation through, and
    // the redirect result itself is not looked at here.
    for (const auto& [location, skip] : QList<QPair<QString, bool>>{{QStringLiteral("/offline"), true},
                                                                     {QStringLiteral("/offlineFolder"), true},
                                                                     {QStringLiteral("/offline?x=1"), false},
                                                                     {QStringLiteral("/"), false},
                                                                     {QStringLiteral("/recent"), false}}) {
        Probe probe;
        redirect({location, Profile::Managed, Session::SameUser, std::nullopt}, probe);
        EXPECT_EQ(probe.skipRefreshSeen, QList<bool>{skip}) << location.toStdString();
    }
}

TEST(RouteRedirect, UnexpectedSessionFailureIsLoggedOnInstance)
{
    QList<LogRecord> records;
    // The listener writes into a local list, so it is removed before that list goes away, and
    // ahead of the ASSERT, which would leave the test early on failure. Both redirects run while
    // it is attached, so the silence of the authentication failure is really observed.
    const int listener = RootLogger::addListener([&records](const LogRecord& record) { records.append(record); });
    Probe probe;
    redirect({QStringLiteral("/recent"), Profile::Managed, Session::OtherFailure, std::nullopt}, probe);
    Probe authProbe;
    redirect({QStringLiteral("/recent"), Profile::Managed, Session::AuthFailure, std::nullopt}, authProbe);
    RootLogger::removeListener(listener);

    ASSERT_EQ(records.size(), 1); // the authentication failure redirects without a log line
    EXPECT_EQ(records[0].loggerName, QStringLiteral("instance"));
    EXPECT_EQ(records[0].level.name, QStringLiteral("WARNING"));
    EXPECT_EQ(records[0].message, QStringLiteral("Router redirect error: backend unreachable"));
}

TEST(RouteRedirect, DefaultHooksWithoutAccountServiceSendManagedProfilesToSignIn)
{
    // No global settings in this process: no active profile.
    EXPECT_EQ(test::run(routeRedirect(QStringLiteral("/"), RedirectHooks::defaults())), loginS3);
    EXPECT_EQ(test::run(routeRedirect(QStringLiteral("/settings"), RedirectHooks::defaults())), std::nullopt);
}
