#pragma once

#include "storage/StorageProfile.h"

#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

class AppSettings;

// Reports the first use of a feature once per installation. Callers never wait on it and it
// never fails: every error completes the call with false.
class FeatureUsageReporter {
public:
    explicit FeatureUsageReporter(AppSettings& settings) : settings_(settings) {}

    // Sends nothing, and completes with false, while the "App usage" switch (analyticsEnabled) is
    // off: the switch promises the user that no usage report leaves the device.
    QCoro::Task<bool> report(QString feature, std::optional<StorageProfile> profile = std::nullopt);

private:
    AppSettings& settings_;
};

} // namespace tessary
