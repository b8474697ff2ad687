#pragma once

namespace tessary {

class RouteTable;

// Core's own screens: About, the changelog and the logs.
void registerCoreRoutes(RouteTable& table);

} // namespace tessary
