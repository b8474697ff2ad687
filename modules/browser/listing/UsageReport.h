#pragma once

#include "storage/StorageProfile.h"

#include <QString>
#include <optional>

namespace tessary {

class FeatureUsageReporter;

// Starts a report of the feature's use through the reporter without waiting for it: a use never
// waits on its report, and a failed report is only logged.
void startUsageReport(FeatureUsageReporter& reporter, QString feature, std::optional<StorageProfile> profile = std::nullopt);

} // namespace tessary
