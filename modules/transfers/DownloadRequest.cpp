#include "transfers/DownloadRequest.h"

#include "platform/SecretMask.h"
#include "storage/PresignObjectUrl.h"
#include "storage/ReplyHead.h"
#include "transfers/DownloadErrors.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QCoro/QCoroNetworkReply>
#include <coroutine>

namespace tessary {

QByteArray resolveDownloadUrl(const RemoteEntry& entry, bool preferStreamUrl, const StorageProfile& profile)
{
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

constexpr qint64 readAheadBytes = 4 * 1024 * 1024;

// A reply nobody reads any more: stopped, and freed once control is back in the event loop.
struct ReplyDiscarder {
    void operator()(QNetworkReply* reply) const
    {
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
};

bool isConnectionFailure(QNetworkReply::NetworkError error)
{
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        || error == QNetworkReply::ProtocolFailure;
}

void throwIfCancelled(const std::shared_ptr<S3CancelToken>& cancelToken)
{
    if (cancelToken && cancelToken->isCancelled())
        throw RequestCancelledError();
}

} // namespace

QCoro::Task<S3StreamedResponse> sendGetRequest(QByteArray url, S3Headers headers,
                                               std::shared_ptr<S3CancelToken> cancelToken, GetRedirects redirects)
{
    throwIfCancelled(cancelToken);
    const QUrl target = QUrl::fromEncoded(url, QUrl::StrictMode);
    if (!target.isValid() || target.scheme().isEmpty())
        throw S3NetworkError("The download URL is not valid: " + maskSecrets(QString::fromUtf8(url)));
    QNetworkRequest request(target);
    if (redirects == GetRedirects::follow) {
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(5);
    } else {
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    }
    for (const auto& [name, value] : headers.entries())
        request.setRawHeader(name.toUtf8(), value.toUtf8());

    QNetworkReply* reply = threadNetworkAccessManager().get(request);
    // Without a bound Qt's network thread reads ahead of us without limit, and a large object
    // piles up in memory whenever decryption or the disk is slower than the network.
    reply->setReadBufferSize(readAheadBytes);
    std::unique_ptr<QNetworkReply, ReplyDiscarder> guard(reply);
    if (cancelToken)
        QObject::connect(cancelToken.get(), &S3CancelToken::cancelled, reply, &QNetworkReply::abort);
    co_await ReplyHeadAwaiter{reply};
    throwIfCancelled(cancelToken);
    if (isConnectionFailure(reply->error()))
        throw S3NetworkError(maskSecrets(reply->errorString()));
    co_return S3StreamedResponse(guard.release(), std::move(cancelToken));
}

QCoro::Task<> readBodyPieces(S3StreamedResponse& response, std::shared_ptr<S3CancelToken> cancelToken,
                             std::function<void(QByteArrayView)> onPiece)
{
    QNetworkReply* reply = response.reply();
    for (;;) {
        const QByteArray piece = reply->readAll();
        if (!piece.isEmpty())
            onPiece(piece);
        if (reply->isFinished() && reply->bytesAvailable() == 0)
            break;
        if (reply->bytesAvailable() == 0)
            co_await qCoro(reply).waitForReadyRead(-1);
    }
    throwIfCancelled(cancelToken);
    if (isConnectionFailure(reply->error()))
        throw DownloadConnectionClosedError(maskSecrets(reply->errorString()));
}

} // namespace tessary
