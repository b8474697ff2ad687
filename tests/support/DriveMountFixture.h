#pragma once

#include "storage/StorageProfile.h"

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QObject>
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

// True while the process runs (a zombie counts as ended).
bool processRunning(qint64 pid);
QByteArray processFile(qint64 pid, const QString& name); // /proc/<pid>/<name>

} // namespace tessary::test
