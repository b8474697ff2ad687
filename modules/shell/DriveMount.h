#pragma once

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <optional>
#include <stdexcept>

namespace tessary {

inline const QString rcloneDownloadPage = QStringLiteral("https://rclone.org/downloads/");

// A child process that could not start or ended with a non-zero status. The message names the
// program and its error output, never its environment.
class ShellError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The drive mount of the active profile through rclone (tray items "Start drive mount" and
// "Stop mount"). One instance per app: the tray starts mounts on it and the app's shutdown stops
// them.
class DriveMount : public QObject {
    Q_OBJECT
public:
    // environment: the environment the app's children get, and where HOME / UserProfile and the
    // search path are read from.
    explicit DriveMount(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(),
                        QObject* parent = nullptr);

    static DriveMount& instance();

    // Checks rclone, builds the remotes of the active profile and mounts its bucket into
    // ~/TessaryMount. Tells the user through toasts, logs through the "instance" logger. A start
    // while another runs is ignored. Throws NoActiveProfileError without an active profile, and
    // what building the remotes throws; a failing command is logged, not thrown.
    QCoro::Task<> mountDrive();
    bool isMounting() const { return mounting_; }

    // Ends Tessary's own mount only: unmounts ~/TessaryMount (fusermount3 -u, or umount on
    // macOS), which ends rclone's daemon; on Windows, where the mount runs in the foreground,
    // kills that process. Never fails: a failure (nothing mounted, no tool) is logged.
    QCoro::Task<> killMountProcesses();

    // home + separator + "TessaryMount"; nullopt when the home directory is unknown.
    std::optional<QString> mountPoint() const;
    // The rclone executable: /usr/local/bin/rclone on macOS, else "rclone" on the search path;
    // empty when not found.
    QString rcloneExecutable() const;

private:
    std::optional<QString> homeDirectory() const;
    QString findExecutable(const QString& name) const;
    QCoro::Task<> mountWith(QString rclone);
    // Runs program with arguments without a shell and returns its standard output.
    QCoro::Task<QByteArray> run(QString program, QStringList arguments, QProcessEnvironment environment,
                                bool keepAsMount = false);

    QProcessEnvironment environment_;
    bool mounting_ = false;
    QPointer<QProcess> foregroundMount_;
};

} // namespace tessary
