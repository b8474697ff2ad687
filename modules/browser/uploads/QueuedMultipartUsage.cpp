/*
 * Schedules one delayed usage report for a queued upload that goes up in parts. All conditions are
 * tested at queuing time; once they pass, a one-shot timer carries the work and the caller returns
 * at once. The wait comes from a replaceable function, or from a random range while none is set.
 */
#include "browser/uploads/QueuedMultipartUsage.h"

#include "core/AppGlobals.h"
#include "core/FeatureUsageReporter.h"
#include "core/UsageFeature.h"
#include "storage/ObjectUpload.h"

#include <QRandomGenerator>
#include <QTimer>

namespace tessary {

namespace {

// Function-local static shared by reportDelay and the testing setter; an empty function means the
// random wait applies.
std::function<std::chrono::milliseconds()>& delaySlot()
{
    static std::function<std::chrono::milliseconds()> delay;
    return delay;
}

std::chrono::milliseconds reportDelay()
{
    if (delaySlot())
        return delaySlot()();
    // bounded(9000) excludes 9000, so the wait runs from 2000 to 10999 ms.
    return std::chrono::milliseconds(2000 + QRandomGenerator::global()->bounded(9000));
}

} // namespace

void reportQueuedMultipartUpload(const std::function<FeatureUsageReporter&()>& reporter, qint64 fileSize,
                                 const std::optional<StorageProfile>& profile)
{
    if (!rootNavigatorKey().current() || !profile || !profile->multipartUploadEnabled.value_or(true)
        || fileSize < multipartThreshold)
        return;
    // Captured by value because the caller's arguments may be gone when the timer fires. Whatever
    // the reporter function itself refers to must still exist then, and the calling thread needs a
    // running event loop.
    QTimer::singleShot(reportDelay(), [reporter, profile] {
        startFeatureUseReport(reporter(), usageFeatureName(UsageFeature::multipartUpload), profile);
    });
}

void setQueuedMultipartReportDelayForTesting(std::function<std::chrono::milliseconds()> delay)
{
    delaySlot() = std::move(delay);
}

} // namespace tessary
