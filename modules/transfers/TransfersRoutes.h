#pragma once

namespace tessary {

class RouteTable;

// The transfers screen, opened on its in-progress tab.
void registerTransfersRoutes(RouteTable& table);

} // namespace tessary
