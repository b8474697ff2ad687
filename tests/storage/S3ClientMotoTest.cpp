// The client against a real S3 server (moto on 127.0.0.1), with awscli as a second client where
// the server's own view of what we stored matters.

#include "storage/BucketRegion.h"
#include "storage/Presign.h"
#include "storage/S3Client.h"
#include "support/Async.h"
#include "support/TestPeers.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryFile>
#include <QCoro/QCoroNetworkReply>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tessary;

namespace {

S3Client clientFor(const test::S3Peer& peer, std::optional<QString> region = QStringLiteral("us-east-1"))
{
    S3ClientSettings settings;
    settings.endpoint = peer.host;
    settings.port = peer.port;
    settings.useSSL = false;
    settings.accessKey = peer.accessKey;
    settings.secretKey = peer.secretKey;
    settings.region = std::move(region);
    return S3Client(settings);
}

S3RequestOptions objectRequest(const QString& bucket, const QString& key, const QString& method = "GET")
{
    S3RequestOptions options;
    options.method = method;
    options.bucket = bucket;
    options.object = key;
    return options;
}

// The keys of a bucket as awscli lists them.
QStringList listWithAwsCli(const test::S3Peer& peer, const QString& bucket)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("AWS_ACCESS_KEY_ID", peer.accessKey);
    env.insert("AWS_SECRET_ACCESS_KEY", peer.secretKey);
    env.insert("AWS_DEFAULT_REGION", peer.region);
    env.remove("AWS_CA_BUNDLE");
    const test::ProcessResult result = test::runProcess(
        "/usr/bin/aws", {"--endpoint-url", peer.endpoint, "s3api", "list-objects-v2", "--bucket", bucket}, {}, env);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    QStringList keys;
    const nlohmann::json listing = nlohmann::json::parse(result.out.toStdString());
    for (const auto& entry : listing["Contents"])
        keys.append(QString::fromStdString(entry["Key"].get<std::string>()));
    return keys;
}

} // namespace

TEST(S3ClientMoto, AwkwardKeysRoundTripAndAreStoredUnderTheirOwnName)
{
    const test::S3Peer peer = test::S3Peer::get();
    const QString bucket = peer.freshBucket();
    const S3Client client = clientFor(peer);
    const QStringList keys = {"a b.txt", "a+b.txt", "100%.txt", "tilde~(1)/ünïcødé 日本.txt", "dir//double.txt",
                              "sub!$&'*,;=:@delims", "emoji 😀.bin"};
    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        S3RequestOptions put = objectRequest(bucket, key, "PUT");
        put.body = S3Body::fromText("content of " + key, "text/plain");
        checkResponse(test::run(client.sendRequest(put)), 200);
        const S3Response got = test::run(client.sendRequest(objectRequest(bucket, key)));
        checkResponse(got, 200);
        EXPECT_EQ(QString::fromUtf8(got.bodyBytes), "content of " + key);
        EXPECT_EQ(got.headers.value("content-type"), "text/plain");
    }
    QStringList listed = listWithAwsCli(peer, bucket);
    QStringList expected = keys;
    listed.sort();
    expected.sort();
    const auto text = [](const QStringList& list) { return list.join(" | ").toStdString(); };
    EXPECT_EQ(text(listed), text(expected));
}

TEST(S3ClientMoto, MissingObjectIsAnS3ResponseErrorWithTheServersCode)
{
    const test::S3Peer peer = test::S3Peer::get();
    const QString bucket = peer.freshBucket();
    try {
        checkResponse(test::run(clientFor(peer).sendRequest(objectRequest(bucket, "nothing-here.txt"))));
        FAIL() << "no error";
    } catch (const S3ResponseError& error) {
        EXPECT_EQ(error.status(), 404);
        EXPECT_EQ(error.code(), "NoSuchKey");
        EXPECT_EQ(error.error()->message, "The specified key does not exist.");
        EXPECT_STREQ(error.what(), "SorviError: The specified key does not exist.");
    }
    // A streamed read of a missing object fails the same way.
    S3StreamedResponse streamed = test::run(clientFor(peer).signRequest(objectRequest(bucket, "nothing-here.txt")));
    EXPECT_THROW(test::run(expectStatus(streamed, 200)), S3ResponseError);
}

TEST(S3ClientMoto, DeviceBodiesStreamWithProgressAndReadBackStreamed)
{
    const test::S3Peer peer = test::S3Peer::get();
    const QString bucket = peer.freshBucket();
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    QByteArray content(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 7919) >> 3);
    file.write(content);
    ASSERT_TRUE(file.seek(0));

    QList<qint64> progress;
    S3RequestOptions put = objectRequest(bucket, "big.bin", "PUT");
    put.body = S3Body::fromDevice(&file, file.size());
    put.onProgress = [&progress](qint64 sent) { progress.append(sent); };
    checkResponse(test::run(clientFor(peer).sendRequest(put)), 200);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.last(), content.size());

    S3StreamedResponse streamed = test::run(clientFor(peer).signRequest(objectRequest(bucket, "big.bin")));
    test::run(expectStatus(streamed, 200));
    EXPECT_EQ(streamed.headers().value("content-length").toLongLong(), content.size());
    EXPECT_TRUE(test::run(streamed.readAll()) == content);
}

TEST(S3ClientMoto, BucketRegionOfTheDefaultRegionIsUsEast1)
{
    const test::S3Peer peer = test::S3Peer::get();
    const QString bucket = peer.freshBucket();
    const S3Client client = clientFor(peer, std::nullopt);
    EXPECT_EQ(test::run(getBucketRegion(client, bucket)), "us-east-1");
    EXPECT_EQ(client.bucketRegionCache().value(bucket), "us-east-1");
}

TEST(S3ClientMoto, PresignedUrlsReadAndWrite)
{
    const test::S3Peer peer = test::S3Peer::get();
    const QString bucket = peer.freshBucket();
    const S3Client client = clientFor(peer);

    const QByteArray putUrl = presignedPutObject(client, bucket, "up/a b.txt", 3600, {{"x-amz-meta-tessary", "1.2.3"}});
    const S3Response put = test::run(sendPutRequest(putUrl, {{"x-amz-meta-tessary", "1.2.3"}},
                                                     S3Body::fromBytes("presigned body", "text/plain")));
    checkResponse(put, 200);

    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl::fromEncoded(presignedGetObject(client, bucket, "up/a b.txt", 60))));
    test::run([](QNetworkReply* r) -> QCoro::Task<> { co_await r; }(reply));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(reply->readAll(), "presigned body");
    EXPECT_EQ(reply->rawHeader("x-amz-meta-tessary"), "1.2.3");
    reply->deleteLater();
}
