/*
 * Carries a location through a route as a variant map and reads it back, and chooses the page on
 * which an opened folder is shown. Writing and reading share one key, so they can only change
 * together.
 */
#include "browser/listing/FolderRouteArgs.h"

namespace tessary {

namespace {

const QString locationKey = QStringLiteral("location");

} // namespace

QVariant FolderRouteArgs::toExtra() const
{
    return QVariantMap{{locationKey, location ? QVariant::fromValue(*location) : QVariant()}};
}

std::optional<Location> FolderRouteArgs::fromArguments(const QVariantMap& arguments)
{
    const QVariant value = arguments.value(locationKey);
    // A missing key and a null entry both arrive as an invalid QVariant, which converts to
    // nothing, so both read as no location.
    if (!value.canConvert<Location>())
        return std::nullopt;
    return value.value<Location>();
}

FolderPage folderPageFor(LocationKind current, const RemoteEntry& folder)
{
    FolderPage page;
    switch (current) {
    case LocationKind::OfflineRootLocation:
    case LocationKind::OfflineFolderLocation:
        page.routeName = QStringLiteral("offlineFolder");
        initOfflineFolderLocation(page.location, folder);
        break;
    case LocationKind::TrashRootLocation:
    case LocationKind::TrashFolderLocation:
        page.routeName = QStringLiteral("trashFolder");
        initTrashFolderLocation(page.location, folder);
        break;
    // Root, recent, search and the remaining kinds land here.
    default:
        page.routeName = QStringLiteral("folder");
        initFolderLocation(page.location, folder);
        break;
    }
    return page;
}

} // namespace tessary
