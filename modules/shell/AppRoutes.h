#pragma once

namespace tessary {

// Fills the app's route table (core's routeTable()) with every module's screens, lowest module
// first, the shell's settings screen last. Start-up calls it before the router is built; later
// calls do nothing.
void registerAppRoutes();

} // namespace tessary
