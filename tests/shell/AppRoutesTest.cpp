#include "core/RouteTable.h"
#include "shell/AppRoutes.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tessary;

namespace {

// Each module adds its routes with its own resource folder: a screen address that misses the
// module's resources shows the placeholder page in the screen's place, and nothing else fails.
TEST(AppRoutes, EveryRouteShowsAScreenItsModuleShips)
{
    registerAppRoutes();
    ASSERT_FALSE(routeTable().routes().isEmpty());
    for (const RouteDef& route : routeTable().routes())
        EXPECT_TRUE(QFile::exists(QStringLiteral(":") + route.screen.path()))
            << route.path.toStdString() << " -> " << route.screen.toString().toStdString();
}

} // namespace
