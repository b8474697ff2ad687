#include "support/UploadFixture.h"

#include "storage/RemotePath.h"
#include "support/Async.h"

#include <QDir>

namespace tessary::test {

TransferEventCallback RecordedEvents::callback()
{
    return [this](const TransferEvent& event) {
        events.append({event.code, event.percentage, event.error ? std::optional<QString>(event.error->message) : std::nullopt});
    };
}

void RecordedEvents::expectCompleted() const
{
    ASSERT_GE(events.size(), 2);
    EXPECT_EQ(events.first().code, TransferEventCode::progress);
    EXPECT_EQ(events.first().value, 0);
    EXPECT_EQ(events.last().code, TransferEventCode::done);
    EXPECT_EQ(events.last().value, 100);
    int last = 0;
    for (qsizetype i = 1; i + 1 < events.size(); ++i) {
        ASSERT_EQ(events[i].code, TransferEventCode::progress);
        ASSERT_TRUE(events[i].value);
        EXPECT_GE(*events[i].value, last);
        EXPECT_LE(*events[i].value, 100);
        last = *events[i].value;
    }
}

void UploadTest::SetUp()
{
    peer_ = S3Peer::get();
    bucket_ = peer_.freshBucket();
    proxy_ = std::make_unique<UploadProxy>(peer_.host, peer_.port);
    ASSERT_TRUE(folder_.isValid());
}

StorageProfile UploadTest::profile(const std::optional<QString>& password, bool md5,
                                   std::optional<bool> multipart) const
{
    StorageProfile profile = upload::uploadProfile(peer_, proxy_->port(), bucket_, password);
    profile.md5VerificationEnabled = md5;
    profile.multipartUploadEnabled = multipart;
    return profile;
}

QString UploadTest::objectKey(const StorageProfile& profile, const QString& path)
{
    return encryptRemotePath(path, profile);
}

QString UploadTest::patternFile(const QString& name, qint64 size, quint32 seed) const
{
    const QString path = QDir(folder_.path()).filePath(name);
    upload::writePatternFile(path, size, seed);
    return path;
}

ObjectUploadOptions UploadTest::uploadOptions(const StorageProfile& profile, const QString& path,
                                              RecordedEvents& events) const
{
    const QString key = objectKey(profile, path);
    ObjectUploadOptions options;
    options.objectKey = key;
    options.metadataHeaderValue = QStringLiteral("test-1.0");
    options.onEvent = events.callback();
    options.cancelToken = std::make_shared<S3CancelToken>();
    options.profile = profile;
    return options;
}

UploadResult UploadTest::uploadFile(const StorageProfile& profile, const QString& path, const QString& localFile,
                                    RecordedEvents& events, std::shared_ptr<S3CancelToken> cancelToken)
{
    ObjectUploadOptions options = uploadOptions(profile, path, events);
    options.file = localFile;
    if (cancelToken)
        options.cancelToken = std::move(cancelToken);
    return run(uploadObject(std::move(options)));
}

void UploadTest::expectStoredPlain(const QString& key, const QString& localFile) const
{
    const QString copy = QDir(folder_.path()).filePath(QStringLiteral("aws-copy"));
    upload::awsDownload(peer_, bucket_, key, copy);
    EXPECT_TRUE(upload::sameFileContents(copy, localFile)) << "aws read other bytes for " << key.toStdString();
    QFile::remove(copy);
}

void UploadTest::expectStoredEncrypted(const QString& password, const QString& path, const QString& localFile) const
{
    Rclone rclone(password, "s3:" + bucket_);
    rclone.addS3Remote(peer_);
    const QString copy = QDir(folder_.path()).filePath(QStringLiteral("rclone-copy"));
    const ProcessResult result = rclone.run({QStringLiteral("copyto"), "secret:" + path, copy});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(upload::sameFileContents(copy, localFile)) << "rclone decrypted other bytes for " << path.toStdString();
    QFile::remove(copy);
}

S3Client UploadTest::directClient() const
{
    S3ClientSettings settings;
    settings.endpoint = peer_.host;
    settings.port = peer_.port;
    settings.useSSL = false;
    settings.accessKey = peer_.accessKey;
    settings.secretKey = peer_.secretKey;
    settings.region = peer_.region;
    return S3Client(settings);
}

bool UploadTest::objectExists(const QString& key) const
{
    S3RequestOptions options;
    options.method = QStringLiteral("HEAD");
    options.bucket = bucket_;
    options.object = key;
    const S3Response response = run(directClient().sendRequest(std::move(options)));
    if (response.statusCode != 200 && response.statusCode != 404)
        throw std::runtime_error("HEAD answered " + std::to_string(response.statusCode));
    return response.statusCode == 200;
}

} // namespace tessary::test
