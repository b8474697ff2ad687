#pragma once

namespace tessary {

// The remote drive's operations on the active profile's bucket. Holds no state of its own: every
// operation reads the active profile when it runs.
class DriveService {
public:
    DriveService() = default;
};

} // namespace tessary
