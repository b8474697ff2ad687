#pragma once

#include "storage/RequestLimits.h"
#include "storage/SorviError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace tessary {

class S3Client;
struct S3ClientState;

// Request headers: names compare without regard to case; a name keeps the spelling of its first
// insertion; entries keep insertion order.
class S3Headers {
public:
    S3Headers() = default;
    S3Headers(std::initializer_list<QPair<QString, QString>> entries);

    void set(const QString& name, const QString& value);
    std::optional<QString> value(const QString& name) const;
    bool contains(const QString& name) const { return indexOf(name) >= 0; }
    void remove(const QString& name);
    bool isEmpty() const { return entries_.isEmpty(); }
    const QList<QPair<QString, QString>>& entries() const { return entries_; }

private:
    qsizetype indexOf(const QString& name) const;
    QList<QPair<QString, QString>> entries_;
};

// One query parameter; a missing value is written as the bare name ("location", "uploads").
// A name may repeat (a list of values).
struct S3Query {
    QString name;
    std::optional<QString> value;
};
using S3Queries = QList<S3Query>;

// A request body: none, a byte buffer, or a device read from its current position for `length`
// bytes (never buffered whole; the device must outlive the request). Every body is sent with a
// Content-Type: the request's own "content-type" header when given, else `contentType`.
struct S3Body {
    QByteArray bytes;
    QIODevice* device = nullptr;
    qint64 length = 0;
    QString contentType = QStringLiteral("application/octet-stream");

    static S3Body fromBytes(QByteArray bytes, QString contentType = QStringLiteral("application/octet-stream"));
    static S3Body fromText(const QString& text, QString contentType = QStringLiteral("text/plain; charset=utf-8"));
    static S3Body fromDevice(QIODevice* device, qint64 length,
                             QString contentType = QStringLiteral("application/octet-stream"));
    qint64 size() const { return device ? length : bytes.size(); }
    bool isEmpty() const { return size() == 0; }
};

// Lets the owner of a transfer abort its requests; a request aborted this way fails with
// RequestCancelledError.
class S3CancelToken : public QObject {
    Q_OBJECT
public:
    void cancel();
    bool isCancelled() const { return cancelled_; }
    Q_SIGNAL void cancelled();

private:
    bool cancelled_ = false;
};

// What an operation asks of the request layer.
struct S3RequestOptions {
    QString method = QStringLiteral("GET");
    std::optional<QString> bucket;
    std::optional<QString> object;
    // Signing region; when absent and a bucket is given, the bucket's region is looked up
    // (unless the client has a configured region); otherwise "us-east-1".
    std::optional<QString> region;
    // A bare query marker written first ("delete", "cors", "uploads", "location").
    std::optional<QString> resource;
    S3Queries queries;
    S3Headers headers;
    S3Body body;
    // Cumulative body bytes handed to the connection.
    std::function<void(qint64)> onProgress;
    std::shared_ptr<S3CancelToken> cancelToken;
};

// One built HTTP request. `url` is the complete encoded URL text exactly as sent and signed.
struct S3Request {
    QString method;
    QByteArray url;
    S3Headers headers;
    S3Body body;
    std::function<void(qint64)> onProgress;

    QByteArray path() const;  // encoded path of url
    QByteArray query() const; // encoded query of url, without "?"
};

// A fully read reply.
struct S3Response {
    int statusCode = 0;
    QString reasonPhrase;
    QMap<QString, QString> headers; // lower-case names
    QByteArray bodyBytes;
};

// A reply whose status and headers are known and whose body is not read yet. Owns the reply and
// stops it when it goes; read the body once, with readPieces or readAll (or from reply()).
class S3StreamedResponse {
public:
    S3StreamedResponse(); // holds no reply (a moved-from or not yet assigned value)
    S3StreamedResponse(S3StreamedResponse&&) noexcept;
    S3StreamedResponse& operator=(S3StreamedResponse&&) noexcept;
    ~S3StreamedResponse();

    int statusCode() const { return statusCode_; }
    const QString& reasonPhrase() const { return reasonPhrase_; }
    const QMap<QString, QString>& headers() const { return headers_; }
    // For a reader with a loop of its own (the streaming proxy, which reads as its player drains):
    // the request's time-out and cancel still hold, the cap of readAll does not.
    QNetworkReply* reply() const;

    // Hands the body to onPiece as it arrives, without a limit (onPiece may throw to stop; the
    // request is then aborted). Throws RequestCancelledError when the token fired,
    // RequestTimeoutError after the idle time-out, S3NetworkError when the connection breaks
    // ("Reply from <host> ended after <n> of <length> bytes" when it announced its length).
    QCoro::Task<> readPieces(std::function<void(QByteArrayView)> onPiece);
    // Reads the whole body; a body past bufferedReplyLimit (by its Content-Length, or once that
    // much has arrived) aborts the request with ReplyTooLargeError. Otherwise as readPieces.
    QCoro::Task<QByteArray> readAll();
    QCoro::Task<S3Response> readResponse();

private:
    struct DiscardReply {
        void operator()(QNetworkReply* reply) const;
    };
    friend QCoro::Task<S3StreamedResponse> sendLimitedRequest(QNetworkRequest, RedirectRule, qint64,
                                                              std::shared_ptr<S3CancelToken>,
                                                              std::function<QNetworkReply*(const QNetworkRequest&)>);
    S3StreamedResponse(QNetworkReply* reply, RedirectRule redirects, std::shared_ptr<S3CancelToken> cancelToken);
    void takeHead();
    void throwIfFailed(qint64 bodyBytesRead) const;

    std::unique_ptr<QNetworkReply, DiscardReply> reply_;
    RedirectRule redirects_ = RedirectRule::sameOrigin;
    std::shared_ptr<S3CancelToken> cancelToken_;
    // The idle time-out the request was sent with, for its error text.
    std::chrono::milliseconds idleTimeout_{};
    int statusCode_ = 0;
    QString reasonPhrase_;
    QMap<QString, QString> headers_;
};

// Sends one HTTP request under the request limits (see RequestLimits.h): the idle time-out, the
// redirect rule, and Qt reading at most readAhead body bytes ahead of the reader. `send` hands the
// request to a network access manager of this thread and returns its reply. Completes once the
// final status and headers are in, the body unread. Throws RequestCancelledError,
// RequestTimeoutError and S3NetworkError (the connection failed; "Redirected to another host: "
// + host when a sameOrigin request was sent elsewhere).
QCoro::Task<S3StreamedResponse> sendLimitedRequest(QNetworkRequest request, RedirectRule redirects, qint64 readAhead,
                                                   std::shared_ptr<S3CancelToken> cancelToken,
                                                   std::function<QNetworkReply*(const QNetworkRequest&)> send);

// The network access manager of the calling thread (made on first use, never shared between
// threads; it lives as long as its thread, or the application for the main thread).
QNetworkAccessManager& threadNetworkAccessManager();

// Query text of the parameters in their order: name, or name "=" value, joined with "&";
// names and values as query components. Sent as it is: the signature covers these very bytes.
QByteArray encodeQueries(const S3Queries& queries);
// RFC 3986 query component: unreserved characters stay, the rest %XX upper case (a space is
// "%20": a server may read "+" as a plus sign, and the signature has "%20").
QByteArray encodeQueryComponent(const QString& text);
// A URL path segment: RFC 3986 unreserved characters stay; the rest %XX upper case.
QByteArray encodePathSegment(const QString& segment);

// The request layer of one client: builds, signs and sends its requests.
class S3Transport {
public:
    explicit S3Transport(const S3Client& client, bool sendPartMd5 = false);

    static QString userAgent();
    bool anonymous() const;
    // True when the payload hash enters the signature (credentials over plain HTTP).
    bool enableSHA256() const;
    bool sendPartMd5() const { return sendPartMd5_; }
    S3Client client() const;

    // The URL of an operation (path style, or virtual-host style on AWS's global endpoints).
    QByteArray buildRequestUrl(const S3RequestOptions& options) const;
    // The request with "host" and then the caller's headers.
    S3Request buildRequest(const S3RequestOptions& options) const;

    // The request as signRequest sends it (before any proxy prefix): built, with user-agent,
    // x-amz-date, x-amz-content-sha256 (and x-amz-security-token), signed for region at date.
    S3Request signedRequest(const S3RequestOptions& options, const QString& region, const QDateTime& date) const;

    // Builds, signs and sends; returns once status and headers are in (body unread).
    QCoro::Task<S3StreamedResponse> signRequest(S3RequestOptions options) const;
    // signRequest, then reads the whole body. The status is not checked (see checkResponse).
    QCoro::Task<S3Response> sendRequest(S3RequestOptions options) const;

private:
    std::shared_ptr<S3ClientState> state_;
    bool sendPartMd5_;
};

// Sends a body-carrying PUT to a ready (presigned) URL, outside the signing layer; for the single
// PUT of an upload. onSendProgress gets (sent, total).
QCoro::Task<S3Response> sendPutRequest(QByteArray url, S3Headers headers, S3Body body,
                                       std::function<void(qint64, qint64)> onSendProgress = {},
                                       std::shared_ptr<S3CancelToken> cancelToken = {});

} // namespace tessary
