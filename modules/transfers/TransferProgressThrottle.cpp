#include "transfers/TransferProgressThrottle.h"

namespace tessary {

bool ProgressThrottle::admits(const TransferProgress& progress, const QDateTime& now) const
{
    if (lastShown_ && progress == *lastShown_)
        return false;
    if (!lastShownAt_ || progress.percentage == 100)
        return true;
    // QDateTime counts whole milliseconds, which is the resolution the gap is measured in.
    return lastShownAt_->msecsTo(now) > minimumGapMs;
}

void ProgressThrottle::recordShown(const TransferProgress& progress, const QDateTime& now)
{
    lastShownAt_ = now;
    lastShown_ = progress;
}

} // namespace tessary
