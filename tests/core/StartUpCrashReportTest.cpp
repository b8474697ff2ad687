/*
 * Checks when an error report leaves the device and what it contains, using a loopback server as
 * the collector. Each capture is masked and recorded first of all as far as the tests can see, and
 * its result tells whether it was also sent, which takes both a DSN and loaded settings that allow
 * it. The last test follows a failure from started work to the installed reporter.
 */
#include "core/AppGlobals.h"
#include "core/CrashReporter.h"
#include "support/Async.h"
#include "support/LoopbackServer.h"
#include "support/MemoryAppEnvironment.h"

#include <gtest/gtest.h>

using namespace tessary;

namespace {

// The crash-report client against a loopback collector: it sends only while a DSN is configured
// and the user's "Error reporting" switch is on, and records every error either way.
class StartUpCrashReportTest : public ::testing::Test {
protected:
    void SetUp() override { test::run(settings.load()); }

    // The port is read from the running server, and the last path part returns in the request
    // target as /api/42/store/.
    QString dsn() const { return "http://publickey@127.0.0.1:" + QString::number(collector.port()) + "/42"; }

    test::MemoryAppEnvironment env;
    // The references bind to parts of env, so env has to be declared before them.
    AppSettings& settings = env.settings;
    ProfileSession& session = env.session;
    test::LoopbackServer collector{[](const test::LoopbackServer::Request&) { return test::LoopbackServer::Response{}; }};
};

TEST_F(StartUpCrashReportTest, SendsOnlyWhileErrorReportingIsOn)
{
    CrashReporter reporter({dsn(), 1.0});

    EXPECT_TRUE(test::run(reporter.capture("Start-up failed", "boom")));
    ASSERT_EQ(collector.requests().size(), 1);
    const auto request = collector.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/42/store/");
    EXPECT_TRUE(request.headers.value("x-sentry-auth").contains("sentry_key=publickey"));
    EXPECT_TRUE(request.body.contains("boom"));

    // The same reporter is used again, which shows that the switch is read at each capture and not
    // once at construction.
    test::run(settings.setErrorReportingEnabled(false));
    EXPECT_FALSE(test::run(reporter.capture("Start-up failed", "second")));
    EXPECT_EQ(collector.requests().size(), 1);
    EXPECT_EQ(reporter.recorded(), (QStringList{"Start-up failed: boom", "Start-up failed: second"}));
}

TEST_F(StartUpCrashReportTest, ReportsCarryNoSecrets)
{
    CrashReporter reporter({dsn(), 1.0});
    // Two values must be hidden: the applicationKey in the JSON text and the part of the link
    // after "#". The keyId and the link's path stay readable, so the report can still be used.
    const QString message = R"(Saving {"keyId":"AKIA","applicationKey":"K005xyzzy"} for tessary://open/s/aHR0cA#a2V5Ynl0ZXM failed)";

    EXPECT_TRUE(test::run(reporter.capture("Profile", message)));
    const QString masked = R"(Saving {"keyId":"AKIA","applicationKey":"***"} for tessary://open/s/aHR0cA#*** failed)";
    EXPECT_EQ(reporter.recorded(), QStringList{"Profile: " + masked});
    ASSERT_EQ(collector.requests().size(), 1);
    // The sent body is checked apart from the recorded text, since masking one would not prove the
    // other.
    const QByteArray body = collector.requests().first().body;
    EXPECT_FALSE(body.contains("K005xyzzy")) << body.toStdString();
    EXPECT_FALSE(body.contains("a2V5Ynl0ZXM")) << body.toStdString();
    EXPECT_TRUE(body.contains("tessary://open/s/aHR0cA#***")) << body.toStdString();
}

TEST_F(StartUpCrashReportTest, AnEmptyDsnOrUnloadedSettingsSendNothing)
{
    // The settings are still loaded here, so the empty DSN alone stops the sending. The second
    // reporter has the reverse: a DSN but no settings.
    CrashReporter off({QString(), 1.0});
    EXPECT_FALSE(test::run(off.capture("Error", "one")));

    setAppSettings(nullptr); // before start-up has loaded the settings, the user's choice is unknown
    CrashReporter early({dsn(), 1.0});
    EXPECT_FALSE(test::run(early.capture("Error", "two")));

    EXPECT_TRUE(collector.requests().isEmpty());
    EXPECT_EQ(early.recorded().size(), 1);
}

TEST_F(StartUpCrashReportTest, StartedWorkReportsItsOwnFailure)
{
    CrashReporter reporter({QString(), 1.0});
    // startReported is given no reporter, so it finds this one through the global pointer, which
    // is cleared again before the local reporter is destroyed.
    CrashReporter::install(&reporter);
    startReported("Loading", []() -> QCoro::Task<> {
        // The co_return after the throw is not reached, but it makes the lambda a coroutine.
        // Without it the exception would leave the call itself, before startReported had a task to
        // watch.
        throw std::runtime_error("disk gone");
        co_return;
    }());
    test::waitUntil([&] { return !reporter.recorded().isEmpty(); });
    CrashReporter::install(nullptr);
    EXPECT_EQ(reporter.recorded(), (QStringList{"Loading: disk gone"}));
}

} // namespace
