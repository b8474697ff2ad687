#include "support/DriveMountFixture.h"

#include "core/Feedback.h"
#include "platform/Logger.h"
#include "platform/SecureRandom.h"

#include <QFile>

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
                                   [toasts](const QString& text, const QVariant& background, int, const QString&, int) {
                                       toasts->append({text, background.isValid() && !background.isNull()});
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
