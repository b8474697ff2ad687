#pragma once

namespace tessary {

class RouteTable;

// The browser's screens: home, folders, the destination picker, share links, versions, the child
// pages (offline entries, recent, trash, search) and the file preview.
void registerBrowserRoutes(RouteTable& table);

} // namespace tessary
