// Multipart uploads that break, resume and are cancelled, against the S3 test server through a
// proxy that can break connections; and completion replies no real server gives, from the
// loopback stand-in.

#include "storage/MultipartUploader.h"
#include "storage/MultipartUploadStreams.h"
#include "storage/S3Listings.h"
#include "support/Async.h"
#include "support/ListingsPeers.h"
#include "support/LoopbackServer.h"
#include "support/UploadFixture.h"

#include <QSet>
#include <algorithm>
#include <nlohmann/json.hpp>

using namespace tessary;
using test::RecordedEvents;
using test::UploadProxy;

namespace {

constexpr qint64 MiB = 1024 * 1024;
const QString password = QStringLiteral("resume password");

// MD5 verification sends anything above 5 MiB in parts, so four parts need only ~16 MiB.
constexpr qint64 fourParts = 15 * MiB + 4321;

// The numbers of the parts sent, each once (a request the HTTP client sends again on a fresh
// connection shows up twice on the wire).
QList<int> partNumbersSent(const UploadProxy& proxy)
{
    QSet<int> numbers;
    for (const UploadProxy::Request& request : proxy.requests()) {
        if (request.method == "PUT" && request.hasQuery(QStringLiteral("partNumber")))
            numbers.insert(request.queryValue(QStringLiteral("partNumber"))->toInt());
    }
    QList<int> sorted = numbers.values();
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

QSet<QString> uploadIdsUsed(const UploadProxy& proxy)
{
    QSet<QString> ids;
    for (const UploadProxy::Request& request : proxy.requests()) {
        if (const auto id = request.queryValue(QStringLiteral("uploadId")))
            ids.insert(*id);
    }
    return ids;
}

class ObjectUploadResume : public test::UploadTest {
protected:
    // Runs an upload whose part `brokenPart` never gets through; returns the upload id it used.
    QString interruptedUpload(const StorageProfile& profile, const QString& path, const QString& local, int brokenPart)
    {
        proxy_->setDropFilter([brokenPart](const UploadProxy::Request& request) {
            return request.queryValue(QStringLiteral("partNumber")) == QString::number(brokenPart);
        });
        RecordedEvents events;
        EXPECT_THROW(uploadFile(profile, path, local, events), S3NetworkError);
        proxy_->setDropFilter({});
        const QSet<QString> ids = uploadIdsUsed(*proxy_);
        EXPECT_EQ(ids.size(), 1);
        EXPECT_FALSE(objectExists(objectKey(profile, path)));
        proxy_->clearRequests();
        return ids.isEmpty() ? QString() : *ids.begin();
    }
};

} // namespace

TEST_F(ObjectUploadResume, PlainUploadSendsOnlyTheMissingParts)
{
    const StorageProfile plain = profile(std::nullopt, true);
    const QString local = patternFile(QStringLiteral("resumed"), fourParts);
    const QString uploadId = interruptedUpload(plain, QStringLiteral("resumed.bin"), local, 3);

    RecordedEvents events;
    uploadFile(plain, QStringLiteral("resumed.bin"), local, events);

    events.expectCompleted();
    EXPECT_EQ(partNumbersSent(*proxy_), (QList<int>{3, 4}));
    EXPECT_EQ(uploadIdsUsed(*proxy_), QSet<QString>{uploadId});
    for (const UploadProxy::Request& request : proxy_->requests())
        EXPECT_FALSE(request.method == "POST" && request.hasQuery(QStringLiteral("uploads")));
    expectStoredPlain(QStringLiteral("resumed.bin"), local);
}

TEST_F(ObjectUploadResume, ChangedPartsAreSentAgain)
{
    const StorageProfile plain = profile(std::nullopt, true);
    const QString first = patternFile(QStringLiteral("first"), fourParts, 1);
    const QString uploadId = interruptedUpload(plain, QStringLiteral("changed.bin"), first, 3);

    // Same size, other bytes: no stored part matches.
    const QString second = patternFile(QStringLiteral("second"), fourParts, 2);
    RecordedEvents events;
    uploadFile(plain, QStringLiteral("changed.bin"), second, events);
    EXPECT_EQ(partNumbersSent(*proxy_), (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(uploadIdsUsed(*proxy_), QSet<QString>{uploadId});
    expectStoredPlain(QStringLiteral("changed.bin"), second);
}

TEST_F(ObjectUploadResume, EncryptedUploadSendsEveryPartUnderTheSameUploadId)
{
    const StorageProfile encrypted = profile(password, true);
    const QString local = patternFile(QStringLiteral("secret"), fourParts);
    const QString uploadId = interruptedUpload(encrypted, QStringLiteral("dir/secret.bin"), local, 3);

    RecordedEvents events;
    uploadFile(encrypted, QStringLiteral("dir/secret.bin"), local, events);

    events.expectCompleted();
    EXPECT_EQ(partNumbersSent(*proxy_), (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(uploadIdsUsed(*proxy_), QSet<QString>{uploadId});
    expectStoredEncrypted(password, QStringLiteral("dir/secret.bin"), local);
}

TEST_F(ObjectUploadResume, CancelAbortsTheServerSideUpload)
{
    const StorageProfile plain = profile(std::nullopt, true);
    const QString local = patternFile(QStringLiteral("cancelled"), fourParts);
    auto token = std::make_shared<S3CancelToken>();
    proxy_->setOnRequest([token](const UploadProxy::Request& request) {
        if (request.queryValue(QStringLiteral("partNumber")) == QStringLiteral("2"))
            token->cancel();
    });
    RecordedEvents events;
    EXPECT_THROW(uploadFile(plain, QStringLiteral("cancelled.bin"), local, events, token), RequestCancelledError);

    const QSet<QString> ids = uploadIdsUsed(*proxy_);
    ASSERT_EQ(ids.size(), 1);
    const UploadProxy::Request last = proxy_->requests().last();
    EXPECT_EQ(last.method, "DELETE");
    EXPECT_EQ(last.queryValue(QStringLiteral("uploadId")), *ids.begin());
    EXPECT_EQ(test::run(findExistingUploadId(directClient(), bucket_, QStringLiteral("cancelled.bin"))), std::nullopt);
    EXPECT_FALSE(objectExists(QStringLiteral("cancelled.bin")));
    for (const test::RecordedEvent& event : events.events)
        EXPECT_EQ(event.code, TransferEventCode::progress); // the caller records the cancellation
}

TEST_F(ObjectUploadResume, ShortFirstBufferIsStoredWithoutMultipartUpload)
{
    S3ClientSettings settings = directClient().settings();
    settings.port = proxy_->port();
    MultipartUploader uploader(S3Client(settings), bucket_, QStringLiteral("short.txt"), 5 * MiB,
                               buildUploadHeaders({{"Content-Type", "text/plain"}, {"origin", "test"}}));
    QList<QByteArray> buffers = {"0123456789"};
    test::run(uploader.addStream([](QList<QByteArray> pieces) -> QCoro::AsyncGenerator<QByteArray> {
        for (QByteArray& piece : pieces)
            co_yield std::move(piece);
    }(buffers)));
    EXPECT_EQ(test::run(uploader.close()), std::nullopt);

    ASSERT_EQ(proxy_->requests().size(), 1);
    EXPECT_EQ(proxy_->requests().first().method, "PUT");
    EXPECT_TRUE(proxy_->requests().first().query().isEmpty());
    EXPECT_EQ(test::getObjectUnsigned(peer_, bucket_, QStringLiteral("short.txt")), "0123456789");
    const auto head = nlohmann::json::parse(test::upload::awsHeadObject(peer_, bucket_, QStringLiteral("short.txt")).toStdString());
    EXPECT_EQ(head["ContentType"], "text/plain");
    EXPECT_EQ(head["Metadata"], nlohmann::json({{"origin", "test"}}));
}

// A 200 reply to the completion can still carry an S3 error.
TEST(ObjectUploadComplete, ErrorDocumentInA200ReplyFails)
{
    const QByteArray errorBody = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<Error><Code>InternalError</Code><Message>We encountered an internal error. "
                                 "Please try again.</Message><RequestId>R1</RequestId></Error>";
    test::LoopbackServer server([&](const test::LoopbackServer::Request& request) {
        if (request.method == "GET") // no unfinished upload of the key
            return test::LoopbackServer::xml(200, "<ListMultipartUploadsResult><IsTruncated>false</IsTruncated>"
                                                  "</ListMultipartUploadsResult>");
        if (request.method == "POST" && request.target.contains("uploads"))
            return test::LoopbackServer::xml(200, "<InitiateMultipartUploadResult><UploadId>U1</UploadId>"
                                                  "</InitiateMultipartUploadResult>");
        if (request.method == "PUT") {
            test::LoopbackServer::Response response = test::LoopbackServer::xml(200, {});
            response.headers.append({"ETag", "\"e" + QByteArray::number(request.body.size()) + "\""});
            return response;
        }
        return test::LoopbackServer::xml(200, errorBody);
    });
    S3ClientSettings settings;
    settings.endpoint = QStringLiteral("127.0.0.1");
    settings.port = server.port();
    settings.useSSL = false;
    settings.accessKey = QStringLiteral("AKIAIOSFODNN7EXAMPLE");
    settings.secretKey = QStringLiteral("secret");
    settings.region = QStringLiteral("us-east-1");
    MultipartUploader uploader(S3Client(settings), QStringLiteral("bucket"), QStringLiteral("key"), 4);
    test::run(uploader.addStream(rechunkStream(4, [](QByteArray all) -> QCoro::AsyncGenerator<QByteArray> {
        co_yield std::move(all);
    }("abcdefghij"))));
    try {
        test::run(uploader.close());
        ADD_FAILURE() << "the completion was taken as success";
    } catch (const S3ResponseError& error) {
        EXPECT_EQ(error.message(), "We encountered an internal error. Please try again.");
        EXPECT_EQ(error.code(), "InternalError");
        EXPECT_EQ(error.status(), 200);
    }
    const QList<test::LoopbackServer::Request> requests = server.requests();
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.last().body, "<CompleteMultipartUpload><Part><ETag>e4</ETag><PartNumber>1</PartNumber></Part>"
                                    "<Part><ETag>e4</ETag><PartNumber>2</PartNumber></Part>"
                                    "<Part><ETag>e2</ETag><PartNumber>3</PartNumber></Part></CompleteMultipartUpload>");
}
