/*
 * Checks how version texts become comparable numbers and how the release check turns a service's
 * reply into an update notice. The fixture points the shared ReleaseCheck at a loopback server,
 * keeps the acknowledged version in a box under a temporary directory, and catches opened pages in
 * a list. A reply is weighed against both the running and the acknowledged version; the outcome
 * shows in showing() and in releaseCheckDone, which stays false when the service gave no answer.
 * Since the singletons outlive each test, set-up and tear-down put them back to a known state.
 */
#include "core/AboutPage.h"
#include "core/AppGlobals.h"
#include "core/AppSettings.h"
#include "core/ReleaseCheck.h"
#include "platform/BoxStore.h"
#include "platform/Preferences.h"
#include "support/Async.h"
#include "support/LoopbackServer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessary;
using test::LoopbackServer;

TEST(VersionNumber, WeightsAndFailures)
{
    // The parts weigh 100000, 1000 and 1: 1.63.0 gives 100000 + 63000 + 0 = 163000. Numeric
    // weights put 1.10.0 (110000) above 1.9.5 (109005), where comparing the texts would reverse
    // them.
    EXPECT_EQ(versionNumber("1.63.0"), 163000);
    EXPECT_EQ(versionNumber("1.10.0"), 110000);
    EXPECT_GT(versionNumber("1.10.0"), versionNumber("1.9.5"));
    EXPECT_EQ(versionNumber("1.100.0"), versionNumber("2.0.0")); // the weights overflow
    EXPECT_EQ(versionNumber("1.2.3.4"), 102003);                 // later parts are parsed, not weighed
    EXPECT_EQ(versionNumber("1.5.0\n"), 105000); // a reply body's line break
    // Three numeric parts are the minimum, and a bad later part still fails although it carries no
    // weight. Signs, a leading v, empty parts and inner spaces are refused too.
    for (const char* bad : {"", "1.2", "1.2.x", "1.2.3.x", "1..3", "v1.2.3", "+1.2.3", "1.-2.3", "1.2 3.4"})
        EXPECT_THROW(versionNumber(QString::fromUtf8(bad)), std::invalid_argument) << bad;
}

namespace {

class ReleaseCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal check, because without a usable directory the box store below would have nowhere
        // to write.
        ASSERT_TRUE(home.isValid());
        BoxStore::instance().init(home.filePath("boxes"));
        BoxStore::instance().openBox(releaseInfoBox);
        // The lambda captures this fixture, so TearDown has to unset it before the fixture is
        // destroyed. It notes the address before answering, so refused openings are listed as
        // well.
        setUrlOpenerForTesting([this](const QUrl& url) {
            opened.append(url);
            return canOpen;
        });
        check().closeNewVersionNotice();
        check().setTimeoutMs(ReleaseCheck::defaultTimeoutMs);
    }
    void TearDown() override
    {
        check().closeNewVersionNotice();
        setUrlOpenerForTesting(nullptr);
        BoxStore::instance().closeAll();
        setAppVersion({});
    }

    static ReleaseCheck& check() { return ReleaseCheck::instance(); }
    static Box& box() { return BoxStore::instance().box(releaseInfoBox); }

    // Runs one check of the running version against a stand-in answering status and body.
    void runCheck(const QString& running, int status, const QByteArray& body, int delayMs = 0)
    {
        setAppVersion(running);
        // Replacing the server drops the previous call's requests, so server->requests()
        // afterwards holds just this check's traffic. The lambda copies status, body and delay, as
        // it may be called at any time while the server lives.
        server = std::make_unique<LoopbackServer>([status, body, delayMs](const LoopbackServer::Request&) {
            LoopbackServer::Response response;
            response.status = status;
            response.body = body;
            response.delayMs = delayMs;
            return response;
        });
        check().setBaseUrl(QUrl(server->baseUrl()));
        // Waits for the check to end, so callers can read the notice and the flag straight away.
        test::run(check().checkLatestRelease(settings));
    }

    QTemporaryDir home;
    AppSettings settings;
    std::unique_ptr<LoopbackServer> server;
    QList<QUrl> opened;
    bool canOpen = true;
};

} // namespace

TEST_F(ReleaseCheckTest, NoticeOnlyForVersionsNewerThanRunningAndAcknowledged)
{
    // notice and done are separate expectations because an unusable answer ends the checking for
    // this run without showing anything.
    struct Case {
        QString running;
        std::optional<QString> acknowledged;
        int status;
        QByteArray body;
        bool notice;
        bool done;
    };
    const QList<Case> cases{
        {"1.4.0", "1.5.0", 200, "1.5.0", false, true},
        {"1.4.0", "1.5.0", 200, "1.5.1", true, true},
        {"2.0.0", std::nullopt, 200, "1.9.9", false, true},
        {"1.9.5", std::nullopt, 200, "1.10.0", true, true},
        {"1.4.0+12", std::nullopt, 200, "1.4.1", true, true},
        // Not answered: asked again at the next trigger.
        {"1.4.0", std::nullopt, 503, "1.5.0", false, false},
        {"1.4.0", std::nullopt, 404, "", false, false},
        // Answered with nothing usable: no notice, and no second attempt this run.
        {"1.4.0", std::nullopt, 200, "", false, true},
        {"1.4.0", std::nullopt, 200, "latest", false, true},
    };
    for (const Case& c : cases) {
        // Each row starts from a cleared flag and an empty box; otherwise a true flag or an
        // acknowledged version left by an earlier row would decide the result.
        settings.releaseCheckDone = false;
        box().clear();
        if (c.acknowledged)
            box().put(lastAcknowledgedVersionKey, *c.acknowledged);
        runCheck(c.running, c.status, c.body);
        EXPECT_EQ(check().showing(), c.notice) << c.running.toStdString() << " -> " << c.body.toStdString();
        EXPECT_EQ(settings.releaseCheckDone, c.done) << c.running.toStdString() << " -> " << c.body.toStdString();
        check().closeNewVersionNotice();
    }
    // Each row made its own server, so this is the request of the last row. It shows that the
    // platform is sent but the running version is not.
    const auto request = server->requests().last();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/api/version?platform=linux");
}

TEST_F(ReleaseCheckTest, SilentServiceTimesOutAndIsAskedAgainLater)
{
    // The reply would come after 3000 ms, far past the 200 ms limit. Its version is newer than the
    // running one, so a notice here would mean the timeout had not ended the check.
    check().setTimeoutMs(200);
    runCheck("1.4.0", 200, "9.0.0", 3000);
    EXPECT_FALSE(check().showing());
    EXPECT_FALSE(settings.releaseCheckDone);
}

TEST_F(ReleaseCheckTest, ScheduleRunsOneCheckAtATimeUntilOneSucceeds)
{
    // schedule reads the app's settings.
    MemoryPreferences preferences;
    // The preferences and settings are locals published through global pointers, which is why both
    // pointers are cleared at the end of the test.
    Preferences::setInstanceForTesting(&preferences);
    AppSettings appWide;
    test::run(appWide.load());
    setAppSettings(&appWide);
    EXPECT_TRUE(appWide.versionCheckEnabled());
    setAppVersion(QStringLiteral("1.4.0"));
    // Not answered (and slowly): the check ends without success, so the next schedule asks again.
    server = std::make_unique<LoopbackServer>([](const LoopbackServer::Request&) {
        LoopbackServer::Response response;
        response.status = 503;
        response.delayMs = 300;
        return response;
    });
    check().setBaseUrl(QUrl(server->baseUrl()));

    // The listing asks on every build; the check under way is the only one.
    check().schedule();
    check().schedule();
    test::waitUntil([&] { return !server->requests().isEmpty(); });
    check().schedule();
    // Each poll calls schedule() again. During the 300 ms the first reply takes, these calls add
    // no request; once the 503 has ended that check, the next call starts the second one.
    test::waitUntil([&] {
        check().schedule();
        return server->requests().size() >= 2;
    });
    EXPECT_EQ(server->requests().size(), 2) << "a second check only once the first had ended";
    EXPECT_FALSE(appWide.releaseCheckDone);
    setAppSettings(nullptr);
    Preferences::setInstanceForTesting(nullptr);
}

TEST_F(ReleaseCheckTest, AcknowledgeStoresTheVersionAsReceivedAndClosesTheNotice)
{
    // The leading zero tells text from number: 1.05.1 and 1.5.1 both weigh 105001, but the message
    // and the stored value keep the text as received.
    runCheck("1.4.0", 200, "1.05.1");
    ASSERT_TRUE(check().showing());
    EXPECT_EQ(check().title(), QStringLiteral("🎉 New version"));
    EXPECT_EQ(check().message(), "You're currently running v1.4.0, however there is a new version v1.05.1 available.\n\n"
                                 "We recommend that you update Tessary at your earliest convenience.\n\n"
                                 "Please visit changelog for more information.");
    QStringList labels;
    for (const QVariant& button : check().buttons())
        labels.append(button.toMap().value("label").toString());
    EXPECT_EQ(labels, (QStringList{"Get new version", "Changelog", "Acknowledge"}));

    // The notice is already open from runCheck, so both calls join it instead of replacing its
    // text, and one acknowledgement finishes both futures.
    const QFuture<void> first = check().showNewVersionDialog("1.4.0", "1.05.1");
    const QFuture<void> second = check().showNewVersionDialog("1.4.0", "9.9.9"); // already showing
    EXPECT_EQ(check().message().contains("9.9.9"), false);
    check().runAction("changelog"); // the notice stays
    EXPECT_TRUE(check().showing());
    check().runAction("acknowledge");
    EXPECT_FALSE(check().showing());
    EXPECT_TRUE(first.isFinished());
    EXPECT_TRUE(second.isFinished());
    EXPECT_EQ(box().get(lastAcknowledgedVersionKey), QVariant("1.05.1"));
    EXPECT_EQ(opened, QList<QUrl>{websitePage("/changelog")});

    // The same version does not come back; a newer one does.
    settings.releaseCheckDone = false;
    // 1.5.1 equals the acknowledged 105001 and stays silent, while 1.5.2 gives 105002 and shows.
    // The flag is not cleared between the two calls, so checkLatestRelease does not itself stop on
    // it.
    runCheck("1.4.0", 200, "1.5.1");
    EXPECT_FALSE(check().showing());
    runCheck("1.4.0", 200, "1.5.2");
    EXPECT_TRUE(check().showing());
}

TEST_F(ReleaseCheckTest, DownloadAcknowledgesOnlyWhenThePageOpens)
{
    check().showNewVersionDialog("1.4.0", "1.6.0");
    // With the page refused, the notice stays and nothing is stored, so the user can try again.
    // Storing the version first would silence a notice whose download page had not opened.
    canOpen = false;
    check().runAction("download");
    EXPECT_TRUE(check().showing());
    EXPECT_FALSE(box().get(lastAcknowledgedVersionKey));
    canOpen = true;
    check().runAction("download");
    EXPECT_FALSE(check().showing());
    EXPECT_EQ(box().get(lastAcknowledgedVersionKey), QVariant("1.6.0"));
    EXPECT_EQ(opened.last(), websitePage("/desktop"));
}
