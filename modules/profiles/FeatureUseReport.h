#pragma once

#include "storage/StorageProfile.h"

#include <QString>
#include <optional>

namespace tessary {

class FeatureUsageReporter;

// Starts a report of a feature's use without waiting for it: the action that used the feature
// goes on whatever becomes of the report.
void startFeatureUseReport(FeatureUsageReporter& reporter, const QString& feature,
                           std::optional<StorageProfile> profile = std::nullopt);

} // namespace tessary
