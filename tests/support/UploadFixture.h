#pragma once

#include "storage/ObjectUpload.h"
#include "storage/S3Client.h"
#include "support/TestPeers.h"
#include "support/UploadPeers.h"
#include "support/UploadProxy.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace tessary::test {

// What an upload reported through its event callback.
struct RecordedEvent {
    TransferEventCode code;
    std::optional<int> value;
    std::optional<QString> message;
};

struct RecordedEvents {
    QList<RecordedEvent> events;
    TransferEventCallback callback();
    // (2, 0) first, then progress that never falls and stays within 0..100, then (3, 100) last.
    void expectCompleted() const;
};

// Uploads to a fresh bucket of the S3 test server through a recording proxy; peers read back.
class UploadTest : public testing::Test {
protected:
    void SetUp() override;

    // Through the proxy. A password encrypts content and names.
    StorageProfile profile(const std::optional<QString>& password = std::nullopt, bool md5 = false,
                           std::optional<bool> multipart = std::nullopt) const;
    // The object key of a plain path under the profile.
    static QString objectKey(const StorageProfile& profile, const QString& path);
    // A pattern file of this size in the temporary folder.
    QString patternFile(const QString& name, qint64 size, quint32 seed = 1) const;

    // uploadObject of a local file to the plain path, with a presigned URL carrying "test-1.0".
    UploadResult uploadFile(const StorageProfile& profile, const QString& path, const QString& localFile,
                            RecordedEvents& events, std::shared_ptr<S3CancelToken> cancelToken = {});
    ObjectUploadOptions uploadOptions(const StorageProfile& profile, const QString& path,
                                      RecordedEvents& events) const;

    // Read back by awscli (plain) or by rclone's crypt remote (encrypted) and compared.
    void expectStoredPlain(const QString& key, const QString& localFile) const;
    void expectStoredEncrypted(const QString& password, const QString& path, const QString& localFile) const;
    // A HEAD of the object straight at the server: 200 (true) or 404 (false).
    bool objectExists(const QString& key) const;
    // Our client straight at the server, and through the proxy.
    S3Client directClient() const;

    S3Peer peer_;
    QString bucket_;
    std::unique_ptr<UploadProxy> proxy_;
    QTemporaryDir folder_;
};

} // namespace tessary::test
