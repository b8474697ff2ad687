#pragma once

#include "storage/ObjectUpload.h"
#include "transfers/TransferRecords.h"
#include "transfers/UploadTaskChannel.h"

#include <QMetaType>
#include <QObject>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace tessary {

class UploadSetup;

// The local file of a queued upload no longer exists (or cannot be measured) when its turn comes.
class UploadSourceMissingError : public std::runtime_error {
public:
    explicit UploadSourceMissingError(const QString& path)
        : std::runtime_error(("The file to upload no longer exists: " + path).toStdString()) {}
};

// One queued upload, run on a worker thread of the upload runner. It works on its own copy of the
// transfer (which carries the profile it uploads for), and reports to the UI side only through
// message(), a TransferProgress naming the transfer's key: progress, done, or error. It reads its
// channel at every upload event; "cancel" aborts the upload. The retry of an upload the app was
// closed in (UploadTransfer::mayBeStored) ends done without sending when its object is stored.
class FileUploadTask : public QObject {
    Q_OBJECT
public:
    // key: the transfer-map key of the waiting item this task uploads. copy.profile must be set.
    FileUploadTask(UploadTransfer copy, QString key, std::shared_ptr<UploadTaskChannel> channel);

    const QString& key() const { return key_; }
    const StorageProfile& profile() const { return *copy_.profile; }
    const std::shared_ptr<UploadTaskChannel>& channel() const { return channel_; }

    // Runs on the worker thread. Never throws: a failure, also one before the upload starts (the
    // file is gone, the key or the URL cannot be made), ends the task with an error message.
    QCoro::Task<std::optional<UploadResult>> run();

Q_SIGNALS:
    // Emitted on the worker thread; connect it queued to the UI side.
    void message(const tessary::TransferProgress& message);

private:
    QCoro::Task<UploadResult> upload();
    QCoro::Task<std::optional<UploadResult>> findStoredQuietly(const UploadSetup& setup, QString localFile);
    void onUploadEvent(const TransferEvent& event);
    void readChannel();

    UploadTransfer copy_;
    QString key_;
    std::shared_ptr<UploadTaskChannel> channel_;
    qint64 size_ = 0;
    // Made on the worker thread, with the upload's set-up.
    std::shared_ptr<S3CancelToken> cancelToken_;
};

} // namespace tessary

Q_DECLARE_METATYPE(tessary::TransferProgress)
