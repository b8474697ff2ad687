// Signing checked against oracles we did not write: the worked examples of the AWS S3
// documentation, and botocore's own SigV4 signers run over a table of awkward requests.

#include "platform/Clock.h"
#include "platform/Hashes.h"
#include "storage/Presign.h"
#include "storage/S3Client.h"
#include "storage/SigV4.h"
#include "support/Async.h"
#include "support/LoopbackServer.h"
#include "support/TestFiles.h"
#include "support/TestPeers.h"

#include <QTimeZone>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tessary;
using json = nlohmann::json;

namespace {

const QString exampleAccessKey = QStringLiteral("AKIAIOSFODNN7EXAMPLE");
const QString exampleSecretKey = QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY");
const QDateTime exampleDate = QDateTime(QDate(2013, 5, 24), QTime(0, 0), QTimeZone::utc());
const QString emptyHash = QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

S3Client awsExampleClient()
{
    S3ClientSettings settings;
    settings.endpoint = QStringLiteral("s3.amazonaws.com");
    settings.port = 443;
    settings.useSSL = true;
    settings.accessKey = exampleAccessKey;
    settings.secretKey = exampleSecretKey;
    settings.region = QStringLiteral("us-east-1");
    return S3Client(settings);
}

struct FixedClock {
    explicit FixedClock(const QDateTime& date) { Clock::setForTesting([date] { return date; }); }
    ~FixedClock() { Clock::reset(); }
};

// The signature examples of the S3 SigV4 documentation ("Examples: Signature Calculations"),
// each with its published canonical request and signature.
struct DocExample {
    const char* name;
    QString method;
    QString object;
    S3Queries queries;
    S3Headers headers;
    QString payloadHash;
    QByteArray canonicalRequest;
    QString signature;
};

} // namespace

TEST(SigV4DocExamples, HeaderSignedRequestsMatchThePublishedSignatures)
{
    const QString putHash = QStringLiteral("44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072");
    const QList<DocExample> examples = {
        {"GET object with Range", "GET", "test.txt", {}, {{"Range", "bytes=0-9"}}, emptyHash,
         "GET\n/test.txt\n\nhost:examplebucket.s3.amazonaws.com\nrange:bytes=0-9\n"
         "x-amz-content-sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"
         "x-amz-date:20130524T000000Z\n\nhost;range;x-amz-content-sha256;x-amz-date\n"
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
        {"PUT object", "PUT", "test$file.text", {},
         {{"Date", "Fri, 24 May 2013 00:00:00 GMT"}, {"x-amz-storage-class", "REDUCED_REDUNDANCY"}}, putHash,
         "PUT\n/test%24file.text\n\ndate:Fri, 24 May 2013 00:00:00 GMT\nhost:examplebucket.s3.amazonaws.com\n"
         "x-amz-content-sha256:44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072\n"
         "x-amz-date:20130524T000000Z\nx-amz-storage-class:REDUCED_REDUNDANCY\n\n"
         "date;host;x-amz-content-sha256;x-amz-date;x-amz-storage-class\n"
         "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072",
         "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd"},
        {"GET bucket lifecycle", "GET", {}, {{"lifecycle", QString()}}, {}, emptyHash,
         "GET\n/\nlifecycle=\nhost:examplebucket.s3.amazonaws.com\n"
         "x-amz-content-sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"
         "x-amz-date:20130524T000000Z\n\nhost;x-amz-content-sha256;x-amz-date\n"
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         "fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543"},
        {"GET bucket list objects", "GET", {}, {{"max-keys", "2"}, {"prefix", "J"}}, {}, emptyHash,
         "GET\n/\nmax-keys=2&prefix=J\nhost:examplebucket.s3.amazonaws.com\n"
         "x-amz-content-sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"
         "x-amz-date:20130524T000000Z\n\nhost;x-amz-content-sha256;x-amz-date\n"
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"},
    };
    const S3Client client = awsExampleClient();
    for (const DocExample& example : examples) {
        SCOPED_TRACE(example.name);
        S3RequestOptions options;
        options.method = example.method;
        options.bucket = QStringLiteral("examplebucket");
        if (!example.object.isEmpty())
            options.object = example.object;
        options.queries = example.queries;
        options.headers = example.headers;
        S3Request request = client.transport().buildRequest(options);
        // The documentation hashes the payload even over HTTPS.
        request.headers.set("x-amz-date", amzDate(exampleDate));
        request.headers.set("x-amz-content-sha256", example.payloadHash);
        const QStringList names = signedHeaderNames(request.headers);
        const QByteArray canonical = canonicalRequest(request, names, example.payloadHash);
        EXPECT_EQ(canonical.toStdString(), example.canonicalRequest.toStdString());
        const QString authorization = signV4(request, {exampleAccessKey, exampleSecretKey, {}}, exampleDate, "us-east-1");
        EXPECT_EQ(authorization.toStdString(),
                  ("AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request, SignedHeaders="
                   + names.join(';') + ", Signature=" + example.signature).toStdString());
    }
}

TEST(SigV4DocExamples, PresignedUrlMatchesThePublishedUrl)
{
    FixedClock clock(exampleDate);
    const QByteArray url = presignedGetObject(awsExampleClient(), "examplebucket", "test.txt", 86400);
    EXPECT_EQ(url.toStdString(),
              "https://examplebucket.s3.amazonaws.com/test.txt?X-Amz-Algorithm=AWS4-HMAC-SHA256"
              "&X-Amz-Credential=AKIAIOSFODNN7EXAMPLE%2F20130524%2Fus-east-1%2Fs3%2Faws4_request"
              "&X-Amz-Date=20130524T000000Z&X-Amz-Expires=86400&X-Amz-SignedHeaders=host"
              "&X-Amz-Signature=aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404");
}

namespace {

// One row of the botocore table.
struct OracleCase {
    const char* name = "";
    QString method = QStringLiteral("GET");
    QString endpoint = QStringLiteral("127.0.0.1");
    qint64 port = 9000;
    bool useSSL = false;
    QString bucket = QStringLiteral("bucket-1");
    std::optional<QString> object;
    S3Queries queries;
    S3Headers headers;
    QByteArray body;
    std::optional<QString> sessionToken;
    std::optional<qint64> presignExpires; // presigned URL instead of a header-signed request
};

OracleCase named(const char* name)
{
    OracleCase row;
    row.name = name;
    return row;
}

S3Client clientFor(const OracleCase& row)
{
    S3ClientSettings settings;
    settings.endpoint = row.endpoint;
    settings.port = row.port;
    settings.useSSL = row.useSSL;
    settings.accessKey = exampleAccessKey;
    settings.secretKey = exampleSecretKey;
    settings.sessionToken = row.sessionToken;
    settings.region = row.endpoint == "s3.amazonaws.com" ? "us-east-1" : "eu-central-1";
    return S3Client(settings);
}

json toOracleInput(const OracleCase& row, const S3Client& client)
{
    json params = json::array();
    for (const S3Query& query : row.queries)
        params.push_back({query.name.toStdString(), query.value ? json(query.value->toStdString()) : json()});
    json headers = json::array();
    for (const auto& [name, value] : row.headers.entries())
        headers.push_back({name.toStdString(), value.toStdString()});
    const bool defaultPort = row.port == (row.useSSL ? 443 : 80);
    const QString host = row.endpoint.contains(u':') ? "[" + row.endpoint + "]" : row.endpoint;
    return {
        {"method", row.method.toStdString()},
        {"scheme", row.useSSL ? "https" : "http"},
        {"host", (host + (defaultPort ? QString() : ":" + QString::number(row.port))).toStdString()},
        {"bucket", row.bucket.toStdString()},
        {"key", row.object ? json(row.object->toStdString()) : json()},
        {"virtual", row.endpoint == "s3.amazonaws.com"},
        {"params", params},
        {"headers", headers},
        {"body", row.body.toBase64().toStdString()},
        {"region", client.region()->toStdString()},
        {"access_key", exampleAccessKey.toStdString()},
        {"secret_key", exampleSecretKey.toStdString()},
        {"token", row.sessionToken ? json(row.sessionToken->toStdString()) : json()},
        {"timestamp", amzDate(exampleDate).toStdString()},
        {"expires", row.presignExpires ? json(*row.presignExpires) : json()},
        // The client hashes the payload only over plain HTTP.
        {"sign_payload", !row.useSSL},
    };
}

QList<OracleCase> oracleTable()
{
    QList<OracleCase> rows;
    const auto add = [&rows](OracleCase row) { rows.append(std::move(row)); };
    const QStringList awkwardKeys = {
        "a b.txt", "a+b.txt", "100%.txt", "tilde~name", "a(1).txt", "ünïcødé/日本語.txt", "dir//double.txt",
        "quote'and\"dq.txt", "sub!$&'()*+,;=:@delims", "emoji 😀.bin", "folder/", "%20already-encoded",
        "brackets[]{}^`|\\<>#?.txt",
    };
    for (const QString& key : awkwardKeys) {
        OracleCase row = named("awkward key");
        row.object = key;
        add(row);
    }
    {
        OracleCase row = named("listing with awkward query values");
        row.queries = {{"prefix", "photos/a b+c%d~e(f)ü"}, {"delimiter", ""}, {"list-type", "2"},
                       {"continuation-token", "1/2=3+4"}};
        add(row);
    }
    {
        OracleCase row = named("bare query name");
        row.queries = {{"location", std::nullopt}};
        add(row);
    }
    {
        OracleCase row = named("repeated query name, every value signed");
        row.queries = {{"tag", "b"}, {"tag", "a"}, {"alpha", "z"}};
        add(row);
    }
    {
        OracleCase row = named("part upload with body and caller headers");
        row.method = "PUT";
        row.object = "big file.bin";
        row.queries = {{"partNumber", "3"}, {"uploadId", "VXBsb2FkIElE+/="}};
        row.headers = {{"Content-MD5", "XUFAKrxLKna5cZ2REBfFkg=="}, {"X-Amz-Meta-Upper", "Case"}};
        row.body = QByteArray("hello\0world", 11);
        add(row);
    }
    {
        OracleCase row = named("copy with padded header value");
        row.method = "PUT";
        row.object = "target.txt";
        row.headers = {{"x-amz-copy-source", "bucket-1/dir/file a.txt"}, {"x-amz-meta-note", "  two   spaces  "}};
        add(row);
    }
    {
        OracleCase row = named("session token");
        row.object = "secret.txt";
        row.sessionToken = "FwoGZXIvYXdzEJr//////////wEaDAbc+token=";
        add(row);
    }
    {
        OracleCase row = named("https virtual host, unsigned payload");
        row.endpoint = "s3.amazonaws.com";
        row.port = 443;
        row.useSSL = true;
        row.bucket = "photos";
        row.object = "2024/a b.jpg";
        row.method = "DELETE";
        add(row);
    }
    {
        OracleCase row = named("https path style on a custom port");
        row.endpoint = "storage.example.com";
        row.port = 8443;
        row.useSSL = true;
        row.object = "x.txt";
        row.method = "HEAD";
        add(row);
    }
    {
        OracleCase row = named("IPv6 literal endpoint");
        row.endpoint = "::1";
        row.object = "v6.txt";
        add(row);
    }
    {
        OracleCase row = named("presigned GET on an IPv6 literal endpoint");
        row.endpoint = "::1";
        row.object = "v6.txt";
        row.presignExpires = 60;
        add(row);
    }
    {
        OracleCase row = named("presigned GET, awkward key");
        row.object = "dir/a b+c(1)ü.txt";
        row.presignExpires = 604800;
        add(row);
    }
    {
        OracleCase row = named("presigned PUT signing the metadata header");
        row.method = "PUT";
        row.object = "enc/file.bin";
        row.headers = {{"x-amz-meta-tessary", "1.2.3"}};
        row.presignExpires = 3600;
        add(row);
    }
    {
        OracleCase row = named("presigned GET with session token on the AWS endpoint");
        row.endpoint = "s3.amazonaws.com";
        row.port = 443;
        row.useSSL = true;
        row.bucket = "photos";
        row.object = "a.txt";
        row.sessionToken = "tok/en+=";
        row.presignExpires = 1;
        add(row);
    }
    return rows;
}

json runOracle(const json& input)
{
    const QString script = test::fixturePath(QStringLiteral("sigv4/botocore_oracle.py"));
    const test::ProcessResult result =
        test::runProcess("/usr/bin/python3", {script}, QByteArray::fromStdString(input.dump()));
    if (result.exitCode != 0)
        throw std::runtime_error("botocore oracle failed: " + result.err.toStdString());
    return json::parse(result.out.toStdString());
}

} // namespace

TEST(SigV4Oracle, CanonicalRequestStringToSignAndSignatureMatchBotocore)
{
    FixedClock clock(exampleDate);
    const QList<OracleCase> rows = oracleTable();
    json input = json::array();
    for (const OracleCase& row : rows)
        input.push_back(toOracleInput(row, clientFor(row)));
    const json expected = runOracle(input);
    ASSERT_EQ(expected.size(), static_cast<size_t>(rows.size()));

    for (qsizetype i = 0; i < rows.size(); ++i) {
        const OracleCase& row = rows[i];
        const json& oracle = expected[static_cast<size_t>(i)];
        SCOPED_TRACE(std::string(row.name) + " " + row.object.value_or("").toStdString());
        const S3Client client = clientFor(row);
        const QString region = *client.region();
        S3RequestOptions options;
        options.method = row.method;
        options.bucket = row.bucket;
        options.object = row.object;
        options.queries = row.queries;
        options.headers = row.headers;
        options.body = S3Body::fromBytes(row.body);

        if (row.presignExpires) {
            const QByteArray url = presignedUrl(client, row.method, row.bucket, *row.object, *row.presignExpires, row.headers);
            EXPECT_EQ(url.toStdString(), oracle["url"].get<std::string>());
            S3Request presigned = client.transport().buildRequest(options);
            presigned.url = url.left(url.indexOf("&X-Amz-Signature="));
            const QByteArray canonical =
                canonicalRequest(presigned, signedHeaderNames(presigned.headers), QString::fromLatin1(unsignedPayload));
            EXPECT_EQ(canonical.toStdString(), oracle["canonical_request"].get<std::string>());
            continue;
        }

        const S3Request request = client.transport().signedRequest(options, region, exampleDate);
        const QStringList names = signedHeaderNames(request.headers);
        const QByteArray canonical =
            canonicalRequest(request, names, *request.headers.value("x-amz-content-sha256"));
        EXPECT_EQ(canonical.toStdString(), oracle["canonical_request"].get<std::string>());
        const QByteArray toSign = stringToSign(canonical, exampleDate, region);
        EXPECT_EQ(toSign.toStdString(), oracle["string_to_sign"].get<std::string>());
        EXPECT_EQ(signature(toSign, exampleDate, region, exampleSecretKey).toStdString(),
                  oracle["signature"].get<std::string>());
        EXPECT_EQ(request.headers.value("authorization")->toStdString(), oracle["authorization"].get<std::string>());
    }
}

// What Qt puts on the wire is what was signed: the server-side view (path, query and headers as
// received) gives botocore's canonical request.
TEST(SigV4Oracle, RequestsOnTheWireVerifyAgainstBotocore)
{
    FixedClock clock(exampleDate);
    test::LoopbackServer server([](const test::LoopbackServer::Request&) { return test::LoopbackServer::xml(200, {}); });
    QList<OracleCase> rows;
    for (const OracleCase& row : oracleTable()) {
        // The stand-in listens on 127.0.0.1 only; the IPv6 wire path is covered against the relay.
        if (!row.useSSL && !row.presignExpires && !row.endpoint.contains(u':')) {
            OracleCase local = row;
            local.port = server.port();
            rows.append(local);
        }
    }
    json input = json::array();
    for (const OracleCase& row : rows)
        input.push_back(toOracleInput(row, clientFor(row)));
    const json expected = runOracle(input);

    for (qsizetype i = 0; i < rows.size(); ++i) {
        const OracleCase& row = rows[i];
        SCOPED_TRACE(std::string(row.name) + " " + row.object.value_or("").toStdString());
        S3RequestOptions options;
        options.method = row.method;
        options.bucket = row.bucket;
        options.object = row.object;
        options.region = clientFor(row).region();
        options.queries = row.queries;
        options.headers = row.headers;
        options.body = S3Body::fromBytes(row.body);
        const S3Response response = test::run(clientFor(row).sendRequest(options));
        EXPECT_EQ(response.statusCode, 200);

        const test::LoopbackServer::Request received = server.requests().at(i);
        const QByteArray authorization = received.headers.value("authorization");
        const QByteArray signedList = authorization.mid(authorization.indexOf("SignedHeaders=") + 14).split(',').first();
        S3Request seen;
        seen.method = QString::fromLatin1(received.method);
        seen.url = server.baseUrl().toUtf8() + received.target;
        for (auto it = received.headers.cbegin(); it != received.headers.cend(); ++it)
            seen.headers.set(QString::fromLatin1(it.key()), QString::fromUtf8(it.value()));
        const QStringList names = QString::fromLatin1(signedList).split(';');
        const QByteArray canonical = canonicalRequest(seen, names, *seen.headers.value("x-amz-content-sha256"));
        EXPECT_EQ(canonical.toStdString(), expected[static_cast<size_t>(i)]["canonical_request"].get<std::string>());
        EXPECT_EQ(authorization.toStdString(), expected[static_cast<size_t>(i)]["authorization"].get<std::string>());
        EXPECT_EQ(received.body, row.body);
    }
}
