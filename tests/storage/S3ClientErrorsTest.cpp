// Replies no real server gives on request, from the loopback stand-in: S3 error bodies, broken
// and truncated XML, empty error bodies, unexpected statuses, dropped connections; plus what the
// client puts on the wire (content types, region lookups, proxy prefix, cancellation).

#include "storage/BucketRegion.h"
#include "storage/Presign.h"
#include "storage/S3Client.h"
#include "support/Async.h"
#include "support/LoopbackServer.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <array>
#include <atomic>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tessary;
using test::LoopbackServer;

namespace {

S3Client clientFor(const LoopbackServer& server, std::optional<QString> region = QStringLiteral("us-east-1"))
{
    S3ClientSettings settings;
    settings.endpoint = QStringLiteral("127.0.0.1");
    settings.port = server.port();
    settings.useSSL = false;
    settings.accessKey = QStringLiteral("AKIAIOSFODNN7EXAMPLE");
    settings.secretKey = QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY");
    settings.region = std::move(region);
    return S3Client(settings);
}

S3RequestOptions getObject(const QString& key = QStringLiteral("k.txt"))
{
    S3RequestOptions options;
    options.bucket = QStringLiteral("photos");
    options.object = key;
    return options;
}

LoopbackServer::Response reply(int status, QByteArray reason, QByteArray body)
{
    LoopbackServer::Response response;
    response.status = status;
    response.reason = std::move(reason);
    response.headers = {{"Content-Type", "application/xml"}};
    response.body = std::move(body);
    return response;
}

const QByteArray accessDenied = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>AccessDenied</Code>"
                                "<Message>Access Denied</Message><Resource>/photos/k.txt</Resource>"
                                "<RequestId>4442587FB7D0A2F9</RequestId></Error>";

} // namespace

TEST(S3ClientErrors, ErrorRepliesBecomeClearErrors)
{
    struct Row {
        const char* name;
        LoopbackServer::Response response;
        std::optional<int> expectedStatus;
        std::string what;     // exact what() ("{host}" for the stand-in's), or a part of it when `partial`
        bool partial = false;
        QString code;         // of the parsed error body, empty when none is attached
    };
    LoopbackServer::Response truncated = reply(403, "Forbidden", accessDenied);
    truncated.dropAfterBytes = 40;
    const QList<Row> rows = {
        {"403 with an S3 error body", reply(403, "Forbidden", accessDenied), {}, "SorviError: Access Denied", false,
         "AccessDenied"},
        {"malformed XML", reply(500, "Internal Server Error", "<Error><Code>Oops</Code><Message>x</Mess></Error>"), {},
         "SorviError: HTTP 500 Internal Server Error: S3 error reply is not well-formed XML", true, {}},
        {"not UTF-8", reply(400, "Bad Request", "<Error><Message>\xff\xfe</Message></Error>"), {},
         "SorviError: HTTP 400 Bad Request: S3 error reply is not well-formed XML: Reply body is not valid UTF-8", false,
         {}},
        {"truncated reply", truncated, {},
         "SorviError: Reply from {host} ended after 40 of " + std::to_string(accessDenied.size()) + " bytes", false, {}},
        {"empty error body", reply(404, "Not Found", {}), {}, "SorviError: Not Found", false, "Not Found"},
        {"unexpected 2xx", reply(204, "No Content", {}), 200, "SorviError: 200 expected, got 204", false, {}},
        {"error body without a message", reply(409, "Conflict", "<Error><Code>BucketNotEmpty</Code></Error>"), {},
         "SorviError: BucketNotEmpty", false, "BucketNotEmpty"},
        {"document type declaration refused", reply(403, "Forbidden", "<!DOCTYPE x [<!ENTITY a \"b\">]><Error/>"), {},
         "document type declaration", true, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoopbackServer server([&row](const LoopbackServer::Request&) { return row.response; });
        try {
            const S3Response response = test::run(clientFor(server).sendRequest(getObject()));
            checkResponse(response, row.expectedStatus);
            ADD_FAILURE() << "no error";
        } catch (const S3ResponseError& error) {
            if (row.partial)
                EXPECT_NE(std::string(error.what()).find(row.what), std::string::npos) << error.what();
            else
                EXPECT_EQ(error.what(), row.what);
            EXPECT_EQ(error.status(), row.response.status);
            EXPECT_EQ(error.code(), row.code);
        } catch (const S3NetworkError& error) {
            std::string what = row.what;
            const size_t host = what.find("{host}");
            ASSERT_NE(host, std::string::npos) << "a network error: " << error.what();
            what.replace(host, 6, "127.0.0.1:" + std::to_string(server.port()));
            EXPECT_EQ(error.what(), what);
        }
    }
}

TEST(S3ClientErrors, ErrorBodyFieldsAreKept)
{
    LoopbackServer server([](const LoopbackServer::Request&) { return reply(403, "Forbidden", accessDenied); });
    try {
        checkResponse(test::run(clientFor(server).sendRequest(getObject())));
        FAIL() << "no error";
    } catch (const S3ResponseError& error) {
        EXPECT_EQ(error.requestId(), "4442587FB7D0A2F9");
        EXPECT_EQ(error.resource(), "/photos/k.txt");
        EXPECT_EQ(error.error()->toString(), "Error{code: AccessDenied, key: null, message: Access Denied, versionId: null}");
    }
}

TEST(S3ClientErrors, StreamedRepliesAreCheckedBeforeTheBodyIsRead)
{
    QList<LoopbackServer::Response> replies = {reply(200, "OK", "object bytes"), reply(404, "Not Found", {}),
                                               reply(206, "Partial Content", "part")};
    LoopbackServer server([&replies](const LoopbackServer::Request&) { return replies.takeFirst(); });
    const S3Client client = clientFor(server);

    S3StreamedResponse ok = test::run(client.signRequest(getObject()));
    test::run(expectStatus(ok, 200));
    EXPECT_EQ(test::run(ok.readAll()), "object bytes");

    S3StreamedResponse missing = test::run(client.signRequest(getObject()));
    EXPECT_THROW(test::run(expectStatus(missing, 200)), S3ResponseError);

    S3StreamedResponse partial = test::run(client.signRequest(getObject()));
    try {
        test::run(expectStatus(partial, 200));
        FAIL() << "no error";
    } catch (const S3ResponseError& error) {
        EXPECT_STREQ(error.what(), "SorviError: 200 expected, got 206");
    }
}

TEST(S3ClientErrors, BrokenConnectionsFailWithoutShowingSecrets)
{
    LoopbackServer server([](const LoopbackServer::Request&) {
        LoopbackServer::Response response = reply(200, "OK", QByteArray(100000, 'x'));
        response.dropAfterBytes = 10;
        return response;
    });
    EXPECT_THROW(test::run(clientFor(server).sendRequest(getObject())), S3NetworkError);

    // Nothing listens on the port any more: the error names the failure, not the URL's secrets.
    QByteArray url;
    {
        LoopbackServer closed([](const LoopbackServer::Request&) { return reply(200, "OK", {}); });
        url = presignedPutObject(clientFor(closed), "photos", "k.txt", 60);
    }
    try {
        test::run(sendPutRequest(url, {}, S3Body::fromBytes("data")));
        FAIL() << "no error";
    } catch (const S3NetworkError& error) {
        const std::string text = error.what();
        EXPECT_EQ(text.find(url.mid(url.indexOf("X-Amz-Signature=") + 16).toStdString()), std::string::npos) << text;
        EXPECT_EQ(text.find("AKIAIOSFODNN7EXAMPLE"), std::string::npos) << text;
    }
}

namespace {

// A network layer that fails every request at once with a connection error whose text repeats the
// request, its address and header lines, as a verbose network layer words its errors.
class EchoingFailureReply : public QNetworkReply {
public:
    EchoingFailureReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, QObject* parent)
        : QNetworkReply(parent)
    {
        setOperation(operation);
        setRequest(request);
        setUrl(request.url());
        QString text = "Connection closed sending " + request.url().toString();
        for (const QByteArray& name : request.rawHeaderList())
            text += "\n" + QString::fromLatin1(name) + ": " + QString::fromLatin1(request.rawHeader(name));
        open(QIODevice::ReadOnly); // before setError: opening clears the error text
        setError(RemoteHostClosedError, text);
        setFinished(true);
    }
    void abort() override {}

protected:
    qint64 readData(char*, qint64) override { return -1; }
};

class EchoingFailureNetwork : public QNetworkAccessManager {
protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice*) override
    {
        return new EchoingFailureReply(operation, request, this);
    }
};

} // namespace

TEST(S3ClientErrors, ConnectionFailuresShowNoSigningSecrets)
{
    EchoingFailureNetwork network;
    S3ClientSettings settings;
    settings.endpoint = QStringLiteral("storage");
    settings.port = 9000;
    settings.useSSL = false;
    settings.accessKey = QStringLiteral("AKIAIOSFODNN7EXAMPLE");
    settings.secretKey = QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY");
    settings.region = QStringLiteral("us-east-1");
    settings.sessionToken = QStringLiteral("FQoGZXIvYXdzEXAMPLETOKEN");
    settings.networkAccessManager = &network;
    try {
        test::run(S3Client(settings).sendRequest(getObject()));
        FAIL() << "no error";
    } catch (const S3NetworkError& error) {
        const QString text = QString::fromUtf8(error.what());
        EXPECT_TRUE(text.startsWith("SorviError: Connection closed sending http://storage:9000/photos/k.txt\n"))
            << text.toStdString();
        EXPECT_TRUE(text.contains("\nauthorization: ***")) << text.toStdString();
        EXPECT_TRUE(text.contains("\nx-amz-security-token: ***")) << text.toStdString();
        EXPECT_FALSE(text.contains("Signature=")) << text.toStdString();
        EXPECT_FALSE(text.contains("EXAMPLETOKEN")) << text.toStdString();
        EXPECT_TRUE(text.contains("\nhost: storage:9000")) << text.toStdString();
    }
}

TEST(S3ClientErrors, CancelAbortsARequestInFlight)
{
    S3RequestOptions options = getObject();
    options.cancelToken = std::make_shared<S3CancelToken>();
    // Cancel once the request has really arrived, however slowly the machine runs.
    LoopbackServer server([token = options.cancelToken](const LoopbackServer::Request&) {
        QTimer::singleShot(0, token.get(), &S3CancelToken::cancel);
        LoopbackServer::Response response = reply(200, "OK", "late");
        response.delayMs = 5000;
        return response;
    });
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_THROW(test::run(clientFor(server).sendRequest(options)), RequestCancelledError);
    EXPECT_LT(elapsed.elapsed(), 4000);
    // A token cancelled beforehand sends nothing.
    EXPECT_THROW(test::run(clientFor(server).sendRequest(options)), RequestCancelledError);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(S3ClientWire, EveryBodyCarriesAContentTypeAndItsRealLength)
{
    LoopbackServer server([](const LoopbackServer::Request&) { return reply(200, "OK", {}); });
    const S3Client client = clientFor(server);

    S3RequestOptions put = getObject();
    put.method = "PUT";
    put.body = S3Body::fromBytes("12345");
    put.headers = {{"content-length", "999"}}; // stale: the real length is sent
    test::run(client.sendRequest(put));

    S3RequestOptions post = getObject();
    post.method = "POST";
    post.resource = "uploads";
    test::run(client.sendRequest(post));

    S3RequestOptions xml = getObject();
    xml.method = "POST";
    xml.body = S3Body::fromText("<Delete/>", "application/xml");
    xml.headers = {{"Content-Type", "text/xml"}};
    test::run(client.sendRequest(xml));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].headers.value("content-type"), "application/octet-stream");
    EXPECT_EQ(requests[0].headers.value("content-length"), "5");
    EXPECT_EQ(requests[0].body, "12345");
    EXPECT_EQ(requests[1].target, "/photos/k.txt?uploads");
    EXPECT_FALSE(requests[1].headers.value("content-type").isEmpty());
    EXPECT_NE(requests[1].headers.value("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[2].headers.value("content-type"), "text/xml");
    EXPECT_EQ(requests[2].body, "<Delete/>");
    for (const auto& request : requests) {
        EXPECT_TRUE(request.headers.value("authorization").startsWith("AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/"));
        EXPECT_EQ(request.headers.value("host"), "127.0.0.1:" + QByteArray::number(server.port()));
    }
}

TEST(S3ClientWire, BucketRegionIsLookedUpOnceAndUsedForSigning)
{
    int locationStatus = 403;
    LoopbackServer server([&locationStatus](const LoopbackServer::Request& request) {
        if (request.target.endsWith("?location"))
            return locationStatus == 200
                ? reply(200, "OK", "<?xml version=\"1.0\"?><LocationConstraint xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">"
                                   "eu-west-1</LocationConstraint>")
                : reply(locationStatus, "Forbidden", accessDenied);
        return reply(200, "OK", {});
    });
    const S3Client client = clientFor(server, std::nullopt);
    // A failed lookup fails the request and caches nothing.
    EXPECT_THROW(test::run(client.sendRequest(getObject())), S3ResponseError);
    locationStatus = 200;
    test::run(client.sendRequest(getObject()));
    test::run(client.sendRequest(getObject("other.txt")));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests[1].target, "/photos?location");
    EXPECT_TRUE(requests[1].headers.value("authorization").contains("/us-east-1/s3/aws4_request"));
    EXPECT_TRUE(requests[2].headers.value("authorization").contains("/eu-west-1/s3/aws4_request"));
    EXPECT_TRUE(requests[3].headers.value("authorization").contains("/eu-west-1/s3/aws4_request"));

    // A configured region is used without asking; an empty constraint means us-east-1.
    const S3Client configured = clientFor(server, "us-west-2");
    EXPECT_EQ(test::run(getBucketRegion(configured, "photos")), "us-west-2");
    EXPECT_EQ(server.requests().size(), 4);
    LoopbackServer empty([](const LoopbackServer::Request&) {
        return reply(200, "OK", "<LocationConstraint xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"/>");
    });
    EXPECT_EQ(test::run(getBucketRegion(clientFor(empty, std::nullopt), "photos")), "us-east-1");
    LoopbackServer missing([](const LoopbackServer::Request&) { return reply(200, "OK", "<Other/>"); });
    EXPECT_THROW(test::run(getBucketRegion(clientFor(missing, std::nullopt), "photos")), SorviError);
}

TEST(S3ClientWire, ProxyPrefixCarriesTheSignedUrl)
{
    LoopbackServer proxy([](const LoopbackServer::Request&) { return reply(200, "OK", {}); });
    S3ClientSettings settings;
    settings.endpoint = "storage";
    settings.port = 9000;
    settings.useSSL = false;
    settings.accessKey = "AKIAIOSFODNN7EXAMPLE";
    settings.secretKey = "secret";
    settings.region = "us-east-1";
    settings.proxyPrefix = proxy.baseUrl() + "/proxy?apiurl=";
    S3RequestOptions options;
    options.bucket = "photos";
    options.queries = {{"list-type", "2"}, {"prefix", "x"}};
    test::run(S3Client(settings).sendRequest(options));
    ASSERT_EQ(proxy.requests().size(), 1);
    EXPECT_EQ(proxy.requests()[0].target, "/proxy?apiurl=http://storage:9000/photos?list-type=2%26prefix=x");
    EXPECT_EQ(proxy.requests()[0].headers.value("host"), "127.0.0.1:" + QByteArray::number(proxy.port()));
}

TEST(S3ClientWire, RedirectsAreFollowedUpToFive)
{
    LoopbackServer server([](const LoopbackServer::Request& request) {
        const int hop = request.target.mid(request.target.lastIndexOf('=') + 1).toInt();
        if (!request.target.contains("hop=") || (request.target.contains("stop") && hop >= 3))
            return reply(200, "OK", "arrived");
        LoopbackServer::Response redirect = reply(307, "Temporary Redirect", {});
        const QByteArray base = request.target.left(request.target.indexOf('?'));
        const QByteArray mode = request.target.contains("stop") ? "stop" : "loop";
        redirect.headers.append({"Location", base + "?mode=" + mode + "&hop=" + QByteArray::number(hop + 1)});
        return redirect;
    });
    S3RequestOptions options = getObject();
    options.queries = {{"mode", "stop"}, {"hop", "0"}};
    const S3Response arrived = test::run(clientFor(server).sendRequest(options));
    EXPECT_EQ(arrived.statusCode, 200);
    EXPECT_EQ(arrived.bodyBytes, "arrived");

    options.queries = {{"mode", "loop"}, {"hop", "0"}};
    EXPECT_THROW(test::run(clientFor(server).sendRequest(options)), S3NetworkError);
    // The first request and five redirects were followed, no sixth.
    QByteArrayList targets;
    for (const auto& request : server.requests())
        targets.append(request.target);
    EXPECT_TRUE(targets.contains("/photos/k.txt?mode=loop&hop=5")) << targets.join(' ').toStdString();
    EXPECT_FALSE(targets.contains("/photos/k.txt?mode=loop&hop=6")) << targets.join(' ').toStdString();
}

// Upload workers send from their own threads: each gets its own network access manager, made on
// first use and released with the thread.
TEST(S3ClientWire, WorkerThreadsSendThroughTheirOwnManager)
{
    LoopbackServer server([](const LoopbackServer::Request&) { return reply(200, "OK", "from worker"); });
    const S3Client client = clientFor(server);
    struct Outcome {
        QNetworkAccessManager* manager = nullptr;
        QByteArray body;
        bool managerGone = false;
    };
    std::array<Outcome, 2> outcomes;
    std::array<std::atomic_bool, 2> done{};
    QList<QThread*> threads;
    for (int i = 0; i < 2; ++i) {
        QThread* thread = QThread::create([&, i] {
            // A copy per thread: a client is used from one thread at a time.
            const S3Client own = client;
            outcomes[i].manager = &threadNetworkAccessManager();
            QObject::connect(outcomes[i].manager, &QObject::destroyed, [&, i] { outcomes[i].managerGone = true; });
            outcomes[i].body = test::run(own.sendRequest(getObject())).bodyBytes;
        });
        QObject::connect(thread, &QThread::finished, [&, i] { done[i] = true; });
        threads.append(thread);
        thread->start();
    }
    test::waitUntil([&] { return done[0] && done[1]; });
    for (QThread* thread : threads) {
        thread->wait();
        delete thread;
    }
    EXPECT_EQ(outcomes[0].body, "from worker");
    EXPECT_EQ(outcomes[1].body, "from worker");
    EXPECT_NE(outcomes[0].manager, outcomes[1].manager);
    EXPECT_NE(outcomes[0].manager, &threadNetworkAccessManager());
    EXPECT_TRUE(outcomes[0].managerGone && outcomes[1].managerGone);
}
