/*
 * Adds the S3 connect form and the profiles screen as top-level routes, each tying a path to a
 * name and a QML page.
 */
#include "profiles/ProfilesRoutes.h"

#include "core/RouteTable.h"

namespace tessary {

void registerProfilesRoutes(RouteTable& table)
{
    table.addTop(QStringLiteral("/loginS3"), std::nullopt, RoutePageKind::Builder, QStringLiteral("profiles/connect"),
                 QStringLiteral("ConnectS3Screen"));
    table.addTop(QStringLiteral("/profiles"), std::nullopt, RoutePageKind::Builder, QStringLiteral("profiles"),
                 QStringLiteral("ProfilesScreen"));
}

} // namespace tessary
