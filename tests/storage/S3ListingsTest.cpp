// Listings against the S3 test server: paging past 1000 objects and versions, the delimiter of
// the version listing, delete markers, unfinished multipart uploads and their parts, and keys XML
// cannot carry.
#include "storage/ObjectUpload.h"
#include "storage/S3BucketOperations.h"
#include "storage/S3Listings.h"
#include "support/Async.h"
#include "support/ListingsPeers.h"

#include <QBuffer>
#include <QSet>
#include <gtest/gtest.h>

using namespace tessary;
using test::collect;
using test::S3Peer;

namespace {

// Numbers are padded to four digits, so 7 gives photos/0007.jpg. Up to 9999 this makes text order
// equal to number order, which lets a sorted listing be compared with a slice of this list.
QStringList numberedKeys(const QString& pattern, int count)
{
    QStringList keys;
    for (int i = 0; i < count; ++i)
        keys.append(pattern.arg(i, 4, 10, QLatin1Char('0')));
    return keys;
}

// Starts a multipart upload and returns its id, cut out of the reply by text search so that the
// setup does not depend on the XML reader. The upload is left open for the listings to find.
QString initiateUpload(const S3Client& client, const QString& bucket, const QString& key)
{
    S3RequestOptions options;
    options.method = QStringLiteral("POST");
    options.bucket = bucket;
    options.object = key;
    options.resource = QStringLiteral("uploads");
    const S3Response response = test::run(client.sendRequest(options));
    checkResponse(response, 200);
    const QByteArray& body = response.bodyBytes;
    // 10 is the length of <UploadId>, which moves start from the tag to the first character of the
    // id.
    const qsizetype start = body.indexOf("<UploadId>") + 10;
    return QString::fromUtf8(body.mid(start, body.indexOf("</UploadId>") - start));
}

void uploadPart(const S3Client& client, const QString& bucket, const QString& key, const QString& uploadId, int number,
                const QByteArray& data)
{
    S3RequestOptions options;
    options.method = QStringLiteral("PUT");
    options.bucket = bucket;
    options.object = key;
    // The upload id ties the part to one upload of the key; the key alone would not do, as several
    // uploads of it can be open at once.
    options.queries = {{QStringLiteral("partNumber"), QString::number(number)}, {QStringLiteral("uploadId"), uploadId}};
    options.body = S3Body::fromBytes(data);
    checkResponse(test::run(client.sendRequest(options)), 200);
}

} // namespace

// One set of 2,500 objects serves both the paging of the listing and the batches of the delete:
// the test server takes about 20 s to store them.
TEST(S3Listings, ObjectsAcrossPagesAreListedOnceAndDeletedInBatches)
{
    const S3Peer peer = S3Peer::get();
    const QString bucket = peer.freshBucket();
    // 2496 numbered keys and the four below make 2500. Of these 2499 lie under photos/, which
    // gives pages of 1000, 1000 and 499.
    QStringList keys = numberedKeys(QStringLiteral("photos/%1.jpg"), 2496);
    // These names hold characters that URL or XML encoding treats specially: non-ASCII letters,
    // spaces, +, &, = and %. They must come back from the listing unchanged.
    keys << QString::fromUtf8("photos/deep/ünï cödé.txt") << "photos/a+b&c=d.txt" << "photos/100%.txt" << "other.txt";
    test::putObjectsUnsigned(peer, bucket, keys);

    const QList<ListObjectsResult> pages = test::run(collect(listAllObjects(test::listingsClient(peer), bucket, "photos/")));
    EXPECT_EQ(pages.size(), 3); // the server pages by 1000
    QStringList listed;
    for (const ListObjectsResult& page : pages) {
        EXPECT_TRUE(page.prefixes.isEmpty()); // always recursive
        for (const Object& object : page.objects) {
            listed.append(object.key.value());
            EXPECT_EQ(object.size, 1);
        }
    }
    keys.removeAll("other.txt");
    // The sizes are compared as well as the sets, because a set would hide a key listed twice
    // across a page boundary.
    EXPECT_EQ(listed.size(), keys.size());
    EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()), QSet<QString>(keys.begin(), keys.end()));

    // Lists the bucket again on each call, with an empty prefix so that other.txt counts too: 2500
    // before the delete and 0 after it.
    const auto countAll = [&] {
        qsizetype total = 0;
        for (const ListObjectsResult& page : test::run(collect(listAllObjects(test::listingsClient(peer), bucket, ""))))
            total += page.objects.size();
        return total;
    };
    EXPECT_EQ(countAll(), 2500);

    // Taken out above because it lies outside the prefix, and needed again here so that the delete
    // empties the bucket. S3 accepts at most 1000 keys in one delete request, so 2500 keys need
    // several.
    keys.append("other.txt");
    test::run(removeObjectsInBatches(test::listingsClient(peer), bucket, keys, true));
    EXPECT_EQ(countAll(), 0);
}

TEST(S3Listings, VersionsAcrossPagesWithDeleteMarkers)
{
    const S3Peer peer = S3Peer::get();
    const QString bucket = peer.freshBucket(true);
    const QStringList keys = numberedKeys(QStringLiteral("v/%1"), 1001);
    test::putObjectsUnsigned(peer, bucket, keys);
    // The keys written twice (0 to 2) and the keys deleted (10 and 11) do not overlap, which keeps
    // the totals simple: 1001 + 3 = 1004 versions and 2 delete markers, 1006 entries and so more
    // than one page of 1000.
    test::putObjectsUnsigned(peer, bucket, keys.mid(0, 3), "second");
    for (const QString& key : keys.mid(10, 2))
        test::deleteObjectUnsigned(peer, bucket, key);

    const QList<ListObjectVersionsResult> pages =
        test::run(collect(listObjectVersions(test::listingsClient(peer), bucket, "v/", true)));
    EXPECT_GE(pages.size(), 2);
    QSet<QString> versionIds;
    int latest = 0;
    QStringList markerKeys;
    for (const ListObjectVersionsResult& page : pages) {
        for (const ObjectVersion& version : page.versions) {
            // Key and version id are joined because the two writes of one key differ only in the
            // id.
            versionIds.insert(version.key + "@" + version.versionId);
            // A plain sum, so an entry repeated on a second page would push it above the expected
            // 999, which is 1001 keys less the 2 whose latest entry is a marker.
            latest += version.isLatest ? 1 : 0;
        }
        for (const DeleteMarkerEntry& marker : page.deleteMarkers) {
            markerKeys.append(marker.key);
            // Nothing is written to these keys after the delete, so the marker stays on top.
            EXPECT_TRUE(marker.isLatest);
        }
    }
    EXPECT_EQ(versionIds.size(), 1004); // every version once, none repeated across pages
    EXPECT_EQ(latest, 999);             // two keys have a delete marker on top
    markerKeys.sort();
    EXPECT_EQ(markerKeys, keys.mid(10, 2));
}

TEST(S3Listings, VersionsWithoutRecursionStayInTheFolder)
{
    const S3Peer peer = S3Peer::get();
    const QString bucket = peer.freshBucket(true);
    // Covers each place an entry can be: top level, one folder down and two folders down. The
    // deletes that follow add a marker and keep the old version, so gone.txt and dir/inner.txt are
    // expected in both lists.
    test::putObjectsUnsigned(peer, bucket, {"top.txt", "gone.txt", "dir/inner.txt", "dir/deeper/x.txt"});
    test::deleteObjectUnsigned(peer, bucket, "gone.txt");
    test::deleteObjectUnsigned(peer, bucket, "dir/inner.txt");
    const S3Client client = test::listingsClient(peer);

    // Joins the pages and sorts the keys, so the checks depend neither on how the server splits
    // pages nor on its order.
    const auto keysOf = [](const QList<ListObjectVersionsResult>& pages) {
        QStringList versions;
        QStringList markers;
        for (const ListObjectVersionsResult& page : pages) {
            for (const ObjectVersion& version : page.versions)
                versions.append(version.key);
            for (const DeleteMarkerEntry& marker : page.deleteMarkers)
                markers.append(marker.key);
        }
        versions.sort();
        markers.sort();
        return std::pair{versions, markers};
    };
    // Without the recursive argument, everything under dir/ is folded into a common prefix and
    // does not show up as versions.
    auto [versions, markers] = keysOf(test::run(collect(listObjectVersions(client, bucket, ""))));
    EXPECT_EQ(versions, QStringList({"gone.txt", "top.txt"}));
    EXPECT_EQ(markers, QStringList({"gone.txt"}));

    // The prefix ends in a slash, so the listing shows what lies directly inside dir/, and
    // dir/deeper/x.txt is folded away in turn.
    std::tie(versions, markers) = keysOf(test::run(collect(listObjectVersions(client, bucket, "dir/"))));
    EXPECT_EQ(versions, QStringList({"dir/inner.txt"}));
    EXPECT_EQ(markers, QStringList({"dir/inner.txt"}));

    std::tie(versions, markers) = keysOf(test::run(collect(listObjectVersions(client, bucket, "dir/", true))));
    EXPECT_EQ(versions, QStringList({"dir/deeper/x.txt", "dir/inner.txt"}));

    // The marker prefix of the versioning test lists nothing in a fresh bucket, and fails nothing.
    EXPECT_TRUE(keysOf(test::run(collect(listObjectVersions(client, bucket, ".tessary_bucket_versioning_test")))).first.isEmpty());
}

TEST(S3Listings, UnfinishedUploadsAndTheirParts)
{
    const S3Peer peer = S3Peer::get();
    const QString bucket = peer.freshBucket();
    const S3Client client = test::listingsClient(peer);
    // With no upload open, the search gives an empty optional and not an error.
    EXPECT_EQ(test::run(findExistingUploadId(client, bucket, "a/b.bin")), std::nullopt);

    // S3 does not replace an open upload when another is started for the same key, so both stay
    // listed under their own ids.
    const QString older = initiateUpload(client, bucket, "a/b.bin");
    const QString newer = initiateUpload(client, bucket, "a/b.bin");
    const QString other = initiateUpload(client, bucket, "a/b.bin.tmp"); // another key under the same prefix
    // The server gives every upload the same initiation time, so either upload of the key may
    // win here; which one is newest is decided on hand-written pages (S3ListingsLoopbackTest).
    const std::optional<QString> found = test::run(findExistingUploadId(client, bucket, "a/b.bin"));
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(*found == older || *found == newer);
    EXPECT_NE(*found, other);

    // The sizes 10, 20 and 30 differ, so a part reported under the wrong number is noticed. Parts
    // this small are fine because S3 applies its minimum part size when an upload is completed,
    // and this one is not.
    for (int part = 1; part <= 3; ++part)
        uploadPart(client, bucket, "a/b.bin", newer, part, QByteArray(part * 10, 'p'));
    const QList<UploadedPart> parts = test::run(collect(listAllParts(client, bucket, "a/b.bin", newer)));
    ASSERT_EQ(parts.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(parts[i].partNumber, i + 1);
        EXPECT_EQ(parts[i].size, (i + 1) * 10);
        ASSERT_TRUE(parts[i].eTag.has_value());
        // S3 writes ETags with quotation marks around them; the listing must hand them over
        // without.
        EXPECT_FALSE(parts[i].eTag->contains('"'));
    }
    // The shorter prefix takes in all three uploads, including the one for a/b.bin.tmp. Sending
    // parts does not take an upload off this list.
    const ListMultipartUploadsPage page = test::run(listIncompleteUploads(client, bucket, "a/"));
    EXPECT_EQ(page.uploads.size(), 3);
    EXPECT_FALSE(page.isTruncated);
}

TEST(S3Listings, BucketsOfTheKeyPair)
{
    const S3Peer peer = S3Peer::get();
    const QString bucket = peer.freshBucket();
    const QList<Bucket> buckets = test::run(listBuckets(test::listingsClient(peer)));
    // Searched by name, since the key pair may own other buckets besides the one just made.
    const auto found = std::find_if(buckets.begin(), buckets.end(), [&](const Bucket& b) { return b.name == bucket; });
    ASSERT_NE(found, buckets.end());
    // The difference is taken without its sign because the server's clock may run ahead of or
    // behind this machine's; five minutes either way are allowed.
    EXPECT_LE(std::abs(found->creationDate.secsTo(QDateTime::currentDateTimeUtc())), 300);
}

// Anyone who may write to the bucket can store a key holding a character XML 1.0 cannot carry;
// written as it is into a listing, it would make every page of its folder unreadable.
TEST(S3Listings, AKeyWithAControlCharacterUploadsListsWithItsFolderAndDownloads)
{
    const S3Peer peer = S3Peer::get();
    const QString bucket = peer.freshBucket();
    StorageProfile profile = peer.profile(bucket);
    // Besides the control character, the name has a space, a plus and a percent sign, so decoding
    // it once too often or too seldom gives a different key.
    const QString odd = QString::fromUtf8("docs/odd\x01name +1%.txt");
    test::putObjectsUnsigned(peer, bucket, {"docs/plain.txt", "docs/sub/inner.txt"});
    QByteArray content = "content of the odd key";
    // QBuffer works on this array through a pointer and does not copy it. The array must outlive
    // the buffer and stay unchanged, and the download is compared with it at the end.
    QBuffer source(&content);
    source.open(QIODevice::ReadOnly);
    ObjectUploadOptions upload;
    // The options hold just the address of the buffer, so source has to stay open and alive until
    // run has finished the upload.
    upload.stream = &source;
    upload.streamName = QStringLiteral("odd.txt");
    upload.streamSize = content.size();
    upload.objectKey = odd;
    upload.profile = profile;
    test::run(uploadObject(std::move(upload)));

    const S3Client client = test::listingsClient(peer);
    // The "/" delimiter limits the page to direct children: docs/sub/inner.txt appears as the
    // common prefix docs/sub/ and not as an object.
    const ListObjectsV2Page folder = test::run(listObjectsV2Query(client, bucket, "docs/", std::nullopt, "/"));
    QStringList keys;
    for (const Object& object : folder.contents)
        keys.append(object.key.value());
    // Compared without sorting, as S3 lists keys in byte order and o comes before p.
    EXPECT_EQ(keys, QStringList({odd, "docs/plain.txt"}));
    ASSERT_EQ(folder.commonPrefixes.size(), 1);
    EXPECT_EQ(folder.commonPrefixes[0].prefix, "docs/sub/");
    const QList<ListObjectsResult> all = test::run(collect(listAllObjects(client, bucket, "docs/odd")));
    ASSERT_EQ(all.size(), 1);
    ASSERT_EQ(all[0].objects.size(), 1);
    EXPECT_EQ(all[0].objects[0].key, odd);

    S3RequestOptions download;
    download.bucket = bucket;
    // The key is taken from the listing and not from odd, which shows that a listed name can be
    // used as it is to fetch the object.
    download.object = *all[0].objects[0].key;
    const S3Response got = test::run(client.sendRequest(download));
    checkResponse(got, 200);
    EXPECT_EQ(got.bodyBytes, content);
}
