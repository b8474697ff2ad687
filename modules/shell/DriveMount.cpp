/*
 * Mounts the active profile's storage as a folder by running rclone, and ends that mount again.
 * mountDrive() admits one start at a time, finds the home directory and rclone, and leaves the
 * version check and the mount command to mountWith(). Child processes go through run(), which
 * turns a failed start or a bad exit into a ShellError; the public methods catch it and log it. A
 * daemon mount is later ended by unmounting the folder. A foreground mount is the child process
 * itself, which run() publishes in foregroundMount_ so that killMountProcesses() can kill it.
 */
#include "shell/DriveMount.h"

#include "core/Feedback.h"
#include "platform/Logger.h"
#include "platform/Platform.h"
#include "shell/RcloneMountPlan.h"
#include "shell/RcloneVersion.h"
#include "storage/ProfileSession.h"

#include <QCoro/QCoroProcess>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tessary {

namespace {

const QString mountFolderName = QStringLiteral("TessaryMount");

void logShellFailure(const ShellError& failure)
{
    instanceLogger().info(QStringLiteral("Shell exception: ") + QString::fromUtf8(failure.what()));
}

// Resets the running flag however the start ends.
class MountingFlag {
public:
    explicit MountingFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~MountingFlag() { flag_ = false; }
    // A copy's destructor would clear the flag while the start is still running.
    MountingFlag(const MountingFlag&) = delete;
    MountingFlag& operator=(const MountingFlag&) = delete;

private:
    bool& flag_;
};

} // namespace

DriveMount::DriveMount(QProcessEnvironment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment))
{
}

DriveMount& DriveMount::instance()
{
    // Created on first use and never deleted, so its destructor does not run at exit.
    static DriveMount* mount = new DriveMount;
    return *mount;
}

std::optional<QString> DriveMount::homeDirectory() const
{
    // With HOME set to "home/user" the result is nullopt; with "/home/user" the mount point
    // becomes "/home/user/TessaryMount". Windows paths are only checked for being empty.
    const QString home = environment_.value(Platform::usesWindowsPaths() ? QStringLiteral("UserProfile") : QStringLiteral("HOME"));
    // A relative home could name a folder wherever the app happens to run (or begin with "-").
    if (home.isEmpty() || (!Platform::usesWindowsPaths() && !home.startsWith(QLatin1Char('/'))))
        return std::nullopt;
    return home;
}

std::optional<QString> DriveMount::mountPoint() const
{
    const auto home = homeDirectory();
    if (!home)
        return std::nullopt;
    return *home + (Platform::usesWindowsPaths() ? QStringLiteral("\\") : QStringLiteral("/")) + mountFolderName;
}

QString DriveMount::findExecutable(const QString& name) const
{
    // Empty PATH entries are dropped, since a Unix shell would read them as the current directory.
    const QStringList paths = environment_.value(QStringLiteral("PATH"))
                                  .split(QDir::listSeparator(), Qt::SkipEmptyParts);
    // An empty list would make Qt search the app's own PATH instead of the given one.
    return paths.isEmpty() ? QString() : QStandardPaths::findExecutable(name, paths);
}

QString DriveMount::rcloneExecutable() const
{
    // The fixed path is returned without checking that the file exists; a missing rclone only
    // shows when the process fails to start.
    if (Platform::findsRcloneAtFixedPath())
        return QStringLiteral("/usr/local/bin/rclone");
    return findExecutable(QStringLiteral("rclone"));
}

QCoro::Task<> DriveMount::mountDrive()
{
    if (mounting_) {
        instanceLogger().info(QStringLiteral("Drive mount already starting; this start is ignored"));
        co_return;
    }
    // Held in the coroutine frame across every await below. In the foreground case run() returns
    // only when the mount process ends, so mounting_ stays true, and further starts are ignored,
    // for as long as that mount lives.
    MountingFlag flag(mounting_);
    const auto home = homeDirectory();
    if (!home) {
        showErrorToast(QStringLiteral("User's home directory not found"));
        co_return;
    }
    const QString rclone = rcloneExecutable();
    if (rclone.isEmpty()) {
        showErrorToast(QStringLiteral("Rclone executable not found. Install: ") + rcloneDownloadPage);
        co_return;
    }
    try {
        co_await mountWith(rclone);
    } catch (const ShellError& failure) {
        // Only ShellError is handled here; a missing profile or an uncreatable folder passes on to
        // whoever awaits the task.
        logShellFailure(failure);
        const QString message = QString::fromUtf8(failure.what());
        // This is how a missing rclone at the fixed path shows up. Failures without this text are
        // only logged.
        if (message.contains(QStringLiteral("No such file or directory")))
            showErrorToast(Platform::findsRcloneAtFixedPath()
                               ? QStringLiteral("Rclone expected to be installed at: /usr/local/bin/rclone. Install: ")
                                     + rcloneDownloadPage
                               : message);
    }
}

QCoro::Task<> DriveMount::mountWith(QString rclone)
{
    const QStringList versionArguments{QStringLiteral("--version")};
    const QString versionOutput = QString::fromUtf8(co_await run(rclone, versionArguments, environment_));
    instanceLogger().info(QStringLiteral("Version output: ") + versionOutput);
    const std::optional<qint64> version = rcloneVersionNumber(versionOutput);
    // An unreadable version only warns and the mount goes on, while a version known to be too old
    // stops it.
    if (!version) {
        instanceLogger().info(QStringLiteral("Rclone version matching failed. Output: ") + versionOutput);
        showErrorToast(QStringLiteral("Rclone version matching failed. Mount might not work properly"));
    } else if (*version < minimumRcloneVersion) {
        showErrorToast(QStringLiteral("Rclone minimum supported version is v1.63.0"));
        co_return;
    }

    const RcloneMountPlan plan = rcloneMountPlan(requireActiveProfile());
    // mountDrive() has already found the home directory in the same environment_, which is set
    // only at construction, so the optional holds a value.
    const QString folder = *mountPoint();
    const bool daemon = !Platform::mountsInForeground();
    // Only the daemon case creates the folder beforehand. The exception is a plain runtime_error,
    // which the ShellError handler in mountDrive() does not catch.
    if (daemon && !QDir().mkpath(folder))
        throw std::runtime_error(("The mount folder could not be created: " + folder).toStdString());

    const QStringList arguments = plan.mountArguments(folder, daemon);
    // Logs the program and its arguments, not the environment that the plan prepares for the
    // child.
    instanceLogger().info(QStringLiteral("Mount cmd (remove --daemon flag in order to debug): ")
                          + (QStringList{rclone} + arguments).join(QLatin1Char(' ')));
    // With --daemon, rclone goes to the background and the awaited process ends. Without it the
    // process is the mount, so the last argument asks run() to make it reachable for a stop.
    const QString output = QString::fromUtf8(co_await run(rclone, arguments, plan.environment(environment_), !daemon));
    instanceLogger().info((plan.cryptRemote ? QStringLiteral("Crypt mount done, output: ")
                                            : QStringLiteral("Mount done, output: "))
                          + output);
    showToast(QStringLiteral("Mount location: ") + folder);
}

QCoro::Task<> DriveMount::killMountProcesses()
{
    // The pointer is set only while a foreground mount is in run(). Killing it counts as an
    // abnormal exit there, so the waiting mountDrive() resumes with a ShellError and logs it.
    if (foregroundMount_) {
        foregroundMount_->kill();
        co_return;
    }
    const auto folder = mountPoint();
    if (!folder || Platform::mountsInForeground())
        co_return;
    try {
        const QStringList tools = Platform::unmountsWithUmount() ? QStringList{QStringLiteral("umount")}
                                                                 : QStringList{QStringLiteral("fusermount3"), QStringLiteral("fusermount")};
        QString tool;
        // The first tool found wins, so fusermount is used only when fusermount3 is absent.
        for (const QString& name : tools)
            if (tool.isEmpty())
                tool = findExecutable(name);
        // Thrown as a ShellError so that a missing tool ends in the same log entry as a failed
        // unmount.
        if (tool.isEmpty())
            throw ShellError((tools.join(QStringLiteral(" or ")) + QStringLiteral(" not found on the search path")).toStdString());
        const QStringList arguments = Platform::unmountsWithUmount() ? QStringList{*folder} : QStringList{QStringLiteral("-u"), *folder};
        co_await run(tool, arguments, environment_);
    } catch (const ShellError& failure) {
        logShellFailure(failure);
    }
}

// The parameters are taken by value because a coroutine keeps them in its frame, while a reference
// could dangle after the first suspension.
QCoro::Task<QByteArray> DriveMount::run(QString program, QStringList arguments, QProcessEnvironment environment,
                                        bool keepAsMount)
{
    // Lives in the coroutine frame and is destroyed when run() ends, which also resets the
    // QPointer in foregroundMount_ to null.
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(program);
    process.setArguments(arguments);
    const QString name = QFileInfo(program).fileName();
    // Kept before the start: a stop may come while the start is still being confirmed.
    if (keepAsMount)
        foregroundMount_ = &process;
    if (!co_await qCoro(process).start(QIODevice::ReadOnly))
        throw ShellError((name + QStringLiteral(": ") + process.errorString()).toStdString());
    // -1 waits without a time limit, which a foreground mount needs because it runs until it is
    // stopped.
    co_await qCoro(process).waitForFinished(-1);
    const QByteArray output = process.readAllStandardOutput();
    // A killed or crashed process has no meaningful exit code, so the exit status is checked as
    // well. The message names only the first argument, as in "fusermount3 -u ended with exit code
    // 1: ...". Passing all strings to one arg() call substitutes them in a single pass, so a "%1"
    // in the error output stays as it is.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw ShellError(QStringLiteral("%1 %2 ended with exit code %3: %4")
                             .arg(name, arguments.value(0), QString::number(process.exitCode()),
                                  QString::fromUtf8(process.readAllStandardError()).trimmed())
                             .toStdString());
    co_return output;
}

} // namespace tessary
