#pragma once

namespace tessary {

class RouteTable;

// The profiles screen and the S3 connect form.
void registerProfilesRoutes(RouteTable& table);

} // namespace tessary
