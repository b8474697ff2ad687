#pragma once

namespace tessary {

class RouteTable;

// The folder sync screen and its conflicts.
void registerSyncRoutes(RouteTable& table);

} // namespace tessary
