#include "support/DriveMountFixture.h"

#include "core/Feedback.h"
#include "platform/Logger.h"
#include "platform/SecureRandom.h"
#include "support/Async.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <csignal>
#include <stdexcept>

namespace tessary::test {

StorageProfile mountProfile(bool encrypted, bool encryptNames)
{
    StorageProfile profile;
    profile.bucketName = QStringLiteral("photos");
    profile.keyId = QStringLiteral("AKIDEXAMPLE");
    profile.applicationKey = QStringLiteral("-secret/app+key-EXAMPLE");
    profile.endpoint = QStringLiteral("s3.eu-central-1.example.com");
    profile.host = profile.endpoint;
    profile.useSSL = true;
    profile.port = 443;
    profile.region = QStringLiteral("eu-central-1");
    if (encrypted) {
        profile.encryptionKey = SecretBytes(SecureRandom::bytes(32).toBase64());
        profile.filepathEncryptionEnabled = encryptNames;
    }
    return profile;
}

FeedbackRecorder::FeedbackRecorder()
    : toasts_(std::make_shared<QList<Toast>>()), logs_(std::make_shared<QStringList>())
{
    auto toasts = toasts_;
    connection_ = QObject::connect(&Feedback::instance(), &Feedback::snackRequested,
                                   [toasts](const QString& text, const QVariant& background, int durationMs,
                                            const QString&, int) {
                                       toasts->append({text, background.isValid() && !background.isNull(), durationMs});
                                   });
    auto logs = logs_;
    listener_ = RootLogger::addListener([logs](const LogRecord& record) { logs->append(record.message); });
}

FeedbackRecorder::~FeedbackRecorder()
{
    QObject::disconnect(connection_);
    RootLogger::removeListener(listener_);
}

QStringList FeedbackRecorder::logs() const
{
    return *logs_;
}

std::optional<QString> FeedbackRecorder::log(const QString& prefix) const
{
    for (const QString& line : *logs_)
        if (line.startsWith(prefix))
            return line;
    return std::nullopt;
}

RcloneStandin::RcloneStandin()
{
    const QDir folder(dir_.path());
    if (!dir_.isValid() || !folder.mkpath(QStringLiteral("bin")) || !folder.mkpath(QStringLiteral("state"))
        || !folder.mkpath(home()))
        throw std::runtime_error("The rclone stand-in's folders cannot be made");
    for (const QString& tool : {QStringLiteral("rclone"), QStringLiteral("fusermount3")})
        if (!QFile::link(fixturePath(QStringLiteral("rclone-standin/")) + tool, folder.filePath(QStringLiteral("bin/")) + tool))
            throw std::runtime_error("The stand-in " + tool.toStdString() + " cannot be linked");
}

RcloneStandin::~RcloneStandin()
{
    for (const qint64 pid : mountedPids())
        ::kill(static_cast<pid_t>(pid), SIGTERM);
}

QProcessEnvironment RcloneStandin::environment(const QString& version) const
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("PATH"), dir_.filePath(QStringLiteral("bin")) + QStringLiteral(":/usr/bin:/bin"));
    env.insert(QStringLiteral("RCLONE_STANDIN_STATE"), dir_.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("RCLONE_STANDIN_VERSION"), version);
    return env;
}

QList<QPair<qint64, QString>> RcloneStandin::mounts() const
{
    QList<QPair<qint64, QString>> list;
    QFile file(dir_.filePath(QStringLiteral("state/mounts")));
    if (!file.open(QIODevice::ReadOnly))
        return list;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const int blank = line.indexOf(' ');
        if (blank > 0)
            list.append({line.left(blank).toLongLong(), QString::fromUtf8(line.mid(blank + 1))});
    }
    return list;
}

QList<qint64> RcloneStandin::mountedPids() const
{
    QList<qint64> pids;
    for (const auto& mount : mounts())
        if (processRunning(mount.first))
            pids.append(mount.first);
    return pids;
}

void settle(int ms)
{
    bool done = false;
    QTimer::singleShot(ms, [&] { done = true; });
    waitUntil([&] { return done; });
}

QByteArray processFile(qint64 pid, const QString& name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool processRunning(qint64 pid)
{
    const QByteArray stat = processFile(pid, QStringLiteral("stat"));
    const int end = stat.lastIndexOf(')');
    return end > 0 && stat.size() > end + 2 && stat[end + 2] != 'Z';
}

} // namespace tessary::test
