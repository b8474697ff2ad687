/*
 * Fills the route table with the browser's pages in two groups, top routes with absolute paths and
 * child routes with relative ones. Each add call returns the new definition, which is then
 * completed in place where needed with a key flag, a profile requirement or a function that builds
 * the screen's arguments. Those functions draw on the path parameters, the query or the extra
 * passed along in navigation, and return the map the screen is opened with.
 */
#include "browser/BrowserRoutes.h"

#include "core/RouteTable.h"

namespace tessary {

namespace {

using K = RoutePageKind;

// FolderRouteArgs travel as a map with the member "location", or as the location itself.
QVariantMap folderArguments(const RouteMatch& match, const QVariant& extra)
{
    // With {"location": L} the member is taken out and wrapped again; a bare L is no map, so toMap
    // gives an empty one and L itself is used. A null member counts as present, so {"location":
    // null} stays null, which is how the picker is told to show the bucket root.
    const QVariant args = requiredExtra(match, extra);
    const QVariantMap map = args.toMap();
    return {{QStringLiteral("location"), map.contains(QStringLiteral("location")) ? map.value(QStringLiteral("location")) : args}};
}

// Base64url has no slash in its alphabet, so a key or URL with slashes fits into one path segment:
// "YS9i" decodes to the bytes of "a/b", then to text.
QString decodedParam(const RouteMatch& match, const QString& key)
{
    return decodeUtf8Strictly(base64UrlToBytes(match.params.value(key)));
}

void registerTopRoutes(RouteTable& table, const QString& browser)
{
    table.addTop(QStringLiteral("/"), QStringLiteral("/"), K::WithoutAnimation, browser, QStringLiteral("HomeScreen")).keyed = true;
    // The name doubles as the path, "folder" giving "/folder". openEntry pushes three of these by
    // name, so renaming one here breaks opening folders there.
    for (const QString& name : {QStringLiteral("folder"), QStringLiteral("trashFolder"), QStringLiteral("offlineFolder"),
                                QStringLiteral("cachedFolder")})
        table.addTop(QStringLiteral("/") + name, name, K::WithoutAnimation, browser, QStringLiteral("FolderScreen")).arguments
            = folderArguments;
    table.addTop(QStringLiteral("/destinationPicker"), QStringLiteral("destinationPicker"), K::WithoutAnimation, browser,
                 QStringLiteral("DestinationPickerScreen"))
        .arguments = folderArguments;
    // "/share" opens without a profile through the "/s" rule as well.
    RouteDef& share = table.addTop(QStringLiteral("/share"), QStringLiteral("shareableLink"), K::Builder, browser,
                                   QStringLiteral("ShareLinkScreen"));
    share.needsProfile = true;
    share.arguments = [](const RouteMatch& match, const QVariant& extra) {
        return QVariantMap{{QStringLiteral("entries"), requiredExtra(match, extra)}};
    };
    table.addTop(QStringLiteral("/versions/:path"), QStringLiteral("versions"), K::Standard, browser,
                 QStringLiteral("VersionsScreen"))
        .arguments = [](const RouteMatch& match, const QVariant&) {
            return QVariantMap{{QStringLiteral("path"), match.params.value(QStringLiteral("path"))}};
        };
    // No route name is given, so this page is reached by its path; the manifest URL comes entirely
    // from that path and no extra is needed.
    RouteDef& shared = table.addTop(QStringLiteral("/s/:shareData"), std::nullopt, K::WithoutAnimation, browser,
                                    QStringLiteral("SharedFilesScreen"));
    shared.keyed = true;
    shared.arguments = [](const RouteMatch& match, const QVariant&) {
        return QVariantMap{{QStringLiteral("manifestUrl"), decodedParam(match, QStringLiteral("shareData"))}};
    };
}

void registerChildRoutes(RouteTable& table, const QString& browser)
{
    table.addChild(QStringLiteral("offline"), QStringLiteral("offlineEntries"), K::WithoutAnimation, browser,
                   QStringLiteral("OfflineEntriesScreen"))
        .keyed = true;
    table.addChild(QStringLiteral("recent"), QStringLiteral("recent"), K::WithoutAnimation, browser, QStringLiteral("RecentScreen"))
        .keyed = true;
    table.addChild(QStringLiteral("trash"), QStringLiteral("trash"), K::WithoutAnimation, browser, QStringLiteral("TrashScreen"))
        .keyed = true;
    table.addChild(QStringLiteral("search"), QStringLiteral("search"), K::Standard, browser, QStringLiteral("SearchScreen"))
        .needsProfile = true;
    table.addChild(QStringLiteral("preview/:id"), QStringLiteral("filePreview"), K::Standard, browser,
                   QStringLiteral("FilePreviewScreen"))
        .arguments = [](const RouteMatch& match, const QVariant&) {
            // Presence alone counts: "?forceTextPreview=false" sets the flag as well.
            return QVariantMap{{QStringLiteral("id"), decodedParam(match, QStringLiteral("id"))},
                               {QStringLiteral("forceTextPreview"), match.query.contains(QStringLiteral("forceTextPreview"))}};
        };
}

} // namespace

void registerBrowserRoutes(RouteTable& table)
{
    const QString browser = QStringLiteral("browser");
    registerTopRoutes(table, browser);
    registerChildRoutes(table, browser);
}

} // namespace tessary
