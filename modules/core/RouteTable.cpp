#include "core/RouteTable.h"

#include <QStringConverter>
#include <QUrlQuery>
#include <algorithm>

namespace tessary {

namespace {

QUrl screenUrl(const QString& folder, const QString& screenName)
{
    return QUrl(QStringLiteral("qrc:/qml/%1/%2.qml").arg(folder, screenName));
}

QStringList segments(const QString& path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QMap<QString, QString> queryOf(const QString& text)
{
    QMap<QString, QString> query;
    const QUrlQuery parsed(text);
    for (const auto& [key, value] : parsed.queryItems(QUrl::FullyDecoded))
        query.insert(key, value);
    return query;
}

} // namespace

RouteDef& RouteTable::addTop(const QString& path, std::optional<QString> name, RoutePageKind page,
                             const QString& folder, const QString& screenName)
{
    return add(RouteDef{path, std::move(name), page, false, false, screenName, screenUrl(folder, screenName), false, {}});
}

RouteDef& RouteTable::addChild(const QString& path, std::optional<QString> name, RoutePageKind page,
                               const QString& folder, const QString& screenName)
{
    return add(RouteDef{QStringLiteral("/") + path, std::move(name), page, false, true, screenName,
                        screenUrl(folder, screenName), false, {}});
}

RouteDef& RouteTable::add(RouteDef route)
{
    routes_.append(std::move(route));
    return routes_.last();
}

RouteTable& routeTable()
{
    static RouteTable table;
    return table;
}

const RouteDef* routeByName(const QString& name)
{
    for (const RouteDef& route : routeTable().routes())
        if (route.name == name)
            return &route;
    return nullptr;
}

std::optional<RouteMatch> matchLocation(const QString& location)
{
    const qsizetype queryStart = location.indexOf(QLatin1Char('?'));
    const QString path = queryStart < 0 ? location : location.left(queryStart);
    const QStringList parts = segments(path);
    for (const RouteDef& route : routeTable().routes()) {
        const QStringList pattern = segments(route.path);
        if (pattern.size() != parts.size())
            continue;
        RouteMatch match{&route, {}, {}};
        bool matches = true;
        for (qsizetype i = 0; i < pattern.size() && matches; ++i) {
            const QString decoded = QUrl::fromPercentEncoding(parts[i].toUtf8());
            if (pattern[i].startsWith(QLatin1Char(':')))
                match.params.insert(pattern[i].mid(1), decoded);
            else
                matches = pattern[i] == parts[i];
        }
        if (!matches)
            continue;
        if (queryStart >= 0)
            match.query = queryOf(location.mid(queryStart + 1));
        return match;
    }
    return std::nullopt;
}

QString locationOfNamedRoute(const QString& name, const QMap<QString, QString>& params,
                             const QMap<QString, QString>& query)
{
    const RouteDef* route = routeByName(name);
    if (!route)
        throw RouteError("No route is named \"" + name.toStdString() + "\"");
    QStringList parts;
    for (const QString& segment : segments(route->path)) {
        if (!segment.startsWith(QLatin1Char(':'))) {
            parts.append(segment);
            continue;
        }
        const QString key = segment.mid(1);
        if (!params.contains(key))
            throw RouteError("The route \"" + name.toStdString() + "\" needs the parameter \"" + key.toStdString() + "\"");
        parts.append(QString::fromUtf8(QUrl::toPercentEncoding(params.value(key))));
    }
    QString location = QStringLiteral("/") + parts.join(QLatin1Char('/'));
    if (!query.isEmpty()) {
        QUrlQuery items;
        for (auto it = query.begin(); it != query.end(); ++it)
            items.addQueryItem(QString::fromUtf8(QUrl::toPercentEncoding(it.key())),
                               QString::fromUtf8(QUrl::toPercentEncoding(it.value())));
        location += QStringLiteral("?") + items.toString(QUrl::FullyEncoded);
    }
    return location;
}

QByteArray base64UrlToBytes(const QString& text)
{
    QString standard = text;
    standard.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    const QByteArray ascii = standard.toLatin1();
    // Qt also takes unpadded text and other alphabets; the links carry padded standard Base64.
    const bool alphabetOnly = std::all_of(standard.begin(), standard.end(), [](QChar c) {
        return c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'+' || c == u'/' || c == u'=';
    });
    const auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (!alphabetOnly || ascii.size() % 4 != 0 || !decoded)
        throw RouteError("Not valid padded Base64");
    return *decoded;
}

QString bytesToBase64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

QString decodeUtf8Strictly(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw RouteError("Not valid UTF-8 text");
    return text;
}

QVariantMap routeArguments(const RouteMatch& match, const QVariant& extra)
{
    return match.route->arguments ? match.route->arguments(match, extra) : QVariantMap();
}

QVariant requiredExtra(const RouteMatch& match, const QVariant& extra)
{
    if (!extra.isValid() || extra.isNull())
        throw RouteError("The page \"" + match.route->name.value_or(match.route->path).toStdString()
                         + "\" was opened without what it shows");
    return extra;
}

} // namespace tessary
