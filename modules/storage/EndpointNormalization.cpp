/*
 * Splits an endpoint text into the connection fields of a profile. The text is parsed first, and
 * whether that yields a host decides between the two ways of setting port and SSL; then the bucket
 * prefix is cut and the region read from what remains. Both format errors are thrown before the
 * first field is written, so a rejected profile is left unchanged, and the endpoint text itself is
 * never altered.
 */
#include "storage/EndpointNormalization.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

namespace tessary {

namespace {

const QString defaultRegion = QStringLiteral("us-east-1");

bool isDottedIPv4(const QString& text)
{
    static const QRegularExpression ipv4(QStringLiteral(
        "^((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\\.){3}(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])$"));
    return ipv4.match(text).hasMatch();
}

bool isBareIPv6(const QString& text)
{
    // The colon test comes first because QHostAddress also accepts IPv4 texts.
    QHostAddress address;
    return text.contains(u':') && address.setAddress(text)
        && address.protocol() == QAbstractSocket::IPv6Protocol;
}

// The endpoint as a URI reference. A bare IPv6 address is not one (its colons would read as a
// scheme), so it is taken as a scheme-less host before parsing.
QUrl parseEndpoint(const QString& endpoint)
{
    // The empty URL has no host, which sends the caller down its path for texts without a scheme.
    if (isBareIPv6(endpoint))
        return QUrl();
    const QUrl url(endpoint, QUrl::StrictMode);
    static const QRegularExpression schemeShape(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*$"));
    const qsizetype colon = endpoint.indexOf(u':');
    const qsizetype pathStart = endpoint.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    const bool hasSchemePart = colon >= 0 && (pathStart < 0 || colon < pathStart);
    if (endpoint.trimmed().isEmpty() || !url.isValid()
        || (hasSchemePart && !schemeShape.match(endpoint.left(colon)).hasMatch()))
        throw EndpointFormatError("End point is not a valid address: " + endpoint.toStdString());
    return url;
}

} // namespace

StorageProfile& normalizeProfileEndpoint(StorageProfile& profile)
{
    const QString& endpoint = profile.endpoint;
    const QUrl url = parseEndpoint(endpoint);
    QString host = url.host();
    // A plain name such as "s3.eu-west-1.amazonaws.com" parses as a path, so its host is empty and
    // the entered text is used.
    if (host.isEmpty()) {
        const bool plainHttp = isDottedIPv4(endpoint) || isBareIPv6(endpoint);
        profile.port = plainHttp ? 80 : 443;
        profile.useSSL = !plainHttp;
        host = endpoint;
    } else {
        const QString scheme = url.scheme();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            throw EndpointFormatError("Scheme must be either http or https");
        const bool ssl = scheme == QLatin1String("https");
        profile.useSSL = ssl;
        profile.port = url.port(ssl ? 443 : 80);
    }
    // With bucket "photos", "photos.s3.eu-west-1.amazonaws.com" becomes
    // "s3.eu-west-1.amazonaws.com". This has to precede the region match, which is anchored at the
    // start of the host.
    const QString bucketPrefix = profile.bucketName + u'.';
    if (!profile.bucketName.isEmpty() && host.startsWith(bucketPrefix))
        host = host.mid(bucketPrefix.size());
    profile.host = host;
    if (!profile.region) {
        // The lazy group stops at the next dot: "s3.eu-west-1.amazonaws.com" gives "eu-west-1".
        static const QRegularExpression regionInHost(QStringLiteral("^s3\\.(.*?)\\."));
        const QRegularExpressionMatch match = regionInHost.match(host);
        profile.region = match.hasMatch() ? match.captured(1) : defaultRegion;
    }
    return profile;
}

} // namespace tessary
