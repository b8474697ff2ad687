// The limits every S3 request is sent under, against loopback stand-ins that stall, send far too
// much, redirect elsewhere or read the query strictly: the idle time-out (told apart from a
// cancel), the cap on buffered replies, redirects of signed requests, and queries sent exactly as
// they were signed.

#include "storage/S3Listings.h"
#include "storage/SigV4.h"
#include "support/Async.h"
#include "support/ListingsPeers.h"
#include "support/LoopbackServer.h"
#include "support/ShortIdleTimeout.h"

#include <QFile>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tessary;
using namespace std::chrono_literals;
using test::LoopbackServer;

namespace {

constexpr qint64 MiB = 1024 * 1024;

// The what() of the E the task fails with; a test failure when it fails otherwise or not at all.
template<typename E, typename T>
std::string failureText(QCoro::Task<T>&& task)
{
    // The handler for E has to come first, since the general one would also catch an E derived
    // from std::exception. After a wrong failure or none, the empty text makes the caller's
    // comparison fail too, beside the failure recorded here.
    try {
        test::run(std::move(task));
    } catch (const E& error) {
        return error.what();
    } catch (const std::exception& other) {
        ADD_FAILURE() << "failed otherwise: " << other.what();
        return {};
    }
    ADD_FAILURE() << "no failure";
    return {};
}

std::string hostOf(const LoopbackServer& server)
{
    return "127.0.0.1:" + std::to_string(server.port());
}

S3RequestOptions getObject(const QString& key = QStringLiteral("k.txt"))
{
    S3RequestOptions options;
    options.bucket = QStringLiteral("photos");
    options.object = key;
    return options;
}

// This only passes on the inner task. Callers hand it temporary clients and a default prefix,
// which live until the end of the calling expression, so the task must be run within that
// expression and not stored for later.
QCoro::Task<ListObjectsV2Page> listPhotos(const S3Client& client, const QString& prefix = {})
{
    return listObjectsV2Query(client, QStringLiteral("photos"), prefix, std::nullopt, QStringLiteral("/"));
}

// IsTruncated is the one element an object listing must have, so this is about the smallest reply
// that parses.
const QByteArray emptyListing = "<ListBucketResult><IsTruncated>false</IsTruncated></ListBucketResult>";

// The peak resident memory of this process so far (VmHWM).
qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read /proc/self/status");
    // The kernel gives the figure in kB after a label of 6 characters: from "VmHWM:  5120 kB" the
    // number 5120 is cut out and becomes 5242880 bytes. The value is a peak that does not fall
    // again when memory is freed.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    throw std::runtime_error("no VmHWM in /proc/self/status");
}

// gzip of `size` zero bytes, made by a child process so this one never holds them.
QByteArray gzippedZeros(qint64 size)
{
    QProcess gzip;
    // The shell reports the exit code of the last command in the pipe, which is gzip. Zeros shrink
    // about a thousandfold, so 300 MiB come back as roughly 300 KB.
    gzip.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("head -c %1 /dev/zero | gzip -9").arg(size)});
    if (!gzip.waitForFinished(60000) || gzip.exitCode() != 0)
        throw std::runtime_error("gzip failed");
    return gzip.readAllStandardOutput();
}

// The signature a server that reads "+" in a query as a plus sign (as RFC 3986 has it) expects
// for the request it received.
QString strictSignature(const LoopbackServer::Request& request, quint16 port, const QString& secretKey)
{
    // Rebuilds the request from what arrived and signs it again with the client's own secret. 14
    // is the length of "SignedHeaders=", and the list of names ends at the next comma.
    const QByteArray authorization = request.headers.value("authorization");
    const qsizetype namesStart = authorization.indexOf("SignedHeaders=") + 14;
    const QByteArray names = authorization.mid(namesStart, authorization.indexOf(',', namesStart) - namesStart);
    S3Request seen;
    seen.method = QString::fromLatin1(request.method);
    const qsizetype queryStart = request.target.indexOf('?');
    // Every "+" after the question mark becomes %2B, so "?prefix=a+b" is signed as a plus. Had the
    // client sent a space as "+" but signed it as %20, the two signatures would differ.
    seen.url = "http://127.0.0.1:" + QByteArray::number(port) + request.target.left(queryStart + 1)
        + request.target.mid(queryStart + 1).replace("+", "%2B");
    // Only the headers named as signed are copied, because the network layer may add others after
    // signing. The date read below has to be among them.
    for (const QByteArray& name : names.split(';'))
        seen.headers.set(QString::fromLatin1(name), QString::fromUtf8(request.headers.value(name)));
    const QDateTime date = QDateTime::fromString(*seen.headers.value(QStringLiteral("x-amz-date")),
                                                 QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString accessKey = QString::fromLatin1(authorization.mid(authorization.indexOf("Credential=") + 11).split('/').first());
    // The pattern treats the "Z" as plain text, so the parsed date counts as local time. Its date
    // and time are therefore taken over as UTC, or the result would depend on the time zone of the
    // machine.
    return signV4(seen, {accessKey, secretKey, std::nullopt}, QDateTime(date.date(), date.time(), Qt::UTC),
                  QStringLiteral("us-east-1"));
}

} // namespace

TEST(S3RequestLimits, AStalledReplyFailsAfterTheIdleTimeOutNamingTheHost)
{
    // Stays in scope for the whole test, and its 300 ms has to match the number in the expected
    // message.
    const test::ShortIdleTimeout idle(300ms);
    struct Stall {
        const char* name;
        // Counted from the start of the reply, head included: 20 bytes end within the head, 500
        // within the body.
        qsizetype afterBytes;
    };
    // The head of the stand-in's reply is well under 500 bytes, its body 2000.
    for (const Stall& stall : {Stall{"mid-head", 20}, Stall{"mid-body", 500}}) {
        SCOPED_TRACE(stall.name);
        LoopbackServer server([&stall](const LoopbackServer::Request&) {
            LoopbackServer::Response response = LoopbackServer::xml(200, QByteArray(2000, 'x'));
            response.stallAfterBytes = stall.afterBytes;
            return response;
        });
        const std::string expected =
            "SorviError: Request to " + hostOf(server) + " timed out: nothing sent or received for 300 ms";
        // A plain request, a listing and a PUT to a ready-made address must all give up with the
        // same text, wherever the reply stopped.
        EXPECT_EQ(failureText<RequestTimeoutError>(test::listingsClient(server).sendRequest(getObject())), expected);
        EXPECT_EQ(failureText<RequestTimeoutError>(listPhotos(test::listingsClient(server))), expected);
        EXPECT_EQ(failureText<RequestTimeoutError>(
                      sendPutRequest(server.baseUrl().toUtf8() + "/photos/k.txt", {}, S3Body::fromBytes("data"))),
                  expected);
    }
}

TEST(S3RequestLimits, ACancelDuringAStallStillReadsAsACancel)
{
    for (const qsizetype stallAfter : {qsizetype(20), qsizetype(500)}) {
        auto token = std::make_shared<S3CancelToken>();
        // Cancelled once the request has arrived and the stand-in has gone quiet.
        LoopbackServer server([&token, stallAfter](const LoopbackServer::Request&) {
            // The timer fires from the event loop, after this handler has returned its reply. The
            // token is captured by reference, so the second request below cancels the token that
            // is current by then.
            QTimer::singleShot(0, token.get(), &S3CancelToken::cancel);
            LoopbackServer::Response response = LoopbackServer::xml(200, QByteArray(2000, 'x'));
            response.stallAfterBytes = stallAfter;
            return response;
        });
        S3RequestOptions options = getObject();
        options.cancelToken = token;
        EXPECT_THROW(test::run(test::listingsClient(server).sendRequest(options)), RequestCancelledError) << stallAfter;

        // The first token is already cancelled and would end the PUT before it could stall, so a
        // new one takes its place in the variable the handler reads.
        token = std::make_shared<S3CancelToken>();
        EXPECT_THROW(test::run(sendPutRequest(server.baseUrl().toUtf8() + "/photos/k.txt", {}, S3Body::fromBytes("data"),
                                              {}, token)),
                     RequestCancelledError)
            << stallAfter;
    }
}

TEST(S3RequestLimits, RepliesPastTheLimitFailWhileMemoryStaysFlat)
{
    struct Row {
        const char* name;
        LoopbackServer::Response response;
        std::string text; // after "SorviError: Reply from <host> "
    };
    LoopbackServer::Response announced = LoopbackServer::xml(200, {});
    // A count of filler bytes stands in for a real array of 300 MiB, which would itself raise the
    // peak that is measured below.
    announced.fillerBodyBytes = 300 * MiB;
    LoopbackServer::Response chunked = announced;
    chunked.chunked = true;
    // The body is far below the limit as sent, so neither its length nor the bytes received give
    // it away. The limit has to be applied to the output while it is being expanded.
    LoopbackServer::Response compressed = LoopbackServer::xml(200, gzippedZeros(300 * MiB));
    compressed.headers.append({QByteArray("Content-Encoding"), QByteArray("gzip")});
    const QList<Row> rows = {
        {"announced by its Content-Length", announced, "is larger than 16 MiB"},
        {"chunked, without a length", chunked, "is larger than 16 MiB"},
        {"small, but expanding past the limit", compressed, "could not be decompressed within 16 MiB"},
    };
    // Taken after the replies are built, so that preparing them does not count.
    const qint64 peakBefore = peakResidentBytes();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoopbackServer server([&row](const LoopbackServer::Request&) { return row.response; });
        EXPECT_EQ(failureText<ReplyTooLargeError>(listPhotos(test::listingsClient(server))),
                  "SorviError: Reply from " + hostOf(server) + " " + row.text);
        // The bound leaves room for a buffer of 16 MiB and some overhead, but not for a reply of
        // 300 MiB. As the peak only grows, each check also covers the rows before it.
        EXPECT_LT(peakResidentBytes() - peakBefore, 64 * MiB);
    }
}

TEST(S3RequestLimits, AReplyOfExactlyTheLimitIsReadWhole)
{
    for (const bool chunked : {false, true}) {
        LoopbackServer server([chunked](const LoopbackServer::Request& request) {
            LoopbackServer::Response response = LoopbackServer::xml(200, {});
            // The request's key picks the size: 16777216 bytes must be accepted, and 16777217
            // refused. With chunks there is no announced length, so the same boundary has to hold
            // for the bytes counted on arrival.
            response.fillerBodyBytes = 16 * MiB + (request.target.endsWith("over") ? 1 : 0);
            response.chunked = chunked;
            return response;
        });
        const S3Client client = test::listingsClient(server);
        EXPECT_EQ(test::run(client.sendRequest(getObject())).bodyBytes.size(), 16 * MiB) << chunked;
        EXPECT_THROW(test::run(client.sendRequest(getObject(QStringLiteral("over")))), ReplyTooLargeError) << chunked;
    }
}

TEST(S3RequestLimits, SignedRequestsFollowRedirectsOnlyOnTheirOwnHost)
{
    LoopbackServer elsewhere([](const LoopbackServer::Request&) { return LoopbackServer::plain(200, "OK", "elsewhere"); });
    LoopbackServer server([&elsewhere](const LoopbackServer::Request& request) {
        LoopbackServer::Response redirect = LoopbackServer::plain(307, "Temporary Redirect", {});
        if (request.target == "/photos/moved")
            return LoopbackServer::plain(200, "OK", "moved here");
        // The key "here" gets a relative address on the same server. Other targets are sent on to
        // the second server with path and query unchanged.
        const QByteArray location =
            request.target == "/photos/here" ? QByteArray("/photos/moved") : elsewhere.baseUrl().toUtf8() + request.target;
        redirect.headers.append({"Location", location});
        // Qt at times reports a stale error of the first connection ("Unknown error") after it
        // went on over a fresh one while the first stayed open; a closed one has none to report.
        redirect.headers.append({QByteArray("Connection"), QByteArray("close")});
        return redirect;
    });
    S3ClientSettings settings = test::listingsClient(server).settings();
    // The session token travels as a header of its own, which makes it easy to see whether the
    // credentials went along with a redirect.
    settings.sessionToken = QStringLiteral("session-token");
    const S3Client client(settings);

    EXPECT_EQ(failureText<S3NetworkError>(client.sendRequest(getObject())),
              "SorviError: Redirected to another host: " + hostOf(elsewhere));
    EXPECT_TRUE(elsewhere.requests().isEmpty()) << "the credentials went to another host";

    EXPECT_EQ(test::run(client.sendRequest(getObject(QStringLiteral("here")))).bodyBytes, "moved here");
    const LoopbackServer::Request moved = server.requests().last();
    EXPECT_EQ(moved.target, "/photos/moved");
    EXPECT_EQ(moved.headers.value("x-amz-security-token"), "session-token");

    // A presigned address carries its secret in the query, which the server that redirects chose:
    // it goes wherever it is sent.
    const S3Response put = test::run(sendPutRequest(server.baseUrl().toUtf8() + "/photos/k.txt?X-Amz-Signature=abc", {},
                                                    S3Body::fromBytes("data")));
    EXPECT_EQ(put.bodyBytes, "elsewhere");
    // Exactly one request in total also shows that the refused redirect did not arrive late. A 307
    // keeps the method and body, so the PUT must come through with its data.
    ASSERT_EQ(elsewhere.requests().size(), 1);
    EXPECT_EQ(elsewhere.requests()[0].method, "PUT");
    EXPECT_EQ(elsewhere.requests()[0].body, "data");
}

TEST(S3RequestLimits, QueriesGoOutExactlyAsTheyWereSigned)
{
    struct Row {
        QString prefix;
        QByteArray sent;
    };
    // The slash, the space and the plus are escaped, "~" is left alone, and other letters are
    // escaped byte by byte in UTF-8: "Æ" goes out as %C3%86. A percent sign becomes %25 just once;
    // encoding the query twice would give %2525.
    const QList<Row> rows = {
        {QStringLiteral("a b/"), "a%20b%2F"},
        {QStringLiteral("a+b"), "a%2Bb"},
        {QStringLiteral("100%/"), "100%25%2F"},
        {QStringLiteral("Fotos/Ærø ü/"), "Fotos%2F%C3%86r%C3%B8%20%C3%BC%2F"},
        {QStringLiteral("~home"), "~home"},
        {QStringLiteral("a/b/c/"), "a%2Fb%2Fc%2F"},
    };
    LoopbackServer server([](const LoopbackServer::Request&) { return LoopbackServer::xml(200, emptyListing); });
    const S3Client client = test::listingsClient(server);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.prefix.toStdString());
        test::run(listPhotos(client, row.prefix));
        const LoopbackServer::Request received = server.requests().last();
        // The whole target is compared, so the order of the parameters counts too. The signature
        // below is worked out from these received bytes, which ties what was signed to what was
        // sent.
        EXPECT_EQ(received.target, "/photos?prefix=" + row.sent + "&delimiter=%2F&list-type=2&encoding-type=url");
        EXPECT_EQ(received.headers.value("authorization"), strictSignature(received, server.port(), client.secretKey()));
    }
}
