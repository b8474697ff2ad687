/*
 * Turns an entry into a GET and delivers its body in bounded memory. The URL is resolved first,
 * the headers are derived from that URL, sendGetRequest answers once status and headers are in,
 * and readBodyPieces then drains the same response. No state is kept between the steps: each
 * result is handed to the next one as an argument.
 */
#include "transfers/DownloadRequest.h"

#include "platform/SecretMask.h"
#include "storage/PresignObjectUrl.h"
#include "transfers/DownloadErrors.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

namespace tessary {

QByteArray resolveDownloadUrl(const RemoteEntry& entry, bool preferStreamUrl, const StorageProfile& profile)
{
    // The flag is only a preference: an entry without a streaming URL falls through to the choices
    // below.
    if (preferStreamUrl && entry.streamUrl)
        return entry.streamUrl->toUtf8();
    if (entry.fullUrl)
        return entry.fullUrl->toUtf8();
    return presignObjectUrl(entry.id, std::nullopt, false, std::nullopt, profile);
}

S3Headers downloadRequestHeaders(const QByteArray& url)
{
    if (url.contains("r2.cloudflarestorage.com/"))
        return {};
    return {{QStringLiteral("accept-encoding"), QStringLiteral("identity")}};
}

namespace {

// Without a bound Qt's network thread reads ahead of us without limit, and a large object piles
// up in memory whenever decryption or the disk is slower than the network.
constexpr qint64 readAheadBytes = 1 * 1024 * 1024;

} // namespace

QCoro::Task<S3StreamedResponse> sendGetRequest(QByteArray url, S3Headers headers,
                                               std::shared_ptr<S3CancelToken> cancelToken, RedirectRule redirects)
{
    // A token that fired before the call ends it here, before a request is built.
    if (cancelToken && cancelToken->isCancelled())
        throw RequestCancelledError();
    // The bytes are already percent-encoded, and a presigned signature covers them as they stand.
    // StrictMode rejects malformed input where the tolerant mode would repair it.
    const QUrl target = QUrl::fromEncoded(url, QUrl::StrictMode);
    // A relative text such as "a/b" parses as valid but has no scheme, hence the second test.
    if (!target.isValid() || target.scheme().isEmpty())
        throw S3NetworkError("The download URL is not valid: " + maskSecrets(QString::fromUtf8(url)));
    QNetworkRequest request(target);
    for (const auto& [name, value] : headers.entries())
        request.setRawHeader(name.toUtf8(), value.toUtf8());
    co_return co_await sendLimitedRequest(std::move(request), redirects, readAheadBytes, std::move(cancelToken),
                                          [](const QNetworkRequest& limited) {
                                              return threadNetworkAccessManager().get(limited);
                                          });
}

QCoro::Task<> readBodyPieces(S3StreamedResponse& response, std::function<void(QByteArrayView)> onPiece)
{
    try {
        co_await response.readPieces(std::move(onPiece));
    } catch (const RequestTimeoutError&) {
        // Caught ahead of S3NetworkError so that a time-out keeps its own type and is not reported
        // as a closed connection.
        throw;
    } catch (const S3NetworkError& broken) {
        throw DownloadConnectionClosedError(broken.message());
    }
}

} // namespace tessary
