/*
 * Converts between the stored expiry text and a moment in time, and works out how many seconds a
 * new link may live.
 */
#include "browser/share/ShareLinkExpiry.h"

#include <algorithm>

namespace tessary {

qint64 shareLinkExpirySeconds(const std::optional<QString>& expiresAt, const QDateTime& now)
{
    if (!expiresAt)
        return maxShareLinkExpirySeconds;
    // A time ten days ahead is 864000 s and is cut to 604800.
    return std::min(now.secsTo(parseShareLinkExpiresAt(*expiresAt)), maxShareLinkExpirySeconds);
}

QString shareLinkExpiresAtText(const QDateTime& time)
{
    // Fixing the offset makes the text carry it, as in "12:00:00+02:00"; a plain local time would
    // be written without one.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

QDateTime parseShareLinkExpiresAt(const QString& text)
{
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        throw ShareLinkExpiryError("The link's expiry is not a date and time: " + text.toStdString());
    return time;
}

} // namespace tessary
