/*
 * Turns a player's GET or HEAD for plaintext into a GET for the matching encrypted bytes and
 * streams back the decrypted result. streamingProxyHandler checks the request, maps its range to
 * an encrypted span, and checks the reply's status, length and range before it writes the head.
 * streamPlaintext then gathers sealed runs, has worker threads open them and writes their
 * plaintext in order. Failures thrown on the way leave through the handler's task to its caller.
 */
#include "browser/proxy/StreamingProxyHandler.h"

#include "browser/proxy/PlainRangeDecryptor.h"
#include "browser/proxy/SealedRun.h"
#include "browser/proxy/SignalWait.h"
#include "browser/proxy/StreamingProxyErrors.h"
#include "browser/proxy/StreamingProxyRange.h"
#include "core/RouteTable.h"
#include "crypto/KeyMaterial.h"
#include "crypto/RcloneChunkCipher.h"
#include "platform/Logger.h"
#include "platform/SecretMask.h"
#include "transfers/DownloadRequest.h"

#include <QCoro/QCoroFuture>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <deque>
#include <exception>
#include <optional>

namespace tessary {

namespace {

// Runs opened at once: the reply's bytes taken out of Qt's read-ahead, and their plaintext, stay
// within a few MiB.
constexpr qsizetype runsInFlight = 8;

// Fields that describe one connection, not the request: never passed between the player's
// connection and the storage service's.
bool isHopByHop(QByteArrayView name)
{
    static const QList<QByteArrayView> names = {"connection", "keep-alive", "proxy-connection", "proxy-authenticate",
                                                "proxy-authorization", "te", "trailer", "transfer-encoding", "upgrade"};
    return names.contains(name);
}

// The player's fields that do not go upstream as they are: hop-by-hop ones, those its
// "connection" field names, the ones the upstream request sets itself, and those of a body the
// proxy never forwards.
bool staysWithPlayer(const QByteArray& lowerName, const HttpRequestHead& request)
{
    static const QList<QByteArrayView> replaced = {"host", "range", "via", "content-length", "expect"};
    if (isHopByHop(lowerName) || replaced.contains(lowerName))
        return true;
    // With "Connection: keep-alive, X-Trace" the list is "keep-alive" and " x-trace", so after
    // trimming the player's x-trace field is held back too.
    const QList<QByteArray> named = request.header("connection").value_or(QByteArray()).toLower().split(',');
    for (const QByteArray& token : named) {
        if (token.trimmed() == lowerName)
            return true;
    }
    return false;
}

struct ProxyTarget {
    QByteArray apiUrl;
    QByteArray nonce;
};

// Reads the two parameters the proxy needs and ignores others. Everything is validated here,
// before a request goes out, and each failure becomes a ProxyRequestError.
ProxyTarget parseTarget(const QByteArray& query)
{
    std::optional<QByteArray> apiUrl;
    std::optional<QByteArray> nonce;
    // The query is split while still encoded, so an encoded "&" inside the address does not end
    // the parameter. Decoding then removes one layer only: "%252F" becomes "%2F", and the
    // presigned address keeps its own encoding.
    for (const QByteArray& item : query.split('&')) {
        const qsizetype equals = item.indexOf('=');
        const QByteArray name = equals < 0 ? item : item.first(equals);
        std::optional<QByteArray>* slot = name == "apiurl" ? &apiUrl : name == "nonce" ? &nonce : nullptr;
        if (!slot)
            continue;
        // A parameter without "=" counts as given with an empty value, so a second one is still a
        // duplicate. An empty address fails the host check below.
        if (*slot)
            throw ProxyRequestError(QStringLiteral("The parameter \"%1\" is given twice").arg(QString::fromLatin1(name)));
        *slot = QByteArray::fromPercentEncoding(equals < 0 ? QByteArray() : item.sliced(equals + 1));
    }
    if (!apiUrl)
        throw ProxyRequestError(QStringLiteral("The parameter \"apiurl\" is missing"));
    if (!nonce)
        throw ProxyRequestError(QStringLiteral("The parameter \"nonce\" is missing"));

    const QUrl url = QUrl::fromEncoded(*apiUrl, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != u"http" && url.scheme() != u"https"))
        throw ProxyRequestError(QStringLiteral("The parameter \"apiurl\" is not an http or https address"));
    QByteArray nonceBytes;
    try {
        nonceBytes = base64UrlToBytes(QString::fromLatin1(*nonce));
    } catch (const RouteError&) {
        throw ProxyRequestError(QStringLiteral("The parameter \"nonce\" is not URL-safe Base64"));
    }
    if (nonceBytes.size() != RcloneChunkCipher::nonceSize)
        throw ProxyRequestError(QStringLiteral("The nonce has %1 bytes instead of %2")
                                    .arg(nonceBytes.size()).arg(RcloneChunkCipher::nonceSize));
    return {*apiUrl, nonceBytes};
}

// Builds the upstream fields from the player's, then the encrypted range, the via entry and the
// download request's own fields.
S3Headers upstreamHeaders(const HttpRequestHead& request, const QByteArray& apiUrl, const EncryptedSpan& span)
{
    S3Headers headers;
    for (const auto& field : request.headers) {
        const QByteArray name = field.first.toLower();
        if (!staysWithPlayer(name, request))
            headers.set(QString::fromLatin1(name), QString::fromUtf8(*request.header(name)));
    }
    // The player's range counts plaintext bytes and was held back above; this one counts encrypted
    // bytes. A whole-object span sends none.
    if (const std::optional<QByteArray> range = span.rangeHeader())
        headers.set(QStringLiteral("range"), QString::fromLatin1(*range));
    QByteArray via = request.version + ' ' + streamingProxyName.toByteArray();
    if (const std::optional<QByteArray> existing = request.header("via"))
        via = *existing + ", " + via;
    headers.set(QStringLiteral("via"), QString::fromUtf8(via));
    // "accept-encoding: identity", so Qt never inflates: the body must stay the stored ciphertext.
    const S3Headers download = downloadRequestHeaders(apiUrl);
    // These go last so that they win over a player's field of the same name, such as its own
    // accept-encoding.
    for (const auto& [name, value] : download.entries())
        headers.set(name, value);
    return headers;
}

// Accepts a non-negative decimal number with optional surrounding spaces: " 42 " gives 42, while
// "-1", "abc" and an empty text give nothing.
std::optional<qint64> parseLength(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok && value >= 0 ? std::optional(value) : std::nullopt;
}

// The upstream reply's fields the player gets, without those the proxy sets for the plaintext.
ProxyResponse::Headers passedHeaders(const QMap<QString, QString>& upstream)
{
    // Length, range and encoding describe the ciphertext here; plainHeaders decides anew what the
    // player is told about them and merges the warning.
    static const QList<QByteArrayView> replaced = {"content-length", "content-range", "content-encoding", "warning"};
    ProxyResponse::Headers headers;
    for (auto it = upstream.constBegin(); it != upstream.constEnd(); ++it) {
        const QByteArray name = it.key().toLatin1();
        if (!isHopByHop(name) && !replaced.contains(name))
            headers.append({name, it.value().toUtf8()});
    }
    return headers;
}

// Adds the plaintext's own fields to the passed ones. In the gzip case no content-length is added,
// so ProxyResponse::writeHead frames the body by closing the connection.
ProxyResponse::Headers plainHeaders(const QMap<QString, QString>& upstream, const PlainAnswer& answer)
{
    ProxyResponse::Headers headers = passedHeaders(upstream);
    const std::optional<QString> encoding =
        upstream.contains(QStringLiteral("content-encoding")) ? std::optional(upstream.value(QStringLiteral("content-encoding"))) : std::nullopt;
    QByteArray warning = upstream.value(QStringLiteral("warning")).toUtf8();
    // Asked for the identity encoding, a "gzip" can only be metadata stored with the object:
    // the body is the raw ciphertext, and the player must not inflate the plaintext.
    if (encoding && encoding->trimmed().compare(u"gzip", Qt::CaseInsensitive) == 0) {
        const QByteArray decoded = "214 " + streamingProxyName.toByteArray() + " \"GZIP decoded\"";
        warning = warning.isEmpty() ? decoded : warning + ", " + decoded;
    } else {
        if (encoding)
            headers.append({"content-encoding", encoding->toUtf8()});
        headers.append({"content-length", QByteArray::number(answer.contentLength)});
    }
    if (!warning.isEmpty())
        headers.append({"warning", warning});
    if (answer.contentRange)
        headers.append({"content-range", *answer.contentRange});
    return headers;
}

// The missing-field failures the Part names, with its log texts.
void answerMissingField(ProxyResponse& response, const QString& field, const QByteArray& range)
{
    const QString message = QStringLiteral("Missing %1 in the client response").arg(field);
    instanceLogger().warning(message + QStringLiteral(". Range: ") + QString::fromLatin1(range));
    response.answerEmpty(500);
}

// The object's encrypted size from a success reply, which must hold exactly the span asked for:
// the whole object as it is, a range by its content-range.
qint64 encryptedTotal(const S3StreamedResponse& upstream, const EncryptedSpan& span, qint64 replyLength)
{
    // A whole-object request carries no range, so a 206 would be a piece nobody asked for. With a
    // 200 the reply's length is the object's size.
    if (span.whole()) {
        if (upstream.statusCode() != 200)
            throw ProxyUpstreamError(QStringLiteral("The storage service answered status %1 for the whole object")
                                         .arg(upstream.statusCode()));
        return replyLength;
    }
    const QString contentRange = upstream.headers().value(QStringLiteral("content-range"));
    const std::optional<ContentRange> replyRange = parseContentRange(contentRange.toLatin1());
    // For a span starting at 100, "bytes 100-299/1000" needs a reply length of 299 - 100 + 1 =
    // 200, and 1000 is returned. A content-range without a first byte is refused before the values
    // are used.
    if (!replyRange || !replyRange->first || *replyRange->first != span.first
        || replyLength != *replyRange->last - *replyRange->first + 1)
        throw ProxyUpstreamError(QStringLiteral("The storage service answered another range than %1: %2, %3 bytes")
                                     .arg(QString::fromLatin1(*span.rangeHeader()), contentRange)
                                     .arg(replyLength));
    return replyRange->total;
}

// What a run opened off the UI thread hands back: its plaintext, or the failure to rethrow there.
struct OpenedRun {
    QByteArray plain;
    std::exception_ptr failure;
};

// Runs are opened on worker threads, several at once, so that decryption keeps pace with the
// network and the UI thread's event loop goes on moving the player's socket meanwhile.
QFuture<OpenedRun> openOffThread(SealedRun run)
{
    return QtConcurrent::run([run = std::move(run)] {
        // Catching everything here turns a failure into an ordinary result, so the exception keeps
        // its type and is rethrown by the coroutine that awaits the future.
        try {
            return OpenedRun{run.open(), nullptr};
        } catch (...) {
            return OpenedRun{QByteArray(), std::current_exception()};
        }
    });
}

// Keeps up to runsInFlight runs opening at once and awaits the oldest first, so plaintext is
// written in object order even when a later run finishes earlier. The references must stay valid
// across every suspension; the handler's frame holds the reply and the decryptor while it awaits
// this task.
QCoro::Task<> streamPlaintext(S3StreamedResponse& upstream, PlainRangeDecryptor& decryptor, ProxyResponse& response)
{
    QNetworkReply* reply = upstream.reply();
    std::deque<QFuture<OpenedRun>> opening;
    while (!decryptor.complete()) {
        // Waiting for the player before gathering more is what slows the upstream read down to the
        // player's pace.
        if (!co_await response.drained())
            co_return; // the player is gone: the upstream request is aborted with its reply
        while (qsizetype(opening.size()) < runsInFlight) {
            decryptor.gather(*reply);
            std::optional<SealedRun> run = decryptor.takeRun();
            if (!run)
                break;
            opening.push_back(openOffThread(std::move(*run)));
        }
        // Only with no run in flight is there nothing to do but wait for the network; otherwise
        // the oldest run is awaited below.
        if (opening.empty()) {
            // The bytes available were gathered just above, so a finished reply has no more to
            // give. Waiting on it could hang, as its finished signal has already passed.
            if (reply->isFinished())
                break;
            // More bytes, the reply's end or the player's departure each wake the loop, which then
            // checks all three conditions again from the top.
            co_await SignalWait()
                .on(reply, &QNetworkReply::readyRead)
                .on(reply, &QNetworkReply::finished)
                .on(&response.socket(), &QTcpSocket::disconnected);
            continue;
        }
        QFuture<OpenedRun> next = std::move(opening.front());
        opening.pop_front();
        const OpenedRun opened = co_await next;
        if (opened.failure)
            std::rethrow_exception(opened.failure);
        // The player may have left while the run was being opened, as the event loop kept running
        // during the await.
        if (response.playerGone())
            co_return;
        response.writeBody(decryptor.trim(opened.plain));
    }
    // Reached with plaintext still owed only when the reply finished too early. Qt's error text
    // can quote the request address, so it is masked before it enters the message.
    if (!decryptor.complete())
        throw ProxyUpstreamError(QStringLiteral("The storage service's reply ended early: ")
                                 + maskSecrets(reply->errorString()));
}

} // namespace

// Refuses bad input first, then asks the storage service, and writes the head only when the reply
// has proved consistent. The response is held by reference and must outlive the task; the key and
// the request live in the coroutine's own frame.
QCoro::Task<> streamingProxyHandler(SharedSecret derivedKey, HttpRequestHead request, ProxyResponse& response)
{
    if (request.method != "GET" && request.method != "HEAD") {
        response.answerEmpty(405, {{"allow", "GET, HEAD"}});
        co_return;
    }
    const std::optional<QByteArray> rangeHeader = request.header("range");
    const std::optional<PlainRange> range = rangeHeader ? std::optional(parsePlainRange(*rangeHeader)) : std::nullopt;
    const ProxyTarget target = parseTarget(request.query());
    const EncryptedSpan span = encryptedSpanOf(range);

    // A player that goes away while the storage service has not answered yet stops the request.
    const auto cancelToken = std::make_shared<S3CancelToken>();
    // The token is the connection's receiver, so the connection goes away with it. A cancelled
    // request surfaces as RequestCancelledError, which needs no answer because the player has
    // left.
    QObject::connect(&response.socket(), &QTcpSocket::disconnected, cancelToken.get(), &S3CancelToken::cancel);
    S3StreamedResponse upstream;
    try {
        // HEAD is sent upstream as a GET too: its answer is worked out from the same reply fields,
        // and only the body is left out.
        upstream = co_await sendGetRequest(target.apiUrl, upstreamHeaders(request, target.apiUrl, span), cancelToken,
                                           RedirectRule::answer);
    } catch (const RequestCancelledError&) {
        co_return;
    }

    const QMap<QString, QString>& fields = upstream.headers();
    if (upstream.statusCode() == 416) {
        const std::optional<ContentRange> unsatisfied = parseContentRange(fields.value(QStringLiteral("content-range")).toLatin1());
        // The service reports the encrypted size, but the player must be told the plaintext size.
        // Without a readable content-range the total stays unknown.
        const std::optional<qint64> plainTotal =
            unsatisfied ? std::optional(RcloneChunkCipher::plainSize(unsatisfied->total)) : std::nullopt;
        const PlainAnswer answer = unsatisfiableAnswer(range, plainTotal);
        ProxyResponse::Headers headers;
        if (answer.contentRange)
            headers.append({"content-range", *answer.contentRange});
        response.answerEmpty(answer.status, headers);
        co_return;
    }
    const QByteArray rangeText = rangeHeader.value_or(QByteArray());
    // The missing-field checks come before the status check, so an error reply without a length is
    // also logged as a missing field. Either way the player gets no plaintext.
    if (!fields.contains(QStringLiteral("content-length"))) {
        answerMissingField(response, QStringLiteral("content-length"), rangeText);
        co_return;
    }
    // A whole-object reply needs no content-range, since its length alone gives the size.
    if (!span.whole() && !fields.contains(QStringLiteral("content-range"))) {
        answerMissingField(response, QStringLiteral("content-range"), rangeText);
        co_return;
    }
    // The body of any other status is not the object's ciphertext, so it must not reach the
    // decryptor.
    if (upstream.statusCode() != 200 && upstream.statusCode() != 206)
        throw ProxyUpstreamError(QStringLiteral("The storage service answered status %1").arg(upstream.statusCode()));
    const std::optional<qint64> replyLength = parseLength(fields.value(QStringLiteral("content-length")));
    if (!replyLength)
        throw ProxyUpstreamError(QStringLiteral("The storage service answered a length of \"%1\"")
                                     .arg(fields.value(QStringLiteral("content-length"))));

    // In rclone's format a 32-byte file header and 16 bytes per block of up to 64 KiB come on top
    // of the plaintext: 1048 encrypted bytes hold 1048 - 32 - 16 = 1000.
    const PlainAnswer answer = plainAnswer(range, RcloneChunkCipher::plainSize(encryptedTotal(upstream, span, *replyLength)));
    // A range can fail here although the service served its blocks: a start at byte 1000 of a
    // 1000-byte video lies past the plaintext, while the encrypted block before it exists.
    if (answer.status == 416) {
        response.answerEmpty(416, {{"content-range", *answer.contentRange}});
        co_return;
    }
    // Once the head is out a failure can no longer become a 500, so the checks on status, length
    // and range all stand above this line.
    response.writeHead(answer.status, plainHeaders(fields, answer));
    if (response.headOnly())
        co_return;
    // Blocks can only be opened whole, so the plaintext before the player's first byte has to be
    // dropped. For a range from 70000, block 1 starts at 65536 and 4464 bytes are skipped.
    PlainRangeDecryptor decryptor(derivedKey, target.nonce, span.firstBlock, span.headerBytes(), answer.skip,
                                  answer.contentLength, *replyLength);
    co_await streamPlaintext(upstream, decryptor, response);
}

ProxyRequestHandler makeStreamingProxyHandler(const StorageProfile& profile)
{
    // Checking the key here makes a profile without one fail when the proxy is built, not at a
    // player's first request.
    DerivedKey::require(profile.rcloneDerivedKey.bytes());
    // The handler keeps its own copy of the key, so the profile need not outlive it. Each call
    // passes the key by value into the coroutine, and an answer under way does not depend on the
    // handler either.
    return [derivedKey = profile.rcloneDerivedKey](HttpRequestHead request, ProxyResponse& response) {
        return streamingProxyHandler(derivedKey, std::move(request), response);
    };
}

} // namespace tessary
