#pragma once

#include "core/FeatureUsageReporter.h"

namespace tessary {

class AppSettings;

// The app's feature-usage reporter: the feature enrolment report of the account service.
class EnrolmentReporter : public FeatureUsageReporter {
public:
    explicit EnrolmentReporter(AppSettings& settings) : settings_(settings) {}

    // Sends nothing, and completes with false, while the "App usage" switch (analyticsEnabled) is
    // off: the switch promises the user that no usage report leaves the device.
    QCoro::Task<bool> report(QString feature, std::optional<StorageProfile> profile = std::nullopt) override;

private:
    AppSettings& settings_;
};

} // namespace tessary
