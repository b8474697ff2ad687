#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace tessary {

// The device's stable unique identifier from the platform's device-information service, where the
// platform has one (Platform::hasStableDeviceIdentifier). This desktop build carries no such
// service, so the answer is none unless a test installs a source posing as one.
class DeviceIdentifier {
public:
    static std::optional<QString> read();
    // Serves read() on platforms that have an identifier, until reset().
    static void setSourceForTesting(std::function<std::optional<QString>()> source);
    static void reset();
};

} // namespace tessary
