// Batch delete, copy, the CORS rule and the bucket read test: against the S3 test server, and on
// the loopback stand-in for replies it cannot give (refused batches, Error entries, 204, 403).
#include "storage/S3BucketOperations.h"
#include "storage/S3Listings.h"
#include "support/Async.h"
#include "support/ListingsFixtures.h"
#include "support/ListingsPeers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

using namespace tessary;
using test::fixtureReply;
using test::S3Peer;
using test::ScriptedS3;
using test::xmlReply;

namespace {

// A reply without Error entries, which the batched delete takes as success for the whole batch.
const QByteArray deleted = "<DeleteResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"/>";

// Fetches the object through the test peer and not through the S3Client under test, so a mistake
// in the client cannot hide itself.
QString getText(const S3Peer& peer, const QString& bucket, const QString& key)
{
    return QString::fromUtf8(test::getObjectUnsigned(peer, bucket, key));
}

// Recognises a version by its key and its size in UTF-8 bytes, because a listing does not carry
// the content. The versions of one key therefore need contents of different lengths: "first" has 5
// bytes and "second!" has 7. It throws when nothing matches, so a test does not go on with an
// empty id.
QString versionIdOf(const S3Client& client, const QString& bucket, const QString& key, const QString& content)
{
    for (const ListObjectVersionsResult& page : test::run(test::collect(listObjectVersions(client, bucket, "", true)))) {
        for (const ObjectVersion& version : page.versions) {
            if (version.key == key && version.size == content.toUtf8().size())
                return version.versionId;
        }
    }
    throw std::runtime_error("version not found");
}

} // namespace

TEST(S3BucketOperations, BatchesOfAtMostThousandKeysWithTheirDigest)
{
    // One reply for each expected request: 2500 keys make batches of 1000, 1000 and 500, the empty
    // list sends nothing, and the single key of the R2 profile makes the fourth.
    ScriptedS3 s3({xmlReply(deleted), xmlReply(deleted), xmlReply(deleted), xmlReply(deleted)});
    QStringList keys;
    for (int i = 0; i < 2499; ++i)
        keys.append(QStringLiteral("k%1").arg(i));
    // The 2500th key lands at the end of the third batch, where the escaping of & and < is
    // checked.
    keys.append("a&b<c.txt");
    test::run(removeObjectsInBatches(s3.client(), "bucket", keys, true));
    test::run(removeObjectsInBatches(s3.client(), "bucket", {}, true)); // nothing to send

    // Only the endpoint is set, as it is what decides whether the Quiet element is sent.
    StorageProfile r2;
    r2.endpoint = "0123abcd.r2.cloudflarestorage.com";
    test::run(deleteObjectsForProfile(s3.client(), r2, "bucket", {"x"}));

    const auto requests = s3.requests();
    ASSERT_EQ(requests.size(), 4);
    const QList<int> sizes = {1000, 1000, 500, 1};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i].method, "POST");
        EXPECT_EQ(requests[i].target, "/bucket?delete");
        EXPECT_EQ(requests[i].body.count("<Object><Key>"), sizes[i]);
        // The digest is recomputed from the body that arrived, so it has to be taken over the
        // final, escaped bytes.
        EXPECT_EQ(requests[i].headers.value("content-md5"), bodyDigestBase64(requests[i].body).toLatin1());
        EXPECT_EQ(requests[i].headers.value("content-type"), "application/xml");
    }
    EXPECT_TRUE(requests[0].body.startsWith("<Delete><Object><Key>k0</Key></Object><Object><Key>k1</Key></Object>"));
    EXPECT_TRUE(requests[2].body.endsWith("<Object><Key>a&amp;b&lt;c.txt</Key></Object><Quiet>TRUE</Quiet></Delete>"));
    EXPECT_EQ(requests[3].body, "<Delete><Object><Key>x</Key></Object></Delete>"); // R2: no Quiet element
    EXPECT_EQ(deleteQuietForEndpoint("s3.eu-central-1.amazonaws.com"), true);
    EXPECT_EQ(bodyDigestBase64(""), "1B2M2Y8AsgTpgAmY7PhCfg==");
}

// A refused batch or an Error entry is not a success: the call fails naming the keys, after the
// remaining batches have still been sent.
TEST(S3BucketOperations, RefusedKeysFailTheBatchedDelete)
{
    // One reply for each batch of the 2001 keys. The first refuses all of its 1000 keys, the
    // second succeeds as a request but lists two Error entries, and the third accepts the one key
    // left: 1000 + 2 + 0 = 1002 failures.
    ScriptedS3 s3({test::LoopbackServer::xml(403, test::s3xmlFixture("error-access-denied.xml")),
                   fixtureReply("delete-result-errors.xml"), xmlReply(deleted)});
    QStringList keys;
    for (int i = 0; i < 2001; ++i)
        keys.append(QStringLiteral("k%1").arg(i));
    try {
        test::run(removeObjectsInBatches(s3.client(), "bucket", keys, true));
        FAIL() << "no error";
    } catch (const DeleteObjectsError& error) {
        ASSERT_EQ(error.failures().size(), 1002);
        EXPECT_EQ(error.failures()[0].key, "k0");
        EXPECT_EQ(error.failures()[0].code, "AccessDenied");
        // Failures keep the order of the batches, so the two Error entries follow k0 to k999.
        // Their key and version id come from the reply, not from the keys that were sent.
        EXPECT_EQ(error.failures()[1000].key, "locked.txt");
        EXPECT_EQ(error.failures()[1001].versionId, "v7");
        // The message names the first five keys and counts the others, 1002 - 5 = 997, so it stays
        // short however many keys fail.
        EXPECT_EQ(error.message(), "Failed to delete 1002 object(s): k0 (AccessDenied), k1 (AccessDenied), "
                                   "k2 (AccessDenied), k3 (AccessDenied), k4 (AccessDenied) and 997 more");
    }
    // The third request shows that the refusal of the first batch did not stop the later ones.
    EXPECT_EQ(s3.requests().size(), 3);

    // A whole request refused inside a 200 reply, and a reply that is not XML.
    ScriptedS3 odd({fixtureReply("error-access-denied.xml"), xmlReply("<DeleteResult>")});
    try {
        test::run(removeObjectsInBatches(odd.client(), "bucket", keys.mid(0, 1001), std::nullopt));
        FAIL() << "no error";
    } catch (const DeleteObjectsError& error) {
        ASSERT_EQ(error.failures().size(), 1001);
        EXPECT_EQ(error.failures()[999].code, "AccessDenied");
        EXPECT_EQ(error.failures()[1000].key, "k1000");
        EXPECT_TRUE(error.failures()[1000].message->contains("Malformed reply XML"));
    }
}

// Unlike the batched delete, removeObjects sends one request and hands back the reply even when it
// holds Error entries, so a normal return does not mean that the objects are gone.
TEST(S3BucketOperations, RemoveObjectsKeepsItsReplyAndItsLimit)
{
    ScriptedS3 s3({fixtureReply("delete-result-errors.xml"), xmlReply(deleted)});
    QList<DeleteObjectEntry> entries{{"a.txt", std::nullopt}, {"b.txt", QStringLiteral("7a")}};
    const S3Response response = test::run(removeObjects(s3.client(), "bucket", entries));
    EXPECT_EQ(response.bodyBytes.count("<Error>"), 2); // callers count the refused keys themselves
    // An entry without a version id gets no VersionId element, and one with an id gets it right
    // after its key.
    EXPECT_EQ(s3.requests()[0].body, "<Delete><Object><Key>a.txt</Key></Object><Object><Key>b.txt</Key>"
                                     "<VersionId>7a</VersionId></Object><Quiet>TRUE</Quiet></Delete>");

    // Exactly 1000 entries are still accepted; the one appended below goes over the limit.
    entries = QList<DeleteObjectEntry>(1000, DeleteObjectEntry{"k", std::nullopt});
    test::run(removeObjects(s3.client(), "bucket", entries));
    entries.append(DeleteObjectEntry{"k", std::nullopt});
    try {
        test::run(removeObjects(s3.client(), "bucket", entries));
        FAIL() << "no error";
    } catch (const RemoveObjectsLimitError& error) {
        EXPECT_STREQ(error.what(), "SorviError: removeObjects maximum 1000 objects limit exceeded");
    }
    // Three calls but two requests: the limit is checked before anything is sent.
    EXPECT_EQ(s3.requests().size(), 2);
}

TEST(S3BucketOperations, CopySourceIsEncodedPerSegment)
{
    // Slashes separate segments and stay as they are, while the characters inside a segment are
    // percent-encoded. A plus sign becomes %2B, since a server may read a bare one as a space.
    EXPECT_EQ(copySource("bucket", "dir/file.txt"), "bucket/dir/file.txt");
    EXPECT_EQ(copySource("bucket", QString::fromUtf8("a b/100%+c?d#e&f=ü.txt")),
              "bucket/a%20b/100%25%2Bc%3Fd%23e%26f%3D%C3%BC.txt");
    // The version id is appended as given, so its slash and plus sign are not encoded.
    EXPECT_EQ(copySource("bucket", "v.txt", QStringLiteral("3/L4kqtJl+40")), "bucket/v.txt?versionId=3/L4kqtJl+40");

    // Only the first reply is used. The two calls with a bad source throw while their arguments
    // are checked, which the request count at the end confirms.
    ScriptedS3 s3({fixtureReply("copy-object-result.xml"), test::LoopbackServer::xml(204, {})});
    EXPECT_EQ(test::run(copyObject(s3.client(), "bucket", "copy of.txt", "source", "dir/a+b.txt")).eTag, "9b2c");
    EXPECT_EQ(s3.requests()[0].method, "PUT");
    EXPECT_EQ(s3.requests()[0].target, "/bucket/copy%20of.txt");
    EXPECT_EQ(s3.requests()[0].headers.value("x-amz-copy-source"), "source/dir/a%2Bb.txt");
    EXPECT_THROW(test::run(copyObject(s3.client(), "bucket", "c", "source", "")), InvalidObjectNameError);
    // The source bucket is validated like a target bucket, and an upper-case letter makes its name
    // invalid.
    EXPECT_THROW(test::run(copyObject(s3.client(), "bucket", "c", "Source", "k")), InvalidBucketNameError);
    EXPECT_EQ(s3.requests().size(), 1);
}

TEST(S3BucketOperations, CopiesAwkwardKeysAndOlderVersions)
{
    const S3Peer peer = S3Peer::get();
    const QString bucket = peer.freshBucket(true);
    const QStringList keys = {"a b.txt", "100%.txt", "c+d.txt", "what?.txt", "hash#1.txt", "x&y=z.txt",
                              QString::fromUtf8("ünï/cödé ☃.txt"), "dir/..dots..txt"};
    // Each object holds its own key as content, so reading a copy tells which source was used. If
    // "a b.txt" were sent as "a+b.txt", the copy would hold "decoy" instead.
    for (const QString& key : keys)
        test::putObjectsUnsigned(peer, bucket, {key}, key.toUtf8());
    // Plain lookalikes: a wrongly encoded source would copy one of these instead, or fail.
    test::putObjectsUnsigned(peer, bucket, {"a+b.txt", "c d.txt", "what"}, "decoy");
    const S3Client client = test::listingsClient(peer);

    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        const CopyObjectResult result = test::run(copyObject(client, bucket, "copies/" + key, bucket, key));
        EXPECT_FALSE(result.eTag.isEmpty());
        // The reply's ETag may be wrapped in quotes, and callers get it without them.
        EXPECT_FALSE(result.eTag.contains('"'));
        EXPECT_EQ(getText(peer, bucket, "copies/" + key), key);
    }

    // The second upload hides the first, so copying without a version id would give "second!".
    test::putObjectsUnsigned(peer, bucket, {"doc.txt"}, "first");
    test::putObjectsUnsigned(peer, bucket, {"doc.txt"}, "second!");
    const QString firstVersion = versionIdOf(client, bucket, "doc.txt", "first");
    const CopyObjectResult restored = test::run(copyObject(client, bucket, "restored.txt", bucket, "doc.txt", firstVersion));
    EXPECT_EQ(getText(peer, bucket, "restored.txt"), "first");
    // The id in the result belongs to the version created at the target, not to the source version
    // that was asked for.
    EXPECT_EQ(restored.versionId, versionIdOf(client, bucket, "restored.txt", "first"));
}

TEST(S3BucketOperations, DeletesChosenVersions)
{
    const S3Peer peer = S3Peer::get();
    const QString bucket = peer.freshBucket(true);
    test::putObjectsUnsigned(peer, bucket, {"doc.txt"}, "first");
    test::putObjectsUnsigned(peer, bucket, {"doc.txt"}, "second!");
    const S3Client client = test::listingsClient(peer);
    // Looked up while both versions exist; the older one is then deleted by id, and the current
    // one has to stay readable.
    const QString firstVersion = versionIdOf(client, bucket, "doc.txt", "first");

    const S3Response response = test::run(removeObjects(client, bucket, {{"doc.txt", firstVersion}}));
    EXPECT_EQ(response.statusCode, 200);
    // A 200 status alone does not prove the deletion, since refused keys are listed inside the
    // reply.
    EXPECT_EQ(response.bodyBytes.count("<Error>"), 0);
    const QList<ListObjectVersionsResult> pages = test::run(test::collect(listObjectVersions(client, bucket, "", true)));
    ASSERT_EQ(pages.size(), 1);
    ASSERT_EQ(pages[0].versions.size(), 1);
    // Seven bytes is the length of "second!", so the remaining version is the newer one.
    EXPECT_EQ(pages[0].versions[0].size, 7);
    EXPECT_EQ(getText(peer, bucket, "doc.txt"), "second!");
}

// A single delete leaves a delete marker in a versioned bucket; a status other than 204 (a server
// that answers 200 to a DELETE it did not carry out) is a failure, not a deletion.
TEST(S3BucketOperations, RemoveObjectDeletesOneKeyAndExpects204)
{
    const S3Peer peer = S3Peer::get();
    const QString bucket = peer.freshBucket(true);
    // The second key starts with the whole of the first, which shows that the deletion matches the
    // exact key and not a prefix. The space and the plus sign also have to survive the encoding of
    // the request path.
    test::putObjectsUnsigned(peer, bucket, {"a b+c.txt", "a b+c.txt.bak"});
    const S3Client client = test::listingsClient(peer);
    test::run(removeObject(client, bucket, "a b+c.txt"));
    const QList<ListObjectVersionsResult> pages = test::run(test::collect(listObjectVersions(client, bucket, "", true)));
    ASSERT_EQ(pages.size(), 1);
    ASSERT_EQ(pages[0].deleteMarkers.size(), 1);
    EXPECT_EQ(pages[0].deleteMarkers[0].key, "a b+c.txt");
    EXPECT_EQ(getText(peer, bucket, "a b+c.txt.bak"), "x");

    // The peer answers a real deletion with 204, so the unexpected 200 has to be scripted.
    ScriptedS3 s3({test::LoopbackServer::xml(200, {})});
    try {
        test::run(removeObject(s3.client(), "bucket", "k.txt"));
        FAIL() << "no error";
    } catch (const S3ResponseError& error) {
        EXPECT_EQ(error.message(), "204 expected, got 200");
    }
    EXPECT_EQ(s3.requests().at(0).method, "DELETE");
    EXPECT_EQ(s3.requests().at(0).target, "/bucket/k.txt");
}

// Reads the rule back with the AWS command line client, so a rule that only this project's own
// code could understand would not pass.
TEST(S3BucketOperations, CorsRuleReadBackByAnotherClient)
{
    const S3Peer peer = S3Peer::get();
    const QString bucket = peer.freshBucket();
    test::run(putBucketCors(test::listingsClient(peer), bucket));

    // Starts from the inherited environment but sets the peer's credentials and a region. A CA
    // bundle from the developer's shell is dropped so that it cannot affect the connection.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("AWS_ACCESS_KEY_ID", peer.accessKey);
    env.insert("AWS_SECRET_ACCESS_KEY", peer.secretKey);
    env.insert("AWS_DEFAULT_REGION", "us-east-1");
    env.remove("AWS_CA_BUNDLE");
    const test::ProcessResult aws = test::runProcess(
        "/usr/bin/aws", {"s3api", "get-bucket-cors", "--bucket", bucket, "--endpoint-url", peer.endpoint, "--output", "json"},
        {}, env);
    // Stops with the client's own error text, because parsing empty output would only report a
    // wrong number of rules.
    ASSERT_EQ(aws.exitCode, 0) << aws.err.toStdString();
    const QJsonArray rules = QJsonDocument::fromJson(aws.out).object().value("CORSRules").toArray();
    // Output that is not valid JSON yields an empty array, so this check also guards the access to
    // the first rule.
    ASSERT_EQ(rules.size(), 1);
    const QJsonObject rule = rules[0].toObject();
    EXPECT_EQ(rule.value("ID").toString(), "Tessary");
    EXPECT_EQ(rule.value("AllowedOrigins").toArray(), QJsonArray({"*"}));
    EXPECT_EQ(rule.value("AllowedHeaders").toArray(), QJsonArray({"*"}));
    EXPECT_EQ(rule.value("AllowedMethods").toArray(), QJsonArray({"GET", "HEAD", "POST", "PUT", "DELETE"}));
    EXPECT_EQ(rule.value("MaxAgeSeconds").toInt(), 3600);
    const QJsonArray exposed = rule.value("ExposeHeaders").toArray();
    ASSERT_EQ(exposed.size(), 14);
    // Checks the two ends, one entry from the middle and the count, so a header added to or
    // dropped from the rule has to be reflected here.
    EXPECT_EQ(exposed.first().toString(), "etag");
    EXPECT_EQ(exposed.last().toString(), "x-amz-meta-tessary");
    EXPECT_TRUE(exposed.contains("x-amz-meta-x-amz-unencrypted-content-length"));
}

TEST(S3BucketOperations, CorsRequestAndUnexpectedStatus)
{
    // 204 is a success status in general, but setting the rule must be answered with exactly 200.
    ScriptedS3 s3({test::LoopbackServer::xml(204, {})});
    try {
        test::run(putBucketCors(s3.client(), "bucket"));
        FAIL() << "no error";
    } catch (const S3ResponseError& error) {
        EXPECT_EQ(error.message(), "200 expected, got 204");
    }
    // The request was recorded although the call failed, so its form can be checked on the same
    // exchange.
    const auto request = s3.requests().at(0);
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.target, "/bucket?cors");
    EXPECT_EQ(request.body, corsConfiguration());
    EXPECT_EQ(request.headers.value("content-md5"), bodyDigestBase64(corsConfiguration()).toLatin1());
    EXPECT_TRUE(request.body.startsWith("<CORSConfiguration xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">"));
}

// A missing test object is reported as the server's 404 with its code and not as an empty result,
// so a caller can tell it from a refused access.
TEST(S3BucketOperations, ReadTestReportsTheServersAnswer)
{
    const S3Peer peer = S3Peer::get();
    const QString bucket = peer.freshBucket();
    const S3Client client = test::listingsClient(peer);
    try {
        test::run(readTestObject(client, bucket));
        FAIL() << "no error";
    } catch (const S3ResponseError& error) {
        EXPECT_EQ(error.code(), "NoSuchKey");
        EXPECT_EQ(error.status(), 404);
    }
    test::putObjectsUnsigned(peer, bucket, {".tessary_bucket_read_test"}, "readable");
    // The status is known once the call returns, while the body is fetched separately by
    // readAll().
    S3StreamedResponse stream = test::run(readTestObject(client, bucket));
    EXPECT_EQ(stream.statusCode(), 200);
    EXPECT_EQ(test::run(stream.readAll()), "readable");
}

TEST(S3BucketOperations, ReadTestFailuresTheServerCannotGive)
{
    // The replies are used in order, one for each call: first a refusal whose code must reach the
    // caller, then a success status that is still not the expected 200.
    ScriptedS3 s3({test::LoopbackServer::xml(403, "<Error><Code>SignatureDoesNotMatch</Code><Message>The request "
                                                  "signature we calculated does not match</Message></Error>"),
                   test::LoopbackServer::xml(204, {})});
    try {
        test::run(readTestObject(s3.client(), "bucket"));
        FAIL() << "no error";
    } catch (const S3ResponseError& error) {
        EXPECT_EQ(error.code(), "SignatureDoesNotMatch");
    }
    try {
        test::run(readTestObject(s3.client(), "bucket"));
        FAIL() << "no error";
    } catch (const S3ResponseError& error) {
        EXPECT_EQ(error.message(), "200 expected, got 204");
    }
    // The key is fixed, so a caller supplies only the bucket.
    EXPECT_EQ(s3.requests().at(0).target, "/bucket/.tessary_bucket_read_test");
}
