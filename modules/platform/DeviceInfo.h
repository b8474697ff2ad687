#pragma once

#include <QString>
#include <optional>

namespace tessary {

// What the device says of itself, as the device-information service of each platform reports
// it: iOS's "machine" (the hardware identifier of the system identification, "iPhone14,2") and
// Android's "model" ("Pixel 7"). Either may be empty. Android also reports its SDK level.
struct DeviceInfo {
    QString machine;
    QString model;
    int androidSdkLevel = 0; // 0 on every other platform

    // This device: the machine type the kernel reports and the product name of its firmware
    // tables. Tests posing as a phone install theirs until reset with std::nullopt.
    static DeviceInfo current();
    static void setForTesting(std::optional<DeviceInfo> info);
};

} // namespace tessary
