/*
 * Fetches an object over HTTP and leaves it decrypted in a cache file, along with the time until
 * which that copy may be used unasked. fetch sends the GET, takes validity and ETag from the reply
 * headers, and reads the body only for a 200. replyValidUntilMs works from the headers and the
 * time passed in, so it reads no clock itself.
 */
#include "browser/preview/DecryptingFileFetcher.h"

#include "platform/Clock.h"
#include "transfers/DownloadErrors.h"
#include "transfers/DownloadReaders.h"
#include "transfers/DownloadRequest.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <QRegularExpression>

namespace tessary {

namespace {

// The date form HTTP replies use ("Tue, 14 Nov 2023 22:14:20 GMT"); an invalid date otherwise.
QDateTime httpDate(const QString& text)
{
    QDateTime date = QLocale::c().toDateTime(text.trimmed(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    // The quoted 'GMT' is matched as plain text, so the parsed time counts as local until this
    // sets the zone. The clock reading stays the same.
    date.setTimeZone(QTimeZone::utc());
    return date;
}

} // namespace

qint64 replyValidUntilMs(const QMap<QString, QString>& headers, qint64 nowMs)
{
    const QString cacheControl = headers.value(QStringLiteral("cache-control")).toLower();
    if (cacheControl.contains(QLatin1String("no-cache")) || cacheControl.contains(QLatin1String("no-store")))
        return nowMs;
    // The name must follow the start, a comma or a blank, so "x-max-age=5" does not match.
    // "max-age=60" at nowMs 1000 gives 61000; the cap of a year keeps the multiplication from
    // overflowing.
    static const QRegularExpression maxAge(QStringLiteral("(?:^|[,\\s])max-age\\s*=\\s*\"?(\\d+)"));
    if (const QRegularExpressionMatch match = maxAge.match(cacheControl); match.hasMatch())
        return nowMs + qMin(match.captured(1).toLongLong(), qint64(365) * 24 * 60 * 60) * 1000;
    if (headers.contains(QStringLiteral("expires"))) {
        const QDateTime expires = httpDate(headers.value(QStringLiteral("expires")));
        // An unreadable date ("0", "-1") means already expired, as HTTP says.
        return expires.isValid() ? expires.toMSecsSinceEpoch() : nowMs;
    }
    return nowMs + defaultValidityMs;
}

QCoro::Task<FetchedFile> DecryptingFileFetcher::fetch(QByteArray url, std::optional<QString> eTag, QString targetPath) const
{
    S3Headers headers = downloadRequestHeaders(url);
    if (eTag)
        headers.set(QStringLiteral("if-none-match"), *eTag);
    // Copied before the first suspension: nothing after the await reads this object's members.
    const StorageProfile profile = profile_;
    std::shared_ptr<S3CancelToken> noCancel;
    S3StreamedResponse response = co_await sendGetRequest(url, headers, noCancel);
    const int status = response.statusCode();
    if (status != 200 && status != 304)
        throw DownloadStatusError(status);
    FetchedFile fetched;
    fetched.notModified = status == 304;
    fetched.validUntilMs = replyValidUntilMs(response.headers(), Clock::nowMs());
    // A reply without an ETag hands back the caller's, so a 304 that omits it does not lose the
    // known tag.
    fetched.eTag = response.headers().contains(QStringLiteral("etag"))
        ? std::optional<QString>(response.headers().value(QStringLiteral("etag")))
        : eTag;
    // Validity and tag are already set here, so a 304 updates them without touching targetPath.
    if (!fetched.notModified)
        co_await saveDecryptedCacheFile(profile, response, targetPath, [](qint64) {});
    co_return fetched;
}

} // namespace tessary
