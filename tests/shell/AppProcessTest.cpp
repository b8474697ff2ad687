#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <sys/prctl.h>

// The app's own process keeps keys in memory: the started app must not be dumpable, so a crash
// writes no core file and no other process of the user can read its memory.
TEST(AppProcess, TheStartedAppIsNotDumpable)
{
    // The test program itself is: the probe's answer comes from the app's start-up, not from
    // something it inherits.
    ASSERT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1);

    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(APP_START_PROBE), {});
    ASSERT_TRUE(probe.waitForFinished(120000)) << probe.errorString().toStdString();
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    EXPECT_EQ(probe.readAllStandardOutput().trimmed(), "dumpable=0");
}
