#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tessary {

// How a route's page enters: the platform's default transition (Builder, Standard) or none
// (WithoutAnimation: no forward transition, 300 ms reverse).
enum class RoutePageKind { Builder, Standard, WithoutAnimation };

struct RouteMatch;

// What a route's screen is given, built from its match and the navigation's "extra". Throws
// RouteError when the route needs an "extra" it did not get, or its parameter does not decode.
using RouteArgumentsOf = std::function<QVariantMap(const RouteMatch& match, const QVariant& extra)>;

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
    RouteArgumentsOf arguments; // none: the screen is given nothing
};

// A location, or a route's arguments, that the router cannot show: the error page shows the text.
class RouteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The routes of the app. Core knows no module's screens: each module adds its own
// (register<Module>Routes), and the shell calls those in layer order at start-up, before the
// first navigation; matches point into the table, so it does not change after that.
class RouteTable {
public:
    // A top-level route ("/login"), or a child of "/" ("about", shown over the "/" page). The
    // screen is qrc:/qml/<folder>/<screenName>.qml. The reference is for setting the route's other
    // fields at once; the next addition may move it.
    RouteDef& addTop(const QString& path, std::optional<QString> name, RoutePageKind page, const QString& folder,
                     const QString& screenName);
    RouteDef& addChild(const QString& path, std::optional<QString> name, RoutePageKind page, const QString& folder,
                       const QString& screenName);

    const QList<RouteDef>& routes() const { return routes_; }

private:
    RouteDef& add(RouteDef route);

    QList<RouteDef> routes_;
};

// The app's table, which the router reads.
RouteTable& routeTable();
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

// The match's route's arguments (RouteDef::arguments).
QVariantMap routeArguments(const RouteMatch& match, const QVariant& extra);
// The "extra" of a route that cannot open without one; throws RouteError when it is missing.
QVariant requiredExtra(const RouteMatch& match, const QVariant& extra);

} // namespace tessary
