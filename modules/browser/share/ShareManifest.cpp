/*
 * Fetches a received share's manifest and returns its file list. The address is checked first,
 * then requested with growing pauses while the server answers 503. The reply's status is checked
 * before its body is read, decoded by its declared charset, parsed and tested for the expected
 * shape. Each stage relies on the one before it having passed.
 */
#include "browser/share/ShareManifest.h"

#include "platform/SecretMask.h"
#include "storage/S3Transport.h"
#include "transfers/DownloadRequest.h"

#include <QStringDecoder>
#include <QUrl>
#include <QCoro/QCoroTimer>
#include <cmath>

namespace tessary {

namespace {

constexpr int serviceUnavailable = 503;

// The charset parameter of a Content-Type value, unquoted; empty when there is none.
QString declaredCharset(const QString& contentType)
{
    const QStringList parameters = contentType.split(u';');
    // Starts at 1 because the first piece is the media type: "application/json; Charset="utf-8""
    // yields utf-8.
    for (qsizetype i = 1; i < parameters.size(); ++i) {
        const QString parameter = parameters[i].trimmed();
        const qsizetype equals = parameter.indexOf(u'=');
        if (equals < 0 || parameter.left(equals).trimmed().compare(QLatin1String("charset"), Qt::CaseInsensitive) != 0)
            continue;
        QString value = parameter.mid(equals + 1).trimmed();
        // The length check keeps a lone quote, which both starts and ends the value, from counting
        // as a quoted pair.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

QString decodeBody(const QByteArray& body, const QString& contentType)
{
    const QString charset = declaredCharset(contentType);
    const QByteArray name = charset.isEmpty() ? QByteArray("UTF-8") : charset.toLatin1();
    QStringDecoder decoder(name.constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        throw ShareManifestError("The share manifest declares an unknown charset: " + charset);
    return decoder.decode(body);
}

std::chrono::milliseconds waitBefore(const ManifestRetries& retries, int retry)
{
    // With the defaults, retries 1, 2 and 3 wait 500, 750 and 1125 ms.
    return std::chrono::milliseconds(
        std::llround(double(retries.firstWait.count()) * std::pow(retries.growth, retry - 1)));
}

} // namespace

bool isWebAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The host is tested separately because an address can parse as valid without one.
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

QCoro::Task<nlohmann::ordered_json> fetchShareManifestFiles(QString address,
                                                           std::shared_ptr<S3CancelToken> cancelToken,
                                                           ManifestRetries retries)
{
    if (!isWebAddress(address))
        throw ShareManifestError("The share manifest address is not an http or https address: " + maskSecrets(address));
    S3StreamedResponse response;
    // Round 0 is the first request and has no wait, so three retries mean at most four requests.
    // An exception from a request leaves the loop at once; only a 503 reply is repeated.
    for (int retry = 0;; ++retry) {
        if (retry > 0)
            co_await QCoro::sleepFor(waitBefore(retries, retry));
        response = co_await sendGetRequest(address.toUtf8(), {}, cancelToken);
        if (response.statusCode() != serviceUnavailable || retry == retries.retries)
            break;
    }
    // Also catches the 503 left over when the retries run out.
    if (response.statusCode() >= 400)
        throw ShareManifestError(QStringLiteral("The share manifest could not be fetched: HTTP status %1")
                                     .arg(response.statusCode()));
    const QByteArray body = co_await response.readAll();
    const QString text = decodeBody(body, response.headers().value(QStringLiteral("content-type")));
    const auto manifest = nlohmann::ordered_json::parse(text.toStdString());
    // The order matters: indexing a const JSON object by a key it lacks is undefined, so the key's
    // presence is tested before its value.
    if (!manifest.is_object() || !manifest.contains("files") || !manifest["files"].is_array())
        throw ShareManifestError(QStringLiteral("The share manifest holds no \"files\" list"));
    co_return manifest["files"];
}

} // namespace tessary
