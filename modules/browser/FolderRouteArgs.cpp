/*
 * Packs a folder page's location into a route extra and reads it back, with null standing for
 * none.
 */
#include "browser/FolderRouteArgs.h"

namespace tessary {

namespace {

const QString locationKey = QStringLiteral("location");

} // namespace

QVariant FolderRouteArgs::toExtra() const
{
    // The key is set even without a location, since the folder routes take a map lacking it as the
    // location itself.
    return QVariantMap{{locationKey, location ? QVariant::fromValue(*location) : QVariant()}};
}

std::optional<Location> FolderRouteArgs::fromArguments(const QVariantMap& arguments)
{
    const QVariant value = arguments.value(locationKey);
    if (!value.canConvert<Location>())
        return std::nullopt;
    return value.value<Location>();
}

} // namespace tessary
