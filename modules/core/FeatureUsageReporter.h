#pragma once

#include "storage/StorageProfile.h"

#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace tessary {

// Reports the first use of a feature once per installation. Every level of the app reports, while
// the report itself belongs to the account service: start-up wires the account's implementation
// in. Callers never wait on a report and it never fails: every error completes it with false.
class FeatureUsageReporter {
public:
    virtual ~FeatureUsageReporter() = default;
    // `feature` is the name of a UsageFeature (usageFeatureName); `profile` is the one the use
    // concerns when it is not the active one (a profile being set up).
    virtual QCoro::Task<bool> report(QString feature, std::optional<StorageProfile> profile = std::nullopt) = 0;
};

// Starts a report of the feature's use through the reporter without waiting for it: a use never
// waits on its report, and a failed report is only logged.
void startFeatureUseReport(FeatureUsageReporter& reporter, const QString& feature,
                           std::optional<StorageProfile> profile = std::nullopt);

} // namespace tessary
