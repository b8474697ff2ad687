#include "core/FeatureUsageReporter.h"

#include "core/CrashReporter.h"

namespace tessary {

namespace {

std::function<FeatureUsageReporter&()>& lookupSlot()
{
    static std::function<FeatureUsageReporter&()> lookup;
    return lookup;
}

} // namespace

void setFeatureUsageReporterLookup(std::function<FeatureUsageReporter&()> lookup)
{
    lookupSlot() = std::move(lookup);
}

void startUsageReport(FeatureUsageReporter& reporter, QString feature, std::optional<StorageProfile> profile)
{
    startReported(QStringLiteral("Feature usage report"),
                  [](FeatureUsageReporter& to, QString name, std::optional<StorageProfile> about) -> QCoro::Task<> {
                      co_await to.report(std::move(name), std::move(about));
                  }(reporter, std::move(feature), std::move(profile)));
}

void reportFeatureUse(const QString& feature, std::optional<StorageProfile> profile)
{
    if (lookupSlot())
        startUsageReport(lookupSlot()(), feature, std::move(profile));
}

} // namespace tessary
