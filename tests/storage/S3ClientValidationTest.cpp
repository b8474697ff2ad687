// Construction and name validation, URL building and presigning rules of the S3 client.

#include "platform/Clock.h"
#include "platform/Hashes.h"
#include "storage/Presign.h"
#include "storage/PresignObjectUrl.h"
#include "storage/S3Client.h"
#include "storage/S3ClientFactory.h"
#include "storage/SigV4.h"

#include <QBuffer>
#include <QProcess>
#include <QTimeZone>
#include <QUrlQuery>
#include <functional>
#include <gtest/gtest.h>

using namespace tessary;

namespace {

S3ClientSettings settingsFor(const QString& endpoint, qint64 port = 9000, bool useSSL = false,
                             std::optional<QString> region = QStringLiteral("us-east-1"))
{
    S3ClientSettings settings;
    settings.endpoint = endpoint;
    settings.port = port;
    settings.useSSL = useSSL;
    settings.accessKey = QStringLiteral("AKIAIOSFODNN7EXAMPLE");
    settings.secretKey = QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY");
    settings.region = std::move(region);
    return settings;
}

// Runs `action` and returns what() of the SorviError it throws ("" when it throws nothing).
std::string errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const SorviError& error) {
        return error.what();
    }
    return {};
}

} // namespace

TEST(S3ClientValidation, PortsAndEndpoints)
{
    for (const qint64 port : {0, 443, 65535})
        EXPECT_EQ(errorOf([&] { S3Client(settingsFor("storage", port)); }), "") << port;
    for (const qint64 port : {65536, -1})
        EXPECT_EQ(errorOf([&] { S3Client(settingsFor("storage", port)); }),
                  "SorviError: Invalid port number [" + std::to_string(port) + "]");

    const QStringList good = {"storage", "10.0.0.1", "999.1.1.1", "s3.eu-central-1.example.com", QString(255, 'a'),
                              "::1", "2001:db8::5"};
    for (const QString& endpoint : good)
        EXPECT_EQ(errorOf([&] { S3Client(settingsFor(endpoint)); }), "") << endpoint.toStdString();
    const QStringList bad = {"host:9000", "-host", "host.", "_host", "http://host", "", QString(256, 'a'),
                             "a/b", "a b?", "ho$t", "[::1]", "fe80::1%eth0", "1::2::3"};
    for (const QString& endpoint : bad)
        EXPECT_EQ(errorOf([&] { S3Client(settingsFor(endpoint)); }),
                  ("SorviError: Invalid endpoint [" + endpoint + "]").toStdString());
    // The endpoint is checked before the port.
    EXPECT_EQ(errorOf([] { S3Client(settingsFor("host:1", 70000)); }), "SorviError: Invalid endpoint [host:1]");
}

TEST(S3ClientValidation, BucketObjectAndPrefixNames)
{
    for (const QString& name : {QString("abc"), QString(63, 'a'), QString("my.photos-2024"), QString("0a0")})
        EXPECT_EQ(errorOf([&] { validateBucketName(name); }), "") << name.toStdString();
    for (const QString& name : {QString("ab"), QString(64, 'a'), QString("a..b"), QString("Abc"), QString("abc-"),
                                QString("192.168.5.4"), QString("-abc"), QString("a_bc"), QString("")})
        EXPECT_EQ(errorOf([&] { validateBucketName(name); }), ("SorviError: Invalid bucket name: " + name).toStdString());

    EXPECT_EQ(errorOf([] { validateObjectName("a"); }), "");
    EXPECT_EQ(errorOf([] { validateObjectName(QString(1024, u'ü')); }), "");
    EXPECT_EQ(errorOf([] { validateObjectName(""); }), "SorviError: Invalid object name: ");
    EXPECT_EQ(errorOf([] { validateObjectName(QString(1025, 'x')); }),
              "SorviError: Invalid object name: " + std::string(1025, 'x'));

    EXPECT_EQ(errorOf([] { validatePrefix(""); }), "");
    EXPECT_EQ(errorOf([] { validatePrefix(QString(1024, 'p')); }), "");
    EXPECT_EQ(errorOf([] { validatePrefix(QString(1025, 'p')); }), "SorviError: Invalid prefix: " + std::string(1025, 'p'));
}

TEST(S3ClientRequestBuilding, UrlStyleHostHeaderAndQuery)
{
    struct Row {
        const char* name;
        S3ClientSettings settings;
        QString bucket;
        std::optional<QString> object;
        std::optional<QString> resource;
        S3Queries queries;
        QByteArray url;
        QString host;
    };
    const QList<Row> rows = {
        {"path style with port", settingsFor("Storage.Example.com"), "photos", "a b/c+d;(e).txt", {}, {},
         "http://storage.example.com:9000/photos/a%20b/c%2Bd%3B%28e%29.txt", "storage.example.com:9000"},
        {"default port left out", settingsFor("storage", 443, true), "photos", {}, {}, {},
         "https://storage/photos", "storage"},
        {"no bucket", settingsFor("storage"), {}, {}, {}, {}, "http://storage:9000/", "storage:9000"},
        {"AWS global endpoint: virtual host", settingsFor("s3.amazonaws.com", 443, true), "photos", "x", {}, {},
         "https://photos.s3.amazonaws.com/x", "photos.s3.amazonaws.com"},
        {"dotted bucket over SSL: path style", settingsFor("s3.amazonaws.com", 443, true), "my.photos", "x", {}, {},
         "https://s3.amazonaws.com/my.photos/x", "s3.amazonaws.com"},
        {"regional host: path style", settingsFor("s3.amazonaws.com", 443, true, "eu-west-1"), "photos", {}, {}, {},
         "https://s3-eu-west-1.amazonaws.com/photos", "s3-eu-west-1.amazonaws.com"},
        {"bare query name", settingsFor("storage"), "photos", {}, {}, {{"location", std::nullopt}},
         "http://storage:9000/photos?location", "storage:9000"},
        {"resource then queries", settingsFor("storage"), "photos", {}, "uploads",
         {{"prefix", "a b"}, {"delimiter", ""}}, "http://storage:9000/photos?uploads&prefix=a%20b&delimiter=",
         "storage:9000"},
        {"query values encoded", settingsFor("storage"), "photos", {}, {},
         {{"prefix", "photos/"}, {"continuation-token", "a+b=c~"}},
         "http://storage:9000/photos?prefix=photos%2F&continuation-token=a%2Bb%3Dc~", "storage:9000"},
        {"IPv6 literal in brackets", settingsFor("::1"), "photos", "x", {}, {}, "http://[::1]:9000/photos/x",
         "[::1]:9000"},
        {"IPv6 literal, default port", settingsFor("2001:db8::5", 443, true), "photos", {}, {}, {},
         "https://[2001:db8::5]/photos", "[2001:db8::5]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        S3RequestOptions options;
        options.bucket = row.bucket.isEmpty() ? std::nullopt : std::optional<QString>(row.bucket);
        options.object = row.object;
        options.resource = row.resource;
        options.queries = row.queries;
        options.headers = {{"X-Custom", "1"}};
        const S3Request request = S3Client(row.settings).transport().buildRequest(options);
        EXPECT_EQ(request.url.toStdString(), row.url.toStdString());
        EXPECT_EQ(request.headers.entries().first(), qMakePair(QStringLiteral("host"), row.host));
        EXPECT_EQ(request.headers.entries().last(), qMakePair(QStringLiteral("X-Custom"), QStringLiteral("1")));
    }
}

// Qt resolves "." and ".." segments (even written as "%2E") in every request path, so such a key
// would reach another object: it is refused before anything is sent.
TEST(S3ClientRequestBuilding, KeysWithDotSegmentsAreRefused)
{
    const S3Client client(settingsFor("storage"));
    for (const QString& key : QStringList{"dir/./x/../y.txt", ".", "..", "a/..", "./a"}) {
        S3RequestOptions options;
        options.bucket = "photos";
        options.object = key;
        EXPECT_EQ(errorOf([&] { client.transport().buildRequest(options); }),
                  ("SorviError: Invalid object name: " + key).toStdString());
        EXPECT_EQ(errorOf([&] { presignedGetObject(client, "photos", key, 60); }),
                  ("SorviError: Invalid object name: " + key).toStdString());
    }
    for (const QString& key : QStringList{"a..b", ".hidden/..x", "dir/.../x", "a//b"}) {
        S3RequestOptions options;
        options.bucket = "photos";
        options.object = key;
        EXPECT_EQ(errorOf([&] { client.transport().buildRequest(options); }), "") << key.toStdString();
    }
}

TEST(S3ClientRequestBuilding, AwsEndpointWithoutRegionIsRefused)
{
    const S3Client client(settingsFor("s3.amazonaws.com", 443, true, std::nullopt));
    S3RequestOptions options;
    options.bucket = "photos";
    EXPECT_THROW(client.transport().buildRequest(options), SorviError);
}

TEST(SigV4Rules, DatesScopesHeadersAndCanonicalForms)
{
    const QDateTime date(QDate(2024, 3, 5), QTime(14, 5, 1, 123), QTimeZone::utc());
    EXPECT_EQ(amzDate(date), "20240305T140501Z");
    EXPECT_EQ(shortDate(date), "20240305");
    EXPECT_EQ(credentialScope("eu-central-1", date), "20240305/eu-central-1/s3/aws4_request");

    const S3Headers headers = {{"host", "h"}, {"Content-MD5", "m"}, {"x-amz-date", "d"}, {"x-amz-content-sha256", "s"},
                               {"content-type", "t"}, {"user-agent", "u"}, {"Content-Length", "9"},
                               {"X-Amz-Meta-B", "b"}, {"Authorization", "a"}};
    EXPECT_EQ(signedHeaderNames(headers).join(';'), "content-md5;host;x-amz-content-sha256;x-amz-date;x-amz-meta-b");

    EXPECT_EQ(encodeSigV4Path("/bucket/a(1).txt"), "/bucket/a%281%29.txt");
    EXPECT_EQ(encodeSigV4Path("/bucket/a%20b!"), "/bucket/a%20b%21");
    EXPECT_EQ(canonicalQuery("uploads&prefix=a+b"), "prefix=a%20b&uploads=");
    EXPECT_EQ(canonicalQuery(""), "");
}

TEST(S3ClientPayloadHash, HashedOnlyWithCredentialsOverPlainHttp)
{
    const QDateTime date = QDateTime::currentDateTimeUtc();
    S3RequestOptions options;
    options.method = "PUT";
    options.bucket = "photos";
    options.object = "a.txt";
    options.body = S3Body::fromBytes("hello");
    const auto hashFor = [&](S3ClientSettings settings) {
        return *S3Client(settings).transport().signedRequest(options, "us-east-1", date).headers.value("x-amz-content-sha256");
    };
    EXPECT_EQ(hashFor(settingsFor("storage")), sha256Hex("hello"));
    EXPECT_EQ(hashFor(settingsFor("storage", 443, true)), "UNSIGNED-PAYLOAD");
    S3ClientSettings anonymous = settingsFor("storage");
    anonymous.accessKey.clear();
    anonymous.secretKey.clear();
    EXPECT_EQ(hashFor(anonymous), "UNSIGNED-PAYLOAD");
    options.body = {};
    EXPECT_EQ(hashFor(settingsFor("storage")), sha256Hex({}));

    // A device is hashed from its position and put back there; one that cannot be read twice
    // goes unsigned.
    QByteArray bytes = "skip:payload";
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(5);
    options.body = S3Body::fromDevice(&buffer, 7);
    EXPECT_EQ(hashFor(settingsFor("storage")), sha256Hex("payload"));
    EXPECT_EQ(buffer.pos(), 5);
    QProcess sequential;
    options.body = S3Body::fromDevice(&sequential, 7);
    EXPECT_EQ(hashFor(settingsFor("storage")), "UNSIGNED-PAYLOAD");
}

namespace {

struct FixedClock {
    FixedClock() { Clock::setForTesting([] { return QDateTime(QDate(2024, 3, 5), QTime(14, 5, 1), QTimeZone::utc()); }); }
    ~FixedClock() { Clock::reset(); }
};

StorageProfile profileFor(std::optional<QString> encryptionKey)
{
    StorageProfile profile;
    profile.bucketName = "photos";
    profile.keyId = "AKIAIOSFODNN7EXAMPLE";
    profile.applicationKey = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
    profile.endpoint = "http://storage:9000";
    profile.host = "storage";
    profile.port = 9000;
    profile.useSSL = false;
    profile.region = "us-east-1";
    if (encryptionKey)
        profile.encryptionKey = SecretBytes::fromUtf8(*encryptionKey);
    return profile;
}

QList<QPair<QString, QString>> queryItems(const QByteArray& url)
{
    return QUrlQuery(QUrl::fromEncoded(url).query(QUrl::FullyEncoded)).queryItems(QUrl::FullyDecoded);
}

} // namespace

TEST(PresignRules, IPv6EndpointsAreBracketedAndSignedAsSent)
{
    const S3Client client(settingsFor("::1"));
    const QByteArray url = presignedGetObject(client, "photos", "a.txt", 60);
    EXPECT_TRUE(url.startsWith("http://[::1]:9000/photos/a.txt?")) << url.toStdString();
    EXPECT_TRUE(url.contains("X-Amz-SignedHeaders=host")) << url.toStdString();
}

TEST(PresignRules, ExpiryLimits)
{
    FixedClock clock;
    const S3Client client(settingsFor("storage"));
    EXPECT_EQ(errorOf([&] { presignedGetObject(client, "photos", "a", 0); }),
              "SorviError: expires param cannot be less than 1 seconds");
    EXPECT_EQ(errorOf([&] { presignedGetObject(client, "photos", "a", -5); }),
              "SorviError: invalid expire time value: -5");
    EXPECT_EQ(errorOf([&] { presignedGetObject(client, "photos", "a", 604801); }),
              "SorviError: expires param cannot be greater than 7 days");
    EXPECT_EQ(errorOf([&] { presignedGetObject(client, "Photos", "a", 60); }), "SorviError: Invalid bucket name: Photos");
    EXPECT_EQ(errorOf([&] { presignedGetObject(S3Client(settingsFor("storage", 9000, false, std::nullopt)), "photos", "a", 60); }),
              "SorviError: Presigning needs the profile's region");

    EXPECT_NO_THROW(presignObjectUrl("a", {}, false, {}, profileFor({}), 604800));
    try {
        presignObjectUrl("a", {}, false, {}, profileFor({}), 604801);
        FAIL() << "no error";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Expiry time can't be longer than maximum of 604800s");
    }
}

TEST(PresignRules, PutUrlsAreSignedForAnHourAndEncryptedOnesSignTheMetadataHeader)
{
    FixedClock clock;
    const QByteArray plain = presignObjectUrl("dir/a b.bin", {}, true, {}, profileFor({}), 60);
    const auto plainItems = queryItems(plain);
    EXPECT_EQ(plainItems.first().first, "X-Amz-Algorithm");
    EXPECT_TRUE(plainItems.contains(qMakePair(QStringLiteral("X-Amz-Expires"), QStringLiteral("3600"))));
    EXPECT_TRUE(plain.contains("X-Amz-SignedHeaders=host&"));

    // The header value goes to the uploader, not into the URL: the URL is exactly the signed one.
    const QByteArray encrypted = presignObjectUrl("dir/a b.bin", "9.9 beta", true, SecretBytes("a2V5"), profileFor("a2V5"), 60);
    EXPECT_EQ(queryItems(encrypted).first().first, "X-Amz-Algorithm");
    EXPECT_TRUE(encrypted.contains("X-Amz-SignedHeaders=host%3Bx-amz-meta-tessary&"));
    EXPECT_FALSE(encrypted.contains("x-amz-meta-tessary="));
    const S3Client client(settingsFor("storage"));
    EXPECT_EQ(encrypted,
              presignedPutObject(client, "photos", "dir/a b.bin", 3600, {{"x-amz-meta-tessary", "9.9 beta"}}));

    const QByteArray get = presignObjectUrl("a.txt", {}, false, SecretBytes("a2V5"), profileFor("a2V5"), 120);
    EXPECT_TRUE(queryItems(get).contains(qMakePair(QStringLiteral("X-Amz-Expires"), QStringLiteral("120"))));
    EXPECT_FALSE(get.contains("x-amz-meta-tessary"));
}

TEST(S3ClientFactory, ClientsComeFromTheProfilesConnectionFields)
{
    StorageProfile profile = profileFor({});
    profile.port = 9443;
    profile.useSSL = true;
    const S3Client client = createS3Client(profile, "https://proxy.example/?apiurl=", true);
    EXPECT_EQ(client.endpoint(), "storage");
    EXPECT_EQ(client.port(), 9443);
    EXPECT_TRUE(client.useSSL());
    EXPECT_EQ(client.accessKey(), profile.keyId);
    EXPECT_EQ(client.secretKey(), profile.applicationKey);
    EXPECT_EQ(client.region(), "us-east-1");
    EXPECT_EQ(client.settings().proxyPrefix, "https://proxy.example/?apiurl=");
    EXPECT_TRUE(client.transport().sendPartMd5());
    EXPECT_FALSE(createS3Client(profile).transport().sendPartMd5());

    profile.host.reset();
    EXPECT_THROW(createS3Client(profile), StorageProfileError);
    profile.host = "bad host:1";
    EXPECT_THROW(createS3Client(profile), InvalidEndpointError);
}
