// Listing requests and paging rules against scripted replies, including pages no real server
// sends: truncated pages without (or with a repeated) next marker, and paged upload listings.
#include "storage/S3Listings.h"
#include "storage/S3XmlReader.h"
#include "support/Async.h"
#include "support/ListingsPeers.h"

#include <gtest/gtest.h>

using namespace tessary;
using test::fixtureReply;
using test::queryOf;
using test::ScriptedS3;
using test::xmlReply;

namespace {

// The arguments go into the markup unescaped, which lets callers pass whole elements through extra
// and raw bytes through key. isTruncated is text rather than a bool, so a case can also send
// "TRUE".
QByteArray objectPage(const QString& isTruncated, const QByteArray& extra, const QByteArray& key)
{
    return "<ListBucketResult><IsTruncated>" + isTruncated.toUtf8() + "</IsTruncated>" + extra
        + "<Contents><Key>" + key + "</Key><LastModified>2024-01-01T00:00:00Z</LastModified><Size>1</Size>"
          "</Contents></ListBucketResult>";
}

// The markers slot takes any sibling elements, so EncodingType goes in the same way as the next
// markers. The version's key is the fixed text k: a test that needs another name replaces the
// literal <Key>k</Key> in the result, and changing how that element is written here would turn the
// replacement into a no-op.
QByteArray versionPage(const QByteArray& isTruncated, const QByteArray& markers)
{
    return "<ListVersionsResult><IsTruncated>" + isTruncated + "</IsTruncated>" + markers
        + "<Version><Key>k</Key><VersionId>v</VersionId><IsLatest>true</IsLatest><LastModified>2024-01-01T00:00:00Z"
          "</LastModified><ETag>\"e\"</ETag><Size>1</Size><StorageClass>STANDARD</StorageClass></Version>"
          "</ListVersionsResult>";
}

// Holds no upload of its own; a test that needs one puts a whole Upload element into markers.
QByteArray uploadPage(const QByteArray& isTruncated, const QByteArray& markers)
{
    return "<ListMultipartUploadsResult><IsTruncated>" + isTruncated + "</IsTruncated>" + markers
        + "</ListMultipartUploadsResult>";
}

// next is both the number of the page's one part and the marker after it. partPage("true", 3) sent
// twice is therefore a listing that stands still at part 3.
QByteArray partPage(const QByteArray& isTruncated, int next)
{
    return "<ListPartsResult><IsTruncated>" + isTruncated + "</IsTruncated><NextPartNumberMarker>"
        + QByteArray::number(next) + "</NextPartNumberMarker><Part><PartNumber>" + QByteArray::number(next)
        + "</PartNumber><LastModified>2024-01-01T00:00:00Z</LastModified><Size>5</Size></Part></ListPartsResult>";
}

// Pages yielded by a stream before it ended, and its error text when it failed.
template<typename T>
QCoro::Task<std::pair<int, QString>> drain(QCoro::AsyncGenerator<T> stream)
{
    // Declared outside the try so that the count of pages already read survives an exception and
    // is returned with its text.
    int pages = 0;
    try {
        // The first page is fetched by awaiting begin() and later ones by awaiting the increment,
        // so both sit inside the try. The count goes up before the next fetch: if page 2 fails,
        // the result is 1 page plus the error.
        auto it = co_await stream.begin();
        while (it != stream.end()) {
            ++pages;
            co_await ++it;
        }
    } catch (const std::exception& error) {
        co_return std::pair{pages, QString::fromUtf8(error.what())};
    }
    co_return std::pair{pages, QString()};
}

} // namespace

TEST(S3ListingsLoopback, ObjectStreamAsksForEachPageWithTheNextToken)
{
    // The token holds /, + and =, which change meaning or get lost in a query unless they are
    // percent-encoded.
    ScriptedS3 s3({xmlReply(objectPage("true", "<NextContinuationToken>t/1+=</NextContinuationToken>", "a")),
                   xmlReply(objectPage("false", {}, "b"))});
    const QList<ListObjectsResult> pages =
        test::run(test::collect(listAllObjects(s3.client(), "bucket", "photos/")));
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[1].objects.at(0).key, "b");
    const auto requests = s3.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "GET");
    // The raw target is compared here to pin the encoding and the parameter order. The empty
    // delimiter is sent even though it has no value, and the first request carries no
    // continuation-token.
    EXPECT_EQ(requests[0].target, "/bucket?prefix=photos%2F&delimiter=&list-type=2&encoding-type=url");
    // queryOf gives the parameters decoded, so this shows that the token comes back exactly as the
    // reply named it.
    EXPECT_EQ(queryOf(requests[1]),
              QStringList({"prefix=photos/", "delimiter=", "list-type=2", "continuation-token=t/1+=", "encoding-type=url"}));
}

TEST(S3ListingsLoopback, VersionAndUploadQueriesCarryTheirMarkers)
{
    // Replies are spent in the order of the calls below: two for the docs/ listing, one for the
    // recursive listing, two for the upload search. Adding or moving a call means reordering this
    // list and the request indexes further down.
    ScriptedS3 s3({xmlReply(versionPage("true", "<NextKeyMarker>k</NextKeyMarker><NextVersionIdMarker>v</NextVersionIdMarker>")),
                   xmlReply(versionPage("false", {})), xmlReply(versionPage("false", {})),
                   fixtureReply("list-multipart-uploads.xml"), fixtureReply("list-multipart-uploads-last.xml")});
    EXPECT_EQ(test::run(test::collect(listObjectVersions(s3.client(), "bucket", "docs/"))).size(), 2);
    // The last argument asks for a recursive listing. Its effect is visible in the requests:
    // delimiter=%2F in requests[0] becomes an empty delimiter in requests[2].
    test::run(test::collect(listObjectVersions(s3.client(), "bucket", "", true)));
    // The newest upload of exactly a/b.bin, over two pages; a/b.bin.tmp is newer but another key.
    EXPECT_EQ(test::run(findExistingUploadId(s3.client(), "bucket", "a/b.bin")), "upload-newest");

    const auto requests = s3.requests();
    ASSERT_EQ(requests.size(), 5);
    EXPECT_EQ(requests[0].target, "/bucket?prefix=docs%2F&delimiter=%2F&versions=&max-keys=1000&encoding-type=url");
    EXPECT_EQ(queryOf(requests[1]), QStringList({"prefix=docs/", "delimiter=/", "versions=", "key-marker=k",
                                                 "version-id-marker=v", "max-keys=1000", "encoding-type=url"}));
    EXPECT_EQ(requests[2].target, "/bucket?prefix=&delimiter=&versions=&max-keys=1000&encoding-type=url");
    // The key itself serves as the prefix, which also matches longer names such as a/b.bin.tmp, so
    // the search has to compare whole keys in the reply.
    EXPECT_EQ(requests[3].target, "/bucket?uploads&prefix=a%2Fb.bin&delimiter=&encoding-type=url");
    // One key can have several unfinished uploads, so the key marker alone does not say where to
    // resume; the upload id marker goes with it.
    EXPECT_EQ(requests[4].target, "/bucket?uploads&prefix=a%2Fb.bin&delimiter=&key-marker=a%2Fb.bin"
                                  "&upload-id-marker=upload-older&encoding-type=url");
}

TEST(S3ListingsLoopback, PartsAndBucketsRequests)
{
    // The fixture page supplies the first two of the three parts and leads on from marker 3, and
    // the page made with 4 supplies the last. The page made with 0 answers the separate listParts
    // call.
    ScriptedS3 s3({fixtureReply("list-parts.xml"), xmlReply(partPage("false", 4)), xmlReply(partPage("false", 0)),
                   fixtureReply("list-buckets.xml")});
    const QList<UploadedPart> parts = test::run(test::collect(listAllParts(s3.client(), "bucket", "big file.bin", "id/1")));
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[2].partNumber, 4);
    // The result is dropped because this call is about the request: a marker given by the caller
    // must appear as part-number-marker=1000.
    test::run(listParts(s3.client(), "bucket", "big file.bin", "id/1", 1000));
    const QList<Bucket> buckets = test::run(listBuckets(s3.client()));
    EXPECT_EQ(buckets.size(), 2);

    const auto requests = s3.requests();
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests[0].target, "/bucket/big%20file.bin?uploadId=id%2F1&encoding-type=url"); // marker 0: none sent
    EXPECT_EQ(requests[1].target, "/bucket/big%20file.bin?uploadId=id%2F1&part-number-marker=3&encoding-type=url");
    EXPECT_EQ(requests[2].target, "/bucket/big%20file.bin?uploadId=id%2F1&part-number-marker=1000&encoding-type=url");
    EXPECT_EQ(requests[3].target, "/");
}

// The test server does not encode version and upload listings: their encoded names, as S3 writes
// them, come from the stand-in. A decoded marker goes back as the name it stands for.
TEST(S3ListingsLoopback, EncodedVersionAndUploadNamesAreDecodedAndGoBackAsMarkers)
{
    // In this encoding %01 is the control character and + is a space, so the decoded name below
    // has a space where this one has a plus.
    const QByteArray encoded = "docs/odd%01name+1.txt";
    // The hex escape stops at n because that is no hex digit. A letter from a to f in that place
    // would be read as part of the escape.
    const QString key = QString::fromUtf8("docs/odd\x01name 1.txt");
    const QByteArray url = "<EncodingType>url</EncodingType>";
    ScriptedS3 s3({xmlReply(versionPage("true", url + "<NextKeyMarker>" + encoded + "</NextKeyMarker>"
                                                "<NextVersionIdMarker>v</NextVersionIdMarker>")
                                .replace("<Key>k</Key>", "<Key>" + encoded + "</Key>")),
                   xmlReply(versionPage("false", url)),
                   xmlReply(uploadPage("false", url + "<Upload><Key>" + encoded + "</Key><UploadId>found</UploadId>"
                                                      "<Initiated>2024-01-01T00:00:00Z</Initiated></Upload>"))});
    const QList<ListObjectVersionsResult> pages = test::run(test::collect(listObjectVersions(s3.client(), "bucket", "docs/")));
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0].versions.at(0).key, key);
    // The search is given the plain name while the reply holds the encoded one, so it finds the
    // upload only if keys are decoded before they are compared.
    EXPECT_EQ(test::run(findExistingUploadId(s3.client(), "bucket", key)), "found");

    const auto requests = s3.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_TRUE(queryOf(requests[1]).contains("key-marker=" + key));
    // The marker is encoded afresh, not echoed: the space that arrived as + goes back as %20.
    EXPECT_TRUE(requests[1].target.contains("key-marker=docs%2Fodd%01name%201.txt"));
}

// A reply that cannot be read says which listing it belongs to.
TEST(S3ListingsLoopback, AnUnreadableListingNamesBucketAndPrefix)
{
    // XML 1.0 does not allow the character 0x01 even in escaped form, so a reply holding the raw
    // byte cannot be parsed.
    const QByteArray raw = objectPage("false", {}, "docs/odd\x01name");
    // The same page twice: once for the stream and once for the single-page query at the end.
    ScriptedS3 s3({xmlReply(raw), xmlReply(raw)});
    const auto [pages, error] = test::run(drain(listAllObjects(s3.client(), "photo-bucket", "docs/")));
    EXPECT_EQ(pages, 0);
    EXPECT_TRUE(error.startsWith("The listing of bucket \"photo-bucket\" at prefix \"docs/\" failed: Malformed reply XML"))
        << error.toStdString();
    EXPECT_THROW(test::run(listObjectsV2Query(s3.client(), "photo-bucket", "docs/", std::nullopt, "/")), S3XmlError);
}

// One row of the table below: the scripted replies, the listing to run against them and how it
// must end. The number of replies is also the number of requests expected.
struct EndlessListing {
    const char* what;
    QList<test::LoopbackServer::Response> replies;
    std::function<QCoro::Task<std::pair<int, QString>>(const S3Client&)> list;
    // Zero for the upload search, which gives a single answer and yields no pages to count.
    int pagesBeforeError;
    const char* message;
};

// A page that claims more without saying where the rest starts would send the listing back to
// its first page (or the same page) for ever: it ends with an error after the pages already read.
TEST(S3ListingsLoopback, TruncatedPagesWithoutANewMarkerEndWithAnError)
{
    const auto objects = [](const S3Client& client) { return drain(listAllObjects(client, "bucket", "")); };
    const auto versions = [](const S3Client& client) { return drain(listObjectVersions(client, "bucket", "", true)); };
    const auto parts = [](const S3Client& client) { return drain(listAllParts(client, "bucket", "o", "u")); };
    // findExistingUploadId returns a task rather than a stream and cannot go through drain, so
    // this lambda catches the error itself and returns the same kind of pair.
    const auto uploads = [](const S3Client& client) -> QCoro::Task<std::pair<int, QString>> {
        try {
            co_await findExistingUploadId(client, "bucket", "o");
        } catch (const std::exception& error) {
            co_return std::pair{0, QString::fromUtf8(error.what())};
        }
        co_return std::pair{0, QString()};
    };
    const QByteArray token = "<NextContinuationToken>t</NextContinuationToken>";
    const QByteArray keyMarkers = "<NextKeyMarker>k</NextKeyMarker><NextVersionIdMarker>v</NextVersionIdMarker>";
    // A missing marker fails after the first page. A repeated one takes two replies: the first
    // page's marker t is new and is followed, and only the second page, naming t again, shows that
    // nothing advances, hence 2 pages. For versions, a version id marker without a key marker
    // counts as missing.
    const std::vector<EndlessListing> cases = {
        {"objects without token", {xmlReply(objectPage("true", {}, "a"))}, objects, 1,
         "The object listing is truncated but names no next page"},
        {"objects with an empty token", {xmlReply(objectPage("TRUE", "<NextContinuationToken/>", "a"))}, objects, 1,
         "The object listing is truncated but names no next page"},
        {"objects repeating the token", {xmlReply(objectPage("true", token, "a")), xmlReply(objectPage("true", token, "a"))},
         objects, 2, "The object listing names the page just read as its next page"},
        {"versions without key marker", {xmlReply(versionPage("true", "<NextVersionIdMarker>v</NextVersionIdMarker>"))},
         versions, 1, "The version listing is truncated but names no next page"},
        {"versions repeating markers", {xmlReply(versionPage("true", keyMarkers)), xmlReply(versionPage("true", keyMarkers))},
         versions, 2, "The version listing names the page just read as its next page"},
        {"uploads without key marker", {xmlReply(uploadPage("true", {}))}, uploads, 0,
         "The upload listing is truncated but names no next page"},
        {"uploads repeating markers",
         {xmlReply(uploadPage("true", "<NextKeyMarker>o</NextKeyMarker><NextUploadIdMarker>u</NextUploadIdMarker>")),
          xmlReply(uploadPage("true", "<NextKeyMarker>o</NextKeyMarker><NextUploadIdMarker>u</NextUploadIdMarker>"))},
         uploads, 0, "The upload listing names the page just read as its next page"},
        {"parts repeating marker", {xmlReply(partPage("true", 3)), xmlReply(partPage("true", 3))}, parts, 2,
         "The part listing names no later part as its next page"},
        {"error reply after a page",
         {xmlReply(objectPage("true", token, "a")), test::LoopbackServer::xml(403, "<Error><Code>AccessDenied</Code>"
                                                                                   "<Message>Access Denied</Message></Error>")},
         objects, 1, "SorviError: Access Denied"},
    };
    for (const EndlessListing& listing : cases) {
        SCOPED_TRACE(listing.what);
        // A fresh peer for each row, so that requests and replies of one case do not count in the
        // next.
        ScriptedS3 s3(listing.replies);
        const auto [pages, error] = test::run(listing.list(s3.client()));
        EXPECT_EQ(pages, listing.pagesBeforeError);
        EXPECT_TRUE(error.contains(QLatin1String(listing.message))) << error.toStdString();
        // Equality catches both mistakes: a listing that goes round again asks once too often, and
        // one that gives up early leaves a reply unused.
        EXPECT_EQ(s3.requests().size(), listing.replies.size());
    }
}

TEST(S3ListingsLoopback, StoppingTheStreamRequestsNoFurtherPage)
{
    ScriptedS3 s3({xmlReply(objectPage("true", "<NextContinuationToken>t</NextContinuationToken>", "a"))});
    // The coroutine reaches s3 through the lambda object, a temporary that lasts until this full
    // statement ends, which is after run returns. Storing the task and running it later would
    // leave the capture dangling.
    test::run([&]() -> QCoro::Task<> {
        auto stream = listAllObjects(s3.client(), "bucket", "");
        // The page announces more, but the iterator is not advanced and the stream is destroyed at
        // the end of this scope.
        auto page = co_await stream.begin();
        EXPECT_EQ((*page).objects.size(), 1);
    }());
    // Gives a request started in the background the chance to reach the peer before the count is
    // taken.
    QEventLoop().processEvents();
    EXPECT_EQ(s3.requests().size(), 1);
}

TEST(S3ListingsLoopback, InvalidNamesFailBeforeAnyRequest)
{
    ScriptedS3 s3({});
    // The stream is not awaited here, so the name must be checked during the call itself. If the
    // check moved into the body of the generator, it would wait for the first begin() and this
    // would no longer throw.
    EXPECT_THROW((void)listAllObjects(s3.client(), "Bad_Bucket", ""), InvalidBucketNameError);
    // S3 allows keys of up to 1024 bytes, so 1025 is the first length that must be refused.
    EXPECT_THROW((void)listObjectVersions(s3.client(), "bucket", QString(1025, 'p')), InvalidPrefixError);
    EXPECT_THROW((void)listAllParts(s3.client(), "bucket", "", "u"), InvalidObjectNameError);
    // Two characters are one short of the minimum for a bucket name. This call returns a task, so
    // it is run to let the error surface at either point.
    EXPECT_THROW(test::run(findExistingUploadId(s3.client(), "ab", "o")), InvalidBucketNameError);
    EXPECT_THROW(test::run(listObjectsV2Query(s3.client(), "bucket", QString(1025, 'p'), std::nullopt, "")),
                 InvalidPrefixError);
    EXPECT_TRUE(s3.requests().isEmpty());
}
