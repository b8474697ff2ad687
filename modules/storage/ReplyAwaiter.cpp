/*
 * Judges from a reply's current state whether its head or body can be read, so the checks can be
 * repeated at each signal.
 */
#include "storage/ReplyAwaiter.h"

namespace tessary {

bool replyHeadReady(QNetworkReply* reply)
{
    if (reply->isFinished())
        return true;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return false;
    static const QList<int> redirects = {301, 302, 303, 307, 308};
    // A 302 with a Location keeps waiting; a 302 without one, or a 304, is final.
    return !(redirects.contains(status.toInt()) && reply->hasRawHeader("Location"));
}

bool replyDecompressionFailed(QNetworkReply* reply)
{
    return reply->error() == QNetworkReply::UnknownContentError
        && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() < 400;
}

bool replyDataReady(QNetworkReply* reply)
{
    return reply->bytesAvailable() > 0 || reply->isFinished() || replyDecompressionFailed(reply);
}

} // namespace tessary
