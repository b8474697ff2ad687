#pragma once

#include "storage/StorageProfile.h"

#include <QList>
#include <QPair>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QObject>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace tessary::test {

// A profile with every connection field its ids need; encrypted (random master key) on request.
StorageProfile mountProfile(bool encrypted, bool encryptNames = true);

// What the user saw (toasts, error toasts) and what was logged while a recorder lives.
class FeedbackRecorder {
public:
    struct Toast {
        QString text;
        bool error = false;
        int durationMs = 0;
    };
    FeedbackRecorder();
    ~FeedbackRecorder();
    FeedbackRecorder(const FeedbackRecorder&) = delete;
    FeedbackRecorder& operator=(const FeedbackRecorder&) = delete;

    const QList<Toast>& toasts() const { return *toasts_; }
    QStringList logs() const;
    // The first log line that starts with prefix, if any.
    std::optional<QString> log(const QString& prefix) const;

private:
    std::shared_ptr<QList<Toast>> toasts_;
    std::shared_ptr<QStringList> logs_;
    int listener_ = 0;
    QMetaObject::Connection connection_;
};

// The rclone and fusermount3 stand-ins (tests/fixtures/rclone-standin) first on a search path of
// their own, since FUSE is not available here: the stand-in rclone's daemon child is the "mount",
// and the fusermount3 stand-in ends the child mounted at a given folder. Mounts still running when
// this goes are ended.
class RcloneStandin {
public:
    RcloneStandin();
    ~RcloneStandin();
    RcloneStandin(const RcloneStandin&) = delete;
    RcloneStandin& operator=(const RcloneStandin&) = delete;

    // Holds bin/ (the stand-ins), state/ and the home folder.
    QString folder() const { return dir_.path(); }
    QString home() const { return dir_.filePath(QStringLiteral("home of ann")); }
    QString mountFolder() const { return home() + QStringLiteral("/TessaryMount"); }
    // The environment the drive mount is given: the home folder, the stand-ins on the search path,
    // their state folder and the version the stand-in rclone reports.
    QProcessEnvironment environment(const QString& version = QStringLiteral("1.65.0")) const;
    // The running stand-in mounts as the stand-ins record them: process id and mount folder.
    QList<QPair<qint64, QString>> mounts() const;
    // The process ids of those mounts whose process still runs.
    QList<qint64> mountedPids() const;

private:
    QTemporaryDir dir_;
};

// Toasts show 100 ms after they are asked for: lets the ones on their way arrive.
void settle(int ms = 250);

// True while the process runs (a zombie counts as ended).
bool processRunning(qint64 pid);
QByteArray processFile(qint64 pid, const QString& name); // /proc/<pid>/<name>

} // namespace tessary::test
