/*
 * Checks the parsing of S3 replies and the writing of request bodies without any network. Sample
 * replies, from fixtures or built inline, go through one parse function per reply kind, and the
 * resulting structs are compared field by field. Names are tested both with and without URL
 * encoding, since a reply states for itself which form it uses. Bad replies must end in an
 * S3XmlError whose text names the problem. The request models are compared with exact bytes, and
 * one body is read back through the XML reader to show that a key survives the round trip.
 */
#include "storage/S3XmlReader.h"
#include "storage/S3XmlReplies.h"
#include "support/ListingsFixtures.h"

#include <gtest/gtest.h>

using namespace tessary;
using tessary::test::s3xmlFixture;

namespace {

// Wraps a key in an otherwise complete page, so a failure to parse can only come from the key. The
// bytes go in unescaped: a caller that wants "&" or "<" in the key must escape it first.
QByteArray objectPageWithKey(const QByteArray& key)
{
    return "<ListBucketResult><IsTruncated>false</IsTruncated><Contents><Key>" + key
        + "</Key><LastModified>2024-01-01T00:00:00Z</LastModified><Size>1</Size></Contents></ListBucketResult>";
}

// Reads ISO text with or without milliseconds. Text that is no date gives an invalid QDateTime
// rather than an error, so a typo here shows up as a failed comparison.
QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs).toUTC();
}

} // namespace

TEST(S3XmlReplies, ReadsAnObjectPageWithEscapedAndNonAsciiKeys)
{
    const ListObjectsV2Page page = parseListObjectsV2Page(s3xmlFixture("list-objects-v2.xml"));
    EXPECT_TRUE(page.isTruncated); // "True" counts, whatever its letter case
    EXPECT_EQ(page.nextContinuationToken, "1ueGcxLPRx1Tr/XYExHnhbYLgveDs2J/wm36Hy4vbOwM=");
    // The count is asserted, not just expected, because the indexing below would run past the end
    // of a shorter list.
    ASSERT_EQ(page.contents.size(), 2);
    const Object& first = page.contents[0];
    EXPECT_EQ(first.key, "2024/a&b <c>.jpg");
    // The quotes are part of the stored ETag. Parsing an object leaves them on, and unquoteEtag is
    // a separate step.
    EXPECT_EQ(first.eTag, "\"9b2cf535f27731c974343645a3985328\"");
    EXPECT_EQ(first.lastModified, utc("2024-03-05T14:05:01.123Z"));
    // QDateTime compares points in time, so the check above would also pass for a local time. This
    // one pins the time zone, which decides how toString prints the date.
    EXPECT_EQ(first.lastModified.timeSpec(), Qt::UTC);
    EXPECT_EQ(first.size, 434234);
    ASSERT_TRUE(first.owner.has_value());
    EXPECT_EQ(first.owner->displayName, "mtd");
    EXPECT_EQ(first.storageClass, "STANDARD");
    const Object& second = page.contents[1];
    EXPECT_EQ(second.key, QString::fromUtf8("2024/zürich/ü.txt"));
    // Elements that the reply leaves out become empty optionals, not empty strings or default
    // values.
    EXPECT_FALSE(second.owner.has_value());
    EXPECT_FALSE(second.eTag.has_value());
    EXPECT_FALSE(second.storageClass.has_value());
    ASSERT_EQ(page.commonPrefixes.size(), 1);
    EXPECT_EQ(page.commonPrefixes[0].prefix, "2024/raw/");
    // Absent fields print as null, and dates print milliseconds even when they are zero. The size
    // of 0 is a real value and is printed as such.
    EXPECT_EQ(second.toString(), QString::fromUtf8("Object{eTag: null, key: 2024/zürich/ü.txt, lastModified: "
                                                   "2024-03-06T00:00:00.000Z, owner: null, size: 0, storageClass: null}"));
}

TEST(S3XmlReplies, ReadsVersionsAndDeleteMarkersWithoutOwner)
{
    const ListObjectVersionsPage page = parseListObjectVersionsPage(s3xmlFixture("list-object-versions.xml"));
    EXPECT_TRUE(page.isTruncated);
    EXPECT_EQ(page.nextKeyMarker, "docs/b.txt");
    EXPECT_EQ(page.nextVersionIdMarker, "3/L4kqtJl40Nr8X8gdRQBpUMLUo");
    ASSERT_EQ(page.versions.size(), 2);
    EXPECT_TRUE(page.versions[0].isLatest);
    // This is the four-letter text "null", which S3 uses as the version id of objects stored
    // without versioning. It must not be mistaken for a missing id, which is an error for a
    // version.
    EXPECT_EQ(page.versions[0].versionId, "null");
    EXPECT_EQ(page.versions[0].eTag, "\"fba9dede5f27731c9771645a39863328\"");
    EXPECT_FALSE(page.versions[1].isLatest);
    EXPECT_FALSE(page.versions[1].owner.has_value());
    EXPECT_EQ(page.versions[1].size, 217);
    ASSERT_EQ(page.deleteMarkers.size(), 1);
    EXPECT_EQ(page.deleteMarkers[0].key, "docs/b.txt");
    EXPECT_TRUE(page.deleteMarkers[0].isLatest);
    EXPECT_FALSE(page.deleteMarkers[0].owner.has_value());
    ASSERT_EQ(page.prefixes.size(), 1);
    EXPECT_EQ(page.prefixes[0].prefix, "docs/sub/");
}

TEST(S3XmlReplies, ReadsBucketsPartsUploadsAndCopyResult)
{
    const QList<Bucket> buckets = parseBuckets(s3xmlFixture("list-buckets.xml"));
    ASSERT_EQ(buckets.size(), 2);
    EXPECT_EQ(buckets[1].name, "samples");
    EXPECT_EQ(buckets[1].toString(), "Bucket{creationDate: 2006-02-03T16:41:58.000Z, name: samples}");

    const ListPartsPage parts = parseListPartsPage(s3xmlFixture("list-parts.xml"));
    EXPECT_TRUE(parts.isTruncated);
    EXPECT_EQ(parts.nextPartNumberMarker, 3);
    ASSERT_EQ(parts.parts.size(), 2);
    EXPECT_EQ(parts.parts[0].partNumber, 2);
    EXPECT_EQ(parts.parts[0].eTag, "7778aef83f66abc1fa1e8477f296d394");
    // Sizes are read as integers and compared in bytes: 10485760 is 10 * 1024 * 1024, a part of 10
    // MiB.
    EXPECT_EQ(parts.parts[1].size, 10485760);

    const ListMultipartUploadsPage uploads = parseListMultipartUploadsPage(s3xmlFixture("list-multipart-uploads.xml"));
    EXPECT_TRUE(uploads.isTruncated);
    EXPECT_EQ(uploads.nextKeyMarker, "a/b.bin");
    // The key marker and the upload id marker belong together: several uploads can be open for one
    // key, so the key alone would not say where the next page starts.
    EXPECT_EQ(uploads.nextUploadIdMarker, "upload-older");
    ASSERT_EQ(uploads.uploads.size(), 2);
    EXPECT_EQ(uploads.uploads[0].uploadId, "upload-older");
    EXPECT_EQ(uploads.uploads[1].initiated, utc("2024-05-09T10:00:00Z"));

    EXPECT_EQ(parseCopyObjectResult(s3xmlFixture("copy-object-result.xml")).eTag, "9b2c");
}

TEST(S3XmlReplies, PartAndUploadPagesWithoutIsTruncatedAreComplete)
{
    // These two kinds of page treat a missing IsTruncated as false, whereas an object listing
    // without it is refused. The part marker has to be given here even so, because a parts page
    // without it is an error of its own.
    EXPECT_FALSE(parseListPartsPage("<ListPartsResult><NextPartNumberMarker>0</NextPartNumberMarker>"
                                    "</ListPartsResult>").isTruncated);
    EXPECT_FALSE(parseListMultipartUploadsPage("<ListMultipartUploadsResult/>").isTruncated);
}

TEST(S3XmlReplies, ReadsTheErrorEntriesOfADeleteReply)
{
    const QList<DeleteObjectError> errors = parseDeleteObjectErrors(s3xmlFixture("delete-result-errors.xml"));
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[0].key, "locked.txt");
    EXPECT_EQ(errors[0].code, "AccessDenied");
    EXPECT_EQ(errors[1].versionId, "v7");
    EXPECT_TRUE(parseDeleteObjectErrors("").isEmpty());
    // A delete reply without error entries means that nothing failed, so it gives an empty list
    // and no exception.
    EXPECT_TRUE(parseDeleteObjectErrors("<DeleteResult/>").isEmpty());

    // When the whole request is refused, the reply is a single error document instead of a list of
    // entries. It comes back as one error without a key, so a caller that only looks for an empty
    // list does not take the refusal for success.
    const QList<DeleteObjectError> refused = parseDeleteObjectErrors(s3xmlFixture("error-access-denied.xml"));
    ASSERT_EQ(refused.size(), 1);
    EXPECT_FALSE(refused[0].key.has_value());
    EXPECT_EQ(refused[0].code, "AccessDenied");
}

// What a listing reply names: keys, prefixes, markers.
struct ListedNames {
    const char* what;
    // Parses a body and returns its names in a fixed order, which expected has to follow. The last
    // entry is the token or id that must stay undecoded.
    std::function<QStringList(const QByteArray&)> names;
    QByteArray body;        // "@" for the EncodingType element
    QStringList expected;   // with the names decoded
};

// Asked with encoding-type=url, servers percent-encode the names of a listing ("+" for a space), so
// that a key holding a character XML cannot carry (U+0001) still lists; they say so in the reply.
// Ids and continuation tokens are the server's own text and stay as they are.
TEST(S3XmlReplies, UrlEncodedNamesAreDecodedWhenTheReplySaysSo)
{
    // The three extractors dereference optionals and take the first entry of each list, so each
    // body below has to hold one of every element that its extractor reads.
    const auto objectNames = [](const QByteArray& body) {
        const ListObjectsV2Page page = parseListObjectsV2Page(body);
        return QStringList{*page.contents.at(0).key, *page.commonPrefixes.at(0).prefix, *page.nextContinuationToken};
    };
    const auto versionNames = [](const QByteArray& body) {
        const ListObjectVersionsPage page = parseListObjectVersionsPage(body);
        return QStringList{page.versions.at(0).key, page.deleteMarkers.at(0).key, *page.prefixes.at(0).prefix,
                           *page.nextKeyMarker, *page.nextVersionIdMarker};
    };
    const auto uploadNames = [](const QByteArray& body) {
        const ListMultipartUploadsPage page = parseListMultipartUploadsPage(body);
        return QStringList{*page.uploads.at(0).key, *page.nextKeyMarker, *page.nextUploadIdMarker};
    };
    const QByteArray modified = "<LastModified>2024-01-01T00:00:00Z</LastModified>";
    // Each escape covers one rule: %01 gives U+0001, "+" a space, %2B a plus, %25 a percent sign
    // and %C3%BC the two UTF-8 bytes of "ü". A plus must be turned into a space before %2B is
    // decoded, or "c%2Bd" would end as "c d" instead of "c+d".
    const QByteArray encoded = "a%01b+c%2Bd%25e%C3%BC";
    // The literal is split after \x01 because a hex escape takes in all hex digits that follow:
    // "\x01b" would be the single character 0x1B.
    const QString decoded = QString::fromUtf8("a\x01" "b c+d%e\xC3\xBC");
    // The "@" stands after the names in two bodies and before them in the third, so decoding
    // cannot depend on having met EncodingType first. The tokens and ids hold "+" and %2B on
    // purpose: if decoded, "t+1%2B=" would become "t 1+=".
    const std::vector<ListedNames> cases = {
        {"objects", objectNames,
         "<ListBucketResult><IsTruncated>true</IsTruncated><Contents><Key>" + encoded + "</Key>" + modified
             + "<Size>1</Size></Contents><CommonPrefixes><Prefix>" + encoded + "/</Prefix></CommonPrefixes>"
               "<NextContinuationToken>t+1%2B=</NextContinuationToken>@</ListBucketResult>",
         {decoded, decoded + "/", "t+1%2B="}},
        {"versions", versionNames,
         "<ListVersionsResult><IsTruncated>true</IsTruncated><NextKeyMarker>" + encoded + "</NextKeyMarker>"
             "<NextVersionIdMarker>v+1%2B</NextVersionIdMarker><Version><Key>" + encoded + "</Key><VersionId>v</VersionId>"
             "<IsLatest>true</IsLatest>" + modified + "<ETag>e</ETag><Size>1</Size><StorageClass>S</StorageClass></Version>"
             "<DeleteMarker><Key>" + encoded + "</Key><VersionId>d</VersionId><IsLatest>true</IsLatest>" + modified
             + "</DeleteMarker><CommonPrefixes><Prefix>" + encoded + "/</Prefix></CommonPrefixes>@</ListVersionsResult>",
         {decoded, decoded, decoded + "/", decoded, "v+1%2B"}},
        {"uploads", uploadNames,
         "<ListMultipartUploadsResult><IsTruncated>true</IsTruncated>@<NextKeyMarker>" + encoded + "</NextKeyMarker>"
             "<NextUploadIdMarker>u+1%2B</NextUploadIdMarker><Upload><Key>" + encoded + "</Key><UploadId>u</UploadId>"
             "<Initiated>2024-01-01T00:00:00Z</Initiated></Upload></ListMultipartUploadsResult>",
         {decoded, decoded, "u+1%2B"}},
    };
    const auto text = [](const QStringList& names) { return names.join(" | ").toStdString(); };
    for (const ListedNames& listing : cases) {
        SCOPED_TRACE(listing.what);
        // The body is copied first because replace works in place and the same body is needed
        // again for the undecoded case.
        const QByteArray encodedReply = QByteArray(listing.body).replace("@", "<EncodingType>url</EncodingType>");
        EXPECT_EQ(text(listing.names(encodedReply)), text(listing.expected));
        // A server that ignored the request sent the names as they are.
        QStringList raw = listing.expected;
        // This replaces within strings, so "decoded/" turns into "encoded/" as well. Tokens and
        // ids do not contain the decoded name and stay unchanged.
        raw.replaceInStrings(decoded, QString::fromUtf8(encoded));
        EXPECT_EQ(text(listing.names(QByteArray(listing.body).replace("@", ""))), text(raw));
    }
}

struct BadReply {
    const char* what;
    std::function<void(const QByteArray&)> parse;
    QByteArray body;
    // A part of the error text is enough, so a row need not repeat the whole message.
    const char* message;
};

TEST(S3XmlReplies, BadRepliesFailWithAClearError)
{
    // The parsers return values, which these wrappers drop so that all of them fit the one
    // function type of BadReply. Only the exception matters here.
    const auto objects = [](const QByteArray& body) { parseListObjectsV2Page(body); };
    const auto versions = [](const QByteArray& body) { parseListObjectVersionsPage(body); };
    const auto parts = [](const QByteArray& body) { parseListPartsPage(body); };
    const auto copy = [](const QByteArray& body) { parseCopyObjectResult(body); };
    const auto buckets = [](const QByteArray& body) { parseBuckets(body); };
    const QByteArray contents = "<LastModified>2024-01-01T00:00:00Z</LastModified>";
    // At 7 bytes a level this comes to 700,000 bytes, well below the 16 MiB limit, so it is the
    // depth that gets it refused and not the size.
    const QByteArray deep = QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000);
    // A row should break one rule only, or another check may answer first. The entity row would
    // expand to just 80 characters: it is the declaration that is refused, not the size. In the
    // "%C3(" key, C3 opens a two-byte sequence that "(" cannot continue. The ISO-8859-1 row is
    // plain ASCII, so only its declared encoding can be the reason. The last row has 16 MiB of
    // spaces, and its tags take it past the limit.
    const std::vector<BadReply> cases = {
        {"no IsTruncated", objects, "<ListBucketResult/>", "Missing element IsTruncated in ListBucketResult"},
        {"size not a number", objects,
         "<ListBucketResult><IsTruncated>false</IsTruncated><Contents>" + contents
             + "<Size>12x</Size></Contents></ListBucketResult>",
         "Element Size in Contents is not an integer"},
        {"date not a date", objects,
         "<ListBucketResult><IsTruncated>false</IsTruncated><Contents><LastModified>yesterday</LastModified>"
         "<Size>1</Size></Contents></ListBucketResult>",
         "Element LastModified in Contents is not a date"},
        {"version without VersionId", versions,
         "<ListVersionsResult><IsTruncated>false</IsTruncated><Version><Key>k</Key><IsLatest>true</IsLatest>"
             + contents + "<ETag>e</ETag><Size>1</Size><StorageClass>S</StorageClass></Version></ListVersionsResult>",
         "Missing element VersionId in Version"},
        {"parts without NextPartNumberMarker", parts, "<ListPartsResult><IsTruncated>false</IsTruncated></ListPartsResult>",
         "Missing element NextPartNumberMarker in ListPartsResult"},
        {"copy without LastModified", copy, "<CopyObjectResult><ETag>\"x\"</ETag></CopyObjectResult>",
         "Missing element LastModified in CopyObjectResult"},
        {"no Buckets", buckets, "<ListAllMyBucketsResult/>", "Missing element Buckets in ListAllMyBucketsResult"},
        {"error document with status 200", objects, s3xmlFixture("error-access-denied.xml"),
         "S3 replied with an error: AccessDenied: Access Denied"},
        {"unclosed element", objects, "<ListBucketResult><IsTruncated>", "Malformed reply XML"},
        {"two roots", objects, "<a/><b/>", "Malformed reply XML"},
        {"empty body", objects, "", "Malformed reply XML"},
        {"not UTF-8", objects, "<ListBucketResult>\xff\xfe</ListBucketResult>", "not valid UTF-8"},
        {"entity expansion", objects,
         "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><r>&b;</r>",
         "document type declaration"},
        {"deep nesting", objects, deep, "nested too deeply"},
        {"encoded key not UTF-8", objects,
         "<ListBucketResult><IsTruncated>false</IsTruncated><EncodingType>url</EncodingType><Contents><Key>%C3(</Key>"
             + contents + "<Size>1</Size></Contents></ListBucketResult>",
         "Element Key is not URL-encoded UTF-8"},
        {"raw control character in a key", objects, objectPageWithKey("a\x01" "b"), "Malformed reply XML"},
        {"declared in another encoding", objects,
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><ListBucketResult><IsTruncated>false</IsTruncated>"
         "</ListBucketResult>",
         "not valid UTF-8"},
        {"past the reply limit", objects,
         "<ListBucketResult><IsTruncated>false</IsTruncated>" + QByteArray(16 * 1024 * 1024, ' ') + "</ListBucketResult>",
         "Reply XML is larger than 16 MiB"},
    };
    for (const BadReply& bad : cases) {
        SCOPED_TRACE(bad.what);
        try {
            bad.parse(bad.body);
            // Reached only when the parser accepted the reply. This records the failure without
            // throwing, so the remaining rows still run.
            ADD_FAILURE() << "no error";
        } catch (const S3XmlError& error) {
            EXPECT_NE(std::string(error.what()).find(bad.message), std::string::npos) << error.what();
        }
    }
}

TEST(S3XmlModels, DeleteBodyIsExactAndEscaped)
{
    // An object without a version id gets no VersionId element, and the quiet flag is written in
    // capitals after all objects.
    DeleteObjectsRequest request{{{"a.txt", std::nullopt}, {"b.txt", QStringLiteral("7a")}}, true};
    EXPECT_EQ(request.toXml(), "<Delete><Object><Key>a.txt</Key></Object><Object><Key>b.txt</Key>"
                               "<VersionId>7a</VersionId></Object><Quiet>TRUE</Quiet></Delete>");
    request = DeleteObjectsRequest{{{QString::fromUtf8("a&b<c\"ü.txt"), std::nullopt}}, std::nullopt};
    EXPECT_EQ(request.toXml(), QString::fromUtf8("<Delete><Object><Key>a&amp;b&lt;c&quot;ü.txt</Key></Object></Delete>")
                                   .toUtf8());
    // An XML parser turns a raw "\r\n" into "\n", which would make the request name a different
    // key. The carriage return is therefore written as &#13;, while the line feed can stay as it
    // is.
    request = DeleteObjectsRequest{{{"line\r\nbreak", std::nullopt}}, std::nullopt};
    EXPECT_EQ(request.toXml(), "<Delete><Object><Key>line&#13;\nbreak</Key></Object></Delete>");
    const QByteArray body = request.toXml();
    S3XmlReader xml(body);
    // The reader has to enter the root before it can step to the Object child, whose Key is then
    // read back with its carriage return intact.
    xml.readRoot();
    ASSERT_TRUE(xml.readNextChild());
    EXPECT_EQ(S3XmlRecord::read(xml, xml.name(), {QLatin1String("Key")}).requiredText(QLatin1String("Key")), "line\r\nbreak");
    // An explicit false is written out, unlike the unset flag above, which leaves the element out
    // altogether.
    request.quiet = false;
    EXPECT_TRUE(request.toXml().endsWith("<Quiet>FALSE</Quiet></Delete>"));
}

TEST(S3XmlModels, UnquotesEtagsAndWritesCompletedParts)
{
    EXPECT_EQ(unquoteEtag("\"abc\""), "abc");
    EXPECT_EQ(unquoteEtag("abc"), "abc");
    // Only one pair of quotes is removed, so quotes that are part of the tag itself remain.
    EXPECT_EQ(unquoteEtag("\"\"abc\"\""), "\"abc\"");
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces. The ETag keeps its quotes in the XML, escaped.
    EXPECT_EQ((CompletedPart{"\"e&1\"", 7}.toXml()), "<Part><ETag>&quot;e&amp;1&quot;</ETag><PartNumber>7</PartNumber></Part>");
    EXPECT_EQ(qHash(CompletedPart{"e", 1}), qHash(CompletedPart{"e", 1}));
}
