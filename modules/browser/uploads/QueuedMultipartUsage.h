#pragma once

#include "storage/StorageProfile.h"

#include <chrono>
#include <functional>
#include <optional>

namespace tessary {

class FeatureUsageReporter;

// A queued upload large enough to go up in parts (multipartThreshold) uses multipart upload when
// the profile has it on (absent counts as on): reports "multipart_upload" for that profile a few
// seconds later, without holding up the queuing, and only while the app shows its window (the root
// navigator is there). The reporter is asked for only when the report goes.
void reportQueuedMultipartUpload(const std::function<FeatureUsageReporter&()>& reporter, qint64 fileSize,
                                 const std::optional<StorageProfile>& profile);

// The wait before the report: 2 s plus a random 0 to 8999 ms, so that a batch of large files
// does not report all at once. Tests fix it; an empty function restores the random one.
void setQueuedMultipartReportDelayForTesting(std::function<std::chrono::milliseconds()> delay);

} // namespace tessary
