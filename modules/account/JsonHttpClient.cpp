#include "account/JsonHttpClient.h"

#include "platform/DeleteLater.h"
#include "storage/S3Transport.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkReply>
#include <QTimer>

namespace tessary {

namespace {

// Qt's codes below 100 are failures of the connection itself; above, the HTTP status of a reply
// that did arrive.
bool connectionFailed(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError;
}

} // namespace

std::optional<QUrl> serviceUrl(const QString& base, const QString& path)
{
    QUrl url(base, QUrl::StrictMode);
    const bool web = url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
    if (!url.isValid() || !web || url.host().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    QString basePath = url.path();
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    url.setPath(basePath + path);
    return url;
}

QCoro::Task<HttpReply> JsonHttpClient::send(QByteArray method, QNetworkRequest request, QByteArray body) const
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Uncompressed, so the cap and the Content-Length check count the bytes that are read.
    request.setRawHeader("Accept-Encoding", "identity");
    const QString host = request.url().host();
    const qint64 cap = limits_.maxReplyBytes;
    const DeleteLaterPtr<QNetworkReply> reply(threadNetworkAccessManager().sendCustomRequest(request, method, body));
    QNetworkReply* const live = reply.get();

    // Each handler aborts and touches nothing afterwards: the abort finishes the reply, which
    // may resume this coroutine at once.
    bool timedOut = false;
    bool tooLarge = false;
    QByteArray received;
    // Owned by this frame, so it cannot fire into the frame after the coroutine ends and
    // before the reply's deferred deletion.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, live, [live, &timedOut] {
        timedOut = true;
        live->abort();
    });
    deadline.start(limits_.timeout);
    const QMetaObject::Connection onHead = QObject::connect(live, &QNetworkReply::metaDataChanged, live, [live, cap, &tooLarge] {
        const QVariant length = live->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap) {
            tooLarge = true;
            live->abort();
        }
    });
    const QMetaObject::Connection onBody = QObject::connect(live, &QNetworkReply::readyRead, live, [live, cap, &tooLarge, &received] {
        if (received.size() + live->bytesAvailable() > cap) {
            tooLarge = true;
            live->abort();
            return;
        }
        received += live->readAll();
    });

    co_await live;
    deadline.stop();
    // The handlers hold references into this frame; the reply outlives it until deleted.
    QObject::disconnect(onHead);
    QObject::disconnect(onBody);

    if (timedOut)
        throw HttpExchangeError(QStringLiteral("No answer from %1 within %2 s")
                                    .arg(host)
                                    .arg(double(limits_.timeout.count()) / 1000.0)
                                    .toStdString());
    if (tooLarge || received.size() + live->bytesAvailable() > cap)
        throw HttpExchangeError(
            QStringLiteral("The reply from %1 is larger than %2 bytes").arg(host).arg(cap).toStdString());
    received += live->readAll();
    const QVariant status = live->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || connectionFailed(live->error()))
        throw HttpExchangeError(
            QStringLiteral("The exchange with %1 failed: %2").arg(host, live->errorString()).toStdString());
    const QVariant length = live->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() != received.size())
        throw HttpExchangeError(QStringLiteral("The reply from %1 was cut short").arg(host).toStdString());
    co_return HttpReply{status.toInt(), received};
}

} // namespace tessary
