#include "storage/S3Transport.h"

#include "platform/Clock.h"
#include "platform/Hashes.h"
#include "platform/SecretMask.h"
#include "storage/BucketRegion.h"
#include "storage/ReplyAwaiter.h"
#include "storage/S3Client.h"
#include "storage/SigV4.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QThread>
#include <QUrl>
#include <coroutine>
#include <stdexcept>

namespace tessary {

// ---- headers, bodies, queries ----

S3Headers::S3Headers(std::initializer_list<QPair<QString, QString>> entries)
{
    for (const auto& [name, value] : entries)
        set(name, value);
}

qsizetype S3Headers::indexOf(const QString& name) const
{
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (entries_[i].first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void S3Headers::set(const QString& name, const QString& value)
{
    const qsizetype index = indexOf(name);
    if (index >= 0)
        entries_[index].second = value;
    else
        entries_.append({name, value});
}

std::optional<QString> S3Headers::value(const QString& name) const
{
    const qsizetype index = indexOf(name);
    if (index < 0)
        return std::nullopt;
    return entries_[index].second;
}

void S3Headers::remove(const QString& name)
{
    const qsizetype index = indexOf(name);
    if (index >= 0)
        entries_.removeAt(index);
}

S3Body S3Body::fromBytes(QByteArray bytes, QString contentType)
{
    S3Body body;
    body.bytes = std::move(bytes);
    body.contentType = std::move(contentType);
    return body;
}

S3Body S3Body::fromText(const QString& text, QString contentType)
{
    return fromBytes(text.toUtf8(), std::move(contentType));
}

S3Body S3Body::fromDevice(QIODevice* device, qint64 length, QString contentType)
{
    S3Body body;
    body.device = device;
    body.length = length;
    body.contentType = std::move(contentType);
    return body;
}

void S3CancelToken::cancel()
{
    if (cancelled_)
        return;
    cancelled_ = true;
    Q_EMIT cancelled();
}

QByteArray S3Request::path() const
{
    const qsizetype schemeEnd = url.indexOf("://");
    const qsizetype pathStart = url.indexOf('/', schemeEnd < 0 ? 0 : schemeEnd + 3);
    if (pathStart < 0)
        return "/";
    const qsizetype queryStart = url.indexOf('?', pathStart);
    return queryStart < 0 ? url.mid(pathStart) : url.mid(pathStart, queryStart - pathStart);
}

QByteArray S3Request::query() const
{
    const qsizetype queryStart = url.indexOf('?');
    return queryStart < 0 ? QByteArray() : url.mid(queryStart + 1);
}

namespace {

// RFC 3986: unreserved characters stay, every other byte of the UTF-8 text is %XX upper case.
QByteArray percentEncode(const QString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '-' || c == '_' || c == '.' || c == '~';
        if (unreserved) {
            out.append(c);
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out.append('%').append(hex[byte >> 4]).append(hex[byte & 15]);
        }
    }
    return out;
}

} // namespace

QByteArray encodeQueryComponent(const QString& text)
{
    return percentEncode(text);
}

QByteArray encodePathSegment(const QString& segment)
{
    // Sub-delimiters are escaped too, although a URL path may hold them: some servers cut a
    // segment at ";" (path parameters) or read "+" as a space, which would store the object
    // under another name. The canonical form is the same either way.
    return percentEncode(segment);
}

QByteArray encodeQueries(const S3Queries& queries)
{
    QByteArray out;
    for (const S3Query& query : queries) {
        if (!out.isEmpty())
            out.append('&');
        out.append(encodeQueryComponent(query.name));
        if (query.value)
            out.append('=').append(encodeQueryComponent(*query.value));
    }
    return out;
}

QNetworkAccessManager& threadNetworkAccessManager()
{
    static thread_local QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager;
        QThread* thread = QThread::currentThread();
        QCoreApplication* app = QCoreApplication::instance();
        if (app && thread == app->thread())
            manager->setParent(app);
        else
            QObject::connect(thread, &QThread::finished, manager.data(), &QObject::deleteLater);
    }
    return *manager;
}

// ---- sending ----

namespace {

// Bytes Qt may read ahead of a reader that buffers the whole body: little, so a reply past the
// buffered limit is stopped soon after it, and a compressed piece cannot expand far past it.
constexpr qint64 bufferedReadAhead = 64 * 1024;

// A failure of the connection itself, as opposed to an HTTP status the server sent.
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        || error == QNetworkReply::ContentReSendError || error == QNetworkReply::ProtocolUnknownError
        || error == QNetworkReply::ProtocolFailure
        || error == QNetworkReply::TooManyRedirectsError || error == QNetworkReply::InsecureRedirectError;
}

// The server hung up on a TLS connection before the handshake gave it a cipher (a captive portal
// or a filtering proxy does that).
bool closedDuringTlsHandshake(const QNetworkReply* reply)
{
    const QNetworkReply::NetworkError error = reply->error();
    return reply->url().scheme() == QLatin1String("https")
        && (error == QNetworkReply::RemoteHostClosedError || error == QNetworkReply::SslHandshakeFailedError)
        && reply->sslConfiguration().sessionCipher().isNull();
}

// A HEAD reply, a 204 and a 304 announce the length of a body they do not carry.
bool carriesBody(const QNetworkReply* reply, int status)
{
    const bool head = reply->operation() == QNetworkAccessManager::HeadOperation
        || reply->request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray() == "HEAD";
    return !head && status != 204 && status != 304;
}

std::optional<qint64> headerNumber(const QMap<QString, QString>& headers, const QString& name)
{
    bool ok = false;
    const qint64 number = headers.value(name).toLongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

// "host:port" of a URL as error texts name it ("host" alone when the URL gives no port).
QString hostOf(const QUrl& url)
{
    const QString host = url.host().contains(u':') ? u'[' + url.host() + u']' : url.host();
    return url.port() < 0 ? host : host + u':' + QString::number(url.port());
}

} // namespace

S3StreamedResponse::S3StreamedResponse() = default;

S3StreamedResponse::S3StreamedResponse(QNetworkReply* reply, RedirectRule redirects,
                                       std::shared_ptr<S3CancelToken> cancelToken)
    : reply_(reply)
    , redirects_(redirects)
    , cancelToken_(std::move(cancelToken))
    , idleTimeout_(reply->request().transferTimeout())
{
}

S3StreamedResponse::S3StreamedResponse(S3StreamedResponse&&) noexcept = default;
S3StreamedResponse& S3StreamedResponse::operator=(S3StreamedResponse&&) noexcept = default;
S3StreamedResponse::~S3StreamedResponse() = default;

// A reply nobody reads any more: stop it and free it once control is back in the event loop. One
// that failed without finishing (a compressed body Qt refused) stops when it is freed; aborting
// it as well only makes Qt complain.
void S3StreamedResponse::DiscardReply::operator()(QNetworkReply* reply) const
{
    if (!reply->isFinished() && reply->error() == QNetworkReply::NoError)
        reply->abort();
    reply->deleteLater();
}

QNetworkReply* S3StreamedResponse::reply() const
{
    if (!reply_)
        throw std::logic_error("S3StreamedResponse holds no reply");
    return reply_.get();
}

void S3StreamedResponse::takeHead()
{
    QNetworkReply* reply = this->reply();
    statusCode_ = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reasonPhrase_ = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    for (const auto& [name, value] : reply->rawHeaderPairs())
        headers_.insert(QString::fromLatin1(name).toLower(), QString::fromUtf8(value));
}

void S3StreamedResponse::throwIfFailed(qint64 bodyBytesRead) const
{
    QNetworkReply* reply = this->reply();
    if (cancelToken_ && cancelToken_->isCancelled())
        throw RequestCancelledError();
    const QString host = hostOf(reply->url());
    // Qt's own time-out aborts the reply as a cancel does; the token above tells the two apart.
    if (reply->error() == QNetworkReply::OperationCanceledError)
        throw RequestTimeoutError(host, idleTimeout_);
    if (replyDecompressionFailed(reply))
        throw ReplyTooLargeError("Reply from " + host + " could not be decompressed within " + bufferedReplyLimitText());
    if (reply->error() == QNetworkReply::InsecureRedirectError && redirects_ == RedirectRule::sameOrigin)
        throw S3NetworkError("Redirected to another host: "
                             + hostOf(reply->url().resolved(QUrl::fromEncoded(reply->rawHeader("Location")))));
    // Qt says "Connection closed" at best, and of an error status at times only the status: the
    // count says the body is incomplete, and how far. (The length of a compressed body is not
    // that of what Qt hands on.)
    const std::optional<qint64> length = headerNumber(headers_, QStringLiteral("content-length"));
    if (length && bodyBytesRead < *length && carriesBody(reply, statusCode_)
        && !headers_.contains(QStringLiteral("content-encoding")))
        throw S3NetworkError(
            QStringLiteral("Reply from %1 ended after %2 of %3 bytes").arg(host).arg(bodyBytesRead).arg(*length));
    if (isTransportFailure(reply->error()))
        throw S3NetworkError(maskSecrets(reply->errorString()), reply->error(), closedDuringTlsHandshake(reply));
}

QCoro::Task<> S3StreamedResponse::readPieces(std::function<void(QByteArrayView)> onPiece)
{
    QNetworkReply* reply = this->reply();
    qint64 read = 0;
    for (;;) {
        const QByteArray piece = reply->readAll();
        read += piece.size();
        if (!piece.isEmpty()) {
            try {
                onPiece(piece);
            } catch (...) {
                reply->abort();
                throw;
            }
        }
        if (reply->bytesAvailable() > 0)
            continue;
        if (reply->isFinished() || replyDecompressionFailed(reply))
            break;
        co_await ReplyAwaiter(reply, replyDataReady);
    }
    throwIfFailed(read);
}

QCoro::Task<QByteArray> S3StreamedResponse::readAll()
{
    QNetworkReply* reply = this->reply();
    const QString tooLarge = "Reply from " + hostOf(reply->url()) + " is larger than " + bufferedReplyLimitText();
    const std::optional<qint64> length = headerNumber(headers_, QStringLiteral("content-length"));
    if (length && *length > bufferedReplyLimit && carriesBody(reply, statusCode_)) {
        reply->abort();
        throw ReplyTooLargeError(tooLarge);
    }
    QByteArray body;
    co_await readPieces([&](QByteArrayView piece) {
        if (body.size() + piece.size() > bufferedReplyLimit)
            throw ReplyTooLargeError(tooLarge);
        body.append(piece);
    });
    co_return body;
}

QCoro::Task<S3Response> S3StreamedResponse::readResponse()
{
    S3Response response;
    response.statusCode = statusCode_;
    response.reasonPhrase = reasonPhrase_;
    response.headers = headers_;
    response.bodyBytes = co_await readAll();
    co_return response;
}

QCoro::Task<S3StreamedResponse> sendLimitedRequest(QNetworkRequest request, RedirectRule redirects, qint64 readAhead,
                                                   std::shared_ptr<S3CancelToken> cancelToken,
                                                   std::function<QNetworkReply*(const QNetworkRequest&)> send)
{
    if (cancelToken && cancelToken->isCancelled())
        throw RequestCancelledError();
    limitRequest(request, redirects);
    S3StreamedResponse response(send(request), redirects, cancelToken);
    QNetworkReply* reply = response.reply();
    // Set before the event loop runs again, so not even the first piece is read further ahead.
    reply->setReadBufferSize(readAhead);
    if (cancelToken)
        QObject::connect(cancelToken.get(), &S3CancelToken::cancelled, reply, &QNetworkReply::abort);
    co_await ReplyAwaiter(reply, replyHeadReady);
    response.throwIfFailed(0);
    response.takeHead();
    co_return response;
}

namespace {

QCoro::Task<S3StreamedResponse> sendHttp(QNetworkAccessManager& manager, S3Request request, RedirectRule redirects,
                                         std::function<void(qint64, qint64)> onProgress,
                                         std::shared_ptr<S3CancelToken> cancelToken)
{
    const QUrl url = QUrl::fromEncoded(request.url, QUrl::StrictMode);
    if (!url.isValid())
        throw SorviError(QStringLiteral("Request URL is not valid"));
    QNetworkRequest httpRequest(url);
    // HTTP/1.1 only: the signed "host" header is sent as it is.
    httpRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    for (const auto& [name, value] : request.headers.entries()) {
        // Qt writes the real body length itself.
        if (name.compare(QLatin1String("content-length"), Qt::CaseInsensitive) != 0)
            httpRequest.setRawHeader(name.toUtf8(), value.toUtf8());
    }
    const bool sendsBody = !request.body.isEmpty() || request.method == QLatin1String("PUT")
        || request.method == QLatin1String("POST");
    // Without a Content-Type Qt labels a body as a web form, which S3 servers mishandle.
    if (sendsBody && !request.headers.contains(QStringLiteral("content-type")))
        httpRequest.setHeader(QNetworkRequest::ContentTypeHeader, request.body.contentType);
    if (request.body.device)
        httpRequest.setHeader(QNetworkRequest::ContentLengthHeader, request.body.length);

    auto send = [&manager, &request, sendsBody, onProgress](const QNetworkRequest& limited) {
        const QByteArray verb = request.method.toUtf8();
        // Qt reads a body of the announced length after a HEAD sent as a custom verb, and waits for
        // it until the server closes the connection: a HEAD goes as Qt's own.
        QNetworkReply* reply = verb == "HEAD"      ? manager.head(limited)
            : request.body.device                  ? manager.sendCustomRequest(limited, verb, request.body.device)
            : sendsBody                            ? manager.sendCustomRequest(limited, verb, request.body.bytes)
                                                   : manager.sendCustomRequest(limited, verb);
        if (onProgress) {
            // Qt reports (0, 0) once more when the upload is done; only growth is progress.
            QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                             [onProgress, reported = qint64(-1)](qint64 sent, qint64 total) mutable {
                                 if (sent <= reported)
                                     return;
                                 reported = sent;
                                 onProgress(sent, total);
                             });
        }
        return reply;
    };
    co_return co_await sendLimitedRequest(std::move(httpRequest), redirects, bufferedReadAhead, std::move(cancelToken),
                                          send);
}

} // namespace

// ---- the request layer ----

S3Transport::S3Transport(const S3Client& client, bool sendPartMd5)
    : state_(client.state_), sendPartMd5_(sendPartMd5)
{
}

S3Client S3Transport::client() const
{
    return S3Client(state_);
}

QString S3Transport::userAgent()
{
    return QStringLiteral("Tessary/" TESSARY_VERSION " (Linux; S3 client)");
}

bool S3Transport::anonymous() const
{
    return state_->settings.accessKey.isEmpty() && state_->settings.secretKey.isEmpty();
}

bool S3Transport::enableSHA256() const
{
    return !anonymous() && !state_->settings.useSSL;
}

QByteArray S3Transport::buildRequestUrl(const S3RequestOptions& options) const
{
    const S3ClientSettings& settings = state_->settings;
    QString host = settings.endpoint.toLower();
    if (isAmazonEndpoint(host)) {
        if (!settings.region)
            throw SorviError(QStringLiteral("A region is required for the AWS endpoint ") + host);
        host = regionEndpoint(*settings.region);
    }
    QStringList segments;
    const bool virtualHost = options.bucket && (!settings.useSSL || !options.bucket->contains(u'.'))
        && isAmazonEndpoint(host);
    if (virtualHost)
        host = *options.bucket + "." + host;
    else if (options.bucket)
        segments.append(*options.bucket);
    if (options.object) {
        const QStringList objectSegments = options.object->split(u'/');
        // Qt's HTTP layer decodes "%2E" and then resolves dot segments in every request path, so
        // "a/../b" would reach the object "b". Refuse such keys rather than touch another object.
        if (objectSegments.contains(QStringLiteral(".")) || objectSegments.contains(QStringLiteral("..")))
            throw InvalidObjectNameError(*options.object);
        segments.append(objectSegments);
    }

    QByteArray path = "/";
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0)
            path.append('/');
        path.append(encodePathSegment(segments[i]));
    }
    QByteArray query = options.resource ? encodeQueryComponent(*options.resource) : QByteArray();
    if (!options.queries.isEmpty()) {
        if (!query.isEmpty())
            query.append('&');
        query.append(encodeQueries(options.queries));
    }
    // An IPv6 literal is kept bare everywhere else; the URL authority needs it in brackets.
    if (host.contains(u':'))
        host = u'[' + host + u']';
    QByteArray url = (settings.useSSL ? "https://" : "http://") + host.toUtf8();
    if (settings.port != (settings.useSSL ? 443 : 80))
        url += ':' + QByteArray::number(settings.port);
    url += path;
    if (!query.isEmpty())
        url += '?' + query;
    return url;
}

S3Request S3Transport::buildRequest(const S3RequestOptions& options) const
{
    S3Request request;
    request.method = options.method.toUpper();
    request.url = buildRequestUrl(options);
    // The URL's authority as written (the port only when it is not the scheme's default, an IPv6
    // literal in brackets), so the signed host is the one sent.
    const qsizetype authorityStart = request.url.indexOf("://") + 3;
    const qsizetype authorityEnd = request.url.indexOf('/', authorityStart);
    request.headers.set(QStringLiteral("host"),
                        QString::fromUtf8(request.url.mid(authorityStart, authorityEnd - authorityStart)));
    for (const auto& [name, value] : options.headers.entries())
        request.headers.set(name, value);
    request.body = options.body;
    request.onProgress = options.onProgress;
    return request;
}

namespace {

// Hex SHA-256 of a body. A device is hashed from its position and put back there; a sequential
// device cannot be read twice, so its payload goes unsigned.
QString payloadHash(const S3Body& body)
{
    if (!body.device)
        return sha256Hex(body.bytes);
    if (body.device->isSequential())
        return QString::fromLatin1(unsignedPayload);
    const qint64 start = body.device->pos();
    Sha256 hash;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    qint64 remaining = body.length;
    while (remaining > 0) {
        const qint64 read = body.device->read(chunk.data(), std::min<qint64>(remaining, chunk.size()));
        if (read <= 0)
            throw SorviError("Request body ended " + QString::number(remaining) + " bytes before its length");
        hash.update(chunk.constData(), read);
        remaining -= read;
    }
    if (!body.device->seek(start))
        throw SorviError(QStringLiteral("Request body cannot be rewound after hashing"));
    return QString::fromLatin1(hash.finish().toHex());
}

} // namespace

S3Request S3Transport::signedRequest(const S3RequestOptions& options, const QString& region,
                                     const QDateTime& date) const
{
    S3Request request = buildRequest(options);
    const S3ClientSettings& settings = state_->settings;
    request.headers.set(QStringLiteral("user-agent"), userAgent());
    request.headers.set(QStringLiteral("x-amz-date"), amzDate(date));
    request.headers.set(QStringLiteral("x-amz-content-sha256"),
                        enableSHA256() ? payloadHash(request.body) : QString::fromLatin1(unsignedPayload));
    if (settings.sessionToken)
        request.headers.set(QStringLiteral("x-amz-security-token"), *settings.sessionToken);
    request.headers.set(QStringLiteral("authorization"),
                        signV4(request, {settings.accessKey, settings.secretKey, settings.sessionToken}, date, region));
    return request;
}

QCoro::Task<S3StreamedResponse> S3Transport::signRequest(S3RequestOptions options) const
{
    // Callers may hand us a temporary transport; everything after the first suspension uses
    // this copy (the task starts eagerly, so *this is still alive here).
    const S3Transport self = *this;
    QString region = QStringLiteral("us-east-1");
    if (options.region)
        region = *options.region;
    else if (options.bucket)
        region = co_await getBucketRegion(self.client(), *options.bucket);

    S3Request request = self.signedRequest(options, region, Clock::now().toUTC());
    const S3ClientSettings& settings = self.state_->settings;
    if (settings.proxyPrefix) {
        // The proxy gets the signed URL as a query value; it must not see our "&" as its own.
        request.url = settings.proxyPrefix->toUtf8() + QByteArray(request.url).replace("&", "%26");
        // The connection goes to the proxy, so Qt must name the proxy's host.
        request.headers.remove(QStringLiteral("host"));
    }

    QNetworkAccessManager& manager =
        settings.networkAccessManager ? *settings.networkAccessManager : threadNetworkAccessManager();
    std::function<void(qint64, qint64)> progress;
    if (request.onProgress)
        progress = [onProgress = request.onProgress](qint64 sent, qint64) { onProgress(sent); };
    co_return co_await sendHttp(manager, std::move(request), RedirectRule::sameOrigin, std::move(progress),
                                std::move(options.cancelToken));
}

QCoro::Task<S3Response> S3Transport::sendRequest(S3RequestOptions options) const
{
    S3StreamedResponse streamed = co_await signRequest(std::move(options));
    co_return co_await streamed.readResponse();
}

QCoro::Task<S3Response> sendPutRequest(QByteArray url, S3Headers headers, S3Body body,
                                       std::function<void(qint64, qint64)> onSendProgress,
                                       std::shared_ptr<S3CancelToken> cancelToken)
{
    S3Request request;
    request.method = QStringLiteral("PUT");
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.body = std::move(body);
    S3StreamedResponse streamed = co_await sendHttp(threadNetworkAccessManager(), std::move(request), RedirectRule::notLessSafe,
                                                    std::move(onSendProgress), std::move(cancelToken));
    co_return co_await streamed.readResponse();
}

} // namespace tessary
