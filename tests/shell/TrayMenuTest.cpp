#include "core/AboutPage.h"
#include "core/AppGlobals.h"
#include "core/AppSettings.h"
#include "core/Router.h"
#include "platform/Platform.h"
#include "shell/DesktopTray.h"
#include "shell/DriveMount.h"
#include "storage/ProfileSession.h"

#include "support/Async.h"
#include "support/DriveMountFixture.h"
#include "support/RecordingUsageReporter.h"

#include <QAction>
#include <QQuickWindow>
#include <gtest/gtest.h>

using namespace tessary;

namespace {

class TrayMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setAppSettings(&settings);
        setProfileSession(&session);
        // The opener captures this and appends to opened, so it must be withdrawn before the
        // fixture goes away; TearDown does that.
        setUrlOpenerForTesting([this](const QUrl& url) {
            opened.append(url);
            return true;
        });
    }
    void TearDown() override
    {
        setUrlOpenerForTesting(nullptr);
        setAppSettings(nullptr);
        setProfileSession(nullptr);
        // ClickRulesPerPlatform switches to Windows, and the override is process-wide, so without
        // this reset it would leak into later tests.
        Platform::resetOverride();
    }
    // Compares the exact visible text and returns the first match. A miss records a non-fatal
    // failure and returns null.
    QAction* item(const QString& label)
    {
        for (QAction* action : tray.menu().actions())
            if (action->text() == label)
                return action;
        ADD_FAILURE() << "no item " << label.toStdString();
        return nullptr;
    }

    // The menu's last item reads the version when the tray is built.
    bool versionSet = (setAppVersion("1.4.0"), true);
    AppSettings settings;
    ProfileSession session;
    test::RecordingUsageReporter reporter;
    const DesktopTray::UsageReporter reporterLookup = [this]() -> FeatureUsageReporter& { return reporter; };
    Router router;
    test::RcloneStandin standin;
    DriveMount mount{standin.environment()};
    // Members are built in declaration order, so the version, router and mount are ready before
    // the tray takes them, and the tray is destroyed before any of those it refers to.
    DesktopTray tray{reporterLookup, router, mount};
    QList<QUrl> opened;
};

} // namespace

TEST_F(TrayMenuTest, ItemsInOrderWithTheVersionLastAndDisabled)
{
    QStringList labels;
    for (const QAction* action : tray.menu().actions())
        labels.append(action->isSeparator() ? "---" : action->text());
    EXPECT_EQ(labels, (QStringList{"Show", "Hide", "---", "Start drive mount", "Stop mount", "---", "Open Discord",
                                   "Visit Website", "---", "About", "Changelog", "---", "Logs", "---",
                                   "Quit Tessary", "---", "Version 1.4.0"}));
    const QList<QAction*> actions = tray.menu().actions();
    // Stops one short of the end: of the 17 entries, 0 to 15 must be enabled, separators included,
    // and entry 16, the version, must not.
    for (int i = 0; i + 1 < actions.size(); ++i)
        EXPECT_TRUE(actions[i]->isEnabled()) << i;
    EXPECT_FALSE(actions.last()->isEnabled());
}

TEST_F(TrayMenuTest, PagesReplaceTheStackThroughTheRedirects)
{
    item("About")->trigger();
    test::waitUntil([&] { return router.location() == "/loginS3"; }); // no profile yet
    // Logs is reached without a profile, while About was sent to the login page; the same About
    // item gets through once a profile is active.
    item("Logs")->trigger();
    test::waitUntil([&] { return router.location() == "/logs"; });

    session.setActiveProfile(test::mountProfile(false));
    item("About")->trigger();
    test::waitUntil([&] { return router.location() == "/about"; });
}

TEST_F(TrayMenuTest, LinksOpenInTheBrowser)
{
    item("Open Discord")->trigger();
    item("Visit Website")->trigger();
    item("Changelog")->trigger();
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(appLinks::discord), websitePage(""), websitePage("/changelog")}));
}

TEST_F(TrayMenuTest, ClickRulesPerPlatform)
{
    EXPECT_EQ(DesktopTray::eventName(QSystemTrayIcon::Trigger), "click");
    EXPECT_EQ(DesktopTray::eventName(QSystemTrayIcon::Context), "right-click");
    EXPECT_EQ(DesktopTray::eventName(QSystemTrayIcon::DoubleClick), "double-click");

    QQuickWindow window;
    // The tray has to find this very window, since the visibility checks below would otherwise say
    // nothing about it.
    ASSERT_EQ(DesktopTray::appWindow(), &window);
    tray.onTrayEvent("double-click"); // ignored
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(tray.menu().isVisible());

    // Linux: a left click opens the menu, a right click shows the window.
    tray.onTrayEvent("click");
    EXPECT_TRUE(tray.menu().isVisible());
    EXPECT_FALSE(window.isVisible());
    tray.menu().hide();
    tray.onTrayEvent("right-click");
    EXPECT_TRUE(window.isVisible());
    // Hiding the window here, and the menu above, gives the Windows half a clean start, so what
    // the next click shows is its own doing.
    item("Hide")->trigger();
    EXPECT_FALSE(window.isVisible());

    Platform::overrideForTesting(PlatformKind::Windows);
    tray.onTrayEvent("click");
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(tray.menu().isVisible());
    window.hide();
}

TEST_F(TrayMenuTest, StopMountItemEndsTheMountAndShowsNothing)
{
    session.setActiveProfile(test::mountProfile(false));
    // Recording starts before the mount so that the mount's own toast is caught; the count of one
    // at the end then proves that stopping added none.
    test::FeedbackRecorder recorder;
    test::run(mount.mountDrive());
    ASSERT_EQ(standin.mountedPids().size(), 1);
    const auto [daemon, folder] = standin.mounts().first();
    ASSERT_EQ(folder, standin.mountFolder());

    item("Stop mount")->trigger();
    // The daemon that served the mount ended and nothing is mounted at the folder any more.
    test::waitUntil([&] { return !test::processRunning(daemon) && standin.mounts().isEmpty(); });
    // Counting waits until after this call, so a toast that arrives late after the stop still
    // counts.
    test::settle();
    ASSERT_EQ(recorder.toasts().size(), 1);
    EXPECT_EQ(recorder.toasts().first().text, "Mount location: " + standin.mountFolder());
}

TEST_F(TrayMenuTest, NoSystemTrayBuildsNothingAndKeepsTheWindow)
{
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()); // offscreen
    // The recorder must exist before start() runs, because the log line it looks for is written
    // during that call.
    test::FeedbackRecorder recorder;
    EXPECT_EQ(DesktopTray::start(reporterLookup, router), nullptr);
    EXPECT_TRUE(recorder.log("No system tray available"));
}
