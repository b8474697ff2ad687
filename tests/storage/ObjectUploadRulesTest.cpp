// The rules of an upload that need no server: path choice, part sizes, progress, URL split,
// header mapping, stream shaping, content types and the size-checking source.

#include "storage/MultipartUploader.h"
#include "storage/MultipartUploadStreams.h"
#include "storage/ObjectUpload.h"
#include "storage/ObjectUploadSource.h"
#include "support/Async.h"
#include "support/ListingsPeers.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace tessary;

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 GiB = 1024 * MiB;

QCoro::AsyncGenerator<QByteArray> piecesOf(QList<QByteArray> pieces)
{
    for (QByteArray& piece : pieces)
        co_yield std::move(piece);
}

QList<qsizetype> sizesOf(const QList<QByteArray>& buffers)
{
    QList<qsizetype> sizes;
    for (const QByteArray& buffer : buffers)
        sizes.append(buffer.size());
    return sizes;
}

} // namespace

TEST(ObjectUploadRules, PathFollowsSizeAndProfileSwitches)
{
    struct Case {
        qint64 size;
        bool md5;
        bool multipart;
        UploadPath path;
    };
    const Case cases[] = {
        {0, false, true, UploadPath::singlePut},
        {5 * MiB, true, true, UploadPath::singlePutWithMd5},
        {4 * MiB, true, false, UploadPath::singlePutWithMd5},
        {5 * MiB + 1, true, true, UploadPath::multipart},
        {6 * MiB, false, true, UploadPath::singlePut},
        {100 * MiB - 1, false, true, UploadPath::singlePut},
        {100 * MiB, false, true, UploadPath::multipart},
        {100 * MiB, false, false, UploadPath::singlePut},
        {100 * MiB, true, true, UploadPath::multipart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " md5=" << c.md5 << " multipart=" << c.multipart);
        EXPECT_EQ(chooseUploadPath(c.size, c.md5, c.multipart), c.path);
    }
    for (const qint64 size : {5 * MiB + 1, 100 * MiB}) {
        try {
            chooseUploadPath(size, true, false);
            ADD_FAILURE() << "MD5 without parts was accepted for " << size;
        } catch (const ObjectUploadError& error) {
            EXPECT_EQ(error.message(), "MD5 verification requires multipart upload to be enabled");
        }
    }
}

TEST(ObjectUploadRules, PartsStayFiveMiBUntilTenThousandDoNotHoldTheObject)
{
    const qint64 fiveMiBLimit = 10000 * 5 * MiB;
    struct Case {
        qint64 sentSize;
        qint64 partSize;
    };
    const Case cases[] = {
        {6 * MiB, 5 * MiB},
        {100 * MiB, 5 * MiB},
        {fiveMiBLimit, 5 * MiB},
        {fiveMiBLimit + 1, 5 * MiB + 1},
        {1024 * GiB, 109951163}, // ceil(2^40 / 10000)
        {S3Client::maxObjectSize, 549755814},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentSize);
        EXPECT_EQ(multipartPartSize(c.sentSize), c.partSize);
        EXPECT_LE((c.sentSize + c.partSize - 1) / c.partSize, 10000);
    }
    EXPECT_THROW(multipartPartSize(S3Client::maxObjectSize + 1), std::invalid_argument);
}

TEST(ObjectUploadRules, CalculatePartSizeForStreams)
{
    EXPECT_EQ(calculatePartSize(10 * GiB), 64 * MiB);
    EXPECT_EQ(calculatePartSize(700 * GiB), 80 * MiB);
    EXPECT_EQ(calculatePartSize(S3Client::maxObjectSize), 528 * MiB);
    try {
        calculatePartSize(S3Client::maxObjectSize + 1);
        ADD_FAILURE() << "an object above 5 TiB was accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "size should not be more than 5497558138880");
    }
}

TEST(ObjectUploadRules, SentSizeAndPercent)
{
    EXPECT_EQ(uploadSentSize(0, true), 32);
    EXPECT_EQ(uploadSentSize(65536, true), 65584);
    EXPECT_EQ(uploadSentSize(65537, true), 65601);
    EXPECT_EQ(uploadSentSize(65537, false), 65537);

    EXPECT_EQ(uploadPercent(0, 0), std::nullopt); // an empty body has no share to report
    EXPECT_EQ(uploadPercent(0, 10), 0);
    EXPECT_EQ(uploadPercent(1, 3), 33);
    EXPECT_EQ(uploadPercent(1, 200), 1); // 0.5 rounds away from zero
    EXPECT_EQ(uploadPercent(199, 200), 100);
    EXPECT_EQ(uploadPercent(S3Client::maxObjectSize, S3Client::maxObjectSize), 100);
}

TEST(ObjectUploadRules, CallerMetadataBecomesUserMetadata)
{
    const S3Headers headers = buildUploadHeaders({{"Content-Type", "a"},
                                                  {"color", "red"},
                                                  {"X-Amz-Meta-Kept", "1"},
                                                  {"x-amz-server-side-encryption-customer-key", "k"},
                                                  {"x-amz-storage-class", "GLACIER"},
                                                  {"Cache-Control", "no-cache"}});
    const QList<QPair<QString, QString>> expected = {{"Content-Type", "a"},
                                                     {"x-amz-meta-color", "red"},
                                                     {"X-Amz-Meta-Kept", "1"},
                                                     {"x-amz-server-side-encryption-customer-key", "k"},
                                                     {"x-amz-storage-class", "GLACIER"},
                                                     {"Cache-Control", "no-cache"}};
    EXPECT_EQ(headers.entries(), expected);
}

TEST(ObjectUploadRules, RechunkAndGather)
{
    const auto rechunked = test::run(test::collect(rechunkStream(5, piecesOf({"abc", "defg", "hijk"}))));
    EXPECT_EQ(rechunked, (QList<QByteArray>{"abcde", "fghij", "k"}));
    EXPECT_TRUE(test::run(test::collect(rechunkStream(5, piecesOf({"", ""})))).isEmpty());
    EXPECT_EQ(sizesOf(test::run(test::collect(rechunkStream(4, piecesOf({"abcdefgh"}))))), (QList<qsizetype>{4, 4}));
    // Whole-size pieces go as they are only while nothing is held before them.
    EXPECT_EQ(test::run(test::collect(rechunkStream(4, piecesOf({"abcd", "ef", "ghij", "klmn", "op"})))),
              (QList<QByteArray>{"abcd", "efgh", "ijkl", "mnop"}));
    try {
        [[maybe_unused]] auto stream = rechunkStream(0, piecesOf({}));
        ADD_FAILURE() << "a buffer size of 0 was accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "0 is an invalid value for the `bufferSize` argument");
    }

    EXPECT_EQ(test::run(test::collect(gatherChunks(5, piecesOf({"abc", "defg", "hijk"})))),
              (QList<QByteArray>{"abcdefg", "hijk"}));
    EXPECT_EQ(test::run(test::collect(gatherChunks(5, piecesOf({})))), (QList<QByteArray>{QByteArray()}));
    EXPECT_EQ(test::run(test::collect(gatherChunks(2, piecesOf({"ab", "cd"})))), (QList<QByteArray>{"ab", "cd"}));
}

TEST(ObjectUploadRules, ContentTypeFromNameAndFirstBytes)
{
    EXPECT_EQ(guessContentType("jpg", {}), "image/jpeg");
    EXPECT_EQ(guessContentType("json", "{\"a\":1}"), "application/json");
    EXPECT_EQ(guessContentType("notes.txt", "hello"), "text/plain");
    EXPECT_EQ(guessContentType("", QByteArray::fromHex("89504e470d0a1a0a")), "image/png");
    EXPECT_EQ(guessContentType("", {}), "application/octet-stream");
    EXPECT_EQ(guessContentType("qqqzz", QByteArray::fromHex("00ff10ee00ff10ee")), "application/octet-stream");
}

TEST(ObjectUploadRules, SourceHoldsExactlyTheDeclaredSize)
{
    const QByteArray bytes = "0123456789";
    struct Case {
        qint64 declared;
        bool fails;
        const char* reason;
    };
    const Case cases[] = {
        {10, false, ""},
        {12, true, "ended after 10 bytes, 12 were declared"},
        {8, true, "holds more than the 8 bytes declared"},
        {0, true, "holds more than the 0 bytes declared"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declared);
        QByteArray data = bytes;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        ObjectUploadSource source(&buffer, c.declared);
        QByteArray read;
        char piece[3];
        qint64 n = 0;
        while ((n = source.read(piece, sizeof piece)) > 0)
            read.append(piece, n);
        EXPECT_EQ(source.failed(), c.fails);
        if (c.fails) {
            EXPECT_EQ(n, -1);
            EXPECT_TRUE(source.errorString().contains(QLatin1String(c.reason))) << source.errorString().toStdString();
            EXPECT_THROW(source.throwIfFailed(), ObjectUploadSourceError);
            // The bytes that would complete the body never come out.
            EXPECT_LT(read.size(), c.declared == 0 ? 1 : c.declared);
        } else {
            EXPECT_EQ(read, bytes);
            ASSERT_TRUE(source.seek(4)); // a request sent again reads the same bytes
            EXPECT_EQ(source.readAll(), "456789");
        }
    }
}
