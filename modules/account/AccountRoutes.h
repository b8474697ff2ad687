#pragma once

namespace tessary {

class RouteTable;

// The hosted account's screens: sign-in, sign-up, forgotten and changed passwords.
void registerAccountRoutes(RouteTable& table);

} // namespace tessary
