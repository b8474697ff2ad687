#pragma once

namespace tessary {

class RouteTable;

// The media backup's screens: album entries, the backup controller, album selection and preview.
void registerBackupRoutes(RouteTable& table);

} // namespace tessary
