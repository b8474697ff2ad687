/*
 * Wraps the awaited report in a coroutine and hands it to startReported under a fixed name.
 */
#include "browser/listing/UsageReport.h"

#include "core/CrashReporter.h"
#include "core/FeatureUsageReporter.h"

namespace tessary {

void startUsageReport(FeatureUsageReporter& reporter, QString feature, std::optional<StorageProfile> profile)
{
    // The lambda captures nothing: its arguments live in the coroutine frame. The reporter is only
    // referenced, so it must outlive the report.
    startReported(QStringLiteral("Feature usage report"),
                  [](FeatureUsageReporter& to, QString name, std::optional<StorageProfile> about) -> QCoro::Task<> {
                      co_await to.report(std::move(name), std::move(about));
                  }(reporter, std::move(feature), std::move(profile)));
}

} // namespace tessary
