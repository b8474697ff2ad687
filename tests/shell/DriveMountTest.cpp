#include "core/AppGlobals.h"
#include "core/AppSettings.h"
#include "platform/Platform.h"
#include "shell/DriveMount.h"
#include "shell/RcloneMountPlan.h"
#include "storage/ProfileSession.h"

#include "support/Async.h"
#include "support/DriveMountFixture.h"
#include "support/TestPeers.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace tessary;

namespace {

// Mounts through the rclone stand-in.
class DriveMountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The globals hold pointers into this fixture, so TearDown has to clear them before the
        // members are destroyed.
        setAppSettings(&settings);
        setProfileSession(&session);
    }
    void TearDown() override
    {
        test::settle(); // toasts still on their way belong to this test
        // Cleared after settling, so work that finishes in settle() still finds the settings and
        // the session.
        setAppSettings(nullptr);
        setProfileSession(nullptr);
        // The override is process-wide: without this reset the tests after the Windows one would
        // run as Windows too.
        Platform::resetOverride();
    }

    void activate(const StorageProfile& profile) { session.setActiveProfile(profile); }
    // Folds the error flag into the text, so comparing one list checks wording, severity, count
    // and order together.
    QStringList toastTexts() const
    {
        QStringList texts;
        for (const auto& toast : recorder.toasts())
            texts.append((toast.error ? "error: " : "") + toast.text);
        return texts;
    }

    test::RcloneStandin standin;
    // These two are read from standin while the members are built, so standin has to stay declared
    // above them.
    QString home = standin.home();
    QString mountFolder = standin.mountFolder();
    AppSettings settings;
    ProfileSession session;
    test::FeedbackRecorder recorder;
};

} // namespace

TEST_F(DriveMountTest, MountsTheCryptRemoteAndStopEndsOnlyOurMount)
{
    const StorageProfile profile = test::mountProfile(true);
    activate(profile);
    DriveMount mount(standin.environment());
    test::run(mount.mountDrive());
    test::settle();

    EXPECT_EQ(toastTexts(), QStringList{"Mount location: " + mountFolder});
    EXPECT_TRUE(QFileInfo(mountFolder).isDir());
    const QString crypt = "tessary_crypt_auto_" + profileShortId(profile);
    const QString command = recorder.log("Mount cmd (remove --daemon flag in order to debug): ").value_or("");
    EXPECT_TRUE(command.endsWith("/bin/rclone mount --daemon --vfs-cache-mode writes -- " + crypt + ": " + mountFolder))
        << command.toStdString();
    EXPECT_TRUE(recorder.log("Version output: rclone v1.65.0"));
    EXPECT_TRUE(recorder.log("Crypt mount done, output: stand-in mounted " + crypt + ":"));
    for (const QString& line : recorder.logs())
        EXPECT_FALSE(line.contains(profile.applicationKey)) << line.toStdString();

    // The daemon that holds the mount got its remotes through its environment only.
    ASSERT_EQ(standin.mountedPids().size(), 1);
    const qint64 daemon = standin.mountedPids().first();
    // Arguments can be read by other users through the process list, while the environment is open
    // to the owner alone. That is why the key must be absent from the first and present in the
    // second.
    const QByteArray commandLine = test::processFile(daemon, "cmdline");
    const QByteArray environ = test::processFile(daemon, "environ");
    EXPECT_TRUE(commandLine.contains(crypt.toUtf8()));
    EXPECT_FALSE(commandLine.contains(profile.applicationKey.toUtf8()));
    EXPECT_FALSE(commandLine.contains("PASSWORD"));
    // Rclone reads a remote's options from variables named after the remote in upper case, so
    // tessary_crypt_auto_x gets its password from RCLONE_CONFIG_TESSARY_CRYPT_AUTO_X_PASSWORD.
    EXPECT_TRUE(environ.contains(("RCLONE_CONFIG_" + crypt.toUpper() + "_PASSWORD=").toUtf8()));
    EXPECT_TRUE(environ.contains(profile.applicationKey.toUtf8()));

    // Another rclone mount whose arguments hold a Tessary remote name, at another folder: a
    // name-pattern kill would end it too.
    const QString otherFolder = standin.folder() + "/other";
    QDir().mkpath(otherFolder);
    // Started directly and not through DriveMount, so mount has no knowledge of this process and
    // must leave it alone.
    const auto other = test::runProcess(standin.folder() + "/bin/rclone",
                                        {"mount", "--daemon", "--vfs-cache-mode", "writes", "--",
                                         "tessary_auto_someone:bucket", otherFolder},
                                        {}, standin.environment());
    ASSERT_EQ(other.exitCode, 0) << other.err.toStdString();
    ASSERT_EQ(standin.mountedPids().size(), 2);

    test::run(mount.killMountProcesses());
    // The process may outlive the end of the stop call for a moment, so its exit is awaited before
    // the remaining pids are counted.
    test::waitUntil([&] { return !test::processRunning(daemon); });
    const QList<qint64> left = standin.mountedPids();
    ASSERT_EQ(left.size(), 1);
    EXPECT_NE(left.first(), daemon);
    // The one toast is still the mount location from the start.
    EXPECT_EQ(toastTexts().size(), 1); // stopping shows nothing
}

// Without encryption the remote name comes from the id without the key, and the bucket follows the
// colon. The crypt remote above is mounted with nothing after its colon.
TEST_F(DriveMountTest, PlainProfileMountsItsBucketPath)
{
    const StorageProfile profile = test::mountProfile(false);
    activate(profile);
    DriveMount mount(standin.environment());
    test::run(mount.mountDrive());
    const QString source = "tessary_auto_" + profileShortIdWithoutKey(profile) + ":photos";
    EXPECT_TRUE(recorder.log("Mount done, output: stand-in mounted " + source + " at " + mountFolder));
    ASSERT_EQ(standin.mountedPids().size(), 1);
    EXPECT_TRUE(test::processFile(standin.mountedPids().first(), "cmdline").contains(source.toUtf8()));
}

TEST_F(DriveMountTest, VersionRulesRefuseOldAndWarnOnUnreadable)
{
    activate(test::mountProfile(true));
    const QString warning = "error: Rclone version matching failed. Mount might not work properly";
    // The minimum itself is accepted and a suffix such as -beta.7451 doesn't matter. Text that
    // doesn't give three numbers, like "1.63", counts as unreadable: it warns but still mounts.
    const struct {
        const char* version;
        bool mounted;
        bool warned;
    } cases[] = {
        {"1.62.1", false, false},        {"1.63.0", true, false}, {"1.65.0-beta.7451", true, false},
        {"*", true, true},               {"1.63", true, true},    {"x.y.z", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // A recorder for this case alone, since the fixture's one would also hold the toasts of
        // earlier cases.
        test::FeedbackRecorder seen;
        DriveMount mount(standin.environment(QString::fromLatin1(c.version)));
        test::run(mount.mountDrive());
        test::settle();
        // Built in the order the toasts appear: "1.63" expects the warning and then the mount
        // location, while 1.62.1 expects just the refusal.
        QStringList expected;
        if (c.warned)
            expected.append(warning);
        if (c.mounted)
            expected.append("Mount location: " + mountFolder);
        else
            expected.append("error: Rclone minimum supported version is v1.63.0");
        QStringList texts;
        for (const auto& toast : seen.toasts())
            texts.append((toast.error ? "error: " : "") + toast.text);
        EXPECT_EQ(texts, expected);
        EXPECT_EQ(seen.log("Rclone version matching failed. Output: ").has_value(), c.warned);
        EXPECT_EQ(standin.mountedPids().size(), c.mounted ? 1 : 0);
        // Also runs after a refusal, when nothing is mounted; stopping then is harmless. The wait
        // below gives the next case an empty list, as its count has to be exactly 0 or 1.
        test::run(mount.killMountProcesses());
        test::waitUntil([&] { return standin.mountedPids().isEmpty(); });
    }
}

TEST_F(DriveMountTest, RealRcloneBelowTheMinimumIsRefused)
{
    activate(test::mountProfile(true));
    QProcessEnvironment env = standin.environment();
    env.insert("PATH", "/usr/bin:/bin"); // Debian's rclone 1.60
    DriveMount mount(env);
    test::run(mount.mountDrive());
    test::settle();
    EXPECT_EQ(toastTexts(), QStringList{"error: Rclone minimum supported version is v1.63.0"});
    EXPECT_TRUE(recorder.log("Version output: rclone v1.60"));
    // The refusal comes before the command is logged and before the mount folder is created, so a
    // refused start leaves nothing on disk.
    EXPECT_FALSE(recorder.log("Mount cmd"));
    EXPECT_FALSE(QFileInfo::exists(mountFolder));
}

TEST_F(DriveMountTest, MissingHomeOrRcloneStopsWithAToast)
{
    activate(test::mountProfile(true));
    const struct {
        const char* name;
        const char* variable;
        const char* value;
        QString toast;
    } cases[] = {
        {"no home", "HOME", "", "error: User's home directory not found"},
        {"relative home", "HOME", "-rf", "error: User's home directory not found"},
        {"no rclone", "PATH", "/nonexistent", "error: Rclone executable not found. Install: https://rclone.org/downloads/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FeedbackRecorder seen;
        QProcessEnvironment env = standin.environment();
        // One variable is replaced per case and the rest stay valid, so the toast can come from
        // that variable alone.
        env.insert(c.variable, c.value);
        DriveMount mount(env);
        test::run(mount.mountDrive());
        test::settle();
        ASSERT_EQ(seen.toasts().size(), 1);
        EXPECT_EQ("error: " + seen.toasts().first().text, c.toast);
        EXPECT_TRUE(standin.mountedPids().isEmpty());
    }
}

TEST_F(DriveMountTest, SecondStartWhileOneRunsIsIgnored)
{
    activate(test::mountProfile(false));
    QProcessEnvironment env = standin.environment();
    // The delay keeps the first mount busy long enough for the second call to meet it.
    env.insert("RCLONE_STANDIN_DELAY", "1");
    DriveMount mount(env);
    // Kept without being awaited: the call has already set the mounting flag when it returns,
    // which the next line relies on.
    auto first = mount.mountDrive();
    EXPECT_TRUE(mount.isMounting());
    test::run(mount.mountDrive()); // returns at once
    EXPECT_TRUE(recorder.log("Drive mount already starting"));
    test::run(std::move(first));
    EXPECT_FALSE(mount.isMounting());
    // A single recorded mount shows that the ignored call launched nothing.
    EXPECT_EQ(standin.mounts().size(), 1);
}

TEST_F(DriveMountTest, NoActiveProfileFailsWithoutMounting)
{
    DriveMount mount(standin.environment());
    EXPECT_THROW(test::run(mount.mountDrive()), NoActiveProfileError);
    // The flag must not stay set after the exception, or later starts would be ignored as already
    // running.
    EXPECT_FALSE(mount.isMounting());
    EXPECT_TRUE(standin.mounts().isEmpty());
}

TEST_F(DriveMountTest, StopWithNothingMountedOnlyLogs)
{
    DriveMount mount(standin.environment());
    test::run(mount.killMountProcesses());
    // A failing unmount tool is logged with its exit code and doesn't make the stop throw.
    EXPECT_TRUE(recorder.log("Shell exception: fusermount3 -u ended with exit code 1: fusermount3: entry for " + mountFolder));

    QProcessEnvironment noTool = standin.environment();
    // With neither fusermount3 nor fusermount to be found, the stop still completes and leaves one
    // log line.
    noTool.insert("PATH", "/nonexistent");
    DriveMount without(noTool);
    test::run(without.killMountProcesses());
    EXPECT_TRUE(recorder.log("Shell exception: fusermount3 or fusermount not found on the search path"));
    test::settle();
    EXPECT_TRUE(recorder.toasts().isEmpty());
}

TEST_F(DriveMountTest, OnWindowsTheForegroundMountIsTheOneStopped)
{
    Platform::overrideForTesting(PlatformKind::Windows);
    activate(test::mountProfile(false));
    QProcessEnvironment env = standin.environment();
    env.insert("UserProfile", home);
    DriveMount mount(env);
    // There is no --daemon here, so rclone stays in the foreground and this call lasts as long as
    // the mount. Awaiting it now would hang, so the test waits for the pid instead.
    auto running = mount.mountDrive();
    test::waitUntil([&] { return standin.mountedPids().size() == 1; });
    EXPECT_TRUE(recorder.log("Mount cmd (remove --daemon flag in order to debug): ")
                    .value_or("")
                    .contains("/bin/rclone mount --vfs-cache-mode writes -- "));
    test::run(mount.killMountProcesses());
    // Ends because the stop has ended rclone. Its exit is logged and not thrown, so this returns
    // normally.
    test::run(std::move(running));
    EXPECT_TRUE(recorder.log("Shell exception: rclone mount ended with exit code"));
    EXPECT_TRUE(standin.mountedPids().isEmpty());
}
