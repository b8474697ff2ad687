// uploadObject against the S3 test server through a recording proxy. What was stored is read
// back by other clients: awscli for plain objects, rclone's crypt remote for encrypted ones.

#include "storage/MultipartUploader.h"
#include "storage/ObjectUpload.h"
#include "storage/PresignObjectUrl.h"
#include "support/Async.h"
#include "support/TestFiles.h"
#include "support/UploadFixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <nlohmann/json.hpp>

using namespace tessary;
using test::RecordedEvents;
using test::UploadProxy;

namespace {

constexpr qint64 MiB = 1024 * 1024;
const QString password = QStringLiteral("upload password");

// Throws when the file can't be opened, so that an unreadable file is not mistaken for an empty
// one when digests are compared.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

// Keeps the order in which the proxy recorded the requests; the large upload test relies on it to
// find the initiation at index 0.
QList<UploadProxy::Request> requestsWith(const QList<UploadProxy::Request>& requests, const QByteArray& method)
{
    QList<UploadProxy::Request> matching;
    for (const UploadProxy::Request& request : requests) {
        if (request.method == method)
            matching.append(request);
    }
    return matching;
}

class ObjectUploadMoto : public test::UploadTest {};

} // namespace

TEST_F(ObjectUploadMoto, SmallFilesGoAsOnePutAndPeersReadThemBack)
{
    struct Case {
        qint64 size;
        bool encrypted;
    };
    // The sizes sit at edges: 0 is an empty body, 65536 fills exactly one 64 KiB block of rclone's
    // crypt format and 65537 starts a second one. 3 MiB + 5 spans many blocks and ends in a
    // partial one.
    const Case cases[] = {{0, false}, {65537, false}, {3 * MiB + 5, false},
                          {0, true},  {65536, true},  {65537, true},      {3 * MiB + 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << (c.encrypted ? " encrypted" : " plain"));
        const StorageProfile profile = this->profile(c.encrypted ? std::optional(password) : std::nullopt);
        const QString path = QStringLiteral("docs/file-%1.bin").arg(c.size);
        const QString local = patternFile(QStringLiteral("small-%1").arg(c.size), c.size, c.size);
        // The proxy records across cases, so it is emptied here for the count of one PUT below to
        // concern this case alone.
        proxy_->clearRequests();
        RecordedEvents events;

        const UploadResult result = uploadFile(profile, path, local, events);

        events.expectCompleted();
        EXPECT_FALSE(result.eTag.isEmpty());
        // HTTP puts the ETag in double quotes; the result is expected to hand it on without them.
        EXPECT_FALSE(result.eTag.contains(u'"'));
        const auto puts = requestsWith(proxy_->requests(), "PUT");
        ASSERT_EQ(puts.size(), 1);
        // Compares the length on the wire, which for encrypted content is larger than the file.
        EXPECT_EQ(puts[0].bodyLength, uploadSentSize(c.size, c.encrypted));
        // Parts of a multipart upload are PUTs as well; the missing partNumber shows that this one
        // carried the whole object.
        EXPECT_FALSE(puts[0].hasQuery(QStringLiteral("partNumber")));
        if (c.encrypted)
            expectStoredEncrypted(password, path, local);
        else
            expectStoredPlain(path, local);
    }
}

TEST_F(ObjectUploadMoto, EncryptedPutSendsTheSignedTessaryHeaderOutsideTheQuery)
{
    const StorageProfile encrypted = profile(password);
    RecordedEvents events;
    uploadFile(encrypted, QStringLiteral("photo.jpg"), patternFile(QStringLiteral("photo.jpg"), 1000), events);

    ASSERT_EQ(proxy_->requests().size(), 1);
    const UploadProxy::Request put = proxy_->requests().first();
    EXPECT_FALSE(put.hasQuery(QStringLiteral("x-amz-meta-tessary"))) << put.target.toStdString();
    EXPECT_EQ(put.headers.value("x-amz-meta-tessary"), "test-1.0");
    // The signed names are listed in lower case, in alphabetical order and separated by
    // semicolons. Being listed means the header is covered by the signature and can't be dropped
    // or changed on the way.
    EXPECT_EQ(put.queryValue(QStringLiteral("X-Amz-SignedHeaders")), "host;x-amz-meta-tessary");
    EXPECT_EQ(put.headers.value("content-type"), "application/octet-stream"); // not image/jpeg
    // The object is looked up by objectKey() and not by the path, since the two may differ for an
    // encrypted profile. S3 reports user metadata without the prefix, so x-amz-meta-tessary reads
    // back as "tessary".
    const auto head = nlohmann::json::parse(
        test::upload::awsHeadObject(peer_, bucket_, objectKey(encrypted, QStringLiteral("photo.jpg"))).toStdString());
    EXPECT_EQ(head["Metadata"], nlohmann::json({{"tessary", "test-1.0"}}));

    // Plain content carries no app header at all.
    proxy_->clearRequests();
    uploadFile(profile(), QStringLiteral("plain.jpg"), patternFile(QStringLiteral("plain.jpg"), 1000), events);
    const UploadProxy::Request plainPut = proxy_->requests().first();
    EXPECT_FALSE(plainPut.headers.contains("x-amz-meta-tessary"));
    EXPECT_EQ(plainPut.queryValue(QStringLiteral("X-Amz-SignedHeaders")), "host");
    // The empty default makes a reply without Metadata and one with an empty Metadata count as the
    // same.
    EXPECT_EQ(nlohmann::json::parse(test::upload::awsHeadObject(peer_, bucket_, QStringLiteral("plain.jpg")).toStdString())
                  .value("Metadata", nlohmann::json::object()),
              nlohmann::json::object());
}

TEST_F(ObjectUploadMoto, Md5VerificationChecksEveryBodyItSends)
{
    // Up to 5 MiB: one PUT with the digest of the whole body.
    const QString small = patternFile(QStringLiteral("four"), 4 * MiB);
    RecordedEvents events;
    // The second argument of profile() turns MD5 verification on, and the third, used further
    // down, turns multipart upload off.
    uploadFile(profile(std::nullopt, true), QStringLiteral("four.bin"), small, events);
    events.expectCompleted();
    ASSERT_EQ(proxy_->requests().size(), 1);
    EXPECT_EQ(proxy_->requests().first().headers.value("content-md5"), md5Base64(readFile(small)).toLatin1());
    expectStoredPlain(QStringLiteral("four.bin"), small);

    // Above: parts of 5 MiB, each with its own digest.
    proxy_->clearRequests();
    const QString six = patternFile(QStringLiteral("six"), 6 * MiB);
    RecordedEvents partEvents;
    uploadFile(profile(std::nullopt, true), QStringLiteral("six.bin"), six, partEvents);
    partEvents.expectCompleted();
    const QByteArray sixBytes = readFile(six);
    QList<qint64> partLengths;
    for (const UploadProxy::Request& request : proxy_->requests()) {
        // Initiation and completion carry no part number, and there is no slice of the file to
        // compare them with.
        if (!request.hasQuery(QStringLiteral("partNumber")))
            continue;
        const int number = request.queryValue(QStringLiteral("partNumber"))->toInt();
        partLengths.append(request.bodyLength);
        // The slice is found from the part number, which starts at 1: part 2 begins at (2 - 1) * 5
        // MiB = 5242880 and runs for the 1 MiB that was sent.
        EXPECT_EQ(request.headers.value("content-md5"),
                  md5Base64(sixBytes.mid((number - 1) * 5 * MiB, request.bodyLength)).toLatin1());
    }
    // Since the list follows the recorded order, this also expects the full part to come before
    // the remainder.
    EXPECT_EQ(partLengths, (QList<qint64>{5 * MiB, 1 * MiB}));
    expectStoredPlain(QStringLiteral("six.bin"), six);

    // MD5 without parts cannot be honoured: refused before anything is sent.
    proxy_->clearRequests();
    RecordedEvents refused;
    try {
        // At 6 MiB the file is above the 5 MiB that one verified PUT may carry, so without parts
        // there is no way to send it.
        uploadFile(profile(std::nullopt, true, false), QStringLiteral("refused.bin"), six, refused);
        ADD_FAILURE() << "the upload went ahead";
    } catch (const ObjectUploadError& error) {
        EXPECT_EQ(error.message(), "MD5 verification requires multipart upload to be enabled");
    }
    // Even a refused upload reports to its listener: a starting event with value 0, then the
    // failure with the same text as the exception.
    ASSERT_EQ(refused.events.size(), 2);
    EXPECT_EQ(refused.events[0].value, 0);
    EXPECT_EQ(refused.events[1].code, TransferEventCode::failed);
    EXPECT_EQ(refused.events[1].message, "MD5 verification requires multipart upload to be enabled");
    EXPECT_TRUE(proxy_->requests().isEmpty());
}

TEST_F(ObjectUploadMoto, LargeFilesGoInPartsAndPeersReadThemBack)
{
    // Exactly the threshold: 20 parts of 5 MiB.
    const QString plain = patternFile(QStringLiteral("large-plain"), 100 * MiB, 7);
    RecordedEvents events;
    const UploadResult result = uploadFile(profile(), QStringLiteral("large/plain.bin"), plain, events);
    events.expectCompleted();
    // S3 ends the ETag of a multipart object with a dash and the number of parts, so "-20" is the
    // server's own count; the proxy's count follows.
    EXPECT_TRUE(result.eTag.endsWith(QLatin1String("-20"))) << result.eTag.toStdString();
    EXPECT_EQ(proxy_->partUploads(), 20);
    expectStoredPlain(QStringLiteral("large/plain.bin"), plain);
    // Removes 100 MiB from the disk before the next file of that size is written.
    QFile::remove(plain);

    // Encrypted: the initiation carries the app header, rclone decrypts the assembled object.
    proxy_->clearRequests();
    const qint64 size = 100 * MiB + 12345;
    const QString secret = patternFile(QStringLiteral("large-secret"), size, 8);
    const StorageProfile encrypted = profile(password);
    RecordedEvents encryptedEvents;
    uploadFile(encrypted, QStringLiteral("large/secret.bin"), secret, encryptedEvents);
    encryptedEvents.expectCompleted();
    const auto posts = requestsWith(proxy_->requests(), "POST");
    ASSERT_EQ(posts.size(), 2); // initiation and completion
    EXPECT_TRUE(posts[0].hasQuery(QStringLiteral("uploads")));
    EXPECT_EQ(posts[0].headers.value("x-amz-meta-tessary"), "test-1.0");
    // Division rounded up: the encrypted body is a little over 100 MiB, which fills 20 parts of 5
    // MiB and leaves a short 21st.
    EXPECT_EQ(proxy_->partUploads(), (uploadSentSize(size, true) + 5 * MiB - 1) / (5 * MiB));
    expectStoredEncrypted(password, QStringLiteral("large/secret.bin"), secret);
    const auto head = nlohmann::json::parse(
        test::upload::awsHeadObject(peer_, bucket_, objectKey(encrypted, QStringLiteral("large/secret.bin"))).toStdString());
    EXPECT_EQ(head["Metadata"], nlohmann::json({{"tessary", "test-1.0"}}));
    // The stored length is that of the encrypted body, not the length of the local file.
    EXPECT_EQ(head["ContentLength"], uploadSentSize(size, true));
}

// Declares one size and streams another, too short and too long, over each route: plain, encrypted
// and in parts. An object of the wrong length must not appear in the bucket, nor may the listener
// hear of success.
TEST_F(ObjectUploadMoto, SourceThatMissesItsDeclaredSizeCompletesNothing)
{
    struct Case {
        const char* name;
        bool encrypted;
        bool md5; // with MD5 on, 6 MiB goes in parts
        qint64 declared;
        qint64 actual;
    };
    // In the parts cases the first 5 MiB are complete and the mismatch of one byte shows only at
    // the end of the second part. With 0 declared and 10 bytes present, even an empty upload has
    // to notice surplus data.
    const Case cases[] = {
        {"plain-short", false, false, 300000, 200000},
        {"plain-long", false, false, 200000, 300000},
        {"encrypted-short", true, false, 300000, 200000},
        {"encrypted-long", true, false, 200000, 300000},
        {"parts-short", false, true, 6 * MiB, 6 * MiB - 1},
        {"parts-long", false, true, 6 * MiB, 6 * MiB + 1},
        {"empty-declared", false, false, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StorageProfile profile = this->profile(c.encrypted ? std::optional(password) : std::nullopt, c.md5);
        const QString path = QString::fromLatin1(c.name);
        RecordedEvents events;
        ObjectUploadOptions options = uploadOptions(profile, path, events);
        QByteArray bytes = test::upload::patternBytes(c.actual, 3);
        // The options hold a bare pointer to this buffer, and the buffer one to bytes, so both
        // must live until run() has returned.
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        options.stream = &stream;
        options.streamName = QStringLiteral("bin");
        options.streamSize = c.declared;

        EXPECT_THROW(test::run(uploadObject(std::move(options))), ObjectUploadSourceError);
        // The exception alone would not rule out an object stored before the mismatch was noticed,
        // so the bucket is asked too.
        EXPECT_FALSE(objectExists(objectKey(profile, path)));
        for (const test::RecordedEvent& event : events.events)
            EXPECT_NE(event.code, TransferEventCode::done);
    }
}

TEST_F(ObjectUploadMoto, StreamUploadUsesGivenContentType)
{
    RecordedEvents events;
    ObjectUploadOptions options = uploadOptions(profile(), QStringLiteral("share/manifest"), events);
    QByteArray manifest = R"({"files":[]})";
    QBuffer stream(&manifest);
    stream.open(QIODevice::ReadOnly);
    options.stream = &stream;
    options.streamName = QStringLiteral("json");
    options.streamSize = manifest.size();
    // The explicit type has to win on both sides: first in the header the proxy saw, then in what
    // the server stored.
    options.contentType = QStringLiteral("application/json");
    test::run(uploadObject(std::move(options)));
    events.expectCompleted();
    EXPECT_EQ(proxy_->requests().first().headers.value("content-type"), "application/json");
    const auto head =
        nlohmann::json::parse(test::upload::awsHeadObject(peer_, bucket_, QStringLiteral("share/manifest")).toStdString());
    EXPECT_EQ(head["ContentType"], "application/json");
}

// A guessed type would tell something about the encrypted content, so that content must be stored
// as application/octet-stream, while plain text keeps its guessed type. Both sizes are needed
// because a single PUT and a multipart initiation each set the type in a request of their own.
TEST_F(ObjectUploadMoto, EncryptedContentIsStoredWithoutAGuessedType)
{
    struct Case {
        bool encrypted;
        qint64 size; // with MD5 verification on, above 5 MiB goes in parts
        const char* storedType;
    };
    const Case cases[] = {
        {false, 1000, "text/plain"},
        {false, 6 * MiB, "text/plain"},
        {true, 1000, "application/octet-stream"},
        {true, 6 * MiB, "application/octet-stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << (c.encrypted ? " encrypted" : " plain"));
        // Name and first bytes both say text.
        const QString local = QDir(folder_.path()).filePath(QStringLiteral("notes-%1.txt").arg(c.size));
        // The phrase is 12 bytes long and is repeated once more than fits, then cut: for 1000
        // bytes, 84 copies make 1008, trimmed to 1000.
        test::writeFile(local, QByteArray("Dear diary, ").repeated(c.size / 12 + 1).left(c.size));
        const StorageProfile profile = this->profile(c.encrypted ? std::optional(password) : std::nullopt, true);
        const QString path = QStringLiteral("notes-%1.txt").arg(c.size);
        proxy_->clearRequests();
        RecordedEvents events;

        uploadFile(profile, path, local, events);

        events.expectCompleted();
        // Confirms that the 6 MiB cases really went in parts, as otherwise the multipart route
        // would go untested here.
        EXPECT_EQ(proxy_->partUploads() > 0, c.size > 5 * MiB);
        const auto head =
            nlohmann::json::parse(test::upload::awsHeadObject(peer_, bucket_, objectKey(profile, path)).toStdString());
        EXPECT_EQ(head["ContentType"], c.storedType);
    }
}

TEST_F(ObjectUploadMoto, RefusedPutReportsItsStatus)
{
    StorageProfile missing = profile();
    // Only the bucket name is changed, on a copy of a working profile, so the 404 comes from the
    // missing bucket.
    missing.bucketName = QStringLiteral("no-such-bucket-here");
    RecordedEvents events;
    try {
        uploadFile(missing, QStringLiteral("x.bin"), patternFile(QStringLiteral("x"), 10), events);
        ADD_FAILURE() << "a PUT into a missing bucket succeeded";
    } catch (const ObjectUploadError& error) {
        // The exception names the step that failed, while the event checked below carries the bare
        // status text.
        EXPECT_EQ(error.message(), "fileUploadPut HTTP status code: 404");
    }
    // At least two and not exactly two, since progress events may lie between the start and the
    // failure.
    ASSERT_GE(events.events.size(), 2);
    EXPECT_EQ(events.events.first().value, 0);
    EXPECT_EQ(events.events.last().code, TransferEventCode::failed);
    EXPECT_EQ(events.events.last().message, "HTTP status code: 404");
    for (const test::RecordedEvent& event : events.events)
        EXPECT_NE(event.code, TransferEventCode::done);
}

TEST_F(ObjectUploadMoto, ArgumentsAreCheckedBeforeAnythingIsSent)
{
    RecordedEvents events;
    // Each case starts from a copy of valid options and breaks one rule. The first copy stays as
    // it is, because it has neither file nor stream.
    const ObjectUploadOptions base = uploadOptions(profile(), QStringLiteral("a.bin"), events);
    QBuffer stream;
    stream.open(QIODevice::ReadOnly);

    ObjectUploadOptions neither = base;
    ObjectUploadOptions both = base;
    both.file = patternFile(QStringLiteral("a"), 1);
    both.stream = &stream;
    // Has a stream and its name but no size, so the upload could not know how much to expect.
    ObjectUploadOptions unsized = base;
    unsized.stream = &stream;
    unsized.streamName = QStringLiteral("bin");
    ObjectUploadOptions unmarked = uploadOptions(profile(password), QStringLiteral("a.bin"), events);
    unmarked.file = patternFile(QStringLiteral("b"), 1);
    // The marker is taken away from options made for an encrypted profile, leaving content that
    // could not be recognised as encrypted later.
    unmarked.metadataHeaderValue.reset();
    const QList<QPair<ObjectUploadOptions, QString>> cases = {
        {neither, "You need to specify at least file or stream"},
        {both, "You need to specify either file or stream"},
        {unsized, "A stream upload needs streamName and streamSize"},
        {unmarked, "An encrypted upload needs its x-amz-meta-tessary value"},
    };
    for (const auto& [options, message] : cases) {
        try {
            // The options are const here, so the call gets a copy and the case list stays intact.
            test::run(uploadObject(options));
            ADD_FAILURE() << "accepted: " << message.toStdString();
        } catch (const ObjectUploadError& error) {
            EXPECT_EQ(error.message(), message);
        }
    }
    // No starting event either, unlike the refused MD5 upload, which reports value 0 and a
    // failure. These checks come before the listener is told anything.
    EXPECT_TRUE(events.events.isEmpty());
    EXPECT_TRUE(proxy_->requests().isEmpty());
}
