#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <optional>
#include <stdexcept>

namespace tessary {

// How a route's page enters: the platform's default transition (Builder, Standard) or none
// (WithoutAnimation: no forward transition, 300 ms reverse).
enum class RoutePageKind { Builder, Standard, WithoutAnimation };

// One route of the table. Paths are full paths ("/logs/:loggerName"); children of "/" have
// isChild set and are shown on top of the "/" page.
struct RouteDef {
    QString path;
    std::optional<QString> name;
    RoutePageKind page = RoutePageKind::Builder;
    bool keyed = false;
    bool isChild = false;
    QString screenName; // the screen the route shows, also the placeholder's title
    QUrl screen;        // the QML screen; a placeholder page is shown while it does not exist
    bool needsProfile = false; // reads the active profile: an empty state stands in without one
};

// A location, or a route's arguments, that the router cannot show: the error page shows the text.
class RouteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The 15 top-level routes and the 17 children of "/", in table order.
const QList<RouteDef>& routeTable();
const RouteDef* routeByName(const QString& name);

struct RouteMatch {
    const RouteDef* route = nullptr;
    QMap<QString, QString> params; // path parameters, percent-decoded
    QMap<QString, QString> query;  // query parameters, percent-decoded
};

// The route of a location (path and optional query); nullopt when no route matches.
std::optional<RouteMatch> matchLocation(const QString& location);

// The location of a named route: path parameters filled in (percent-encoded), query appended.
// Throws RouteError for an unknown name or a missing parameter.
QString locationOfNamedRoute(const QString& name, const QMap<QString, QString>& params = {},
                             const QMap<QString, QString>& query = {});

// "-" -> "+", "_" -> "/", then standard Base64 with padding. Throws RouteError when not valid.
QByteArray base64UrlToBytes(const QString& text);
// The inverse, as callers of "preview/:id" and "/s/:shareData" encode: URL-safe, padded.
QString bytesToBase64Url(const QByteArray& bytes);
// Strict UTF-8: malformed bytes are a RouteError.
QString decodeUtf8Strictly(const QByteArray& bytes);

// What a route's screen is given, built from its parameters, query and "extra". Throws RouteError
// when the route needs an "extra" it did not get, or its parameter does not decode.
QVariantMap routeArguments(const RouteMatch& match, const QVariant& extra);

} // namespace tessary
