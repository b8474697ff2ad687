/*
 * Binds a client to validated settings and keeps the rules for judging replies and names. The
 * constructor refuses a bad endpoint or port before any shared state exists; after that each
 * request gets its own transport. checkResponse judges a reply that was read completely, and
 * expectStatus does the same for a streamed one by reading it only when the status is wrong. The
 * isValid functions just answer, while the validate functions throw.
 */
#include "storage/S3Client.h"

#include "storage/S3XmlReplies.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace tessary {

S3Client::S3Client(S3ClientSettings settings)
{
    if (!isValidEndpoint(settings.endpoint))
        throw InvalidEndpointError(settings.endpoint);
    if (!isValidPort(settings.port))
        throw InvalidPortError(settings.port);
    // Moved only after both checks, which still read the settings for their exceptions. The region
    // cache starts empty and is shared by later copies of this client.
    state_ = std::make_shared<S3ClientState>(S3ClientState{std::move(settings), {}});
}

// Coroutines, so the transport they make lives as long as the request.
QCoro::Task<S3Response> S3Client::sendRequest(S3RequestOptions options) const
{
    const S3Transport transport = this->transport();
    co_return co_await transport.sendRequest(std::move(options));
}

QCoro::Task<S3StreamedResponse> S3Client::signRequest(S3RequestOptions options) const
{
    const S3Transport transport = this->transport();
    co_return co_await transport.signRequest(std::move(options));
}

namespace {

// Reached only for a status below 400, so there is no error document to attach.
[[noreturn]] void throwUnexpectedStatus(int expected, int status)
{
    throw S3ResponseError(QString::number(expected) + " expected, got " + QString::number(status), status,
                          std::nullopt);
}

// The error of a reply with status 400 or above.
[[noreturn]] void throwErrorReply(const S3Response& response)
{
    // HTTP/2 replies carry no reason phrase; a 503 then reads "HTTP 503".
    const QString fallback = response.reasonPhrase.isEmpty() ? "HTTP " + QString::number(response.statusCode)
                                                             : response.reasonPhrase;
    Error error;
    // A body of only whitespace counts as empty. Failed HEAD requests end up here, since their
    // replies have no body.
    if (response.bodyBytes.trimmed().isEmpty()) {
        error.code = fallback;
        error.message = fallback;
    } else {
        try {
            error = parseErrorDocument(response.bodyBytes);
        } catch (const SorviError& unreadable) {
            // Keep the status: a proxy or a broken server answered, not S3's error document.
            throw S3ResponseError("HTTP " + QString::number(response.statusCode) + " " + response.reasonPhrase
                                      + ": " + unreadable.message(),
                                  response.statusCode, std::nullopt);
        }
    }
    // Takes the first non-empty text of message, code and fallback: code "SlowDown" with an empty
    // message gives "SlowDown". The attached error keeps its parsed values.
    const QString message = error.message && !error.message->isEmpty() ? *error.message
        : error.code && !error.code->isEmpty()                         ? *error.code
                                                                       : fallback;
    throw S3ResponseError(message, response.statusCode, error);
}

} // namespace

void checkResponse(const S3Response& response, std::optional<int> expectedStatus)
{
    // Comes first so that the server's own error is reported instead of "200 expected, got 403".
    // An expected status of 400 or above would therefore never pass.
    if (response.statusCode >= 400)
        throwErrorReply(response);
    if (expectedStatus && response.statusCode != *expectedStatus)
        throwUnexpectedStatus(*expectedStatus, response.statusCode);
}

// The reply is held by reference, so the caller must keep it alive until this task has finished.
QCoro::Task<> expectStatus(S3StreamedResponse& response, int expectedStatus)
{
    if (response.statusCode() == expectedStatus)
        co_return;
    const S3Response read = co_await response.readResponse();
    checkResponse(read, expectedStatus);
}

bool isValidDomain(const QString& host)
{
    if (host.isEmpty() || host.size() > 255)
        return false;
    static const QString edges = QStringLiteral("-_.");
    if (edges.contains(host.front()) || edges.contains(host.back()))
        return false;
    static const QString forbidden = QStringLiteral("`\"~!@#$%^&*()+={}[]|\\';:><?/");
    for (const QChar c : host) {
        if (forbidden.contains(c))
            return false;
    }
    return true;
}

bool isValidIPv4(const QString& host)
{
    static const QRegularExpression ipv4(QStringLiteral("^(\\d{1,3}\\.){3,3}\\d{1,3}$"));
    return ipv4.match(host).hasMatch();
}

bool isValidIPv6(const QString& host)
{
    // A zone ("%eth0") would need its own escaping in the URL; such links are not S3 endpoints.
    if (host.contains(u'%') || host.contains(u'['))
        return false;
    // Text that QHostAddress cannot parse, or parses as IPv4, has another protocol and gives
    // false.
    return QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol;
}

// An IPv6 literal such as "::1" passes only by the last test, because isValidDomain forbids
// colons.
bool isValidEndpoint(const QString& endpoint)
{
    return isValidDomain(endpoint) || isValidIPv4(endpoint) || isValidIPv6(endpoint);
}

// The wide type lets an oversized number arrive unwrapped and be refused, such as 65616, which
// would be 80 in 16 bits.
bool isValidPort(qint64 port)
{
    return port >= 0 && port <= 65535;
}

void validateBucketName(const QString& name)
{
    static const QRegularExpression ipAddress(QStringLiteral("[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+"));
    static const QRegularExpression shape(QStringLiteral("^[a-z0-9][a-z0-9.-]+[a-z0-9]$"));
    const bool valid = name.size() >= 3 && name.size() <= 63 && !name.contains(QLatin1String(".."))
        && !ipAddress.match(name).hasMatch() && shape.match(name).hasMatch();
    if (!valid)
        throw InvalidBucketNameError(name);
}

void validateObjectName(const QString& name)
{
    if (name.isEmpty() || name.size() > 1024)
        throw InvalidObjectNameError(name);
}

// Unlike an object name, a prefix may be empty; it then covers the whole bucket.
void validatePrefix(const QString& prefix)
{
    if (prefix.size() > 1024)
        throw InvalidPrefixError(prefix);
}

// Only the leading run goes: "..a.b" becomes "a.b", and "..." becomes empty.
QString stripLeadingDots(const QString& text)
{
    qsizetype dots = 0;
    while (dots < text.size() && text[dots] == u'.')
        ++dots;
    return text.mid(dots);
}

} // namespace tessary
